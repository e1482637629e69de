/*
 * Turns the loose JSON fields of stock documents into display text, colours and small facts, and
 * failures into messages. The functions keep no state. Displayed timestamps go through
 * timestampOf() and statuses through statusText(), so the functions built on them agree on what
 * counts as missing or unreadable. Bad fields give a fallback such as "-", zero or none rather
 * than an error. serverMessage() looks into the reply's body first and leaves failures that are no
 * HTTP failure to failureText().
 */
#include "features/admin/inventory/documents/stock_document_text.h"

#include "core/network/http_failure.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "core/utils/ordered_json.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"
#include "shared/ui/tillora_module_kit.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

namespace mirvanto::stock_document_text {

namespace {

// Trimming and upper-casing make " approved " and "APPROVED" the same; callers take an empty
// result as a status that did not come.
QString statusText(const QJsonValue &status)
{
    return lenient::textForm(status).trimmed().toUpper();
}

QDateTime timestampOf(const QJsonValue &value)
{
    if (!value.isString()) return {};
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return {};
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The plainer ISO parse runs only when the first finds no valid time; if both fail, callers
    // see it through isValid().
    if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
    return at;
}

} // namespace

bool isApproved(const QJsonValue &status)
{
    return statusText(status) == QStringLiteral("APPROVED");
}

bool isDraft(const QJsonValue &status)
{
    return statusText(status) == QStringLiteral("DRAFT");
}

QString statusTag(const QJsonValue &status)
{
    // A document whose status did not come is of no known state: never offered as a draft.
    if (statusText(status).isEmpty()) return QStringLiteral("UNKNOWN");
    return isApproved(status) ? QStringLiteral("APPROVED") : QStringLiteral("DRAFT");
}

QColor statusTagColor(const QJsonValue &status)
{
    // An unknown status is muted; the others take the theme's state colours.
    if (statusText(status).isEmpty()) return module_kit::muted();
    const MirvantoSemantic &semantic = ThemeController::semantic();
    return isApproved(status) ? semantic.success : semantic.warning;
}

QString localDate(const QJsonValue &timestamp)
{
    const QDateTime at = timestampOf(timestamp);
    if (!at.isValid()) return QStringLiteral("-");
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString localTime12(const QJsonValue &timestamp)
{
    const QDateTime at = timestampOf(timestamp);
    if (!at.isValid()) return QStringLiteral("-");
    const QTime time = at.toLocalTime().time();
    // Hours 0 and 12 both give 0 here and are shown as 12: 00:05 becomes "12:05 AM" and 13:07
    // becomes "1:07 PM".
    int hour = time.hour() % 12;
    if (hour == 0) hour = 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString localDateTime(const QJsonValue &timestamp)
{
    const QDateTime at = timestampOf(timestamp);
    if (!at.isValid()) return QStringLiteral("-");
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString ownClockDateTime(const QJsonValue &timestamp, bool utcWhenZoned)
{
    const QString text = lenient::textForm(timestamp);
    if (text.trimmed().isEmpty()) return QStringLiteral("-");
    QDateTime at = timestampOf(timestamp);
    if (!at.isValid()) return text;
    // A text without a zone or offset parses as Qt::LocalTime and keeps its clock time. With the
    // flag, 14:05+02:00 is shown as 12:05; without it, as 14:05.
    if (utcWhenZoned && at.timeSpec() != Qt::LocalTime) at = at.toUTC();
    return at.toString(QStringLiteral("yyyy-MM-dd  HH:mm"));
}

std::optional<QDate> dayOf(const QJsonValue &day)
{
    if (!day.isString()) return std::nullopt;
    const QString text = day.toString().trimmed();
    // The first ten characters are the date part, so "2025-03-07T14:05" gives 2025-03-07 with no
    // zone shift.
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    return date;
}

QString dayText(const QJsonValue &day)
{
    const QString text = lenient::textForm(day);
    if (text.trimmed().isEmpty()) return QStringLiteral("-");
    const auto date = dayOf(day);
    if (!date) return text;
    return date->toString(QStringLiteral("yyyy-MM-dd"));
}

QString warehouseName(const QList<QJsonObject> &warehouses, const QJsonValue &value)
{
    const auto id = inventory_text::idOf(value);
    if (!id) return QStringLiteral("-");
    for (const QJsonObject &w : warehouses) {
        if (inventory_text::idOf(w.value(QStringLiteral("id"))) != id) continue;
        const QJsonValue name = w.value(QStringLiteral("name"));
        // Ends the search at the matched warehouse, so one without a name gets the numbered text
        // below.
        if (name.isUndefined() || name.isNull()) break;
        return lenient::textForm(name);
    }
    return QStringLiteral("Warehouse #%1").arg(*id);
}

int itemsCount(const QJsonObject &row)
{
    const QJsonValue items = row.value(QStringLiteral("items"));
    // A list wins over the count even when it is empty: "items" [] with "items_count" 3 gives 0.
    if (items.isArray()) return int(items.toArray().size());
    return int(lenient::toInt64OrNull(row.value(QStringLiteral("items_count"))).value_or(0));
}

QList<QJsonObject> itemsOf(const QJsonObject &record)
{
    QList<QJsonObject> out;
    const QJsonValue items = record.value(QStringLiteral("items"));
    if (!items.isArray()) return out;
    const QJsonArray array = items.toArray();
    out.reserve(array.size());
    // Read in place: no value is copied out but the objects kept.
    for (auto it = array.constBegin(); it != array.constEnd(); ++it)
        if (it->isObject()) out.push_back(it->toObject());
    return out;
}

QString firstText(const QJsonObject &row, const QStringList &keys, const QString &fallback)
{
    for (const QString &key : keys) {
        const QJsonValue v = row.value(key);
        // An empty string counts as held and is returned; only a missing or null key moves on to
        // the next one.
        if (v.isUndefined() || v.isNull()) continue;
        return lenient::textForm(v);
    }
    return fallback;
}

bool answerLost(std::exception_ptr failure)
{
    try {
        // Rethrowing is how the failure's type is learned, so `failure` must hold an exception:
        // std::rethrow_exception() is undefined on a null pointer. An HTTP failure of another
        // kind, or another exception type, gives false.
        std::rethrow_exception(failure);
    } catch (const HttpFailure &f) {
        return f.kind() == HttpFailure::Kind::Connection || f.kind() == HttpFailure::Kind::Timeout;
    } catch (...) {
    }
    return false;
}

// Returns the first row that passes all the tests, so with several matches the order of `rows`
// decides.
std::optional<qint64> createdSince(const QList<QJsonObject> &rows, const QDateTime &since,
                                   const QString &note)
{
    for (const QJsonObject &row : rows) {
        const auto id = lenient::toInt64OrNull(row.value(QStringLiteral("id")));
        if (!id) continue;
        const QDateTime at = QDateTime::fromString(
            lenient::textForm(row.value(QStringLiteral("created_at"))).trimmed(), Qt::ISODate);
        // With `since` at 10:00:00, a row made at 09:59:10 passes and one made at 09:58:50 does
        // not.
        if (!at.isValid() || at < since.addSecs(-60)) continue;
        if (!itemsOf(row).isEmpty()) continue;
        if (lenient::textForm(row.value(QStringLiteral("note"))).trimmed() != note.trimmed())
            continue;
        return id;
    }
    return std::nullopt;
}

QString failureText(std::exception_ptr failure)
{
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const HttpFailure &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Something went wrong.");
}

namespace {

// A value as the server wrote it: a text as it is, anything else in its JSON form.
QString valueText(const OrderedJson &value)
{
    // Scalars end the recursion; lists and objects join the texts of their parts, so {"qty": ["Too
    // low"]} reads as {qty: [Too low]}.
    if (!value.isObject() && !value.isArray()) {
        if (value.scalar.isString()) return value.scalar.toString();
        return lenient::textForm(value.scalar);
    }
    QStringList parts;
    if (value.isArray()) {
        for (const OrderedJson &item : value.items)
            parts << valueText(item);
        return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
    }
    for (size_t i = 0; i < value.items.size(); ++i)
        parts << value.keys.at(qsizetype(i)) + QStringLiteral(": ") + valueText(value.items[i]);
    return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
}

} // namespace

QString serverMessage(std::exception_ptr failure)
{
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const HttpFailure &e) {
        if (e.body().isUndefined() || e.body().isNull()) return e.message();
        // QJsonObject sorts its keys, so the server's first field cannot be told from the parsed
        // body alone; the raw body goes in with it.
        const OrderedJson body = OrderedJson::body(e.rawBody(), e.body());
        if (body.isObject()) {
            if (const OrderedJson *detail = body.value(QStringLiteral("detail")))
                return valueText(*detail);
            // For {"qty": ["Too low"], "note": ["Too long"]} this gives "[Too low]"; the other
            // field is not shown.
            if (!body.items.empty()) return valueText(body.items.front());
        }
        return valueText(body);
    } catch (...) {
    }
    return failureText(failure);
}

} // namespace mirvanto::stock_document_text
