/*
 * Supplies a Qt table view with one page of invoices, working out each cell's text, alignment,
 * colour and extra roles from the row's JSON when the view asks. setPage replaces rows, figures,
 * currency display and accent together inside one model reset; data and headerData then only read
 * those members. Money amounts come from SalesListFigures and become text through baseMoney with
 * the current display settings. No computed text is cached here, so a change in any of these
 * inputs shows only after another setPage call makes the views ask again.
 */
#include "features/admin/sales/list/sales_list_table_model.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/list/invoice_row_texts.h"
#include "shared/ui/tillora_shown_name.h"

namespace mirvanto {

namespace {

// Stands in when no figures context has been set, so the figure functions can still take a
// reference. The function-local static is built on the first call and lives until the program
// ends, which keeps the returned reference valid.
const InvoiceFigureContext &emptyFigures()
{
    static const InvoiceFigureContext context;
    return context;
}

} // namespace

SalesListTableModel::SalesListTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void SalesListTableModel::setPage(QList<QJsonObject> rows, const InvoiceFigureContext *figures,
                                  const TilloraCurrencyDisplayData &display, const QColor &accent)
{
    // The reset has to enclose all the changes: a view must not read the new rows while it still
    // holds indexes and counts of the old ones. A new accent or currency touches many cells at
    // once, which the reset covers too.
    beginResetModel();
    m_rows = std::move(rows);
    // Only the address is kept. The context must stay alive for as long as cells can be drawn, or
    // until the next setPage replaces it; null is allowed.
    m_figures = figures;
    m_display = display;
    m_accent = accent;
    endResetModel();
}

double SalesListTableModel::columnWeight(int column)
{
    // The weights follow the order of the Column enum, so a new column needs its weight at the
    // same position. They add up to 13.6, so a view that shares its width by them gives Customer
    // 2.35 / 13.6, about 17 %.
    static const double weights[ColumnCount] = {2.35, 1.55, 1.35, 1.25, 1.45,
                                                1.35, 1.55, 0.75, 1.15, 0.85};
    return column >= 0 && column < ColumnCount ? weights[column] : 1.0;
}

QString SalesListTableModel::heading(int column, const TilloraCurrencyDisplayData &display)
{
    // Static, so headings can be asked for without a model; headerData passes the model's own
    // display. The three money headings go through columnLabel because their wording may depend on
    // the currency shown.
    switch (column) {
    case Customer:
        return QStringLiteral("CUSTOMER");
    case InvoiceNo:
        return QStringLiteral("INVOICE NO");
    case Date:
        return QStringLiteral("DATE");
    case Total:
        return display.columnLabel(QStringLiteral("TOTAL"));
    case Paid:
        return display.columnLabel(QStringLiteral("PAID"));
    case Balance:
        return display.columnLabel(QStringLiteral("BALANCE"));
    case CreatedUser:
        return QStringLiteral("CREATED USER");
    case Items:
        return QStringLiteral("ITEMS");
    case Status:
        return QStringLiteral("STATUS");
    case Actions:
        return QStringLiteral("ACTIONS");
    default:
        return {};
    }
}

int SalesListTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a cell is being asked for children. A table has none, so the answer
    // must be 0 there, or a view that walks trees would find the whole table again under each
    // cell.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SalesListTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SalesListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return heading(section, m_display);
    // The same rule as in data, so a heading lines up with the values below it. The flags are cast
    // to int because the role is carried as a plain number in the QVariant.
    if (role == Qt::TextAlignmentRole)
        return int((section == Items ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

QVariant SalesListTableModel::data(const QModelIndex &index, int role) const
{
    // An index made before a reset may point past the end of a shorter page, so the row is checked
    // against the present list.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QJsonObject &row = m_rows[index.row()];
    const InvoiceFigureContext &figures = m_figures ? *m_figures : emptyFigures();
    const int column = index.column();
    switch (role) {
    // Apart from the alignment, the roles down to ByLineRole ignore the column, so a delegate that
    // paints a whole invoice as one entry can ask any cell of the row.
    case RowRole:
        return QVariant::fromValue(row);
    case Qt::ToolTipRole:
        return QStringLiteral("Double click to open invoice");
    case Qt::TextAlignmentRole:
        return int((column == Items ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    case StatusRole:
        return SalesListFigures::statusOf(row);
    case InitialsRole:
        return InvoiceRowTexts::customerInitials(InvoiceRowTexts::customerName(row));
    case AvatarUrlRole:
        return InvoiceRowTexts::customerAvatarUrl(row);
    case BalancePositiveRole:
        return SalesListFigures::balanceUsd(row, figures).isPositive();
    case TotalTextRole:
        return SalesListFigures::baseMoney(SalesListFigures::totalUsd(row, figures), m_display);
    case BalanceTextRole:
        return QStringLiteral("Balance ") +
               SalesListFigures::baseMoney(SalesListFigures::balanceUsd(row, figures), m_display);
    case MetaLineRole:
        return InvoiceRowTexts::invoiceNumber(row) + QStringLiteral("  |  ") +
               InvoiceRowTexts::pickDate(row);
    case ByLineRole: {
        const QString user = InvoiceRowTexts::createdUser(row);
        // createdUser gives "-" for no user, and then the whole line is left out, item count
        // included. A user "sam" with 3 items gives "By sam  |  3 items".
        if (user == QStringLiteral("-")) return QString();
        return QStringLiteral("By ") + user + QStringLiteral("  |  ") +
               QString::number(SalesListFigures::itemsCount(row)) + QStringLiteral(" items");
    }
    // Only Status and Balance have a tone. Other columns return an invalid value, which leaves the
    // colour to whoever draws the cell.
    case ToneRole:
        if (column == Status)
            return InvoiceRowTexts::statusTone(SalesListFigures::statusOf(row), m_accent);
        if (column == Balance)
            return SalesListFigures::balanceUsd(row, figures).isPositive()
                       ? m_accent
                       : OperationsThemeColors::operationsText();
        return {};
    case SecondLineRole:
        if (column == Customer) return InvoiceRowTexts::customerPhone(row);
        // The draft amount gets its own line because the main figure of this column comes from
        // paidUsd, which is given the row alone and not the figures context.
        if (column == Paid && SalesListFigures::hasDraftCustomerPayment(row, figures))
            return QStringLiteral("Draft Pay ") +
                   SalesListFigures::baseMoney(
                       SalesListFigures::draftCustomerPaymentUsd(row, figures), m_display);
        return QString();
    case Qt::DisplayRole:
        switch (column) {
        case Customer:
            return shown_name::isolated(InvoiceRowTexts::customerName(row));
        case InvoiceNo:
            return InvoiceRowTexts::invoiceNumber(row);
        case Date:
            return InvoiceRowTexts::pickDate(row);
        case Total:
            return SalesListFigures::baseMoney(SalesListFigures::totalUsd(row, figures), m_display);
        case Paid:
            return SalesListFigures::baseMoney(SalesListFigures::paidUsd(row), m_display);
        case Balance:
            return SalesListFigures::baseMoney(SalesListFigures::balanceUsd(row, figures),
                                               m_display);
        case CreatedUser:
            return InvoiceRowTexts::createdUser(row);
        case Items:
            return QString::number(SalesListFigures::itemsCount(row));
        case Status:
            return InvoiceRowTexts::statusLabel(SalesListFigures::statusOf(row));
        case Actions:
            return QString();
        }
        // Reached by a column outside the ten known ones; the inner switch returns for each of
        // those.
        return {};
    default:
        return {};
    }
}

} // namespace mirvanto
