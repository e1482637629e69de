#pragma once

#include "core/theme/app_text_styles.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QValidator;

namespace mirvanto {

class TilloraInputFrame;

// The shared text input: a QLineEdit (one line) or a QPlainTextEdit (more lines) inside the
// kit's input decoration. With a validator it takes part in form validation
// (validateTilloraFields): the error text shows under the box in red.
class TilloraTextField : public QWidget
{
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString &text)>;

    struct Options
    {
        QString label;
        QString hint;
        QWidget *prefixIcon = nullptr;
        QWidget *suffixIcon = nullptr;
        std::optional<TilloraTextStyle> style;  // none: 13 px, w400, on-surface
        std::optional<QMargins> contentPadding; // none: 14 on all sides
        bool enabled = true;
        bool readOnly = false;
        bool obscureText = false;
        int minLines = 1;
        int maxLines = 1;
        QValidator *inputValidator = nullptr; // restricts what may be typed (taken over)
        Validator validator;
    };

    explicit TilloraTextField(QWidget *parent = nullptr);
    explicit TilloraTextField(const Options &options, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    bool isMultiLine() const { return m_textEdit != nullptr; }
    QLineEdit *lineEdit() const { return m_lineEdit; }
    QPlainTextEdit *textEdit() const { return m_textEdit; }
    TilloraInputFrame *frame() const { return m_frame; }
    // The editing widget (line or plain text edit).
    QWidget *editor() const;

    void setLabel(const QString &label);
    void setHint(const QString &hint);
    void setReadOnly(bool readOnly);
    void setTextStyle(const std::optional<TilloraTextStyle> &style);
    void setValidator(Validator validator);
    bool hasValidator() const { return bool(m_validator); }

    // Runs the validator and shows its error; true when there is none.
    bool validate();
    void clearError();
    std::optional<QString> errorText() const;

Q_SIGNALS:
    // Every edit by the user.
    void changed(const QString &text);
    // The submit key (Enter) of a one-line field.
    void submitted(const QString &text);
    void tapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(const Options &options);
    void applyStyle();
    void updateHeight();

    TilloraInputFrame *m_frame = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    QPlainTextEdit *m_textEdit = nullptr;
    std::optional<TilloraTextStyle> m_style;
    Validator m_validator;
    int m_minLines = 1;
    int m_maxLines = 1;
    bool m_settingText = false;
    bool m_userEditing = false; // inside the report of an edit by the user
};

// Validates every TilloraTextField with a validator at or under `form`; true when all pass.
bool validateTilloraFields(QWidget *form);

} // namespace mirvanto
