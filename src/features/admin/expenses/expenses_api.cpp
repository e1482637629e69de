/*
 * Exchanges expenses, monthly templates, categories and payment accounts with the server as
 * loosely read JSON. The expense list joins three sources, read one after another through allPages
 * and then reshaped so that money, product and service rows can be read by the same keys. Requests
 * pass through guarded, which turns HTTP failures into texts for the user; the exchange-rate
 * lookup instead answers any failure with no rate. The static body builders hold the cleaning
 * rules for what is sent, and the two find methods reuse them to recognise a record that an
 * earlier create may have left on the server.
 */
#include "features/admin/expenses/expenses_api.h"

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "core/utils/ordered_json.h"
#include "features/admin/expenses/models/expense_rows.h"
#include "features/admin/services/api/service_records.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>
#include <QSet>

namespace mirvanto {

namespace {

const QString kExpensesPath = QStringLiteral("expenses/");
const QString kRecurringPath = QStringLiteral("recurring-expenses/");

// Chooses the reader in allPages: the module's own client for ownExpenses, which the monthly
// templates use too, or the list calls of the services module for the other two.
enum Source { ownExpenses = 0, usages = 1, serviceExpenses = 2 };

ServiceRequestContext expenseContext()
{
    ServiceRequestContext context;
    context.expenseContext = true;
    return context;
}

// The base must end in a slash: "expenses/" with id 42 and the tail "approve/" gives
// "expenses/42/approve/".
QString idPath(const QString &base, qint64 id, const QString &tail = {})
{
    return base + QString::number(id) + QLatin1Char('/') + tail;
}

// Runs a request and turns its HTTP failure into the module's failure text.
template <typename T> QCoro::Task<T> guarded(QCoro::Task<T> task)
{
    // A QCoro task starts running when it is created, so the request may already be under way by
    // now. Its exception surfaces at the co_await, which therefore has to stand inside this try.
    // Exceptions other than HttpFailure pass through untouched.
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return;
        } else {
            T value = co_await std::move(task);
            co_return value;
        }
    } catch (const HttpFailure &failure) {
        // Rethrown as it is, so that callers can still catch the HttpFailure itself.
        if (failure.kind() == HttpFailure::Kind::BadData) throw;
        // Has a type of its own because a request that timed out may still have been carried out
        // by the server, unlike one that was refused.
        if (failure.kind() == HttpFailure::Kind::Timeout)
            throw ExpensesUnanswered(ExpensesApi::failureText(failure));
        throw UserFacingError(ExpensesApi::failureText(failure));
    }
}

QJsonObject objectReply(const HttpResponse &reply)
{
    // Callers rely on getting a record, so a list, a plain value or an empty reply becomes an
    // error instead of an empty object.
    const QJsonValue body = reply.json();
    if (!body.isObject()) throw UserFacingError(QStringLiteral("The server sent no record."));
    return body.toObject();
}

QString cleanAmount(QString text)
{
    // " 1,250.50 " becomes "1250.50". The amount stays a text, so it is not rounded on its way
    // through a binary floating-point number.
    return text.remove(QLatin1Char(',')).trimmed();
}

QString upperCode(const QString &code)
{
    return code.trimmed().toUpper();
}

void putIfText(QJsonObject &body, const QString &key, const QString &text)
{
    // A blank text leaves the key out altogether, which a PATCH takes as "unchanged". Where a
    // field must be cleared, updateBody inserts the text itself.
    const QString t = text.trimmed();
    if (!t.isEmpty()) body.insert(key, t);
}

QJsonValue idValue(const std::optional<qint64> &id)
{
    // No id is sent as an explicit null rather than as a missing key.
    return id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null);
}

// The query keys the three sources share, in the server's order.
void addCommon(QUrlQuery &query, const ExpensesListQuery &q, bool withPayFrom)
{
    // The two dates are added in every case, the other keys only when their filter is set.
    const QString text = q.q.trimmed();
    if (!text.isEmpty()) query.addQueryItem(QStringLiteral("q"), text);
    query.addQueryItem(QStringLiteral("from"), q.from.toString(QStringLiteral("yyyy-MM-dd")));
    query.addQueryItem(QStringLiteral("to"), q.to.toString(QStringLiteral("yyyy-MM-dd")));
    if (!q.status.trimmed().isEmpty()) query.addQueryItem(QStringLiteral("status"), q.status);
    if (q.categoryId)
        query.addQueryItem(QStringLiteral("category"), QString::number(*q.categoryId));
    // Product usages are read with withPayFrom false, as they are not paid from an account.
    if (withPayFrom && q.payFromAccountId)
        query.addQueryItem(QStringLiteral("pay_from"), QString::number(*q.payFromAccountId));
}

