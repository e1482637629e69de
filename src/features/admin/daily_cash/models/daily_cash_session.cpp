/*
 * Turns the server's JSON for a cash session or a shift into plain structs, and formats shift
 * times and session names for display. The two fromJson() functions go field by field through the
 * small readers at the top: ids and text fields are strict and throw UserFacingError on a wrong
 * type, while loose counts and timestamps give none for what they cannot read. The struct is
 * returned only after the last field, so a throw leaves the caller with no half-filled object.
 */
#include "features/admin/daily_cash/models/daily_cash_session.h"

#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "platform/user_facing_error.h"

#include <cmath>

namespace mirvanto {

namespace {

// Being [[noreturn]], it lets the readers below use it as a guard and go straight on with the
// value they have just checked. `what` names the kind of record, as in "Unexpected session data."
[[noreturn]] void unreadable(const QString &what)
{
    throw UserFacingError(QStringLiteral("Unexpected %1 data.").arg(what));
}

// A missing key fails the isDouble() test as text does, so both throw. The floor comparison then
// rejects fractions: 12 and 12.0 pass, 12.5 and "12" do not.
qint64 requiredId(const QJsonObject &json, const QString &key, const QString &what)
{
    const QJsonValue v = json.value(key);
    if (!v.isDouble()) unreadable(what);
    const double d = v.toDouble();
    if (std::floor(d) != d) unreadable(what);
    return qint64(d);
}

// Missing and null give none, but an empty string comes back as a present, empty value. Code that
// treats the two alike has to test for emptiness as well.
std::optional<QString> strictText(const QJsonObject &json, const QString &key, const QString &what)
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) unreadable(what);
    return v.toString();
}

// Numbers are cut towards zero, so 12.9 gives 12, but text must be a whole number: " 12 " gives 12
// and "12.9" gives none. It never throws, unlike requiredId().
std::optional<int> looseInt(const QJsonValue &v)
{
    if (v.isDouble()) return int(v.toDouble());
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    bool ok = false;
    const int n = lenient::textForm(v).trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

Decimal amountOf(const QJsonValue &v)
{
    return lenient::toDecimal(v);
}

// Text that is not an ISO date and time counts as absent instead of failing the whole record. The
// result is in local time: 08:00 UTC on a machine at UTC+3 becomes 11:00.
std::optional<QDateTime> timestamp(const QJsonValue &v)
{
    if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
    const QDateTime at = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at.toLocalTime();
}

} // namespace

std::optional<QString> DailyCashSession::readShiftTime(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    QString text = lenient::textForm(value);
    if (text.isEmpty()) return std::nullopt;
    // "08:00:00" becomes "08:00"; a shorter text such as "8:00" stays as it is, since nothing here
    // checks that it is a time.
    if (text.size() >= 5) text = text.left(5);
    return text;
}

QString DailyCashSession::shiftTimeRange(const std::optional<QString> &start,
                                         const std::optional<QString> &end)
{
    // Absent and empty both become an empty string, so the cases below need only isEmpty().
    // Cutting again does no harm to values that readShiftTime() has already cut.
    auto cut = [](const std::optional<QString> &v) {
        const QString t = v.value_or(QString());
        return t.size() >= 5 ? t.left(5) : t;
    };
    const QString a = cut(start);
    const QString b = cut(end);
    if (!a.isEmpty() && !b.isEmpty()) return a + QChar(0x2013) + b;
    if (!b.isEmpty()) return QStringLiteral("... ") + QChar(0x2192) + QLatin1Char(' ') + b;
    if (!a.isEmpty()) return a + QLatin1Char(' ') + QChar(0x2192) + QStringLiteral(" ...");
    return {};
}

QString DailyCashSession::sessionLabel() const
{
    const QString label = sessionLabelText.value_or(QString()).trimmed();
    if (!label.isEmpty()) return label;
    // The optional is tested, not its value, so a session count of 0 gives "Session 0" and not the
    // id.
    return QStringLiteral("Session ") + QString::number(sessionCount ? qint64(*sessionCount) : id);
}

DailyCashSession DailyCashSession::fromJson(const QJsonObject &json)
{
    const QString what = QStringLiteral("session");
    DailyCashSession s;
    s.id = requiredId(json, QStringLiteral("id"), what);
    s.sessionCount = looseInt(json.value(QStringLiteral("session_count")));
    s.sessionLabelText = strictText(json, QStringLiteral("session_label"), what);
    s.sessionDate = strictText(json, QStringLiteral("session_date"), what);
    s.countsCount = looseInt(json.value(QStringLiteral("counts_count"))).value_or(0);
    s.business = requiredId(json, QStringLiteral("business"), what);
    s.businessName = strictText(json, QStringLiteral("business_name"), what);
    s.user = requiredId(json, QStringLiteral("user"), what);
    s.userName = strictText(json, QStringLiteral("user_username"), what);
    s.status = strictText(json, QStringLiteral("status"), what).value_or(QStringLiteral("OPEN"));
    // openedAt is always valid after this: a missing or unreadable time is replaced by the moment
    // of reading.
    s.openedAt =
        timestamp(json.value(QStringLiteral("opened_at"))).value_or(QDateTime::currentDateTime());
    s.closedAt = timestamp(json.value(QStringLiteral("closed_at")));
    s.openingNote = strictText(json, QStringLiteral("opening_note"), what);
    s.closingNote = strictText(json, QStringLiteral("closing_note"), what);
    s.openingExpectedUsd = amountOf(json.value(QStringLiteral("opening_expected_usd")));
    s.closingCountedUsd = amountOf(json.value(QStringLiteral("closing_total_counted_usd")));
    s.closingExpectedUsd = amountOf(json.value(QStringLiteral("closing_expected_usd")));
    s.closingDifferenceUsd = amountOf(json.value(QStringLiteral("closing_difference_usd")));
    const QJsonValue shift = json.value(QStringLiteral("shift"));
    // Null has to be sorted out first because requiredId() would throw on it. A shift that is
    // present must still be a whole number.
    if (!shift.isUndefined() && !shift.isNull())
        s.shift = requiredId(json, QStringLiteral("shift"), what);
    s.shiftName = strictText(json, QStringLiteral("shift_name"), what);
    s.shiftStartTime = readShiftTime(json.value(QStringLiteral("shift_start_time")));
    s.shiftEndTime = readShiftTime(json.value(QStringLiteral("shift_end_time")));
    return s;
}

DailyCashShift DailyCashShift::fromJson(const QJsonObject &json)
{
    const QString what = QStringLiteral("shift");
    DailyCashShift shift;
    shift.id = requiredId(json, QStringLiteral("id"), what);
    shift.name = strictText(json, QStringLiteral("name"), what).value_or(QString());
    const QJsonValue order = json.value(QStringLiteral("order"));
    // Missing or null keeps the struct's default of 0; any other type but a number throws.
    // is_active below works alike, with true as its default.
    if (!order.isUndefined() && !order.isNull()) {
        if (!order.isDouble()) unreadable(what);
        shift.order = int(order.toDouble());
    }
    const QJsonValue active = json.value(QStringLiteral("is_active"));
    if (!active.isUndefined() && !active.isNull()) {
        if (!active.isBool()) unreadable(what);
        shift.isActive = active.toBool();
    }
    shift.startTime = DailyCashSession::readShiftTime(json.value(QStringLiteral("start_time")));
    shift.endTime = DailyCashSession::readShiftTime(json.value(QStringLiteral("end_time")));
    return shift;
}

} // namespace mirvanto
