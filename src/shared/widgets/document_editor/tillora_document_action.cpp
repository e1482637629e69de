#include "shared/widgets/document_editor/tillora_document_action.h"

namespace mirvanto {

bool TilloraDocumentAction::isFeatured() const
{
    return icon == QLatin1String("add") || label.trimmed().toLower() == QLatin1String("add");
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