qint64 leniencyInt(const QJsonValue &v)
{
    // A missing or unreadable id becomes 0, which the row builders then write out as a number.
    return service_records::intOf(v).value_or(0);
}

QJsonValue valueOrNull(const QJsonObject &o, const QString &key)
{
    // A missing key turns into an explicit null, so the rows built below carry the key in either
    // case.
    const QJsonValue v = o.value(key);
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

} // namespace

ExpensesApi::ExpensesApi()
    : m_client(&ApiClient::client())
{}

ExpensesApi::ExpensesApi(HttpClient &client)
    : m_client(&client)
{}

QString ExpensesApi::firstError(const OrderedJson &object)
{
    // Takes the first entry that has something to say: {"amount": ["Required."], "note": "Too
    // long"} gives "amount: Required.". Empty lists, empty texts, nested objects, numbers and
    // nulls are passed over. OrderedJson is used because QJsonObject sorts its keys, which would
    // lose the server's idea of what comes first.
    for (std::size_t i = 0; i < object.items.size(); ++i) {
        const OrderedJson &value = object.items[i];
        const QString &key = object.keys.at(qsizetype(i));
        if (value.isArray() && !value.items.empty())
            return key + QStringLiteral(": ") + value.items.front().text();
        if (!value.isArray() && !value.isObject() && value.scalar.isString() &&
            !value.scalar.toString().isEmpty())
            return key + QStringLiteral(": ") + value.scalar.toString();
    }
    // No entry qualified, for instance when the errors sit in a nested object, so the text of the
    // whole object is given.
    return object.text();
}

QString ExpensesApi::failureText(const HttpFailure &failure)
{
    // Only a reply the server gave reads "HTTP <status>"; a time-out, a lost connection or a
    // reply refused on the way (too large, unreadable) keeps the failure's own words.
    const bool answered = failure.kind() == HttpFailure::Kind::BadResponse &&
                          (failure.status() < 200 || failure.status() > 299);
    if (!answered) return failure.message();
    QString text = QStringLiteral("HTTP ") + QString::number(failure.status());
    // A status of 400 with {"amount": ["Required."]} reads "HTTP 400 • amount: Required.". A body
    // that is a plain JSON text is appended as it stands, and an empty object or a list adds
    // nothing to the status.
    const OrderedJson body = OrderedJson::body(failure.rawBody(), failure.body());
    if (body.isObject()) {
        if (body.keys.isEmpty()) return text;
        return text + QStringLiteral(" • ") + firstError(body);
    }
    if (!body.isArray() && body.scalar.isString() && !body.scalar.toString().trimmed().isEmpty())
        return text + QStringLiteral(" • ") + body.scalar.toString();
    const QString raw = failure.rawText();
    if (!body.isArray() && body.scalar.isNull() && !raw.trimmed().isEmpty()) {
        // A page or plain text the reader did not take: keep it short.
        if (const auto readable = HttpFailure::readableText(failure.rawBody()))
            return text + QStringLiteral(" • ") + *readable;
    }
    return text;
}

QString ExpensesApi::dateOnly(const QJsonValue &value)
{
    // Cuts an ISO timestamp down to its first ten characters, the day. A shorter text is returned
    // whole and nothing checks that it is a date, so callers test for empty only.
    const QString text = lenient::textForm(value).trimmed();
    return text.size() >= 10 ? text.left(10) : text;
}

QJsonObject ExpensesApi::moneyRow(QJsonObject row)
{
    // A row without a source is a money expense (expense_rows::sourceOf): the module's own rows
    // stay as the server sent them, with no key added to each, and only one that names a source
    // of its own is set to "money".
    const QLatin1String key("_expense_source");
    if (row.contains(key)) row.insert(key, QStringLiteral("money"));
    return row;
}

