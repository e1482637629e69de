/*
 * Turns the loosely typed JSON of the fixed-assets replies into what the widgets show: numbers,
 * dates, labels, colours, chart slices, summary figures and menu entries. The small readers at the
 * top absorb missing or malformed values as a default, an empty text or no value, and the
 * functions further down build on them without checks of their own. For the dashboard,
 * dashboardRows comes first, and its rows then go to dashboardFigures, branchBars and
 * recentAssets. Nothing here changes the rows it is given or sends a request.
 */
#include "features/admin/fixed_assets/fixed_assets_format.h"

#include "core/network/api_client.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_access.h"
#include "shared/ui/tillora_kit_style.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace mirvanto::fixed_assets {

namespace {

// Anything but an array counts as no rows, so a missing key in a reply leads to an empty section
// and not to a failure.
QList<QJsonObject> rowsOf(const QJsonValue &value)
{
    return value.isArray() ? lenient::objectsOf(value.toArray()) : QList<QJsonObject>();
}

// Trims and upper-cases, so " active " and "ACTIVE" compare as the same status.
QString upper(const QJsonObject &row, const char *key)
{
    return lenient::toString(row.value(QLatin1String(key))).trimmed().toUpper();
}

// Asked of the current theme at each call, so a colour taken after a theme change is the new one.
QColor primaryColor()
{
    return TilloraKitColors::current().palette.primary;
}

// A reference's name: the row's "<key>_name", else the key's own name or text.
QString nameFirst(const QJsonObject &row, const char *key)
{
    // For the key "branch" this reads "branch_name". The joined key is a temporary that lives
    // until the call has returned, long enough for the pointer passed in.
    const QString name = text(row, (QByteArray(key) + "_name").constData());
    if (!name.isEmpty()) return name;
    const QJsonValue v = row.value(QLatin1String(key));
    // A nested object gives its own name; a bare value, such as an id, is shown as its text.
    if (v.isObject()) return lenient::nameOf(v);
    return lenient::textForm(v).trimmed();
}

} // namespace

// Accepts numbers and text with thousands commas, so "1,250.50" reads as 1250.50. What cannot be
// read becomes the default Decimal, and callers may add or compare the result without a validity
// check.
Decimal number(const QJsonValue &value)
{
    const Decimal d = lenient::toDecimalStrippingCommas(value, Decimal());
    return d.isValid() ? d : Decimal();
}

Decimal numberOfText(const QString &text)
{
    return number(QJsonValue(text));
}

qint64 asInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The bounds stay just inside the range where a double holds whole numbers exactly, and
        // keep the cast from overflowing.
        if (d >= -9e15 && d <= 9e15) return qint64(d);
        return 0;
    }
    if (!value.isString()) return 0;
    bool ok = false;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// For ids, which have to be 1 or more: 0, negative and unreadable values all come back as no
// value.
std::optional<qint64> asNullableInt(const QJsonValue &value)
{
    const qint64 n = asInt(value);
    if (n < 1) return std::nullopt;
    return n;
}

// An invalid QDate is never passed on; missing, blank and unreadable values all give nullopt, so
// testing the optional is enough.
std::optional<QDate> date(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    const QString t = lenient::textForm(value).trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QDate d = lenient::toDate(QJsonValue(t));
    if (!d.isValid()) return std::nullopt;
    return d;
}

// An invalid date gives an empty string.
QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Makes a status code readable: "FULLY_DEPRECIATED" becomes "Fully Depreciated". Empty parts are
// skipped, so doubled or outer underscores leave no extra spaces.
QString titleCase(const QString &value)
{
    QStringList words;
    for (const QString &part : value.toLower().split(QLatin1Char('_'), Qt::SkipEmptyParts))
        words.push_back(part.left(1).toUpper() + part.mid(1));
    return words.join(QLatin1Char(' '));
}

QString text(const QJsonObject &row, const char *key)
{
    return lenient::toString(row.value(QLatin1String(key))).trimmed();
}

// Blank text counts as missing and gives the fallback; otherwise the text is returned with its
// outer spaces, unlike text().
QString textOr(const QJsonObject &row, const char *key, const QString &fallback)
{
    const QString t = lenient::toString(row.value(QLatin1String(key)));
    return t.trimmed().isEmpty() ? fallback : t;
}

