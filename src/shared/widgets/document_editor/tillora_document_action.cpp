#include "shared/widgets/document_editor/tillora_document_action.h"

namespace mirvanto {

bool TilloraDocumentAction::isFeatured() const
{
    return icon == QStringLiteral("add") || label.trimmed().toLower() == QStringLiteral("add");
}

QString TilloraDocumentAction::controlName() const
{
    if (!objectName.isEmpty()) return objectName;
    QString name = QStringLiteral("documentAction_");
    for (const QChar c : label)
        if (c.isLetterOrNumber()) name.append(c);
    return name;
}

} // namespace mirvanto
