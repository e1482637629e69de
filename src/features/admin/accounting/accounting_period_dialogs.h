#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QDate>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;

namespace mirvanto {

class TilloraButton;
class TilloraDateTimeField;
class TilloraTextField;

// What "Open Accounting Period" collects.
struct NewPeriodRequest
{
    QString name;
    QDate startDate;
    QDate endDate;
    QString openingNote;
};

// Sends what a dialog collected: none when the server took it, else the failure's text.
template <typename Request>
using PeriodDialogSender = std::function<QCoro::Task<std::optional<QString>>(Request)>;

// "Open Accounting Period": name, first and last day, an optional note. "Open Period" takes
// presses only with a name and both dates, the end not before the start. With a sender the
// dialog stays open and busy while it sends, closes once the server took the period, and on a
// failure keeps what was typed and shows the failure.
class NewPeriodDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    explicit NewPeriodDialog(QWidget *context, PeriodDialogSender<NewPeriodRequest> sender = {});

    TilloraTextField *nameField() const { return m_name; }
    TilloraTextField *noteField() const { return m_note; }
    TilloraDateTimeField *startField() const { return m_start; }
    TilloraDateTimeField *endField() const { return m_end; }
    TilloraButton *openButton() const { return m_open; }
    void setStartDate(const QDate &date);
    void setEndDate(const QDate &date);
    bool canSubmit() const;
    bool showsReversedDates() const;
    NewPeriodRequest request() const;
    void submit();
    bool isSending() const { return m_sending; }
    QString errorText() const;

    // The request once it was sent (or, without a sender, once it was confirmed).
    static QCoro::Task<std::optional<NewPeriodRequest>>
    ask(QWidget *context, PeriodDialogSender<NewPeriodRequest> sender = {});

    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    QCoro::Task<> send();

    PeriodDialogSender<NewPeriodRequest> m_sender;
    bool m_sending = false;
    QLabel *m_error = nullptr;
    TilloraButton *m_cancel = nullptr;

    TilloraTextField *m_name = nullptr;
    TilloraTextField *m_note = nullptr;
    TilloraDateTimeField *m_start = nullptr;
    TilloraDateTimeField *m_end = nullptr;
    QWidget *m_dates = nullptr;
    QLabel *m_reversed = nullptr;
    TilloraButton *m_open = nullptr;
    std::optional<QDate> m_startDate;
    std::optional<QDate> m_endDate;
};

// "Reopen <period>": the reason for reopening a closed period, required.
class ReasonDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    ReasonDialog(QWidget *context, const QString &periodName,
                 PeriodDialogSender<QString> sender = {});

    TilloraTextField *reasonField() const { return m_reason; }
    TilloraButton *reopenButton() const { return m_reopen; }
    QString reason() const;
    bool isSending() const { return m_sending; }
    QString errorText() const;

    static QCoro::Task<std::optional<QString>> ask(QWidget *context, QString periodName,
                                                   PeriodDialogSender<QString> sender = {});

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    QCoro::Task<> send();

    PeriodDialogSender<QString> m_sender;
    bool m_sending = false;
    QLabel *m_error = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraTextField *m_reason = nullptr;
    TilloraButton *m_reopen = nullptr;
};

} // namespace mirvanto
