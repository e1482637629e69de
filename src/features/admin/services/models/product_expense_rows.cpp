/*
 * Turns expense records of two kinds, held as JSON objects, into one sorted, searchable list and
 * shows it through a Qt table model. merge() stamps each record with "_expense_kind", and the
 * helpers branch on that mark through isMoney(), so a row that never passed through merge() and
 * has no mark is read as a product usage. The model stores the rows it is given and works out each
 * cell with the same helpers when the view asks for it. Total texts and permissions come from
 * callbacks supplied from outside.
 */
#include "features/admin/services/models/product_expense_rows.h"

#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/services/api/service_records.h"
#include "features/admin/services/services_colors.h"

#include <QDateTime>
#include <QFont>

#include <algorithm>

namespace mirvanto {

namespace product_expense_rows {

using namespace service_records;

namespace {

// Text is trimmed and a number becomes its text form. A missing key, null, boolean, array or
// object gives an empty string, which callers take as the cue to try their next fallback.
QString trimmedText(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isString()) return v.toString().trimmed();
    if (v.isDouble()) return lenient::textForm(v);
    return {};
}

} // namespace

bool isMoney(const QJsonObject &row)
{
    return row.value(QStringLiteral("_expense_kind")).toString() == QStringLiteral("money");
}

// A missing or unreadable id becomes 0, which invoiceNo() shows as a draft and merge() sorts last
// among rows of equal date.
qint64 idOf(const QJsonObject &row)
{
    return intOf(row.value(QStringLiteral("id"))).value_or(0);
}

QString invoiceNo(const QJsonObject &row)
{
    const qint64 id = idOf(row);
    if (id < 1) return QStringLiteral("Draft");
    return (isMoney(row) ? QStringLiteral("ME#") : QStringLiteral("SU#")) + QString::number(id);
}

QString typeLabel(const QJsonObject &row, const QString &moneyLabel)
{
    if (!isMoney(row)) return QStringLiteral("Product");
    // QString::remove() edits in place, so it works on a copy. "Money Expense" becomes "Money".
    QString label = moneyLabel;
    return label.remove(QStringLiteral(" Expense"));
}

// A money row falls back from the account's name to its number to a dash: with no name and account
// 5 it reads "Account #5". A usage gathers the warehouse names of its lines instead.
QString storeNames(const QJsonObject &row)
{
    if (isMoney(row)) {
        const QString name = trimmedText(row, "pay_from_account_name");
        if (!name.isEmpty()) return name;
        const qint64 account = intOf(row.value(QStringLiteral("pay_from_account"))).value_or(0);
        if (account > 0) return QStringLiteral("Account #") + QString::number(account);
        return QStringLiteral("-");
    }
    QStringList names;
    for (const QJsonObject &line : linesOf(row)) {
        const QString name = trimmedText(line, "warehouse_name");
        // Repeated warehouses count once, in order of first appearance, so lines from A, B, A, C
        // show "A, B".
        if (!name.isEmpty() && !names.contains(name)) names << name;
    }
    if (names.isEmpty()) return QStringLiteral("-");
    return names.mid(0, 2).join(QStringLiteral(", "));
}

// A money row prefers its description to its note. For a usage, unnamed lines are left out of both
// the names and the count.
QString itemsPreview(const QJsonObject &row)
{
    if (isMoney(row)) {
        const QString description = trimmedText(row, "description");
        if (!description.isEmpty()) return description;
        const QString note = trimmedText(row, "note");
        if (!note.isEmpty()) return note;
        return QStringLiteral("Money expense");
    }
    QStringList names;
    for (const QJsonObject &line : linesOf(row)) {
        const QString name = trimmedText(line, "product_name");
        if (!name.isEmpty()) names << name;
    }
    if (names.isEmpty()) return QStringLiteral("No products yet");
    QString text = names.mid(0, 3).join(QStringLiteral(", "));
    // The suffix counts names beyond the three shown: five named lines give three names and " +2".
    // A product named on two lines counts twice, unlike the warehouses in storeNames().
    if (names.size() > 3) text += QStringLiteral(" +%1").arg(names.size() - 3);
    return text;
}

// Both the shown date and the sort key read this field, so they agree on which moment a row
// belongs to. A usage goes by "performed_at" and falls back to "created_at" when that is absent or
// null; a money row goes by "created_at" alone.
QString dateField(const QJsonObject &row)
{
    if (!isMoney(row) && row.contains(QStringLiteral("performed_at")) &&
        !row.value(QStringLiteral("performed_at")).isNull())
        return row.value(QStringLiteral("performed_at")).toString();
    return row.value(QStringLiteral("created_at")).toString();
}

// An ISO-8601 date or date-time; invalid for anything else.
static QDateTime parsedDate(const QString &text)
{
    // Qt's ISO reader does not insist on the separators: 2024/05/06 would pass.
    if (text.size() < 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return {};
    // The readings go from the most detailed to the least. When neither date-time form is
    // accepted, a plain day counts from local midnight, so it keeps its own date in dateText().
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid()) parsed = day.startOfDay();
    }
    return parsed;
}