// Up to three first letters, "Office Laser Printer Spare" giving "OLP". A single word gives its
// first two letters, "Laptop" giving "LA", and a blank name gives "FA", so there is something to
// draw in each case.
QString initials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("FA");
    if (parts.size() == 1) return parts.first().left(2).toUpper();
    QString out;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, parts.size()); ++i)
        out += parts.at(i).left(1).toUpper();
    return out;
}

// Yields an absolute address or nullopt when the asset has no image. A full web address goes
// through ApiClient's rebasing; a path is joined to the server's root with exactly one slash added
// if it lacks its own.
std::optional<QString> imageUrl(const QJsonObject &asset)
{
    const QJsonValue raw = lenient::firstPresent(asset, {"image_url", "image"});
    if (raw.isUndefined()) return std::nullopt;
    const QString t = lenient::textForm(raw).trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.startsWith(QStringLiteral("http://")) || t.startsWith(QStringLiteral("https://")))
        return ApiClient::rebaseApiUri(t).toString();
    // Image paths are joined to the root, not to the API's path, so a closing "/api" or "/api/" is
    // cut from the base address first. The "$" leaves an "/api" elsewhere in it alone.
    static const QRegularExpression apiTail(QStringLiteral("/api/?$"));
    QString origin = ApiClient::baseUrl().toString();
    origin.remove(apiTail);
    if (t.startsWith(QLatin1Char('/'))) return origin + t;
    return origin + QLatin1Char('/') + t;
}

QString grouped(const Decimal &amount)
{
    return (amount.isValid() ? amount : Decimal()).groupedFixed(2);
}

// The symbol goes directly before the grouped number, without a space.
QString money(const Decimal &amount, const QString &symbol)
{
    return symbol + grouped(amount);
}

// Letter case does not matter, outer spaces do. A fully depreciated asset takes the theme's
// primary colour, and a status not listed here is muted.
QColor statusColor(const QString &status)
{
    const QString s = status.toUpper();
    if (s == QStringLiteral("ACTIVE")) return kGreen;
    if (s == QStringLiteral("PENDING")) return kAmber;
    if (s == QStringLiteral("FULLY_DEPRECIATED")) return primaryColor();
    if (s == QStringLiteral("DISPOSED") || s == QStringLiteral("WRITTEN_OFF") ||
        s == QStringLiteral("REVERSED"))
        return kRed;
    return OperationsThemeColors::operationsMuted();
}

// ACTIVE has no branch of its own and shares the last icon with unknown statuses.
QString statusIcon(const QString &status)
{
    const QString s = status.toUpper();
    if (s == QStringLiteral("PENDING")) return QStringLiteral("schedule");
    if (s == QStringLiteral("FULLY_DEPRECIATED")) return QStringLiteral("check_circle");
    if (s == QStringLiteral("DISPOSED")) return QStringLiteral("sell");
    if (s == QStringLiteral("WRITTEN_OFF") || s == QStringLiteral("REVERSED"))
        return QStringLiteral("block");
    return QStringLiteral("precision_manufacturing");
}

// Compares exactly: the status has to arrive in upper case and trimmed. isDashboardRetired tests
// the same three statuses but takes the row and normalises it itself.
bool isClosedStatus(const QString &status)
{
    return status == QStringLiteral("DISPOSED") || status == QStringLiteral("WRITTEN_OFF") ||
           status == QStringLiteral("REVERSED");
}

// Fits as many columns as the width allows, then shares the space out. At 700 px, 700 / 178 gives
// 3 columns of (700 - 16 - 16) / 3 = 222 px; at 360 px the compact measure gives 2 columns of (360
// - 16 - 8) / 2 = 168 px.
GridGeometry gridGeometry(int width)
{
    GridGeometry g;
    g.compact = width < 700;
    // At least one column, even for a width of 0, since the card width is divided by this number.
    g.columns = std::max(1, width / (g.compact ? 154 : 178));
    g.cardHeight = g.compact ? 190 : 210;
    g.cardWidth = std::max(1, (width - 16 - (g.columns - 1) * 8) / g.columns);
    return g;
}

QList<QColor> chartColors(const QColor &primary)
{
    return {primary, kGreen, kAmber, kRed, kPurple, kBlue};
}

// A fully depreciated asset still counts as active. PENDING is neither active nor retired, so the
// two figures need not add up to the total.
bool isDashboardActive(const QJsonObject &row)
{
    const QString s = upper(row, "status");
    return s == QStringLiteral("ACTIVE") || s == QStringLiteral("FULLY_DEPRECIATED");
}

