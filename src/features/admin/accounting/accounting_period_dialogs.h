#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QDate>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QKeyEvent;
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

// A period dialog that sends what it collected itself: while sending it is busy and takes no
// Escape or Cancel, it closes once the server took it, and a failure stays in it with the
// fields kept.
class SendingPeriodDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    using TilloraDialogShell::TilloraDialogShell;

    bool isSending() const { return m_sending; }
    // The failure shown in the dialog; empty when none is.
    QString errorText() const;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Waits for `sending`, busy meanwhile; accepts on success, else shows the failure.
    QCoro::Task<> runSend(QCoro::Task<std::optional<QString>> sending);
    virtual void refresh() = 0;

    bool m_sending = false;
    QLabel *m_error = nullptr;
    TilloraButton *m_cancel = nullptr;
};

// "Open Accounting Period": name, first and last day, an optional note. "Open Period" takes
// presses only with a name and both dates, the end not before the start. With a sender the
// dialog stays open and busy while it sends, closes once the server took the period, and on a
// failure keeps what was typed and shows the failure.
class NewPeriodDialog : public SendingPeriodDialog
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

    // The request once it was sent (or, without a sender, once it was confirmed).
    static QCoro::Task<std::optional<NewPeriodRequest>>
    ask(QWidget *context, PeriodDialogSender<NewPeriodRequest> sender = {});

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh() override;

    PeriodDialogSender<NewPeriodRequest> m_sender;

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
class ReasonDialog : public SendingPeriodDialog
{
    Q_OBJECT
public:
    ReasonDialog(QWidget *context, const QString &periodName,
                 PeriodDialogSender<QString> sender = {});

    TilloraTextField *reasonField() const { return m_reason; }
    TilloraButton *reopenButton() const { return m_reopen; }
    QString reason() const;

    static QCoro::Task<std::optional<QString>> ask(QWidget *context, QString periodName,
                                                   PeriodDialogSender<QString> sender = {});

private:
    void refresh() override;

    PeriodDialogSender<QString> m_sender;
    TilloraTextField *m_reason = nullptr;
    TilloraButton *m_reopen = nullptr;
};

} // namespace mirvanto