QString dateText(const QJsonObject &row)
{
    const QString text = dateField(row);
    if (text.isEmpty()) return QStringLiteral("-");
    const QDateTime parsed = parsedDate(text);
    // The conversion to local time can move the day: 23:30 UTC on the 6th shows as the 7th in a
    // zone three hours ahead.
    if (parsed.isValid()) return parsed.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    return text.size() < 10 ? text : text.left(10);
}

// Milliseconds since the epoch make moments written with different UTC offsets comparable. An
// empty or unparsable date gives 0, which puts the row below those dated after 1970 in the
// newest-first order.
qint64 sortKey(const QJsonObject &row)
{
    const QString text = dateField(row);
    if (text.isEmpty()) return 0;
    const QDateTime parsed = parsedDate(text);
    return parsed.isValid() ? parsed.toMSecsSinceEpoch() : 0;
}

Decimal total(const QJsonObject &row)
{
    if (isMoney(row)) return decimalOr0(row.value(QStringLiteral("amount")));
    return usageTotalUsd(row);
}

QString totalCurrency(const QJsonObject &row)
{
    if (!isMoney(row)) return {};
    return row.value(QStringLiteral("currency")).toString().trimmed().toUpper();
}

// A money row has no lines to look at, so being a draft is enough for it; a usage must also have
// no lines.
bool isEmptyDraft(const QJsonObject &row)
{
    return isDraft(row) && (isMoney(row) || linesOf(row).isEmpty());
}

// Case does not matter, and a status not named here gets the draft colour.
QColor statusColor(const QString &status)
{
    const QString s = status.toUpper();
    if (s == QStringLiteral("APPROVED")) return services_colors::usageApproved();
    if (s == QStringLiteral("VOID") || s == QStringLiteral("REJECTED") ||
        s == QStringLiteral("CANCELLED"))
        return services_colors::usageVoid();
    return services_colors::usageDraft();
}

// Holds the derived texts as well as raw fields, so "su#7" finds an invoice number. Products and
// stores enter as the shortened texts the table shows, not as full lists. The lower-casing must
// match that of the needle in merge().
QString searchText(const QJsonObject &row, const QString &moneyLabel)
{
    const QStringList parts{
        typeLabel(row, moneyLabel), invoiceNo(row),
        trimmedText(row, "title"),  trimmedText(row, "description"),
        trimmedText(row, "note"),   row.value(QStringLiteral("status")).toString(),
        itemsPreview(row),          storeNames(row)};
    return parts.join(QLatin1Char(' ')).toLower();
}

QList<QJsonObject> merge(const QList<QJsonObject> &usages, const QList<QJsonObject> &money,
                         const QString &moneyLabel, const QString &search)
{
    QList<QJsonObject> rows;
    rows.reserve(usages.size() + money.size());
    // The loop variable is a copy, so the caller's lists stay unmarked. Marking has to come before
    // the sort, because sortKey() picks its date field by kind.
    for (QJsonObject row : usages) {
        row.insert(QStringLiteral("_expense_kind"), QStringLiteral("product"));
        rows << row;
    }
    for (QJsonObject row : money) {
        row.insert(QStringLiteral("_expense_kind"), QStringLiteral("money"));
        rows << row;
    }
    QList<std::pair<qint64, qint64>> keys;
    // Usages and money expenses are numbered separately as SU# and ME#, so date and id can both be
    // equal; the stable sort then keeps the usage first, as it was appended first.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const qint64 ka = sortKey(a), kb = sortKey(b);
        if (ka != kb) return ka > kb;
        return idOf(a) > idOf(b);
    });
    // A blank search keeps all rows. Filtering after the sort leaves the kept rows in order.
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) return rows;
    QList<QJsonObject> kept;
    for (const QJsonObject &row : rows)
        if (searchText(row, moneyLabel).contains(needle)) kept << row;
    return kept;
}