bool isDashboardRetired(const QJsonObject &row)
{
    const QString s = upper(row, "status");
    return s == QStringLiteral("DISPOSED") || s == QStringLiteral("WRITTEN_OFF") ||
           s == QStringLiteral("REVERSED");
}

// Prefers the rows inside the dashboard reply and falls back to the separately loaded assets when
// it has none.
QList<QJsonObject> dashboardRows(const QJsonObject &dashboard, const QList<QJsonObject> &assets)
{
    const QJsonObject position = dashboard.value(QStringLiteral("position")).toObject();
    QList<QJsonObject> rows = rowsOf(position.value(QStringLiteral("rows")));
    return rows.isEmpty() ? assets : rows;
}

// The four largest categories of the reply; smaller ones are dropped and not gathered into a
// remainder. The colour list must not be empty, as its size is the divisor of the index.
QList<Slice> categorySlices(const QJsonObject &dashboard, const QList<QColor> &colors)
{
    const QJsonObject position = dashboard.value(QStringLiteral("position")).toObject();
    QList<Slice> slices;
    for (const QJsonObject &entry : rowsOf(position.value(QStringLiteral("by_category")))) {
        const qint64 count = asInt(entry.value(QStringLiteral("count")));
        if (count < 1) continue;
        QString label = nameFirst(entry, "category");
        if (label.isEmpty()) label = QStringLiteral("Uncategorized");
        // Colours are given before sorting, by place among the kept entries. A category's colour
        // thus follows its place in the reply, not its rank.
        slices.push_back({label, count, colors.at(slices.size() % colors.size())});
    }
    // The stable sort keeps equal counts in the order of the reply, so they do not swap places
    // between two calls with the same data.
    std::stable_sort(slices.begin(), slices.end(),
                     [](const Slice &a, const Slice &b) { return a.value > b.value; });
    if (slices.size() > 4) slices.resize(4);
    return slices;
}

QString rowBranch(const QJsonObject &row)
{
    return nameFirst(row, "branch");
}

// Counts rows by branch name and keeps the six largest. Rows without a branch are left out, and
// names have to match exactly. Branches in the order A, B, B give B with 2 and then A with 1, B
// keeping the second colour because it was met second. The colour list must not be empty.
QList<Slice> branchBars(const QList<QJsonObject> &rows, const QList<QColor> &colors)
{
    QList<Slice> bars;
    for (const QJsonObject &row : rows) {
        const QString name = rowBranch(row);
        if (name.isEmpty()) continue;
        auto it = std::find_if(bars.begin(), bars.end(),
                               [&name](const Slice &s) { return s.label == name; });
        if (it == bars.end())
            bars.push_back({name, 1, colors.at(bars.size() % colors.size())});
        else
            ++it->value;
    }
    std::stable_sort(bars.begin(), bars.end(),
                     [](const Slice &a, const Slice &b) { return a.value > b.value; });
    if (bars.size() > 6) bars.resize(6);
    return bars;
}

// Puts each record into exactly one of four groups and returns the groups that are not empty, in a
// fixed order.
QList<Slice> maintenanceSlices(const QList<QJsonObject> &records, qint64 dueCount,
                               const QDate &today, const QList<QColor> &colors)
{
    qint64 scheduled = 0, inProgress = 0, completed = 0, overdue = 0;
    for (const QJsonObject &record : records) {
        const QString status = upper(record, "status");
        const std::optional<QDate> when = date(record.value(QStringLiteral("scheduled_date")));
        // Tested first, so lateness outweighs progress: a job in progress that was scheduled for
        // yesterday is overdue. One scheduled for today is not, and neither is one without a
        // readable date.
        if (status != QStringLiteral("COMPLETED") && when && *when < today)
            ++overdue;
        else if (status == QStringLiteral("IN_PROGRESS"))
            ++inProgress;
        else if (status == QStringLiteral("COMPLETED"))
            ++completed;
        else
            ++scheduled;
    }
    // With no records to count, the number due from the dashboard reply is shown as scheduled; if
    // that is 0 too, the result is empty.
    if (scheduled == 0 && inProgress == 0 && completed == 0 && overdue == 0) scheduled = dueCount;
    QList<Slice> slices;
    const QColor first = colors.isEmpty() ? primaryColor() : colors.first();
    if (scheduled > 0) slices.push_back({QStringLiteral("Scheduled"), scheduled, first});
    if (inProgress > 0) slices.push_back({QStringLiteral("In Progress"), inProgress, kAmber});
    if (completed > 0) slices.push_back({QStringLiteral("Completed"), completed, kGreen});
    if (overdue > 0) slices.push_back({QStringLiteral("Overdue"), overdue, kRed});
    return slices;
}

