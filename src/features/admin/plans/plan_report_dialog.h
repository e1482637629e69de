#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QBoxLayout>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace mirvanto {

// The small dialog of the plan report's forms: a card at most `maxWidth` wide with a title row
// (title and a "Close" button), the subtitle, the form's fields and the actions row ("Cancel"
// and the primary button). While saving it cannot be dismissed and its buttons are disabled.
class PlanReportDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    PlanReportDialog(QWidget *context, int maxWidth, const QString &title, const QString &subtitle);

    // Where the fields go.
    QVBoxLayout *form() const { return m_form; }
    // Adds the actions row below the fields; `primary` runs the save.
    void addActions(const QString &primaryLabel, std::function<void()> primary);
    bool isSaving() const { return m_saving; }
    void setSaving(bool saving);
    // Starts saving unless it is saving already or `check` refuses: a refusal that
    // `fieldError` does not show already comes as a snack. Whether it started.
    bool startSaving(const std::function<QString()> &check, const QWidget *fieldError);
    // The window is narrower than 640 px: smaller insets and paired fields one under another.
    bool isCompact() const;
    // A row of two fields, 10 px apart: side by side from a 640 px window, one under the
    // other below; it follows the window while the dialog is open, as do the insets.
    QBoxLayout *pairRow();
    QPushButton *primaryButton() const { return m_primary; }

    // Kit fields, in the report's input look; each in a group with its label (the field's
    // parent widget), which the caller places.
    QLineEdit *textField(const QString &objectName, const QString &label, const QString &text);
    QPlainTextEdit *textArea(const QString &objectName, const QString &label, const QString &text,
                             int lines);
    QComboBox *dropdown(const QString &objectName, const QString &label,
                        const QList<QPair<QString, QString>> &choices, const QString &value,
                        std::function<void(const QString &)> changed);
    QPushButton *dateTile(const QString &objectName);
    static void showDate(QPushButton *tile, const QString &label, const std::optional<QDate> &date);
    // A message, hidden until shown, added to the form.
    QLabel *fieldError(const QString &objectName, const QString &text);

public Q_SLOTS:
    void reject() override;

protected:
    // A failure, by default the one being handled, as an error snack: `what` ("Failed to save
    // task: ") and its text.
    void snackFailure(const QString &what, std::exception_ptr error = std::current_exception());
    // Shows the dialog until it closes; `read` runs as it closes, while the dialog is whole.
    QCoro::Task<> showUntilClosed(std::function<void()> read);
    // Awaits what `send` sends while the form is saving: the answer goes to `saved` and the
    // dialog closes accepted; a failure keeps it open and says `failure` ("Failed to save
    // task: ") with its reason in a snack.
    // Shows the dialog until it closes and answers what `saved` holds then.
    template <typename Item>
    QCoro::Task<std::optional<Item>> showForSaved(const std::optional<Item> &saved)
    {
        std::optional<Item> answer;
        QCoro::Task<> showing = showUntilClosed([&saved, &answer] { answer = saved; });
        co_await std::move(showing);
        co_return answer;
    }
    template <typename Item>
    QCoro::Task<> acceptWhenSaved(std::function<QCoro::Task<Item>()> send,
                                  std::optional<Item> &saved, QString failure)
    {
        QPointer<PlanReportDialog> self(this);
        try {
            QCoro::Task<Item> sending = send();
            Item item = co_await std::move(sending);
            if (!self) co_return;
            saved = std::move(item);
            setSaving(false);
            accept();
            co_return;
        } catch (...) {
            if (!self) co_return;
            snackFailure(failure);
        }
        setSaving(false);
    }

private:
    void followWindow(const QSize &window);

    QVBoxLayout *m_form = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<QPointer<QBoxLayout>> m_pairs;
    QVBoxLayout *m_outer = nullptr;
    QToolButton *m_close = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_primary = nullptr;
    // Over the primary button in place of its label while a save runs.
    QWidget *m_spinner = nullptr;
    QString m_primaryLabel;
    bool m_saving = false;
};

} // namespace mirvanto