QJsonObject ExpensesApi::serviceRow(const QJsonObject &expense)
{
    // Starts from a copy, so the server's other keys survive. The keys set below are overwritten
    // to match those of a money expense.
    QJsonObject row = expense;
    const qint64 id = leniencyInt(expense.value(QStringLiteral("id")));
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("_expense_source"), QStringLiteral("service"));
    row.insert(QStringLiteral("_source_id"), id);
    const QString description =
        lenient::textForm(expense.value(QStringLiteral("description"))).trimmed();
    row.insert(QStringLiteral("vendor"),
               description.isEmpty() ? QStringLiteral("Service Expense") : description);
    // Replaces whatever reference the server sent: id 17 becomes "SE-17", while product rows use
    // "PE-". Ids of different sources can coincide, and the prefix keeps such rows apart for the
    // reader.
    row.insert(QStringLiteral("reference"), QStringLiteral("SE-") + QString::number(id));
    // The day of creation stands in for the expense date, and the day of approval is used only
    // when that is empty.
    QString date = dateOnly(expense.value(QStringLiteral("created_at")));
    if (date.isEmpty()) date = dateOnly(expense.value(QStringLiteral("approved_at")));
    row.insert(QStringLiteral("expense_date"), date);
    // The service record names its account with other keys than a money expense does, so both
    // values are copied to the names used there.
    row.insert(QStringLiteral("pay_from"),
               valueOrNull(expense, QStringLiteral("pay_from_account")));
    row.insert(QStringLiteral("pay_from_name"),
               valueOrNull(expense, QStringLiteral("pay_from_account_name")));
    row.insert(QStringLiteral("category"), valueOrNull(expense, QStringLiteral("category")));
    row.insert(QStringLiteral("category_name"),
               valueOrNull(expense, QStringLiteral("category_name")));
    return row;
}

QJsonObject ExpensesApi::productRow(const QJsonObject &usage, const QString &baseCurrency)
{
    // Reshapes a product usage like serviceRow does a service expense, except that the amount has
    // to be worked out and no account is involved.
    QJsonObject row = usage;
    const qint64 id = leniencyInt(usage.value(QStringLiteral("id")));
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("_expense_source"), QStringLiteral("product"));
    row.insert(QStringLiteral("_source_id"), id);
    const QString title = lenient::textForm(usage.value(QStringLiteral("title"))).trimmed();
    row.insert(QStringLiteral("vendor"),
               title.isEmpty() ? QStringLiteral("Product Expense") : title);
    row.insert(QStringLiteral("reference"), QStringLiteral("PE-") + QString::number(id));
    // The expense date prefers the day the usage was performed, whereas created_at further down
    // prefers the time of creation. Each falls back on the other.
    QString date = dateOnly(usage.value(QStringLiteral("performed_at")));
    if (date.isEmpty()) date = dateOnly(usage.value(QStringLiteral("created_at")));
    row.insert(QStringLiteral("expense_date"), date);
    QJsonValue created = usage.value(QStringLiteral("created_at"));
    if (created.isUndefined() || created.isNull())
        created = usage.value(QStringLiteral("performed_at"));
    row.insert(QStringLiteral("created_at"), created.isUndefined() ? QJsonValue() : created);
    // The total is worked out from the usage and written as text with two decimals, so 12.5
    // becomes "12.50". The same text fills all three amount keys, so a reader of any of them sees
    // one figure.
    const QString total = service_records::usageTotalUsd(usage).fixed(2);
    row.insert(QStringLiteral("amount"), total);
    row.insert(QStringLiteral("amount_base"), total);
    row.insert(QStringLiteral("amount_usd"), total);
    row.insert(QStringLiteral("currency"), baseCurrency.trimmed().toUpper());
    // Products are taken from stock and not from a money account, hence a fixed name and a null
    // account id. For the same reason list() skips usages when it filters by account.
    row.insert(QStringLiteral("pay_from_name"), QStringLiteral("Inventory"));
    row.insert(QStringLiteral("pay_from"), QJsonValue::Null);
    row.insert(QStringLiteral("category"), valueOrNull(usage, QStringLiteral("category")));
    row.insert(QStringLiteral("category_name"),
               valueOrNull(usage, QStringLiteral("category_name")));
    const QJsonValue note = usage.value(QStringLiteral("note"));
    row.insert(QStringLiteral("note"),
               note.isUndefined() || note.isNull() ? QJsonValue(QString()) : note);
    return row;
}

