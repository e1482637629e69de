#pragma once

#include "features/admin/daily_cash/session_history.h"
#include "platform/pdf/pdf_document.h"
#include "shared/data/tillora_currencies.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>

class QWidget;

namespace mirvanto {

// Everything the printed session history shows, as the history tab has it.
struct SessionHistoryReport
{
    QHash<QString, bool> columns; // a key that is missing is not printed
    QString openSessionLabel;
    QString rangeLabel;
    QList<DailyCashSessionHistory> sessions;
    session_history::Totals totals;
    QString baseCurrency = TilloraBusinessCurrencySettings::defaults().baseCurrency; // captions
    QDateTime generatedAt = QDateTime::currentDateTime();
};

// The report's pages: A4 landscape, the heading row, the totals band, one table and the
// closing line, with the shipped fonts. Any thread.
PdfDocument sessionHistoryDocument(const SessionHistoryReport &report);
// The headings and the rows of texts the report's table prints.
QStringList sessionHistoryHeadings(const QHash<QString, bool> &columns);
QList<QStringList> sessionHistoryCells(const SessionHistoryReport &report);
// The colour of the printed total difference, decided on its text.
QColor sessionHistoryDiffColor(const QString &text);

// Builds the report off the window's thread and hands it to the system print dialog; returns
// when the dialog is done. No session: a warning and nothing else. A failure to build the
// document is shown as an error.
QCoro::Task<> exportSessionHistoryPdf(QWidget *context, SessionHistoryReport report);

// Tests: while set, the finished document's bytes go here in place of the print dialog.
class SessionHistoryPrintSeam
{
public:
    using Handler = std::function<void(const QByteArray &pdf)>;
    static void set(Handler handler);
    static void clear();
    static const Handler &current();
};

} // namespace mirvanto
