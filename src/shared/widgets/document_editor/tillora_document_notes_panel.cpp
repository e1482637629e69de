/*
 * Wraps a multi-line text field and attaches the caller's document to it, so typing changes that
 * document directly; without a document the field keeps its own.
 */
#include "shared/widgets/document_editor/tillora_document_notes_panel.h"

#include "shared/ui/tillora_text_field.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace mirvanto {

TilloraDocumentNotesPanel::TilloraDocumentNotesPanel(QTextDocument *controller, bool enabled,
                                                     const QString &hint, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("documentNotesPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TilloraTextField::Options options;
    options.hint = hint;
    options.enabled = enabled;
    options.readOnly = false;
    options.obscureText = false;
    options.minLines = 4;
    options.maxLines = 6;
    m_field = new TilloraTextField(options, this);
    m_field->setObjectName(QStringLiteral("documentNotesField"));
    layout->addWidget(m_field);

    if (controller && m_field->textEdit()) {
        // QPlainTextEdit refuses a document with any other kind of layout, so this must come
        // before setDocument(). A suitable layout is kept, and a new one belongs to the document,
        // not to the panel.
        if (!qobject_cast<QPlainTextDocumentLayout *>(controller->documentLayout()))
            controller->setDocumentLayout(new QPlainTextDocumentLayout(controller));
        // Drops the document's own margin, which would add to the field's spacing.
        controller->setDocumentMargin(0);
        m_field->textEdit()->setDocument(controller);
        // Let the field see the text the document already holds (hint, height).
        Q_EMIT controller->contentsChanged();
    }
}

} // namespace mirvanto