QCoro::Task<QList<QJsonObject>> ExpensesApi::allPages(QString path, QUrlQuery query,
                                                      bool withContext, int source) const
{
    // Asks for pages 1, 2, 3 and so on by number. The next link is never followed; it only tells
    // whether more is to come and whether the server is repeating itself. The state kept between
    // rounds is there to detect such repeats.
    QList<QJsonObject> rows;
    QList<QJsonObject> previousPage;
    QString previousNext;
    QSet<QString> seenNext;
    for (int page = 1; page <= kMaxPages; ++page) {
        // A fresh copy for each round, because addQueryItem appends: on the shared query, "page"
        // would pile up with one entry per round.
        QUrlQuery q = query;
        q.addQueryItem(QStringLiteral("page"), QString::number(page));
        QJsonValue body;
        if (source == usages) {
            QCoro::Task<QJsonValue> reading = ServiceUsagesApi::listReply(q, expenseContext());
            body = co_await std::move(reading);
        } else if (source == serviceExpenses) {
            QCoro::Task<QJsonValue> reading = ServiceExpensesApi::listReply(q, expenseContext());
            body = co_await std::move(reading);
        } else {
            // This branch alone uses path and withContext; the two services calls above take their
            // context from expenseContext().
            HttpOptions options;
            options.query = q;
            if (withContext)
                options.headers.insert(QStringLiteral("X-Expense-Context"), QStringLiteral("1"));
            const HttpResponse reply = co_await m_client->get(path, options);
            body = reply.json();
        }
        // A reply that holds no list is a failure to read it, never "no expenses".
        const QJsonArray list =
            list_reply::rowsOf(body, QStringLiteral("expenses"), lenient::PageRows::ResultsOnly);
        // A bare array has no next link, so it is taken as the complete answer and returned at
        // once.
        if (body.isArray()) co_return lenient::objectsOf(list);
        const QJsonObject object = body.toObject();
        const QList<QJsonObject> pageRows = lenient::objectsOf(list);
        const QJsonValue nextValue = object.value(QStringLiteral("next"));
        const QString next = nextValue.isUndefined() || nextValue.isNull()
                                 ? QString()
                                 : lenient::textForm(nextValue).trimmed();
        // A server that ignores "page" answers the same page with the same next link again.
        if (page > 1 && next == previousNext && pageRows == previousPage) break;
        // Added before the stop tests, so that the last page, which has no next link, still
        // counts. New rows that arrive with a link seen earlier are kept too, and then the loop
        // ends.
        rows += pageRows;
        if (next.isEmpty() || pageRows.isEmpty()) break;
        // A next link seen before leads nowhere new.
        if (seenNext.contains(next)) break;
        seenNext.insert(next);
        previousNext = next;
        previousPage = pageRows;
    }
    // Also reached after kMaxPages rounds, with the rows gathered so far and no error.
    co_return rows;
}

