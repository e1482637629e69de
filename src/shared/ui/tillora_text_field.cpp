/*
 * Wraps one of two Qt editors in the input frame and gives both the same interface. The line
 * limits choose the editor once, in build, and exactly one of the two pointers is set from then
 * on; the other methods branch on that. Edits flow from the editor's signals to the frame, which
 * is told whether there is content, and out through changed, which stays silent for text set by
 * code. Validation runs on request and puts its result in the frame.
 */
#include "shared/ui/tillora_text_field.h"

#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_kit_style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QValidator>

namespace mirvanto {

TilloraTextField::TilloraTextField(QWidget *parent)
    : QWidget(parent)
{
    build(Options{});
}

TilloraTextField::TilloraTextField(const Options &options, QWidget *parent)
    : QWidget(parent)
{
    build(options);
}

void TilloraTextField::build(const Options &options)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new TilloraInputFrame(this);
    layout->addWidget(m_frame);
    TilloraInputDecorationOptions decoration;
    decoration.label = options.label;
    decoration.hint = options.hint;
    decoration.prefixIcon = options.prefixIcon;
    decoration.suffixIcon = options.suffixIcon;
    decoration.contentPadding = options.contentPadding;
    decoration.alignLabelWithHint = false; // also for multi-line fields
    m_frame->setOptions(decoration);
    m_style = options.style;
    m_validator = options.validator;
    // Forces 1 <= min <= max, which the clamp in updateHeight relies on. A minimum of 3 with a
    // maximum of 1 becomes 3 to 3, and so a multi-line editor.
    m_minLines = std::max(1, options.minLines);
    m_maxLines = std::max(m_minLines, options.maxLines);

    if (m_maxLines == 1) {
        m_lineEdit = new QLineEdit;
        m_lineEdit->setObjectName(QStringLiteral("textFieldEdit"));
        m_lineEdit->setFrame(false);
        m_lineEdit->setReadOnly(options.readOnly);
        if (options.obscureText) m_lineEdit->setEchoMode(QLineEdit::Password);
        if (options.inputValidator) {
            // The line edit becomes the owner, so the validator is deleted with it and must not be
            // shared with another field.
            options.inputValidator->setParent(m_lineEdit);
            m_lineEdit->setValidator(options.inputValidator);
        }
        // textEdited fires for typing but not for setText, so no guard is needed here. A handler
        // of changed may call setText before the emit returns; the flag tells setText that this is
        // happening.
        connect(m_lineEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
            m_userEditing = true;
            Q_EMIT changed(text);
            m_userEditing = false;
        });
        // Unlike textEdited, this also fires for text set by code, so the frame learns of content
        // from either source.
        connect(m_lineEdit, &QLineEdit::textChanged, this,
                [this](const QString &text) { m_frame->setHasContent(!text.isEmpty()); });
        connect(m_lineEdit, &QLineEdit::returnPressed, this,
                [this] { Q_EMIT submitted(m_lineEdit->text()); });
        m_frame->setContent(m_lineEdit);
    } else {
        m_textEdit = new QPlainTextEdit;
        m_textEdit->setObjectName(QStringLiteral("textFieldEdit"));
        m_textEdit->setFrameShape(QFrame::NoFrame);
        m_textEdit->setReadOnly(options.readOnly);
        m_textEdit->document()->setDocumentMargin(0);
        m_textEdit->setTabChangesFocus(true);
        m_textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // This editor has a single signal for typing and for setPlainText, so m_settingText has to
        // tell them apart. The content state and the height are updated in both cases.
        connect(m_textEdit, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = m_textEdit->toPlainText();
            m_frame->setHasContent(!text.isEmpty());
            updateHeight();
            // Only edits by the user are reported, as for one-line fields.
            if (!m_settingText) Q_EMIT changed(text);
        });
        m_frame->setContent(m_textEdit);
    }
    // From here on an editor must exist: the filter, the focus proxy and the styling all go
    // through editor().
    editor()->installEventFilter(this);
    setFocusProxy(editor());
    setEnabled(options.enabled);
    followTheme(this, [this] { applyStyle(); });
    applyStyle();
    updateHeight();
}

QWidget *TilloraTextField::editor() const
{
    return m_lineEdit ? static_cast<QWidget *>(m_lineEdit) : static_cast<QWidget *>(m_textEdit);
}

