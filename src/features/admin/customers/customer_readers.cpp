/*
 * Reads customer and invoice rows, whose fields may come under several names, into texts, amounts
 * and ids for display. Most readers pick a value with first() and pass it to text() or
 * customerAmount(), so a missing field ends as "-" or 0 instead of an error; id readers give none.
 * Some figures build on others, as overdue() on due() and due() on balance(). Reading a whole page
 * is stricter: readInvoicePage() throws when the reply holds no list. The functions share no
 * state, so they can be called in any order, except handledFailureText(), which needs an exception
 * in flight.
 */
#include "features/admin/customers/customer_readers.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "core/utils/phone_text.h"
#include "shared/ui/tillora_initials_avatar.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>
#include <exception>

namespace mirvanto {

namespace {

// Splits the text into the characters a reader sees, so a letter with a combining mark stays in
// one piece. Each step takes the stretch between two boundaries: "Ab" has them at 1 and 2 and
// gives "A" and "b".
QStringList graphemes(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    while (finder.toNextBoundary() != -1) {
        const int end = finder.position();
        if (end > start) out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

// Gives an empty text for a blank value, where text() would give "-". Callers that go on to
// another source when nothing is found need this one.
QString valueText(const QJsonValue &v)
{
    return lenient::toString(v).trimmed();
}

} // namespace

// ---- Amounts --------------------------------------------------------------------------------

Decimal customerAmount(const QJsonValue &value, bool stripCommas)
{
    return stripCommas ? lenient::toDecimalStrippingCommas(value) : lenient::toDecimal(value);
}

// Only the plain space is removed here, and the parser strips the commas: "1 250.50" and
// "1,250.50" both read as 1250.50.
std::optional<Decimal> typedCustomerAmount(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(QLatin1Char(' '));
    return Decimal::parse(cleaned, Decimal::Commas::Strip);
}

QString groupedAmount2(Decimal amount)
{
    QString plain = amount.fixed(2);
    const bool negative = plain.startsWith(QLatin1Char('-'));
    // The sign is taken off first, otherwise it would count as a digit and "-123456.00" would
    // become "-,123,456.00".
    if (negative) plain.remove(0, 1);
    const int dot = plain.indexOf(QLatin1Char('.'));
    QString whole = plain.left(dot);
    // Works from the right so that an insertion does not shift the places still to come: "1234567"
    // becomes "1234,567" at 4 and "1,234,567" at 1. Stopping above 0 keeps a comma from the front
    // of "123".
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + plain.mid(dot);
}

namespace customer_readers {

QString text(const QJsonValue &value, const QString &fallback)
{
    const QString t = valueText(value);
    return t.isEmpty() ? fallback : t;
}

// Only absent and null values are passed over. A blank text counts as found, so the later keys are
// not tried and text() then gives its fallback.
QJsonValue first(const QJsonObject &row, std::initializer_list<const char *> keys)
{
    return lenient::firstPresent(row, keys);
}

std::optional<qint64> intOrNull(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // JSON does not tell 12 from 12.0, so both are accepted as numbers; 12.5 is refused, not
        // rounded.
        if (std::isfinite(d) && d == std::trunc(d)) return qint64(d);
        return std::nullopt;
    }
    bool ok = false;
    const qint64 n = lenient::toString(value).trimmed().toLongLong(&ok);
    if (ok) return n;
    return std::nullopt;
}

QString name(const QJsonObject &row)
{
    return text(first(row, {"name", "full_name", "customer_name"}));
}

// Looser than intOrNull(): a number loses its fraction, so 12.9 gives 12, and a text may contain
// commas.
std::optional<qint64> id(const QJsonObject &row)
{
    const QJsonValue v = row.value(QStringLiteral("id"));
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    if (v.isDouble()) return qint64(v.toDouble());
    const auto n = lenient::toDoubleStrippingCommasOrNull(v);
    if (!n) return std::nullopt;
    return qint64(*n);
}

Decimal balance(const QJsonObject &row)
{
    return customerAmount(
        first(row, {"balance_usd", "balance_calc_usd", "account_balance_usd", "balance"}));
}

// A negative balance counts as nothing due: -25 gives 0, while balance() keeps the sign.
Decimal due(const QJsonObject &row)
{
    const Decimal b = balance(row);
    return b.isPositive() ? b : Decimal();
}

Decimal overdue(const QJsonObject &row)
{
    const Decimal o = customerAmount(
        first(row, {"overdue_balance_usd", "overdue_usd", "overdue_balance", "total_overdue_usd"}));
    if (!o.isPositive()) return {};
    const Decimal d = due(row);
    // With 80 overdue and 50 due the result is 50. With nothing due there is no cap to apply, and
    // 80 stays 80.
    if (d.isPositive() && d < o) return d;
    return o;
}

Decimal waiting(const QJsonObject &row)
{
    return customerAmount(row.value(QStringLiteral("waiting_approval_usd")));
}

// A full address wins; otherwise area and country are joined, and the comma appears only when both
// are there.
QString address(const QJsonObject &row)
{
    const QString direct = valueText(first(row, {"address", "customer_address", "location"}));
    if (!direct.isEmpty()) return direct;
    QStringList parts;
    const QString area = valueText(first(row, {"area", "city"}));
    const QString country = valueText(row.value(QStringLiteral("country")));
    if (!area.isEmpty()) parts.append(area);
    if (!country.isEmpty()) parts.append(country);
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(", "));
}

// A name wins over a number. Without one, 7 gives "Category #7", and a missing number counts as 0
// and gives "-".
QString category(const QJsonObject &row)
{
    const QString named = valueText(first(row, {"category_name", "categoryName"}));
    if (!named.isEmpty()) return named;
    const qint64 n =
        qint64(lenient::toDoubleStrippingCommas(first(row, {"category", "category_id"}), 0.0));
    return n < 1 ? QStringLiteral("-") : QStringLiteral("Category #%1").arg(n);
}

// Only a JSON false makes a customer inactive; an absent, null or text value leaves the row
// "Active".
QString status(const QJsonObject &row)
{
    const QJsonValue v = row.value(QStringLiteral("is_active"));
    return v.isBool() && !v.toBool() ? QStringLiteral("Inactive") : QStringLiteral("Active");
}

// Empty when there is no picture, not "-", which a caller could take for an address to load.
QString pictureUrl(const QJsonObject &row)
{
    return valueText(
        first(row, {"avatar_url", "profile_thumbnail_url", "profile_image_url", "profile_image"}));
}

namespace {
QString codeWith(const QJsonObject &row, std::optional<int> position)
{
    const QString own = valueText(first(row, {"code", "customer_code", "customerCode"}));
    if (!own.isEmpty()) return own;
    const auto n = id(row);
    qint64 number = 0;
    if (n && *n > 0)
        number = *n;
    else if (position)
        number = *position;
    else
        return QStringLiteral("-");
    // Three digits is a minimum, not a limit: 7 gives "CUST-007" and 1234 gives "CUST-1234". An id
    // of 0 or below is treated like a missing one.
    return QStringLiteral("CUST-") + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}
} // namespace

QString code(const QJsonObject &row, int position)
{
    return codeWith(row, position);
}

QString detailCode(const QJsonObject &row)
{
    return codeWith(row, std::nullopt);
}

QString formatPhone(const QJsonValue &value, const QString &fallback)
{
    return displayPhone(valueText(value), fallback);
}

// "north star shop" gives "NS": the middle words are ignored.
QString initials(const QString &name)
{
    const QStringList words =
        name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("?");
    const QString firstChar = graphemes(words.first()).value(0);
    if (words.size() == 1) return firstChar.toUpper();
    return (firstChar + graphemes(words.last()).value(0)).toUpper();
}

QString mobileName(const QString &name)
{
    QString collapsed = name;
    collapsed.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    collapsed = collapsed.trimmed();
    const QStringList parts = graphemes(collapsed);
    // The limit counts visible characters, not code units, so the cut does not split one.
    if (parts.size() <= 24) return collapsed;
    QString cut = parts.mid(0, 24).join(QString());
    // The cut can fall just after a space, which would leave a blank at the end; the result is
    // then shorter than 24.
    while (!cut.isEmpty() && cut.back().isSpace())
        cut.chop(1);
    return cut;
}

// ---- Invoice rows ---------------------------------------------------------------------------

InvoicePage readInvoicePage(const QJsonValue &reply)
{
    InvoicePage page;
    QJsonArray rows;
    if (reply.isArray()) {
        rows = reply.toArray();
    } else if (reply.isObject()) {
        const QJsonObject o = reply.toObject();
        // A page without a list of rows is a failure to read it, never "no invoices".
        rows = list_reply::rowsOf(reply, QStringLiteral("invoices"));
        // Going through the amount reader lets the count be a number or a text, and a missing one
        // gives 0. Any fraction is cut off.
        page.total =
            int(customerAmount(o.value(QStringLiteral("count"))).truncated(0).toMinorUnits(0));
        const QJsonValue next = o.value(QStringLiteral("next"));
        // Only whether "next" holds a value matters; its content is not read. A bare list leaves
        // hasNext false.
        page.hasNext = !next.isNull() && !next.isUndefined();
        const QJsonValue settings = o.value(QStringLiteral("currency_settings"));
        if (settings.isObject()) page.currencySettings = settings.toObject();
    } else {
        list_reply::rowsOf(reply, QStringLiteral("invoices")); // throws: no list at all
    }
    page.rows = lenient::objectsOf(rows);
    // A bare list has no count, so the total is the number of rows read, which is known only after
    // the line above.
    if (reply.isArray()) page.total = int(page.rows.size());
    return page;
}

QString invoiceNo(const QJsonObject &row)
{
    return text(first(row, {"invoice_no", "invoice", "sale_no", "id"}));
}

// A timestamp that starts with an ISO date keeps just those ten characters; shorter texts, such as
// "-", pass unchanged. dueDate() does no such cut.
QString rowDate(const QJsonObject &row)
{
    const QString t = text(first(row, {"issue_date", "date", "created_at"}));
    return t.size() > 10 ? t.left(10) : t;
}

QString dueDate(const QJsonObject &row)
{
    return text(row.value(QStringLiteral("due_date")));
}

// "customer" may be a nested object or something else, such as an id; in the second case the name
// is looked for in the row itself. The selected customer steps in only when no name key has a
// value, so a blank name gives "-".
QString rowCustomerName(const QJsonObject &row, const QJsonObject &selected)
{
    const QJsonValue customer = row.value(QStringLiteral("customer"));
    QJsonValue v;
    if (customer.isObject())
        v = first(customer.toObject(), {"name", "full_name", "customer_name"});
    else
        v = first(row, {"customer_name", "customer_full_name", "customerName", "full_name"});
    if (v.isUndefined()) v = first(selected, {"name", "full_name"});
    return text(v);
}

Decimal total(const QJsonObject &row)
{
    return customerAmount(row.value(QStringLiteral("grand_total_usd")));
}

Decimal totalOrFallback(const QJsonObject &row)
{
    return customerAmount(first(row, {"grand_total_usd", "total_usd"}));
}

Decimal paid(const QJsonObject &row)
{
    return customerAmount(first(row, {"amount_paid_usd", "paid_usd"}));
}

Decimal invoiceBalance(const QJsonObject &row)
{
    return customerAmount(row.value(QStringLiteral("balance_usd")));
}

QString invoiceStatus(const QJsonObject &row)
{
    return text(first(row, {"payment_status", "status"})).toUpper();
}

// The match is case-sensitive, so pass a text already in upper case, as invoiceStatus() returns
// it.
bool isNotPaidStatus(const QString &upper)
{
    return upper.contains(QStringLiteral("NOT")) || upper.contains(QStringLiteral("UNPAID")) ||
           upper.contains(QStringLiteral("OVERDUE"));
}

bool isPartialStatus(const QString &upper)
{
    return upper.contains(QStringLiteral("PARTIAL"));
}

// Goes on to the next key when a value is unusable, where first() would stop at it: a "sale" of
// "abc" with a "sale_id" of 14 gives 14. "id" comes last, so a key that names the sale outright is
// preferred.
std::optional<qint64> saleId(const QJsonObject &row)
{
    for (const char *key : {"sale", "sale_id", "saleId", "id"}) {
        const QJsonValue v = row.value(QLatin1String(key));
        if (v.isNull() || v.isUndefined()) continue;
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (std::isfinite(d) && d >= 1) return qint64(d);
            continue;
        }
        bool ok = false;
        const qint64 n = lenient::toString(v).trimmed().toLongLong(&ok);
        if (ok && n > 0) return n;
    }
    return std::nullopt;
}

QString handledFailureText(const QString &fallback)
{
    try {
        // Rethrows the exception being handled so that the handlers below can sort it by type.
        // With none in flight, this ends the program through std::terminate.
        throw;
    } catch (const HttpFailure &failure) {
        const QJsonValue body = failure.body();
        if (body.isObject()) {
            const QJsonValue detail = body.toObject().value(QStringLiteral("detail"));
            if (!detail.isNull() && !detail.isUndefined()) return lenient::textForm(detail);
        }
        return failure.message().isEmpty() ? fallback : failure.message();
    } catch (const std::exception &e) {
        return tilloraErrorMessage(e, fallback);
    } catch (...) {
        return fallback;
    }
}

} // namespace customer_readers
} // namespace mirvanto