QCoro::Task<QList<QJsonObject>> ExpensesApi::list(ExpensesListQuery q) const
{
    // The three sources are awaited in turn, and a failure in any of them leaves the method with
    // an exception. A caller therefore never gets a list that silently lacks one source.
    QUrlQuery own;
    addCommon(own, q, true);
    own.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-expense_date"));
    QCoro::Task<QList<QJsonObject>> reading =
        guarded(allPages(kExpensesPath, own, false, ownExpenses));
    QList<QJsonObject> money = co_await std::move(reading);

    QList<QJsonObject> products;
    // The usage query carries no account filter. Reading it while an account is chosen would bring
    // in products that have nothing to do with that account.
    if (!q.payFromAccountId) {
        QUrlQuery usageQuery;
        addCommon(usageQuery, q, false);
        usageQuery.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-performed_at,-id"));
        QCoro::Task<QList<QJsonObject>> usageReading =
            guarded(allPages(QStringLiteral("service-usages/"), usageQuery, true, usages));
        products = co_await std::move(usageReading);
    }

    QUrlQuery serviceQuery;
    // Unlike usages, service expenses take the account filter, so they are read whether or not an
    // account is chosen.
    addCommon(serviceQuery, q, true);
    serviceQuery.addQueryItem(QStringLiteral("money_only"), QStringLiteral("1"));
    serviceQuery.addQueryItem(QStringLiteral("has_usage"), QStringLiteral("0"));
    serviceQuery.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-created_at,-id"));
    QCoro::Task<QList<QJsonObject>> serviceReading =
        guarded(allPages(QStringLiteral("service-expenses/"), serviceQuery, true, serviceExpenses));
    const QList<QJsonObject> services = co_await std::move(serviceReading);

    // A row without a valid id is no expense, never one of blanks whose figures count.
    const list_reply::RowRule expense{QStringLiteral("an expense")};
    // Goes over pointers, since an initializer list of the lists themselves would hold copies. All
    // three are checked before the first row is converted, so one bad row fails the whole call.
    for (const QList<QJsonObject> *read :
         std::initializer_list<const QList<QJsonObject> *>{&money, &products, &services})
        list_reply::requireRows(*read, expense);

    // The result is grouped as money, products, services, each group in the order the server gave.
    // It is not sorted by date across the groups.
    QList<QJsonObject> rows;
    rows.reserve(money.size() + products.size() + services.size());
    // Moved: a row that nothing else holds is marked in place instead of copied first.
    for (QJsonObject &row : money)
        rows.push_back(moneyRow(std::move(row)));
    for (const QJsonObject &usage : products)
        rows.push_back(productRow(usage, q.baseCurrency));
    for (const QJsonObject &expense : services)
        rows.push_back(serviceRow(expense));
    co_return rows;
}

QCoro::Task<QList<QJsonObject>> ExpensesApi::onePage(QString path, QUrlQuery query) const
{
    // Makes a single request and does not look at a next link, so what the server returns for a
    // limit of 100 is all that comes back. Meant for short lists to choose from, ordered by name.
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("100"));
    QCoro::Task<HttpResponse> request = guarded(m_client->get(path, query));
    const HttpResponse reply = co_await std::move(request);
    co_return lenient::objectsOf(lenient::listOf(reply.json(), lenient::PageRows::ResultsOnly));
}

QCoro::Task<QList<QJsonObject>> ExpensesApi::moneyAccounts() const
{
    return onePage(QStringLiteral("payments/accounts/"), {});
}

QCoro::Task<QList<QJsonObject>> ExpensesApi::categories() const
{
    return onePage(QStringLiteral("expense-categories/"), {});
}

QCoro::Task<QList<QJsonObject>> ExpensesApi::recurringExpenses() const
{
    QCoro::Task<QList<QJsonObject>> reading =
        guarded(allPages(kRecurringPath, {}, false, ownExpenses));
    QList<QJsonObject> rows = co_await std::move(reading);
    // A template of nothing but nulls is no template: the read failed. (One without a readable
    // id is listed, its switch inert.)
    list_reply::requireRows(rows,
                            {QStringLiteral("a monthly expense"), QStringLiteral("id"), {}, true});
    co_return rows;
}

QJsonObject ExpensesApi::createBody(const ExpenseFields &f, const QDate &today)
{
    // Builds the body for a new record, where keys without a value are mostly left out. The
    // category is the exception and goes as null. Today's date is a parameter, so the result
    // depends on the arguments alone.
    QJsonObject body;
    body.insert(QStringLiteral("category"), idValue(f.category));
    body.insert(QStringLiteral("currency"), upperCode(f.currency));
    body.insert(QStringLiteral("amount"), cleanAmount(f.amount));
    const QString date = f.expenseDate.trimmed();
    // A blank date means today; any other text is sent as typed, without a check.
    body.insert(QStringLiteral("expense_date"),
                date.isEmpty() ? today.toString(QStringLiteral("yyyy-MM-dd")) : date);
    if (f.payFrom) body.insert(QStringLiteral("pay_from"), *f.payFrom);
    putIfText(body, QStringLiteral("vendor"), f.vendor);
    putIfText(body, QStringLiteral("reference"), f.reference);
    putIfText(body, QStringLiteral("note"), f.note);
    return body;
}

