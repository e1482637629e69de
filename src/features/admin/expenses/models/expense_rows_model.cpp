/*
 * Feeds one page of expense records to a Qt table view. setPage swaps in the rows together with
 * the lookups, currency data and access rights inside one model reset; data and headerData then
 * work out each answer on request from those members and store no finished texts. The two static
 * text functions get everything through their arguments, so they also work without a model
 * instance.
 */
#include "features/admin/expenses/models/expense_rows_model.h"

#include "core/utils/lenient.h"

namespace mirvanto {

ExpenseRowsModel::ExpenseRowsModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void ExpenseRowsModel::setPage(QList<QJsonObject> rows, int startIndex, ExpenseLookups lookups,
                               ExpensesCurrencyData money, ExpensesAccess access, QColor muted)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_start = startIndex;
    m_lookups = std::move(lookups);
    m_money = std::move(money);
    m_access = std::move(access);
    m_muted = muted;
    endResetModel();
    // The Amount heading is built from m_money, so it can change with a new page. The section
    // range is inclusive, hence the last one is 9 - 1 = 8.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

int ExpenseRowsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a flat table have no children, so Qt expects 0
    // for it.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ExpenseRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QString ExpenseRowsModel::amountText(const QJsonObject &row, const ExpensesCurrencyData &money)
{
    const QString baseCode = money.baseCurrencyLabel();
    std::optional<Decimal> base = money.baseAmountOfRow(row);
    // No base figure from the server: the amount at the known rate of its currency.
    if (!base && money.loaded())
        base = money.display.convert(
            expense_rows::nativeAmount(row),
            lenient::toTrimmedString(row.value(QStringLiteral("currency"))).toUpper(), baseCode);
    // Reached, for example, when the row has no base figure and the currency data has not loaded:
    // a dash, not a zero that would read as a real amount.
    if (!base) return QStringLiteral("-");
    return money.money(base->toText(), baseCode);
}

QString ExpenseRowsModel::nativeText(const QJsonObject &row, const ExpenseLookups &lookups,
                                     const ExpensesCurrencyData &money)
{
    // The amount as it was spent, in its own currency: never converted.
    if (!money.loaded()) return QStringLiteral("...");
    const QString code = expense_rows::currencyOf(row, lookups);
    // Changes a copy, so the shared display settings stay as they are. With the display currency
    // set to the row's own code, source and target are the same currency.
    TilloraCurrencyDisplayData own = money.display;
    own.autoExchange = true;
    own.displayCurrency = code;
    return own.money(expense_rows::nativeAmount(row).toText(), code);
}

QVariant ExpenseRowsModel::data(const QModelIndex &index, int role) const
{
    // The row check catches an index kept from a longer page, such as row 9 after a page of 4 rows
    // was set. An unknown column is caught later by the default case.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QJsonObject &row = m_rows.at(index.row());
    using namespace expense_rows;
    if (role == RowRole) return row;
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == No || index.column() == Action) return int(Qt::AlignCenter);
        if (index.column() == Amount || index.column() == Native)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role == Qt::ForegroundRole) {
        if (index.column() == Status) return statusAccent(statusOf(row), m_muted);
        if (index.column() == Category) {
            const QString label = categoryLabel(row, m_lookups);
            // Takes the same fallback word as the cell text, so the colour belongs to the label
            // that is shown.
            return categoryAccent(label.isEmpty() ? QStringLiteral("Uncategorized") : label);
        }
        return {};
    }
    // One of the three rights is enough for "Actions". Tooltips of other columns fall through to
    // the empty result below.
    if (role == Qt::ToolTipRole && index.column() == Action)
        return canEdit(row, m_access) || canApprove(row, m_access) || canDelete(row, m_access)
                   ? QStringLiteral("Actions")
                   : QStringLiteral("No actions");
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case No:
        // m_start counts from zero and numbering runs on across pages: with m_start 20, row 2
        // shows 20 + 2 + 1 = 23.
        return QString::number(m_start + index.row() + 1);
    case Date:
        return lenient::textForm(row.value(QStringLiteral("expense_date")));
    case Description:
        return description(row, m_lookups);
    case Category: {
        const QString label = categoryLabel(row, m_lookups);
        return label.isEmpty() ? QStringLiteral("Uncategorized") : label;
    }
    case Account: {
        const QString label = payFromLabel(row, m_lookups);
        return label.isEmpty() ? QStringLiteral("-") : label;
    }
    case Amount:
        return amountText(row, m_money);
    case Native:
        return nativeText(row, m_lookups, m_money);
    case Status: {
        const QString status = statusOf(row);
        return status.isEmpty() ? QStringLiteral("UNKNOWN") : status;
    }
    case Action:
        return QStringLiteral("⋮");
    default:
        return {};
    }
}

QVariant ExpenseRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) {
        // Repeats the alignment rules of data(); change both together, or headings no longer line
        // up with their cells.
        if (section == No || section == Action) return int(Qt::AlignCenter);
        if (section == Amount || section == Native) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case No:
        return QStringLiteral("NO");
    case Date:
        return QStringLiteral("Date");
    case Description:
        return QStringLiteral("Description");
    case Category:
        return QStringLiteral("Category");
    case Account:
        return QStringLiteral("Account");
    case Amount:
        return m_money.columnLabel(QStringLiteral("Amount"));
    case Native:
        // Each row's own currency, which its cell names.
        return QStringLiteral("Native");
    case Status:
        return QStringLiteral("Status");
    case Action:
        return QStringLiteral("Action");
    default:
        return {};
    }
}

} // namespace mirvanto
