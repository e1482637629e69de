/*
 * Turns loosely shaped JSON rows for customers, payments and account buckets into the labels,
 * amounts, search matches and history groups that the payments screens show. Small readers first
 * settle which of several possible keys holds a value, the payment and customer functions build on
 * them, and the group functions then work on what paymentHistoryGroups returns. Nothing is cached
 * between calls except the base currency code, which decides how a blank currency is read and
 * which amounts count as base amounts. Call setBaseCurrency before asking for labels or totals,
 * because text already produced does not follow a later change.
 */
#include "features/admin/sales/customer_payments/costumer_payment_rows.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace mirvanto::costumer_payment_rows {

namespace {

// Doubles as a display placeholder and as a "no value" marker: several functions below compare
// against it, so a code or note that is literally "-" is treated as missing.
const QString kDash = QStringLiteral("-");

QJsonValue first(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    return lenient::firstPresent(o, keys);
}

bool present(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// The first present value's text form, or none.
std::optional<QString> firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    return lenient::textFormOrNull(first(o, keys));
}

// The value of the first present key, trimmed, when it is not blank.
std::optional<QString> firstNonBlank(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    // Once firstText has picked a value, a blank one ends the search; later keys are not tried.
    const auto text = firstText(o, keys);
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text->trimmed();
}

// The time used for grouping and sorting. Creation time comes before the payment date here, the
// reverse of paymentDateLabel, and a key whose value does not parse falls through to the next one.
std::optional<QDateTime> rowTime(const QJsonObject &row)
{
    for (const char *key : {"created_at", "createdAt", "payment_date"}) {
        if (auto at = parseDate(row.value(QLatin1String(key)))) return at;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> asIntOrNull(const QJsonValue &v)
{
    return lenient::toInt64OrNull(v);
}

std::optional<Decimal> asDecimalOrNull(const QJsonValue &v)
{
    return lenient::toDecimalStrippingCommasOrNull(v);
}

// Missing or unreadable input becomes the default Decimal, so sums can add it without a check. Use
// asDecimalOrNull where "absent" must be told apart from an amount.
Decimal asDecimal(const QJsonValue &v)
{
    return asDecimalOrNull(v).value_or(Decimal());
}

// Blank text and text that yields an invalid date both come back as none, so callers can chain
// keys without testing isValid themselves.
std::optional<QDateTime> parseDate(const QJsonValue &v)
{
    const auto text = lenient::textFormOrNull(v);
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    const QDateTime at = lenient::toDateTime(QJsonValue(text->trimmed()));
    if (!at.isValid()) return std::nullopt;
    return at;
}

namespace {
// The one piece of shared state. It is a function-local static, so the default is read on first
// use rather than during static initialisation, and the returned reference lets setBaseCurrency
// write through it.
QString &baseCode()
{
    static QString code = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    return code;
}
} // namespace

void setBaseCurrency(const QString &code)
{
    // A blank code leaves the previous base currency in place, so clearing it this way is not
    // possible.
    const QString normal = code.trimmed().toUpper();
    if (!normal.isEmpty()) baseCode() = normal;
}

QString baseCurrency()
{
    return baseCode();
}

// Blank means the base currency: with base USD, "" gives "USD" and " eur " gives "EUR".
// Comparisons between codes rely on this trimmed upper-case form.
QString normalizeCurrencyCode(const QString &code)
{
    const QString normal = code.trimmed().toUpper();
    return normal.isEmpty() ? baseCode() : normal;
}

bool isBaseCurrency(const QString &code)
{
    return normalizeCurrencyCode(code) == baseCode();
}

int amountDecimals(const QString &code)
{
    const int decimals = TilloraCurrencies::decimalPlacesFor(normalizeCurrencyCode(code));
    // Display uses either no decimals or between 2 and 6: a currency with 0 places stays at 0, 1
    // is raised to 2, and 8 is cut to 6.
    return decimals <= 0 ? 0 : std::clamp(decimals, 2, 6);
}

QString fmtCurrencyMoney(Decimal value, const QString &code)
{
    // An invalid Decimal gives empty text rather than a zero that would look like a real amount.
    if (!value.isValid()) return QString();
    const int decimals = amountDecimals(code);
    // Rounded exactly first; only the digits of that text are grouped.
    return value.groupedFixed(decimals);
}

// Two decimals whatever the currency; fmtCurrencyMoney is the one that follows the currency's own
// places.
QString fmtMoney(const Decimal &value)
{
    return value.groupedFixed(2);
}

QString fmtFx(const Decimal &value)
{
    return value.groupedUpTo(6);
}

QString postedAmountText(Decimal amount, const QString &code)
{
    // Unlike amountDecimals, a single decimal place is kept as 1 here instead of being raised to
    // 2. The text is also built with fixed rather than groupedFixed, so it carries no digit
    // grouping.
    const int decimals =
        std::clamp(TilloraCurrencies::decimalPlacesFor(normalizeCurrencyCode(code)), 0, 6);
    return amount.fixed(decimals);
}

QString postedRateText(Decimal rate)
{
    QString text = rate.toText();
    // A whole rate gets a decimal part, so "12" becomes "12.0" while "12.5" is left alone. Empty
    // text stays empty instead of turning into ".0".
    if (!text.isEmpty() && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

// No fallback to the base currency, unlike paymentCurrencyLabel: the empty result is what lets
// accountBuckets drop a bucket without a currency.
QString bucketCurrency(const QJsonObject &bucket)
{
    const auto text = firstText(bucket, {"currency", "currency_kind", "account_currency"});
    return text ? text->toUpper() : QString();
}

QString bucketName(const QJsonObject &bucket)
{
    if (const auto name = lenient::textFormOrNull(bucket.value(QStringLiteral("name"))))
        return *name;
    return QStringLiteral("Account #") + lenient::textForm(bucket.value(QStringLiteral("id")));
}

// Keeps the input order and passes on only buckets with a readable "id" and "account", a currency,
// and no explicit inactive mark.
QList<QJsonObject> accountBuckets(const QList<QJsonObject> &buckets)
{
    QList<QJsonObject> out;
    for (const QJsonObject &b : buckets) {
        if (!asIntOrNull(b.value(QStringLiteral("id"))) ||
            !asIntOrNull(b.value(QStringLiteral("account"))))
            continue;
        const QJsonValue active = b.value(QStringLiteral("is_active"));
        // Only a boolean false excludes a bucket. A missing "is_active", or one of another type,
        // counts as active.
        if (active.isBool() && !active.toBool()) continue;
        if (bucketCurrency(b).trimmed().isEmpty()) continue;
        out.append(b);
    }
    return out;
}

// A row without a status counts as a draft, which also makes isDraftPayment true for it and lets
// draftPaymentIds return its id.
QString paymentStatus(const QJsonObject &row)
{
    const auto status = lenient::textFormOrNull(row.value(QStringLiteral("status")));
    return status ? status->toUpper() : QStringLiteral("DRAFT");
}

bool isDraftPayment(const QJsonObject &row)
{
    return paymentStatus(row) == QStringLiteral("DRAFT");
}

QString paymentCurrencyLabel(const QJsonObject &row)
{
    const auto code =
        firstText(row, {"currency", "account_currency", "bucket_currency", "currency_kind"});
    return normalizeCurrencyCode(code.value_or(QString()));
}

QString paymentReferenceLabel(const QJsonObject &row)
{
    const QString note = lenient::textForm(row.value(QStringLiteral("note"))).trimmed();
    return note.isEmpty() ? kDash : note;
}

// The result is in the base currency, whatever the name says. A readable "amount_usd" wins;
// otherwise "amount" is used only if the row is in the base currency. With base USD, a EUR row of
// 50 without "amount_usd" counts as nothing, because no rate is applied here.
Decimal paymentUsd(const QJsonObject &row)
{
    if (const auto usd = asDecimalOrNull(row.value(QStringLiteral("amount_usd")))) return *usd;
    if (isBaseCurrency(paymentCurrencyLabel(row)))
        return asDecimal(row.value(QStringLiteral("amount")));
    return Decimal();
}

std::optional<QJsonObject> paymentCustomerRow(const QJsonObject &row,
                                              const QList<QJsonObject> &customers)
{
    const QJsonValue customer = row.value(QStringLiteral("customer"));
    // An embedded customer object is used as it is; the list is searched only when the row carries
    // just an id.
    if (customer.isObject()) return customer.toObject();
    const auto id =
        asIntOrNull(first(row, {"customer", "customer_id", "customerId", "customer_pk"}));
    // This return must stay ahead of the loop: two empty optionals compare equal, so a row without
    // an id would otherwise match the first customer whose id cannot be read.
    if (!id) return std::nullopt;
    for (const QJsonObject &c : customers) {
        if (asIntOrNull(c.value(QStringLiteral("id"))) == id) return c;
    }
    return std::nullopt;
}

QString pickCustomerName(const QJsonObject &customer)
{
    return firstText(customer, {"customer_name", "customerName", "full_name", "name"})
        .value_or(kDash);
}

QString pickCustomerPhone(const QJsonObject &customer)
{
    return firstText(customer, {"phone", "customer_phone", "customerPhone", "tell", "telephone",
                                "mobile", "phone_number"})
        .value_or(kDash);
}

QString pickCustomerEmail(const QJsonObject &customer)
{
    return firstText(customer, {"email", "customer_email", "customerEmail", "mail"})
        .value_or(kDash);
}

QString customerCodeForId(qint64 id)
{
    // Pads to three digits without cutting longer ids: 7 gives "CUST-007" and 1234 gives
    // "CUST-1234".
    return QStringLiteral("CUST-") + QStringLiteral("%1").arg(id, 3, 10, QLatin1Char('0'));
}

QString pickCustomerCode(const QJsonObject &customer)
{
    const auto code =
        firstText(customer, {"customer_code", "customerCode", "code", "customer_no", "customerNo"});
    // A blank or "-" code counts as none, and the code is then derived from the id. Ids below 1
    // are refused, leaving the dash.
    if (code && !code->trimmed().isEmpty() && code->trimmed() != kDash) return code->trimmed();
    const auto id = asIntOrNull(customer.value(QStringLiteral("id")));
    if (id && *id >= 1) return customerCodeForId(*id);
    return kDash;
}

Decimal pickCustomerBalanceUsd(const QJsonObject &customer)
{
    // The first key that reads as a number wins, even if it is zero; an unreadable value moves on
    // to the next key.
    for (const char *key :
         {"account_balance", "account_balance_usd", "balance_usd", "balance", "due_usd"}) {
        if (const auto v =
                lenient::toDecimalStrippingCommasOrNull(customer.value(QLatin1String(key))))
            return *v;
    }
    return {};
}

std::optional<QString> pickCustomerAvatarUrl(const QJsonObject &customer)
{
    return firstNonBlank(
        customer, {"avatar_url", "profile_thumbnail_url", "profile_image_url", "profile_image"});
}

// What the payment row itself says takes precedence over the customer list. The phone, e-mail and
// avatar functions below follow the same order.
QString paymentCustomerName(const QJsonObject &row, const QList<QJsonObject> &customers)
{
    if (const auto name = firstText(row, {"customer_name", "customerName"})) return *name;
    if (const auto customer = paymentCustomerRow(row, customers))
        return pickCustomerName(*customer);
    return kDash;
}

QString paymentCustomerPhone(const QJsonObject &row, const QList<QJsonObject> &customers)
{
    if (const auto phone = firstText(row, {"customer_phone", "customerPhone", "phone"}))
        return *phone;
    if (const auto customer = paymentCustomerRow(row, customers))
        return pickCustomerPhone(*customer);
    return kDash;
}

QString paymentCustomerEmail(const QJsonObject &row, const QList<QJsonObject> &customers)
{
    if (const auto email = firstText(row, {"customer_email", "customerEmail", "email"}))
        return *email;
    if (const auto customer = paymentCustomerRow(row, customers))
        return pickCustomerEmail(*customer);
    return kDash;
}

// Tries the row's own code, then the matched customer's code, then a code built from an id, then
// the payment number. For a row with "customer": 12, no code and no match in the list, the first
// two steps find nothing, the id is read as 12 and the result is "CUST-012".
QString paymentCustomerCode(const QJsonObject &row, const QString &paymentNo,
                            const QList<QJsonObject> &customers)
{
    const auto customer = paymentCustomerRow(row, customers);
    std::optional<QString> code = firstText(row, {"customer_code", "customerCode"});
    if (!code && customer) code = pickCustomerCode(*customer);
    // pickCustomerCode can answer with the dash, so it is filtered here to let the id steps below
    // still run.
    if (code && !code->trimmed().isEmpty() && code->trimmed() != kDash) return code->trimmed();
    QJsonValue idValue = first(row, {"customer_id", "customerId", "customer_pk"});
    if (!present(idValue)) {
        const QJsonValue c = row.value(QStringLiteral("customer"));
        // "customer" may hold a bare id as a number or as text; only when it is neither does the
        // matched customer's own id serve.
        if (c.isDouble() || c.isString())
            idValue = c;
        else if (customer)
            idValue = customer->value(QStringLiteral("id"));
    }
    if (const auto id = asIntOrNull(idValue); id && *id >= 1) return customerCodeForId(*id);
    // The payment number is used only if it already has the form of a customer code.
    if (paymentNo.startsWith(QStringLiteral("CUST-"))) return paymentNo;
    return kDash;
}

std::optional<QString> paymentCustomerAvatarUrl(const QJsonObject &row,
                                                const QList<QJsonObject> &customers)
{
    if (const auto own =
            firstNonBlank(row, {"customer_avatar_url", "avatar_url", "profile_thumbnail_url",
                                "profile_image_url", "profile_image"}))
        return own;
    if (const auto customer = paymentCustomerRow(row, customers))
        return pickCustomerAvatarUrl(*customer);
    return std::nullopt;
}

QString dateLabel(const QDate &date)
{
    // The C locale keeps month names in English whatever the system language, as in "Mar 5, 2024".
    return QLocale::c().toString(date, QStringLiteral("MMM d, yyyy"));
}

QString paymentDateLabel(const QJsonObject &row)
{
    for (const char *key : {"payment_date", "paymentDate", "created_at", "createdAt"}) {
        if (const auto at = parseDate(row.value(QLatin1String(key)))) {
            // Converted to local time before the date is taken, since the day can differ: 23:30
            // UTC on Mar 5 is already Mar 6 at UTC+3.
            const QDateTime local = at->timeSpec() == Qt::LocalTime ? *at : at->toLocalTime();
            return dateLabel(local.date());
        }
    }
    return kDash;
}

QString paymentNumberOf(const QJsonObject &row)
{
    // Without a payment number the label is built from the row id, and a row without a readable id
    // shows "#0".
    if (const auto no = firstText(row, {"payment_no", "paymentNo"})) return *no;
    return QStringLiteral("#") +
           QString::number(asIntOrNull(row.value(QStringLiteral("id"))).value_or(0));
}

// Matches on name, phone or customer code, ignoring case; a blank search matches every customer.
// matchesPickerSearch looks at the balance instead of the code.
bool matchesFilterSearch(const QJsonObject &customer, const QString &search)
{
    const QString q = search.trimmed().toLower();
    if (q.isEmpty()) return true;
    return pickCustomerName(customer).toLower().contains(q) ||
           pickCustomerPhone(customer).toLower().contains(q) ||
           pickCustomerCode(customer).toLower().contains(q);
}

bool matchesPickerSearch(const QJsonObject &customer, const QString &search)
{
    const QString q = search.trimmed().toLower();
    if (q.isEmpty()) return true;
    return pickCustomerName(customer).toLower().contains(q) ||
           pickCustomerPhone(customer).toLower().contains(q) ||
           fmtMoney(pickCustomerBalanceUsd(customer)).contains(q);
}

// Rows with equal keys are shown as one payment. The key joins customer, status, payment date,
// lower-cased note and minute of creation, for example "12|POSTED|2024-03-05|rent|2024-03-05
// 09:41". Rows made at 09:41:58 and 09:42:03 therefore land in different groups, although only
// five seconds apart.
QString paymentGroupKey(const QJsonObject &row, const QList<QJsonObject> &customers)
{
    QStringList parts;
    const auto customer = lenient::textFormOrNull(
        first(row, {"customer", "customer_id", "customerId", "customer_pk"}));
    parts << customer.value_or(paymentCustomerName(row, customers));
    parts << paymentStatus(row);
    parts << firstText(row, {"payment_date", "paymentDate"}).value_or(kDash);
    parts << paymentReferenceLabel(row).toLower();
    QString minute = kDash;
    if (const auto at = rowTime(row)) {
        // Times with an offset are brought to UTC, so the same instant written with two offsets
        // gives the same minute. Local times are used unchanged.
        const QDateTime zoned = at->timeSpec() == Qt::LocalTime ? *at : at->toUTC();
        minute = zoned.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    parts << minute;
    return parts.join(QLatin1Char('|'));
}

// Collects rows into groups in order of first appearance, then returns the groups newest first.
// Rows inside a group keep their input order.
QList<PaymentHistoryGroup> paymentHistoryGroups(const QList<QJsonObject> &rows,
                                                const QList<QJsonObject> &customers)
{
    QList<PaymentHistoryGroup> groups;
    // Maps a key to an index into groups rather than a pointer, because appending to the list may
    // move its elements.
    QHash<QString, qsizetype> byKey;
    for (const QJsonObject &row : rows) {
        const QString key = paymentGroupKey(row, customers);
        const auto found = byKey.constFind(key);
        if (found != byKey.cend()) {
            groups[*found].rows.append(row);
        } else {
            // The size before the append is the index the new group is about to get, so these two
            // lines must stay in this order.
            byKey.insert(key, groups.size());
            groups.append(PaymentHistoryGroup{{row}});
        }
    }
    // The newest time of each group, at the same index as in groups. It is worked out once here so
    // that the sort does not parse dates on every comparison.
    QList<std::optional<QDateTime>> latest;
    latest.reserve(groups.size());
    for (const PaymentHistoryGroup &g : std::as_const(groups)) {
        std::optional<QDateTime> best;
        for (const QJsonObject &row : g.rows) {
            const auto at = rowTime(row);
            if (at && (!best || *at > *best)) best = at;
        }
        latest.append(best);
    }
    // Indices are sorted instead of the groups, which keeps latest lined up with groups while the
    // comparator reads it.
    QList<qsizetype> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&latest](qsizetype a, qsizetype b) {
        // Groups without any time go last. Testing a first makes two undated groups compare as
        // equal, as a valid ordering requires, and the stable sort then keeps their input order.
        // Latest times of 10:00, none and 12:00 give the order 2, 0, 1.
        if (!latest[a]) return false;
        if (!latest[b]) return true;
        return *latest[a] > *latest[b];
    });
    QList<PaymentHistoryGroup> sorted;
    sorted.reserve(groups.size());
    for (qsizetype i : std::as_const(order))
        sorted.append(groups[i]);
    return sorted;
}

// One row can speak for the group because the status is part of the grouping key.
QString paymentGroupStatus(const PaymentHistoryGroup &group)
{
    return paymentStatus(group.primary());
}

Decimal paymentGroupUsd(const PaymentHistoryGroup &group)
{
    Decimal total;
    for (const QJsonObject &row : group.rows)
        total += paymentUsd(row);
    return total;
}

// Adds up the raw amounts of the rows in one currency, without conversion. Rows with no currency
// count under the base currency, since paymentCurrencyLabel fills it in.
Decimal paymentGroupNative(const PaymentHistoryGroup &group, const QString &code)
{
    const QString wanted = code.toUpper();
    Decimal total;
    for (const QJsonObject &row : group.rows) {
        if (paymentCurrencyLabel(row) == wanted)
            total += asDecimal(row.value(QStringLiteral("amount")));
    }
    return total;
}

QString paymentGroupBreakdown(const PaymentHistoryGroup &group)
{
    QStringList codes;
    for (const QJsonObject &row : group.rows) {
        const QString code = paymentCurrencyLabel(row);
        if (!codes.contains(code)) codes.append(code);
    }
    // The base currency comes first and the rest follow alphabetically: with base USD, the codes
    // EUR, USD, AED become USD, AED, EUR.
    std::sort(codes.begin(), codes.end(), [](const QString &a, const QString &b) {
        const bool aUsd = isBaseCurrency(a);
        const bool bUsd = isBaseCurrency(b);
        if (aUsd != bUsd) return aUsd;
        return a < b;
    });
    QStringList parts;
    for (const QString &code : std::as_const(codes)) {
        const Decimal total = paymentGroupNative(group, code);
        // Currencies whose total is zero or negative are left out; if none remains, the result is
        // the dash.
        if (!total.isPositive()) continue;
        parts << fmtCurrencyMoney(total, code) + code;
    }
    return parts.isEmpty() ? kDash : parts.join(QStringLiteral("  |  "));
}

// Shows the first number and how many more there are: P-1, P-2 and P-3 give "P-1 +2". If no row
// has a number, the primary row's id is used, as in "#15".
QString paymentGroupPaymentNo(const PaymentHistoryGroup &group)
{
    QStringList numbers;
    for (const QJsonObject &row : group.rows) {
        const auto no = firstNonBlank(row, {"payment_no", "paymentNo"});
        // The check above only rules out blank numbers; the text kept here is the untrimmed one.
        if (no) numbers << *firstText(row, {"payment_no", "paymentNo"});
    }
    if (numbers.size() == 1) return numbers.first();
    if (numbers.size() > 1)
        return numbers.first() + QStringLiteral(" +") + QString::number(numbers.size() - 1);
    const auto id = asIntOrNull(group.primary().value(QStringLiteral("id")));
    if (id && *id >= 1) return QStringLiteral("#") + QString::number(*id);
    return kDash;
}

QList<qint64> draftPaymentIds(const PaymentHistoryGroup &group)
{
    QList<qint64> ids;
    for (const QJsonObject &row : group.rows) {
        if (!isDraftPayment(row)) continue;
        // A missing or unreadable id becomes 0 and is dropped by the next check, so the list holds
        // only positive ids.
        const qint64 id = asIntOrNull(row.value(QStringLiteral("id"))).value_or(0);
        if (id > 0) ids.append(id);
    }
    return ids;
}

QString paymentGroupReferences(const PaymentHistoryGroup &group)
{
    QStringList refs;
    for (const QJsonObject &row : group.rows) {
        const QString ref = paymentReferenceLabel(row);
        // Duplicates are compared with case, whereas the grouping key lower-cases the note. "Rent"
        // and "rent" can thus share a group and both be listed.
        if (ref != kDash && !refs.contains(ref)) refs.append(ref);
    }
    return refs.isEmpty() ? kDash : refs.join(QStringLiteral("  |  "));
}

QString displayBaseMoney(const TilloraCurrencyDisplayData &display, const Decimal &base)
{
    return display.moneyFromBase(base, true);
}

QString paymentUsdAmountLabel(const TilloraCurrencyDisplayData &display, const QJsonObject &row)
{
    QString text = displayBaseMoney(display, paymentUsd(row));
    if (!isBaseCurrency(paymentCurrencyLabel(row))) {
        const auto rate = asDecimalOrNull(row.value(QStringLiteral("fx_rate_used")));
        // The rate is added only for payments outside the base currency, and only if it is
        // positive, so a zero or absent rate leaves the amount on its own.
        if (rate && rate->isPositive()) text += QStringLiteral(" @ ") + fmtFx(*rate);
    }
    return text;
}

// Uses the first two words, or the first two letters of a single word: "north wind trading" gives
// "NW" and "north" gives "NO". A blank name gives "CP".
QString paymentInitials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("CP");
    if (parts.size() == 1) {
        const QString &p = parts.first();
        return (p.size() == 1 ? p : p.left(2)).toUpper();
    }
    return (parts[0].left(1) + parts[1].left(1)).toUpper();
}

// Rethrows the stored exception so that the handlers can tell its type. For an HTTP failure with
// an object body the order is "detail", the first of "non_field_errors", then text drawn from the
// body by errorBodyText; failing those, the failure's own message is used.
QString errText(std::exception_ptr error)
{
    try {
        // A null pointer throws nothing, so control passes the handlers and reaches the generic
        // text at the end.
        if (error) std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        if (failure.body().isObject()) {
            const QJsonObject body = failure.body().toObject();
            const QJsonValue detail = body.value(QStringLiteral("detail"));
            if (present(detail)) return lenient::textForm(detail);
            const QJsonValue nonField = body.value(QStringLiteral("non_field_errors"));
            // An empty list is skipped, since it has no first element to show.
            if (nonField.isArray() && !nonField.toArray().isEmpty())
                return lenient::textForm(nonField.toArray().first());
            ErrorTextRules rules;
            rules.messageKeys = {};
            rules.reading = ErrorTextRules::Reading::Flat;
            rules.labelFields = false;
            rules.bracketLists = true;
            // Empty text counts as no text, so the user gets the failure's message rather than a
            // blank error.
            if (const auto text = errorBodyText(failure, rules); text && !text->isEmpty())
                return *text;
        }
        return failure.message().isEmpty() ? QStringLiteral("Request failed") : failure.message();
    } catch (const std::exception &e) {
        return tilloraErrorMessage(e, QStringLiteral("Request failed"));
    } catch (...) {
    }
    return QStringLiteral("Request failed");
}

} // namespace mirvanto::costumer_payment_rows