QJsonObject ExpensesApi::updateBody(const ExpenseFields &f)
{
    // Builds the body of a PATCH, in which a missing key leaves the stored value alone. Fields the
    // user may empty are therefore always present, unlike in createBody.
    QJsonObject body;
    body.insert(QStringLiteral("category"), idValue(f.category));
    body.insert(QStringLiteral("currency"), upperCode(f.currency));
    body.insert(QStringLiteral("amount"), cleanAmount(f.amount));
    // Null removes the account from the expense; leaving the key out would keep the old one.
    body.insert(QStringLiteral("pay_from"), idValue(f.payFrom));
    // The one field that is left out when blank, so that an emptied date keeps the stored one.
    putIfText(body, QStringLiteral("expense_date"), f.expenseDate);
    // An emptied vendor, reference or note has to go as empty text, or the old text would stay on
    // the server.
    body.insert(QStringLiteral("vendor"), f.vendor.trimmed());
    body.insert(QStringLiteral("reference"), f.reference.trimmed());
    body.insert(QStringLiteral("note"), f.note.trimmed());
    return body;
}

QString ExpensesApi::paymentAmountText(Decimal amount)
{
    // Whole amounts get a decimal part: 25 is sent as "25.0", while 25.5 stays "25.5".
    QString text = amount.toText();
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

QJsonObject ExpensesApi::approveBody(const QString &note, const QList<ExpensePayment> &payments,
                                     const std::optional<QString> &reference)
{
    QJsonObject body;
    body.insert(QStringLiteral("approve"), true);
    // No reference leaves the key out, while a present but blank one is sent as empty text. The
    // two cases are different requests to the server.
    if (reference) body.insert(QStringLiteral("reference"), reference->trimmed());
    putIfText(body, QStringLiteral("note"), note);
    // Without payments the key is missing altogether, rather than being sent as an empty list.
    if (!payments.isEmpty()) {
        QJsonArray list;
        for (const ExpensePayment &p : payments) {
            // Inside a payment a blank reference becomes null, unlike the one of the expense
            // itself.
            const QString ref = p.reference.trimmed();
            list.append(QJsonObject{
                {QStringLiteral("money_account"), p.account},
                {QStringLiteral("amount"), paymentAmountText(p.amount)},
                {QStringLiteral("currency"), upperCode(p.currency)},
                {QStringLiteral("reference"),
                 ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref)},
                {QStringLiteral("note"), QStringLiteral("Expense payment")},
            });
        }
        body.insert(QStringLiteral("payments"), list);
    }
    return body;
}

QJsonObject ExpensesApi::recurringBody(const RecurringExpenseFields &f)
{
    QJsonObject body;
    body.insert(QStringLiteral("category"), idValue(f.category));
    body.insert(QStringLiteral("pay_from"), idValue(f.payFrom));
    body.insert(QStringLiteral("currency"), upperCode(f.currency));
    body.insert(QStringLiteral("amount"), cleanAmount(f.amount));
    // Fixed, as the fields offer no day to choose; findRecurringExpense therefore has no need to
    // compare it.
    body.insert(QStringLiteral("day_of_month"), 1);
    putIfText(body, QStringLiteral("vendor"), f.vendor);
    putIfText(body, QStringLiteral("note"), f.note);
    return body;
}

QCoro::Task<QJsonObject> ExpensesApi::createExpense(ExpenseFields fields) const
{
    QCoro::Task<HttpResponse> request =
        guarded(m_client->post(kExpensesPath, createBody(fields, QDate::currentDate())));
    const HttpResponse reply = co_await std::move(request);
    co_return objectReply(reply);
}

