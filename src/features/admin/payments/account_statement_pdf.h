#pragma once

#include "core/money/decimal.h"
#include "platform/pdf/pdf_document.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace mirvanto {

// What an account statement is made of: the account, the transactions loaded for it and the
// date range they were asked for.
struct AccountStatementInput
{
    QJsonObject account;
    QList<QJsonObject> rows;
    std::optional<QDate> rangeStart;
    std::optional<QDate> rangeEnd;
    QString businessName;
    QDateTime exportedAt;
};

// One line of the statement, oldest first, with the running balance after it.
struct AccountStatementLine
{
    QString time;
    QString source;
    QString destination;
    QString debit;  // empty when 0
    QString credit; // empty when 0
    QString balance;
};

struct AccountStatement
{
    QList<AccountStatementLine> lines;
    Decimal totalDebit;
    Decimal totalCredit;
    Decimal netChange() const { return totalCredit - totalDebit; }
};

// The lines and totals: money into the account (its id on the receiving side) is a credit of
// "amount_to", money out of it a debit of "amount_from"; a row naming it on neither side moves
// nothing.
AccountStatement accountStatement(const AccountStatementInput &input);

// "All Dates", or "<start> → <end>" with "…" for an open side.
QString statementRangeText(const std::optional<QDate> &start, const std::optional<QDate> &end);

// "business_name" from the preferences when it is not blank, else the account row's
// "business_name", then "business", then "Business Name".
QString statementBusinessName(const QJsonObject &account);

// "Account_Statement_" and the account name with blanks as "_", then ".pdf".
QString statementFileName(const QString &accountName);

// The statement on A4 portrait: the gradient header and the footer on every page, the table
// and the totals.
PdfDocument accountStatementDocument(const AccountStatementInput &input);

// Builds the statement off the window's thread and hands it to the system print dialog as the
// job named after the file name. Failures end in a toast over `context`.
QCoro::Task<> printAccountStatement(QWidget *context, AccountStatementInput input);

// Tests: while set, the finished document's bytes and job name go here in place of the print
// dialog.
class AccountStatementPrintSeam
{
public:
    using Handler = std::function<void(const QByteArray &pdf, const QString &jobName)>;
    static void set(Handler handler);
    static void clear();
    static const Handler &current();
};

} // namespace mirvanto
