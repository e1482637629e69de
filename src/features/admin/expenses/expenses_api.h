#pragma once

#include "core/money/decimal.h"
#include "platform/user_facing_error.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class HttpClient;
class HttpFailure;
struct HttpOptions;
struct OrderedJson;

// The filters of the combined expenses list.
struct ExpensesListQuery
{
    QDate from;
    QDate to;
    QString status;
    QString q;
    std::optional<qint64> categoryId;
    std::optional<qint64> payFromAccountId;
    // The business's base currency, the currency of the product expenses' figures; blank when
    // it is not known yet (the rows then name none, and read as the base).
    QString baseCurrency;
};

// The fields of a money expense as the forms send them.
struct ExpenseFields
{
    QString amount; // decimal text; "," removed and trimmed before sending
    std::optional<qint64> category;
    QString currency;
    QString expenseDate; // "yyyy-MM-dd"
    QString note;
    std::optional<qint64> payFrom;
    QString reference;
    QString vendor;
};

// One payment of an approval.
struct ExpensePayment
{
    qint64 account = 0;
    Decimal amount;
    QString currency;
    QString reference;
};

// The fields of a monthly template.
struct RecurringExpenseFields
{
    QString amount;
    std::optional<qint64> category;
    QString currency;
    QString note;
    std::optional<qint64> payFrom;
    QString vendor;
};

// The expenses module's REST client over one HTTP client (the shared one unless a test gives
// another). The list merges the module's money expenses with the services module's money
// expenses and product expenses into one kind of row ("_expense_source" "service" or "product";
// the module's own rows have none, which reads as "money"). Every failed request is raised as a
// UserFacingError whose text is "HTTP ", the status and, after " • ", the reply's first error;
// a request the server did not answer keeps its own text (ExpensesUnanswered for a time-out).
// The failure of a request that got no answer in time: the server may still have acted on it,
// so a create is read back before it is sent again.
class ExpensesUnanswered : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
};

class ExpensesApi
{
public:
    // Pages read at most by one fetch-all (a server that ignores "page" repeats its next link,
    // which also ends the reading).
    static constexpr int kMaxPages = 100;

    ExpensesApi();
    explicit ExpensesApi(HttpClient &client);

    QCoro::Task<QList<QJsonObject>> list(ExpensesListQuery query) const;
    // "payments/accounts/" and "expense-categories/": one page of at most 100, by name.
    QCoro::Task<QList<QJsonObject>> moneyAccounts() const;
    QCoro::Task<QList<QJsonObject>> categories() const;
    QCoro::Task<QList<QJsonObject>> recurringExpenses() const;

    QCoro::Task<QJsonObject> createExpense(ExpenseFields fields) const;
    // The id of the newest money expense of the fields' day that carries what createExpense
    // would have sent for them (amount, currency, category, account, vendor, reference); none
    // when the server holds none. Throws when the list cannot be read.
    QCoro::Task<std::optional<qint64>> findCreatedExpense(ExpenseFields fields) const;
    QCoro::Task<QJsonObject> updateExpense(qint64 id, ExpenseFields fields) const;
    QCoro::Task<> approve(qint64 id, QString note, QList<ExpensePayment> payments,
                          std::optional<QString> reference) const;
    QCoro::Task<> deleteExpense(qint64 id) const;
    QCoro::Task<> deleteServiceExpense(qint64 id) const;
    QCoro::Task<> deleteProductExpense(qint64 id) const;
    QCoro::Task<> approveServiceExpense(qint64 id) const;
    QCoro::Task<> approveProductExpense(qint64 id) const;
    // The reply object of "payments/fxrates/latest/"; none on any failure. Never throws.
    QCoro::Task<std::optional<QJsonObject>> latestFxRate(QString base, QString quote) const;
    // The positive rate of such a reply ("rate", else "fx_rate"), exact.
    static std::optional<Decimal> rateOf(const std::optional<QJsonObject> &reply);
    QCoro::Task<QJsonObject> createCategory(QString name, QString code) const;
    QCoro::Task<QJsonObject> createRecurringExpense(RecurringExpenseFields fields) const;
    // The newest monthly template the server holds with these fields, when there is one.
    QCoro::Task<std::optional<QJsonObject>>
    findRecurringExpense(RecurringExpenseFields fields) const;
    QCoro::Task<> setRecurringActive(qint64 id, bool active) const;

    // The bodies the writes send (tests read them too).
    static QJsonObject createBody(const ExpenseFields &fields, const QDate &today);
    static QJsonObject updateBody(const ExpenseFields &fields);
    static QJsonObject approveBody(const QString &note, const QList<ExpensePayment> &payments,
                                   const std::optional<QString> &reference);
    static QJsonObject recurringBody(const RecurringExpenseFields &fields);
    // The shortest decimal text of an amount, with ".0" after a whole one.
    static QString paymentAmountText(Decimal amount);

    // The rows of each source as the list gives them. A money row keeps the server's keys: it is
    // marked only when it names a source itself (then "money").
    static QJsonObject moneyRow(QJsonObject row);
    static QJsonObject serviceRow(const QJsonObject &expense);
    static QJsonObject productRow(const QJsonObject &usage, const QString &baseCurrency);
    // The first 10 characters of a trimmed text (the date of a time stamp).
    static QString dateOnly(const QJsonValue &value);

    // The failure text of a failed request.
    static QString failureText(const HttpFailure &failure);
    static QString firstError(const OrderedJson &object);

private:
    QCoro::Task<QList<QJsonObject>> allPages(QString path, QUrlQuery query, bool expenseContext,
                                             int source) const;
    QCoro::Task<QList<QJsonObject>> onePage(QString path, QUrlQuery query) const;

    HttpClient *m_client = nullptr;
};

} // namespace mirvanto
