/*
 * Compares, classifies and names footer actions from the values they hold.
 */
#include "shared/widgets/document_editor/tillora_document_action.h"

namespace mirvanto {

bool TilloraDocumentAction::isFeatured() const
{
    return icon == QStringLiteral("add") || label.trimmed().toLower() == QStringLiteral("add");
}

bool TilloraDocumentAction::looksLike(const TilloraDocumentAction &other) const
{
    // Builders cannot be compared, so the key stands in for them: without a valid key an action
    // with a builder does not even match itself.
    const bool sameControl =
        builder ? other.builder && builderKey.isValid() && builderKey == other.builderKey
                : !other.builder;
    return sameControl && label == other.label && icon == other.icon &&
           bool(onPressed) == bool(other.onPressed) && variant == other.variant &&
           loading == other.loading && iconOnly == other.iconOnly && tooltip == other.tooltip &&
           leading == other.leading && compact == other.compact && objectName == other.objectName;
}

QString TilloraDocumentAction::controlName() const
{
    if (!objectName.isEmpty()) return objectName;
    QString name = QStringLiteral("documentAction_");
    // "Save & New" gives documentAction_SaveNew; a label without letters or digits leaves the bare
    // prefix.
    for (const QChar c : label)
        if (c.isLetterOrNumber()) name.append(c);
    return name;
}

} // namespace mirvanto