QCoro::Task<std::optional<qint64>> ExpensesApi::findCreatedExpense(ExpenseFields fields) const
{
    const QDate today = QDate::currentDate();
    // Builds the same body that createExpense would send, so the comparison below works on values
    // cleaned in the same way.
    const QJsonObject sent = createBody(fields, today);
    const QDate day = QDate::fromString(sent.value(QStringLiteral("expense_date")).toString(),
                                        QStringLiteral("yyyy-MM-dd"));
    ExpensesListQuery query;
    // Narrows the search to the single day of the expense. A date text that is not in the expected
    // form falls back to today.
    query.from = day.isValid() ? day : today;
    query.to = query.from;
    // The server filters by account and category here, and neither is compared again below.
    query.payFromAccountId = fields.payFrom;
    query.categoryId = fields.category;
    QCoro::Task<QList<QJsonObject>> reading = list(query);
    const QList<QJsonObject> rows = co_await std::move(reading);
    const auto text = [](const QJsonObject &o, const char *key) {
        return lenient::textForm(o.value(QLatin1String(key))).trimmed();
    };
    const auto amount = [](const QJsonValue &v) {
        // Amounts are compared as parsed decimals, so grouping commas in the server's text make no
        // difference.
        return lenient::toDecimalStrippingCommasOrNull(v);
    };
    std::optional<qint64> found;
    for (const QJsonObject &row : rows) {
        // list() also returns product and service rows, whose ids belong to other records and must
        // not be taken for a money expense.
        if (!expense_rows::isMoney(row)) continue;
        // All four values must agree. The note is not compared, so two expenses that differ in
        // nothing else both match.
        const bool same = amount(row.value(QStringLiteral("amount"))) ==
                              amount(sent.value(QStringLiteral("amount"))) &&
                          text(row, "currency").toUpper() == text(sent, "currency") &&
                          text(row, "vendor") == text(sent, "vendor") &&
                          text(row, "reference") == text(sent, "reference");
        if (!same) continue;
        const std::optional<qint64> id = lenient::toInt64OrNull(row.value(QStringLiteral("id")));
        // Of several matches the highest id wins: with 41 and 57 the answer is 57. Rows whose id
        // is unreadable or below 1 cannot be the answer.
        if (id && *id > 0 && (!found || *id > *found)) found = id;
    }
    co_return found;
}

QCoro::Task<QJsonObject> ExpensesApi::updateExpense(qint64 id, ExpenseFields fields) const
{
    QCoro::Task<HttpResponse> request =
        guarded(m_client->patch(idPath(kExpensesPath, id), updateBody(fields)));
    const HttpResponse reply = co_await std::move(request);
    co_return objectReply(reply);
}

QCoro::Task<> ExpensesApi::approve(qint64 id, QString note, QList<ExpensePayment> payments,
                                   std::optional<QString> reference) const
{
    QCoro::Task<HttpResponse> request =
        guarded(m_client->post(idPath(kExpensesPath, id, QStringLiteral("approve/")),
                               approveBody(note, payments, reference)));
    // The reply's content is not looked at; returning without an exception is the sign of success.
    co_await std::move(request);
}

QCoro::Task<> ExpensesApi::deleteExpense(qint64 id) const
{
    QCoro::Task<HttpResponse> request =
        guarded(m_client->deleteResource(idPath(kExpensesPath, id)));
    co_await std::move(request);
}

QCoro::Task<> ExpensesApi::deleteServiceExpense(qint64 id) const
{
    return guarded(ServiceExpensesApi::remove(id, expenseContext()));
}

QCoro::Task<> ExpensesApi::deleteProductExpense(qint64 id) const
{
    return guarded(ServiceUsagesApi::remove(id, expenseContext()));
}

QCoro::Task<> ExpensesApi::approveServiceExpense(qint64 id) const
{
    return guarded(ServiceExpensesApi::approve(id, expenseContext()));
}

QCoro::Task<> ExpensesApi::approveProductExpense(qint64 id) const
{
    // The services call yields the approved record, which this method does not pass on. It has to
    // be awaited here, since a task with a result cannot be returned as one without.
    QCoro::Task<QJsonObject> request = guarded(ServiceUsagesApi::approve(id, expenseContext()));
    co_await std::move(request);
}