QString TilloraTextField::text() const
{
    return m_lineEdit ? m_lineEdit->text() : m_textEdit->toPlainText();
}

void TilloraTextField::setText(const QString &text)
{
    if (m_lineEdit) {
        m_lineEdit->setText(text);
        // A value given by code reads from its start (a long name shows its beginning, not its
        // end); one rewritten while the user types keeps the cursor at the end of the typing.
        if (!m_userEditing) m_lineEdit->setCursorPosition(0);
    } else {
        // setPlainText emits textChanged before it returns, so the flag has to be set around the
        // call for changed to stay silent.
        m_settingText = true;
        m_textEdit->setPlainText(text);
        m_settingText = false;
    }
}

void TilloraTextField::setLabel(const QString &label)
{
    m_frame->setLabel(label);
}

void TilloraTextField::setHint(const QString &hint)
{
    m_frame->setHint(hint);
}

void TilloraTextField::setReadOnly(bool readOnly)
{
    if (m_lineEdit) m_lineEdit->setReadOnly(readOnly);
    if (m_textEdit) m_textEdit->setReadOnly(readOnly);
}

void TilloraTextField::setTextStyle(const std::optional<TilloraTextStyle> &style)
{
    m_style = style;
    applyStyle();
}

void TilloraTextField::setValidator(Validator validator)
{
    m_validator = std::move(validator);
}

bool TilloraTextField::validate()
{
    if (!m_validator) return true;
    const std::optional<QString> error = m_validator(text());
    // Passing the result on unchanged also removes an earlier error when the text is now valid.
    m_frame->setErrorText(error);
    updateGeometry();
    return !error.has_value();
}

void TilloraTextField::clearError()
{
    m_frame->setErrorText(std::nullopt);
}

std::optional<QString> TilloraTextField::errorText() const
{
    return m_frame->errorText();
}

void TilloraTextField::applyStyle()
{
    const TilloraKitColors colors = TilloraKitColors::current();
    TilloraTextStyle style = m_style.value_or(tilloraTextStyle(13, 400));
    if (!style.color) style.color = colors.onSurface;
    const QString selection = cssColor(withAlpha(colors.palette.primary, 0.28));
    const QString sheet =
        QStringLiteral("%1 { border: none; background: transparent; padding: 0; margin: 0; %2 "
                       "selection-background-color: %3; selection-color: %4; }")
            .arg(m_lineEdit ? QStringLiteral("QLineEdit") : QStringLiteral("QPlainTextEdit"),
                 style.css(), selection, cssColor(*style.color));
    editor()->setStyleSheet(sheet);
    editor()->setFont(style.font());
    // A new font can change the line spacing, so the height is worked out again.
    updateHeight();
}

void TilloraTextField::updateHeight()
{
    if (!m_textEdit) {
        m_frame->setContentHeight(std::nullopt);
        return;
    }
    // The fallback must stay the same as in applyStyle, or the height would be measured for a font
    // that is not the one shown.
    const TilloraTextStyle style = m_style.value_or(tilloraTextStyle(13, 400));
    const qreal line = QFontMetricsF(style.font()).lineSpacing();
    // With limits 2 and 5, a document of 1 line gets the height of 2, and one of 9 lines the
    // height of 5. Three lines of 18.2 px give 54.6, rounded up to 55, plus 2 = 57.
    const int lines = std::clamp(m_textEdit->document()->lineCount(), m_minLines, m_maxLines);
    m_frame->setContentHeight(int(std::ceil(line * lines)) + 2);
    updateGeometry();
}

bool TilloraTextField::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes the click; the event still goes on to the editor.
    if (watched == editor() && event->type() == QEvent::MouseButtonRelease) Q_EMIT tapped();
    return QWidget::eventFilter(watched, event);
}

bool validateTilloraFields(QWidget *form)
{
    if (!form) return true;
    bool valid = true;
    auto fields = form->findChildren<TilloraTextField *>();
    // findChildren returns descendants only, so a form that is itself a field has to be added by
    // hand.
    if (auto *self = qobject_cast<TilloraTextField *>(form)) fields.prepend(self);
    for (TilloraTextField *field : fields) {
        // Does not stop at the first failure, so each failing field shows its own error in the
        // same pass.
        if (field->hasValidator() && !field->validate()) valid = false;
    }
    return valid;
}

} // namespace mirvanto
