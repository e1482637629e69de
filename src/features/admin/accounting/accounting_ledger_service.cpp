/*
 * Reads and writes the chart of accounts under ledger/accounts/, turning JSON replies into
 * LedgerAccount values and edits into request bytes. Lists pass through accountsOf and single
 * replies through accountOrThrow; both end in LedgerAccount::fromJson, which fills gaps with
 * defaults. Edits go the other way through bodyText, which settles the key order before sending. A
 * listing is gathered page by page under a deadline shared by all service objects, then sorted by
 * code. Failures travel as exceptions until ledgerErrorMessage turns one into a line of text.
 */
#include "features/admin/accounting/accounting_ledger_service.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "core/utils/ordered_json.h"
#include "platform/user_facing_error.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>

namespace mirvanto {

namespace {

// Ends in a slash because item ids and the ensure-defaults action are appended to it directly.
const QString kAccounts = QStringLiteral("ledger/accounts/");

// A whole number from a number (truncated) or a whole-number text.
std::optional<qint64> wholeOf(const QJsonValue &v)
{
    // Truncates toward zero, so 7.9 becomes 7. The text "7.9" fails the parse below and gives no
    // value.
    if (v.isDouble()) return qint64(v.toDouble());
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    bool ok = false;
    const qint64 n = lenient::textForm(v).toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// Text counts only as true or false in any letter case; the text "1" gets the fallback, while the
// number 1 is true.
bool flagOf(const QJsonValue &v, bool fallback)
{
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    if (v.isString()) {
        const QString text = v.toString().toLower();
        if (text == QStringLiteral("true")) return true;
        if (text == QStringLiteral("false")) return false;
    }
    return fallback;
}

QString textOf(const QJsonObject &o, const char *key, const QString &fallback = {})
{
    return lenient::textFormOrNull(o.value(QLatin1String(key))).value_or(fallback);
}

// Codes compare as text, not as numbers, so "1000" comes before "200". The stable sort keeps
// accounts with equal codes in the order they were received.
void sortByCode(QList<LedgerAccount> &accounts)
{
    std::stable_sort(
        accounts.begin(), accounts.end(),
        [](const LedgerAccount &a, const LedgerAccount &b) { return a.code < b.code; });
}

// Entries that are no record are passed over; a record without an id fails the read, never an
// account of blanks.
QList<LedgerAccount> accountsOf(const QJsonArray &rows)
{
    QList<QJsonObject> objects;
    for (const QJsonValue &row : rows)
        if (row.isObject()) objects.push_back(row.toObject());
    // Checked on the whole batch before any conversion, because fromJson would quietly turn a
    // missing id into 0.
    list_reply::requireRows(objects, {QStringLiteral("a ledger account")});
    QList<LedgerAccount> out;
    for (const QJsonObject &row : objects)
        out.push_back(LedgerAccount::fromJson(row));
    return out;
}

LedgerAccount accountOrThrow(const HttpResponse &reply)
{
    const QJsonValue json = reply.json();
    if (!json.isObject())
        throw UserFacingError(QStringLiteral("The server sent a reply that could not be read."));
    return LedgerAccount::fromJson(json.toObject());
}

} // namespace

LedgerAccount LedgerAccount::fromJson(const QJsonObject &o)
{
    LedgerAccount a;
    a.id = wholeOf(o.value(QStringLiteral("id"))).value_or(0);
    const QJsonValue parent = o.value(QStringLiteral("parent"));
    // A null, missing, empty or non-numeric parent leaves the account at the top level; 12 and
    // "12" both give parent 12.
    a.parent = parent.isString() && parent.toString().isEmpty() ? std::nullopt : wholeOf(parent);
    a.parentCode = textOf(o, "parent_code");
    a.parentName = textOf(o, "parent_name");
    a.code = textOf(o, "code");
    a.name = textOf(o, "name");
    // These two fallbacks match the struct's own defaults, so a sparse record reads like a freshly
    // built LedgerAccount.
    a.accountType = textOf(o, "account_type", QStringLiteral("ASSET"));
    a.normalBalance = textOf(o, "normal_balance", QStringLiteral("DEBIT"));
    a.description = textOf(o, "description");
    // With the flags missing, an account counts as posting and active but not as a system account.
    a.isPosting = flagOf(o.value(QStringLiteral("is_posting")), true);
    a.isSystem = flagOf(o.value(QStringLiteral("is_system")), false);
    a.isActive = flagOf(o.value(QStringLiteral("is_active")), true);
    return a;
}

const QStringList &LedgerAccount::accountTypes()
{
    static const QStringList types{QStringLiteral("ASSET"), QStringLiteral("LIABILITY"),
                                   QStringLiteral("EQUITY"), QStringLiteral("INCOME"),
                                   QStringLiteral("EXPENSE")};
    return types;
}

QString LedgerAccount::typeLabel(const QString &type)
{
    if (type == QStringLiteral("ASSET")) return QStringLiteral("Asset");
    if (type == QStringLiteral("LIABILITY")) return QStringLiteral("Liability");
    if (type == QStringLiteral("EQUITY")) return QStringLiteral("Equity");
    if (type == QStringLiteral("INCOME")) return QStringLiteral("Income");
    if (type == QStringLiteral("EXPENSE")) return QStringLiteral("Expense");
    return type;
}

// An unknown type gets "CREDIT" here, whereas fromJson reads a missing balance as "DEBIT".
QString LedgerAccount::defaultNormalBalance(const QString &type)
{
    return type == QStringLiteral("ASSET") || type == QStringLiteral("EXPENSE")
               ? QStringLiteral("DEBIT")
               : QStringLiteral("CREDIT");
}

QString LedgerAccount::normalBalanceLabel(const QString &code)
{
    if (code == QStringLiteral("DEBIT")) return QStringLiteral("Debit");
    if (code == QStringLiteral("CREDIT")) return QStringLiteral("Credit");
    return code;
}

AccountingLedgerService::AccountingLedgerService()
{
    ApiClient::init();
}

// Builds the object by hand because QJsonObject keeps its keys sorted and would lose the wanted
// order. Known keys go first in the fixed order, then the rest in the object's own order: name,
// zone and code are written as code, name, zone.
QByteArray AccountingLedgerService::bodyText(const QJsonObject &body)
{
    static const QStringList order{QStringLiteral("parent"),         QStringLiteral("code"),
                                   QStringLiteral("name"),           QStringLiteral("account_type"),
                                   QStringLiteral("normal_balance"), QStringLiteral("description"),
                                   QStringLiteral("is_posting"),     QStringLiteral("is_active")};
    QByteArray out("{");
    bool first = true;
    const auto add = [&](const QString &key) {
        if (!first) out += ',';
        first = false;
        out += HttpClient::encodeJson(QJsonValue(key));
        out += ':';
        out += HttpClient::encodeJson(body.value(key));
    };
    // Tests for presence, not value: a key set to null is still written, while an absent key is
    // left out of the request.
    for (const QString &key : order)
        if (body.contains(key)) add(key);
    for (auto it = body.begin(); it != body.end(); ++it)
        if (!order.contains(it.key())) add(it.key());
    out += '}';
    return out;
}

namespace {
// Milliseconds, so two minutes. One value for the whole process; a listing copies it at its start,
// and a later change affects only listings begun afterwards.
int g_listDeadlineMs = 120000;
} // namespace

int AccountingLedgerService::listDeadlineMs()
{
    return g_listDeadlineMs;
}

void AccountingLedgerService::setListDeadlineMsForTests(int ms)
{
    g_listDeadlineMs = ms;
}

// The arguments are taken by value because the coroutine goes on using them after the caller's own
// variables may be gone.
QCoro::Task<QList<LedgerAccount>> AccountingLedgerService::list(QString q,
                                                                ListProgress progress) const
{
    QList<LedgerAccount> out;
    const QString search = q.trimmed();
    QElapsedTimer clock;
    clock.start();
    const int deadline = g_listDeadlineMs;
    for (int page = 1;; ++page) {
        // Checked between pages, so the first page is always requested and a request under way is
        // not cut short here. If time runs out during page 3 and more pages remain, the check
        // before page 4 throws and reports 3 pages. If page 3 was the last, the full list is still
        // returned.
        if (page > 1 && clock.elapsed() > deadline)
            throw UserFacingError(
                QStringLiteral("The chart of accounts could not be read in time: %1 pages (%2 "
                               "accounts) were read and more remain. Search to narrow the list.")
                    .arg(page - 1)
                    .arg(out.size()));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("code"));
        query.addQueryItem(QStringLiteral("page"), QString::number(page));
        if (!search.isEmpty()) query.addQueryItem(QStringLiteral("q"), search);
        const HttpResponse reply = co_await ApiClient::client().get(kAccounts, query);
        const QJsonValue json = reply.json();
        if (json.isObject() && json.toObject().value(QStringLiteral("results")).isArray()) {
            const QJsonObject object = json.toObject();
            out += accountsOf(object.value(QStringLiteral("results")).toArray());
            if (progress) progress(page, int(out.size()));
            // Only the presence of a next value matters; its content is not followed, as the loop
            // counts the page number up itself.
            const QJsonValue next = object.value(QStringLiteral("next"));
            if (next.isNull() || next.isUndefined()) break;
            continue;
        }
        // A reply of another shape is a failure to read it, never an empty or shorter chart.
        if (!json.isArray())
            throw UserFacingError(
                QStringLiteral("The server's answer holds no list of ledger accounts."));
        // A bare array carries no paging marks, so it is taken as complete and ends the loop.
        out += accountsOf(json.toArray());
        if (progress) progress(page, int(out.size()));
        break;
    }
    // Sorted again here although the server was asked for code order, so the joined pages follow
    // the same comparison as ensureDefaults.
    sortByCode(out);
    co_return out;
}

QCoro::Task<LedgerAccount> AccountingLedgerService::create(QJsonObject body) const
{
    const HttpResponse reply = co_await ApiClient::client().sendBytes(
        "POST", kAccounts, bodyText(body), QStringLiteral("application/json"));
    co_return accountOrThrow(reply);
}

// PATCH to the account's own path, for id 42 ledger/accounts/42/. The body goes out as finished
// bytes so that bodyText's key order survives.
QCoro::Task<LedgerAccount> AccountingLedgerService::update(qint64 id, QJsonObject body) const
{
    const HttpResponse reply = co_await ApiClient::client().sendBytes(
        "PATCH", kAccounts + QString::number(id) + QLatin1Char('/'), bodyText(body),
        QStringLiteral("application/json"));
    co_return accountOrThrow(reply);
}

// Uses the accounts in the reply when it has a results array; any other reply leads to a full
// listing, whose own failures then reach the caller.
QCoro::Task<QList<LedgerAccount>> AccountingLedgerService::ensureDefaults() const
{
    const HttpResponse reply =
        co_await ApiClient::client().post(kAccounts + QStringLiteral("ensure-defaults/"));
    const QJsonValue json = reply.json();
    if (json.isObject() && json.toObject().value(QStringLiteral("results")).isArray()) {
        QList<LedgerAccount> out =
            accountsOf(json.toObject().value(QStringLiteral("results")).toArray());
        sortByCode(out);
        co_return out;
    }
    QCoro::Task<QList<LedgerAccount>> listing = list();
    co_return co_await std::move(listing);
}

QString ledgerErrorMessage(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so the empty case must leave before
    // the try.
    if (!error) return QStringLiteral("Request failed.");
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        // The body in the server's own key order: its first field is the one it wrote first.
        const OrderedJson body = OrderedJson::body(failure.rawBody(), failure.body());
        const auto textOf = [](const OrderedJson &node) {
            const QJsonValue json =
                node.type == OrderedJson::Type::Scalar ? node.scalar : node.toJson();
            return lenient::textForm(json, QStringLiteral("null"));
        };
        const auto isNull = [](const OrderedJson &node) {
            return node.type == OrderedJson::Type::Scalar &&
                   (node.scalar.isNull() || node.scalar.isUndefined());
        };
        if (body.isObject()) {
            if (const OrderedJson *detail = body.value(QStringLiteral("detail"));
                detail && !isNull(*detail))
                return textOf(*detail);
            // keys and items run in parallel, so index i names the field whose value is read. Null
            // fields are skipped, and the first one with a value ends the search.
            for (size_t i = 0; i < body.items.size(); ++i) {
                const OrderedJson &value = body.items[i];
                if (isNull(value)) continue;
                // Only the first message of a list is shown: a code field holding ["This code
                // exists."] becomes "code: This code exists."
                const QString text = value.isArray() && !value.items.empty()
                                         ? textOf(value.items.front())
                                         : textOf(value);
                return body.keys.at(qsizetype(i)) + QStringLiteral(": ") + text;
            }
        }
        // Reached by a body that is no object, or by an object with nothing but null fields, which
        // is then shown whole.
        if (!isNull(body)) return textOf(body);
        const QString own = failure.message().trimmed();
        return own.isEmpty() ? QStringLiteral("Request failed.") : own;
    } catch (const std::exception &) {
        QString text = failureOwnText(std::current_exception(), QStringLiteral("Request failed."));
        // The marker is 11 characters long, its trailing space included. Only its first occurrence
        // is cut, wherever it stands: "Exception: timed out" becomes "timed out".
        const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
        if (at >= 0) text.remove(at, 11);
        return text;
    } catch (...) {
        return QStringLiteral("Request failed.");
    }
}

} // namespace mirvanto