QCoro::Task<std::optional<QJsonObject>> ExpensesApi::latestFxRate(QString base, QString quote) const
{
    // A missing rate is not an error to show, so every exception, from the network or from reading
    // the reply, ends as no rate. Callers need no try of their own.
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("base"), upperCode(base));
        query.addQueryItem(QStringLiteral("quote"), upperCode(quote));
        // Paths given to this client are relative to "payments/". It is a local of the coroutine
        // and so outlives the wait for the reply.
        const HttpClient client = ApiClient::scoped(QStringLiteral("payments/"));
        const HttpResponse reply = co_await client.get(QStringLiteral("fxrates/latest/"), query);
        const QJsonValue body = reply.json();
        if (!body.isObject()) co_return std::nullopt;
        co_return body.toObject();
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<Decimal> ExpensesApi::rateOf(const std::optional<QJsonObject> &reply)
{
    if (!reply) return std::nullopt;
    // "rate" goes first, and "fx_rate" is read only when it is missing or null: {"rate": null,
    // "fx_rate": 1.25} gives 1.25. A "rate" that is present but unreadable gives none, without
    // trying the other key.
    QJsonValue v = reply->value(QStringLiteral("rate"));
    if (v.isUndefined() || v.isNull()) v = reply->value(QStringLiteral("fx_rate"));
    const std::optional<Decimal> rate = lenient::toDecimalOrNull(v);
    // Zero and negative rates count as none, so a rate that is returned can be used as a divisor.
    if (!rate || !rate->isPositive()) return std::nullopt;
    return rate;
}

QCoro::Task<QJsonObject> ExpensesApi::createCategory(QString name, QString code) const
{
    // The name is sent even when blank, which leaves the refusal to the server, while a blank code
    // is left out.
    QJsonObject body{{QStringLiteral("name"), name.trimmed()}};
    putIfText(body, QStringLiteral("code"), code);
    QCoro::Task<HttpResponse> request =
        guarded(m_client->post(QStringLiteral("expense-categories/"), body));
    const HttpResponse reply = co_await std::move(request);
    co_return objectReply(reply);
}

QCoro::Task<QJsonObject> ExpensesApi::createRecurringExpense(RecurringExpenseFields fields) const
{
    QCoro::Task<HttpResponse> request =
        guarded(m_client->post(kRecurringPath, recurringBody(fields)));
    const HttpResponse reply = co_await std::move(request);
    co_return objectReply(reply);
}

QCoro::Task<std::optional<QJsonObject>>
ExpensesApi::findRecurringExpense(RecurringExpenseFields fields) const
{
    // Compares against the body a create would send, as findCreatedExpense does. There is no date
    // to narrow the search by, so all templates are read.
    const QJsonObject sent = recurringBody(fields);
    QCoro::Task<QList<QJsonObject>> reading = recurringExpenses();
    const QList<QJsonObject> held = co_await std::move(reading);
    const auto text = [](const QJsonObject &o, const char *key) {
        return lenient::textForm(o.value(QLatin1String(key))).trimmed();
    };
    const auto id = [](const QJsonObject &o, const char *key) {
        // A relation may come as a plain id or as an object holding one, so 7 and {"id": 7} both
        // read as 7. Null on both sides gives none twice, which counts as equal, so templates
        // without a category or account can match.
        const QJsonValue v = o.value(QLatin1String(key));
        return lenient::toInt64OrNull(v.isObject() ? v.toObject().value(QStringLiteral("id")) : v);
    };
    std::optional<QJsonObject> found;
    for (const QJsonObject &t : held) {
        // The note is part of the comparison here, as are the category and the account, because
        // the list was read without a filter.
        const bool same =
            lenient::toDecimalStrippingCommasOrNull(t.value(QStringLiteral("amount"))) ==
                lenient::toDecimalStrippingCommasOrNull(sent.value(QStringLiteral("amount"))) &&
            text(t, "currency").toUpper() == text(sent, "currency") &&
            id(t, "category") == id(sent, "category") &&
            id(t, "pay_from") == id(sent, "pay_from") &&
            text(t, "vendor") == text(sent, "vendor") && text(t, "note") == text(sent, "note");
        if (!same) continue;
        // The highest id wins. An empty optional is less than any value, so a match without a
        // readable id gives way to one that has it, and is returned only when there is no better.
        if (!found || id(t, "id") > id(*found, "id")) found = t;
    }
    co_return found;
}

QCoro::Task<> ExpensesApi::setRecurringActive(qint64 id, bool active) const
{
    // Sends the switch alone, so the PATCH leaves the rest of the template as it is.
    QCoro::Task<HttpResponse> request = guarded(m_client->patch(
        idPath(kRecurringPath, id), QJsonObject{{QStringLiteral("is_active"), active}}));
    co_await std::move(request);
}

} // namespace mirvanto