// The five newest assets by acquisition date, or by date of first use where that is missing. Rows
// with neither date come last but can still fill the list.
QList<QJsonObject> recentAssets(const QList<QJsonObject> &rows)
{
    // Holds the parsed date beside its row, so each date is read once and not again at every
    // comparison.
    struct Dated
    {
        std::optional<QDate> when;
        QJsonObject row;
    };
    QList<Dated> dated;
    for (const QJsonObject &row : rows) {
        std::optional<QDate> when = date(row.value(QStringLiteral("acquisition_date")));
        if (!when) when = date(row.value(QStringLiteral("available_for_use_date")));
        dated.push_back({when, row});
    }
    // Two undated rows compare as equal, which the sort requires for a consistent order; being
    // stable, it leaves them as they came.
    std::stable_sort(dated.begin(), dated.end(), [](const Dated &a, const Dated &b) {
        if (a.when && b.when) return *a.when > *b.when;
        return a.when.has_value() && !b.when.has_value();
    });
    QList<QJsonObject> out;
    for (qsizetype i = 0; i < std::min<qsizetype>(5, dated.size()); ++i)
        out.push_back(dated.at(i).row);
    return out;
}

// 3 of 8 gives "37.5% of total". A base of 0 or less is answered before the division.
QString percentDetail(qint64 figure, qint64 base)
{
    if (base <= 0) return QStringLiteral("0% of total");
    const Decimal percent =
        Decimal::fromInt(figure) * Decimal::fromInt(100) / Decimal::fromInt(base);
    return percent.fixed(1) + QStringLiteral("% of total");
}

// Joins both parts, as in "Main / Shelf 2", or gives the one that is there. With neither it gives
// "-", so the result is never blank.
QString rowLocation(const QJsonObject &row)
{
    const QString branch = rowBranch(row);
    const QString location = text(row, "location");
    if (!branch.isEmpty() && !location.isEmpty()) return branch + QStringLiteral(" / ") + location;
    if (!branch.isEmpty()) return branch;
    if (!location.isEmpty()) return location;
    return QStringLiteral("-");
}

// Takes the count, the carrying amount, the maintenance due and the warranties from the reply, but
// counts active and retired assets in the rows. The rows should therefore be those from
// dashboardRows.
DashboardFigures dashboardFigures(const QJsonObject &dashboard, const QList<QJsonObject> &rows)
{
    const QJsonObject position = dashboard.value(QStringLiteral("position")).toObject();
    DashboardFigures f;
    f.count = asInt(position.value(QStringLiteral("count")));
    // Without a count in the reply, the shares are taken of the rows at hand: 6 active among 8
    // rows gives 75.0%, while count itself stays 0.
    f.base = f.count >= 1 ? f.count : rows.size();
    for (const QJsonObject &row : rows) {
        if (isDashboardActive(row)) ++f.active;
        if (isDashboardRetired(row)) ++f.retired;
    }
    f.due = asInt(dashboard.value(QStringLiteral("maintenance_due_count")));
    f.warranties = asInt(dashboard.value(QStringLiteral("warranty_expiring_count")));
    f.carrying = number(position.value(QStringLiteral("carrying_amount")));
    return f;
}

QColor maintenanceStatusColor(const QString &status)
{
    const QString s = status.toUpper();
    if (s == QStringLiteral("IN_PROGRESS")) return kAmber;
    if (s == QStringLiteral("COMPLETED")) return kGreen;
    if (s == QStringLiteral("CANCELLED")) return kRed;
    return kBlue;
}

// Any value other than null counts, even 0 or an empty text.
bool hasTransaction(const QJsonObject &record)
{
    const QJsonValue v = record.value(QStringLiteral("money_transaction"));
    return !v.isUndefined() && !v.isNull();
}

