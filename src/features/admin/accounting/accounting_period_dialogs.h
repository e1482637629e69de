#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QDate>
#include <QString>

#include <QCoroTask>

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

// "Open Accounting Period": name, first and last day, an optional note. "Open Period" takes
// presses only with a name and both dates, the end not before the start.
class NewPeriodDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    explicit NewPeriodDialog(QWidget *context);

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

    static QCoro::Task<std::optional<NewPeriodRequest>> ask(QWidget *context);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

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
    ReasonDialog(QWidget *context, const QString &periodName);

    TilloraTextField *reasonField() const { return m_reason; }
    TilloraButton *reopenButton() const { return m_reopen; }
    QString reason() const;

    static QCoro::Task<std::optional<QString>> ask(QWidget *context, QString periodName);

private:
    void refresh();

    TilloraTextField *m_reason = nullptr;
    TilloraButton *m_reopen = nullptr;
};

} // namespace mirvanto