// A Wednesday is day 3 and goes back 4 days to Saturday; a Saturday stays. Slot 0 serves an
// invalid date, whose dayOfWeek() is 0, and that date stays invalid.
QDate startOfWeekSat(const QDate &day)
{
    // Monday 1 ... Sunday 7: back 2, 3, 4, 5, 6, 0, 1 days.
    static const int back[] = {0, 2, 3, 4, 5, 6, 0, 1};
    return day.addDays(-back[day.dayOfWeek()]);
}

} // namespace product_expense_rows

using namespace product_expense_rows;

ProductExpenseRowsModel::ProductExpenseRowsModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

// The reset makes attached views drop their indexes and selection, so a caller that wants to keep
// a selection must restore it itself.
void ProductExpenseRowsModel::setRows(QList<QJsonObject> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ProductExpenseRowsModel::setTotalHeading(const QString &heading)
{
    m_totalHeading = heading;
    Q_EMIT headerDataChanged(Qt::Horizontal, TotalColumn, TotalColumn);
}

// The callbacks are kept and run whenever data() needs them, so whatever they capture must live as
// long as they are set here. An empty one makes its role answer false.
void ProductExpenseRowsModel::setPermissions(Permission canApprove, Permission canDelete)
{
    m_canApprove = std::move(canApprove);
    m_canDelete = std::move(canDelete);
}

// For when the total texts change while the rows do not, as with a new currency or rate. Without
// rows there is no valid bottom index to signal.
void ProductExpenseRowsModel::refreshMoney()
{
    if (m_rows.isEmpty()) return;
    Q_EMIT dataChanged(index(0, TotalColumn), index(int(m_rows.size()) - 1, TotalColumn));
}

// A valid parent is a cell, and cells have no children in a table, hence 0.
int ProductExpenseRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProductExpenseRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProductExpenseRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QJsonObject &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TypeColumn:
            return typeLabel(row, m_moneyLabel);
        case InvoiceColumn:
            return invoiceNo(row);
        case DateColumn:
            return dateText(row);
        case StoreColumn:
            return storeNames(row);
        case DetailColumn:
            return itemsPreview(row);
        case TotalColumn:
            // Until a total callback is set the cell stays blank.
            return m_totalText ? m_totalText(row) : QString();
        case StatusColumn:
            return service_records::statusOf(row);
        // The actions column lands here and has no text; what may be done with the row is told by
        // CanApproveRole and CanDeleteRole.
        default:
            return {};
        }
    case Qt::TextAlignmentRole: {
        Qt::Alignment horizontal = Qt::AlignLeft;
        if (index.column() == TotalColumn) horizontal = Qt::AlignRight;
        if (m_compact && index.column() == TypeColumn) horizontal = Qt::AlignHCenter;
        return int(horizontal | Qt::AlignVCenter);
    }
    case Qt::ForegroundRole:
        // Goes through StatusColorRole so that both roles give the same colour, including the
        // compact override.
        if (index.column() == StatusColumn) return data(index, StatusColorRole);
        return OperationsThemeColors::operationsText();
    case RowRole:
        return QVariant::fromValue(row);
    case StatusColorRole:
        // This test comes before the normal status colour, so in the narrow table a deletable row
        // shows the void colour whatever its status says.
        if (m_compact && m_canDelete && m_canDelete(row)) return services_colors::usageVoid();
        return statusColor(service_records::statusOf(row));
    case MaxLinesRole:
        return m_compact && index.column() != StatusColumn ? 2 : 1;
    case CanApproveRole:
        return m_canApprove ? m_canApprove(row) : false;
    case CanDeleteRole:
        return m_canDelete ? m_canDelete(row) : false;
    default:
        return {};
    }
}

void ProductExpenseRowsModel::setCompact(bool compact)
{
    if (compact == m_compact) return;
    m_compact = compact;
    // Compact mode changes alignment, line limits and the status colour, so the whole grid is
    // signalled, not one column.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

QVariant ProductExpenseRowsModel::headerData(int section, Qt::Orientation orientation,
                                             int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case TypeColumn:
        return QStringLiteral("TYPE");
    case InvoiceColumn:
        return QStringLiteral("INVOICE");
    case DateColumn:
        return QStringLiteral("DATE");
    case StoreColumn:
        return QStringLiteral("ACCOUNT / STORE");
    case DetailColumn:
        return QStringLiteral("DETAIL");
    case TotalColumn:
        // The one heading that can change at run time, which is why setTotalHeading() signals this
        // section.
        return m_totalHeading;
    case StatusColumn:
        return QStringLiteral("STATUS");
    case ActionsColumn:
        return QStringLiteral("APPROVE");
    default:
        return {};
    }
}

} // namespace mirvanto