// Each record adds to the number of records and to the total cost, whatever its status, and counts
// as paid by its transaction alone. A blank status, an IN_PROGRESS and a COMPLETED one give 3
// records, 2 active and 1 completed.
MaintenanceSummary maintenanceSummary(const QList<QJsonObject> &records)
{
    MaintenanceSummary s;
    QList<Decimal> costs;
    for (const QJsonObject &record : records) {
        ++s.records;
        QString status = upper(record, "status");
        // A record without a status is taken as planned and so counts as active.
        if (status.isEmpty()) status = QStringLiteral("PLANNED");
        if (status == QStringLiteral("PLANNED") || status == QStringLiteral("IN_PROGRESS"))
            ++s.active;
        if (status == QStringLiteral("COMPLETED")) ++s.completed;
        if (hasTransaction(record)) ++s.paid;
        costs.push_back(number(record.value(QStringLiteral("cost"))));
    }
    s.totalCost = sum(costs);
    return s;
}

// Returns the first reason that forbids deletion, or nullopt when the asset may be deleted. The
// order decides the message: a closed asset that came from a purchase is answered with the
// purchase reason.
std::optional<QString> deleteBlockReason(const QJsonObject &asset, const FixedAssetsAccess &access)
{
    if (!access.canManage())
        return QStringLiteral("You need Fixed Assets management permission to delete assets.");
    const QJsonValue purchase = asset.value(QStringLiteral("purchase"));
    if (!purchase.isUndefined() && !purchase.isNull())
        return QStringLiteral("Purchase-created assets must be reversed from the source purchase "
                              "or handled with disposal/write-off.");
    if (isDashboardRetired(asset)) return QStringLiteral("Closed assets cannot be deleted.");
    const QJsonValue events = asset.value(QStringLiteral("events"));
    // Acquisition is the one event that does not block; an event with a blank or unknown type
    // does. If "events" is missing or not a list, this test does not block.
    if (events.isArray()) {
        for (const QJsonValue &event : events.toArray()) {
            const QString type =
                lenient::toString(event.toObject().value(QStringLiteral("event_type"))).toUpper();
            if (type != QStringLiteral("ACQUISITION"))
                return QStringLiteral(
                    "Assets with lifecycle activity must use disposal or write-off.");
        }
    }
    return std::nullopt;
}

// Builds the action menu for one asset in the order shown, leaving out what the user's rights or
// the status rule out. A user who can only manage sees view, edit, activate, maintenance and
// delete for a PENDING asset. The status is compared exactly as it comes in the row.
QList<SheetEntry> sheetEntries(const QJsonObject &asset, const FixedAssetsAccess &access)
{
    const QString status = lenient::toString(asset.value(QStringLiteral("status")));
    const bool open = !isClosedStatus(status);
    QList<SheetEntry> entries;
    auto add = [&entries](const char *key, const char *title, const char *icon) {
        SheetEntry e;
        e.key = QLatin1String(key);
        e.title = QLatin1String(title);
        e.icon = QLatin1String(icon);
        entries.push_back(e);
    };
    add("view", "View asset details", "visibility");
    if (access.canManage()) add("edit", "Edit asset details", "edit");
    if (access.canManage() && status == QStringLiteral("PENDING"))
        add("activate", "Activate asset", "play_circle");
    // From here to the write-off the asset has to be open; a closed one keeps viewing and, for a
    // manager, editing and a disabled delete entry.
    if (access.canManage() && open) add("maintenance", "Schedule maintenance", "build");
    if (open && access.canTransfer()) add("transfer", "Transfer asset", "swap_horiz");
    if (open && access.canAccount()) add("impair", "Record impairment", "trending_down");
    if (open && access.canDispose()) add("dispose", "Dispose asset", "sell");
    if (open && access.canDispose()) add("write_off", "Write off asset", "delete_forever");
    if (access.canManage()) {
        // Deletion is listed even when it is blocked: the entry is then disabled and its subtitle
        // gives the reason instead of the confirmation hint.
        const std::optional<QString> reason = deleteBlockReason(asset, access);
        SheetEntry e;
        e.key = QStringLiteral("delete");
        e.title = QStringLiteral("Delete asset record");
        e.icon = QStringLiteral("delete");
        e.subtitle =
            reason.value_or(QStringLiteral("Requires typing the asset number before deletion."));
        e.enabled = !reason;
        e.dividerBefore = true;
        entries.push_back(e);
    }
    return entries;
}

} // namespace mirvanto::fixed_assets
