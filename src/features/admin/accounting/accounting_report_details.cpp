/*
 * Turns the record lists of a closing report into text tables and shows those of one tab in a
 * dialog. showAccountingDetailDialog() creates the dialog, whose constructor asks detailTables()
 * for the tab's tables and lays out one section for each. A table with rows is shown by a view
 * over a ReportTableModel, one without rows by a line of text. Cells are formatted before the
 * model gets them, so the model only serves strings, colours and alignment. Headings and cells are
 * matched by position alone, so both must keep the same order.
 */
#include "features/admin/accounting/accounting_report_details.h"

#include "features/admin/accounting/accounting_format.h"
#include "features/admin/accounting/accounting_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

namespace mirvanto {

namespace ui = accounting_ui;
namespace fmt = accounting_format;

// Takes the table by value and moves it in, so the model goes on working after the caller's list
// of tables is gone.
ReportTableModel::ReportTableModel(ReportTable table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(std::move(table))
{}

// A valid parent means that children of a cell are asked for. A flat table has none, so the answer
// is then 0, as Qt expects of table models.
int ReportTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

int ReportTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.columns.size());
}

// Answers from the stored strings on each call and caches nothing. Past the validity check, row
// and column are taken to lie within the table, as they do for indexes made by this model.
QVariant ReportTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    const ReportColumn &column = m_table.columns.at(index.column());
    // The tooltip gives the same text as the cell, so a note too long for its 40 px row can still
    // be read in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const QStringList &row = m_table.rows.at(index.row());
        // A row may hold fewer cells than there are columns: with 3 columns and a row of 2 cells,
        // column 2 fails the test against size 2 and becomes an empty text, then "-". Without the
        // test, at() would be called out of range.
        const QString text = index.column() < row.size() ? row.at(index.column()) : QString();
        return text.isEmpty() ? QStringLiteral("-") : text;
    }
    if (role == Qt::TextAlignmentRole)
        return int((column.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // The colours are looked up each time the view asks, so the model holds none from an earlier
    // theme.
    if (role == Qt::BackgroundRole) return ui::stripe(index.row());
    if (role == Qt::ForegroundRole) return ui::text();
    return {};
}

// Only the column headings have content. The section arrives as a bare number rather than an
// index, so its range is checked here before the column is read.
QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_table.columns.size())
        return {};
    if (role == Qt::DisplayRole) return m_table.columns.at(section).label;
    // A heading takes the alignment of its column's cells, so the title of a number column stands
    // above the right edge of its figures.
    if (role == Qt::TextAlignmentRole)
        return int((m_table.columns.at(section).right ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    return {};
}

namespace accounting_report {

namespace {

// The space goes in whatever the parts hold, so the result is never an empty text and the model
// cannot turn it into "-". A caller that wants "-" for an absent amount has to choose it itself.
QString withCurrency(const QString &currency, const QString &amount)
{
    return currency + QLatin1Char(' ') + fmt::amount(amount);
}

// Builds either expense table; the two differ in title, icon, empty text, rows and the width of
// the description. The amount carries the currency of its own row, while the last column is
// labelled with the base currency.
ReportTable expenses(const QString &title, const QString &icon, const QString &emptyText,
                     int descriptionWidth, const QList<AccountingExpenseDetailRow> &rows,
                     const QString &base)
{
    // Filled by position in the field order of ReportTable, with the rows left empty for the loop.
    // A base of "EUR" makes the last heading "EUR Value". A description of 260 gives a table 960
    // px wide, one of 280 gives 980.
    ReportTable t{title,
                  icon,
                  emptyText,
                  {{QStringLiteral("Date"), 110},
                   {QStringLiteral("Category"), 160},
                   {QStringLiteral("Description"), descriptionWidth},
                   {QStringLiteral("Account"), 170},
                   {QStringLiteral("Amount"), 130, true},
                   {base + QStringLiteral(" Value"), 130, true}},
                  {}};
    // Six cells for six columns, in the same order. A cell added or moved here needs the same
    // change in the columns above.
    for (const AccountingExpenseDetailRow &r : rows)
        t.rows.push_back({fmt::detailDate(r.date), r.category, r.description, r.account,
                          withCurrency(r.currency, r.amount), fmt::money(r.amountUsd, base)});
    return t;
}

} // namespace

// Makes the tables in the order they are to appear, the first one on top. A table is returned even
// when its list is empty, so that its empty text can be shown. Rows keep the order of the report;
// nothing is sorted, filtered or added up.
QList<ReportTable> detailTables(AccountingReportTab tab, const AccountingClosingReport &report,
                                const QString &base)
{
    const AccountingReportDetails &d = report.details;
    QList<ReportTable> out;
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // tab added without its tables.
    switch (tab) {
    case AccountingReportTab::overview:
        break;
    case AccountingReportTab::profitLoss:
        out.push_back(expenses(QStringLiteral("Operating Expenses"), QStringLiteral("receipt"),
                               QStringLiteral("No operating expenses were recorded for this "
                                              "period."),
                               260, d.operatingExpenses, base));
        out.push_back(expenses(QStringLiteral("Service Expenses"), QStringLiteral("handyman"),
                               QStringLiteral("No service expenses were recorded for this period."),
                               280, d.serviceExpenses, base));
        break;
    case AccountingReportTab::cashBank: {
        // The ten columns are 1270 px wide together. In a window of 1200 px the card is at most
        // 1168 and its list 1132 within the margins, so this table has to scroll sideways there.
        ReportTable movements{QStringLiteral("Account Movements"),
                              QStringLiteral("account_balance"),
                              QStringLiteral("No money accounts were found."),
                              {{QStringLiteral("Account"), 190},
                               {QStringLiteral("Type"), 140},
                               {QStringLiteral("Currency"), 90},
                               {QStringLiteral("Opening"), 120, true},
                               {QStringLiteral("Receipts"), 120, true},
                               {QStringLiteral("Payments"), 120, true},
                               {QStringLiteral("Transfers In"), 120, true},
                               {QStringLiteral("Transfers Out"), 120, true},
                               {QStringLiteral("Net Movement"), 130, true},
                               {QStringLiteral("Closing"), 120, true}},
                              {}};
        // The currency has its own column, so the amounts stand without a code. Net movement and
        // closing balance are taken over from the report, not worked out from the cells before
        // them.
        for (const AccountingAccountMovement &m : d.accountMovements)
            movements.rows.push_back({m.accountName, fmt::accountTypeLabel(m.accountType),
                                      m.currency, fmt::amount(m.openingBalance),
                                      fmt::amount(m.receipts), fmt::amount(m.payments),
                                      fmt::amount(m.transfersIn), fmt::amount(m.transfersOut),
                                      fmt::amount(m.netMovement), fmt::amount(m.closingBalance)});
        out.push_back(movements);
        ReportTable transactions{QStringLiteral("Approved Transactions"),
                                 QStringLiteral("swap_horiz"),
                                 QStringLiteral("No approved money transactions were recorded."),
                                 {{QStringLiteral("Date"), 110},
                                  {QStringLiteral("Type"), 100},
                                  {QStringLiteral("From"), 190},
                                  {QStringLiteral("Amount From"), 130, true},
                                  {QStringLiteral("To"), 190},
                                  {QStringLiteral("Amount To"), 130, true},
                                  {QStringLiteral("Reference"), 260}},
                                 {}};
        for (const AccountingMoneyTransactionRow &t : d.moneyTransactions) {
            // The account name alone decides whether a side exists. A record with only a receiving
            // account shows "-" under From and Amount From and fills To and Amount To.
            const bool from = !t.fromAccount.isEmpty();
            const bool to = !t.toAccount.isEmpty();
            // The "-" for a missing amount must be chosen here, because withCurrency() gives at
            // least a space, which the model takes for a filled cell. The reference may stay
            // empty, as the model replaces that one.
            transactions.rows.push_back(
                {fmt::detailDate(t.date), t.type, from ? t.fromAccount : QStringLiteral("-"),
                 from ? withCurrency(t.fromCurrency, t.amountFrom) : QStringLiteral("-"),
                 to ? t.toAccount : QStringLiteral("-"),
                 to ? withCurrency(t.toCurrency, t.amountTo) : QStringLiteral("-"), t.reference});
        }
        out.push_back(transactions);
        break;
    }
    case AccountingReportTab::inventory: {
        ReportTable valuation{QStringLiteral("Closing Inventory Valuation"),
                              QStringLiteral("inventory_2"),
                              QStringLiteral("No inventory valuation rows were found."),
                              {{QStringLiteral("Warehouse"), 180},
                               {QStringLiteral("Product"), 300},
                               {QStringLiteral("Quantity"), 120, true},
                               {QStringLiteral("Average Cost"), 130, true},
                               {QStringLiteral("Valuation ") + base, 140, true}},
                              {}};
        // Quantities are formatted as plain amounts, cost and valuation as money in the base
        // currency, which the last heading names as well.
        for (const AccountingInventoryValuationRow &r : d.inventoryValuation)
            valuation.rows.push_back({r.warehouseName, r.productName, fmt::amount(r.qty),
                                      fmt::money(r.avgCost, base),
                                      fmt::money(r.valuationUsd, base)});
        out.push_back(valuation);
        ReportTable summary{QStringLiteral("Inventory Movement Summary"),
                            QStringLiteral("compare_arrows"),
                            QStringLiteral("No inventory movements were recorded."),
                            {{QStringLiteral("Movement Type"), 220},
                             {QStringLiteral("Records"), 120, true},
                             {QStringLiteral("Quantity"), 140, true}},
                            {}};
        // Count and quantity come with each summary row; neither is worked out from the other two
        // tables of this tab.
        for (const AccountingInventoryMovementSummary &r : d.inventoryMovementSummary)
            summary.rows.push_back({r.type, QString::number(r.count), fmt::amount(r.qty)});
        out.push_back(summary);
        ReportTable adjustments{QStringLiteral("Stock Adjustments"),
                                QStringLiteral("tune"),
                                QStringLiteral("No stock adjustments were recorded."),
                                {{QStringLiteral("Date"), 110},
                                 {QStringLiteral("Warehouse"), 180},
                                 {QStringLiteral("Reason"), 150},
                                 {QStringLiteral("Items"), 90, true},
                                 {QStringLiteral("Gain ") + base, 130, true},
                                 {QStringLiteral("Loss ") + base, 130, true},
                                 {QStringLiteral("Note"), 320}},
                                {}};
        // Gain and loss go into separate columns, so a row can show both and not just their
        // difference.
        for (const AccountingInventoryAdjustmentRow &r : d.inventoryAdjustments)
            adjustments.rows.push_back({fmt::detailDate(r.date), r.warehouse, r.reason,
                                        QString::number(r.itemCount), fmt::money(r.gainUsd, base),
                                        fmt::money(r.lossUsd, base), r.note});
        out.push_back(adjustments);
        break;
    }
    case AccountingReportTab::receivables: {
        ReportTable receivables{
            QStringLiteral("Accounts Receivable"),
            QStringLiteral("person_search"),
            QStringLiteral("No customer receivables remain at period close."),
            {{QStringLiteral("Customer"), 320}, {QStringLiteral("Balance ") + base, 150, true}},
            {}};
        // Receivables and customer credits share a row type but read different fields: balanceUsd
        // here, creditUsd below. Swapping them would still compile and put wrong figures under the
        // headings.
        for (const AccountingPartyBalanceRow &r : d.receivables)
            receivables.rows.push_back({r.fullName, fmt::money(r.balanceUsd, base)});
        out.push_back(receivables);
        ReportTable credits{
            QStringLiteral("Customer Credits"),
            QStringLiteral("credit_score"),
            QStringLiteral("No customer credits remain at period close."),
            {{QStringLiteral("Customer"), 320}, {QStringLiteral("Credit ") + base, 150, true}},
            {}};
        for (const AccountingPartyBalanceRow &r : d.customerCredits)
            credits.rows.push_back({r.fullName, fmt::money(r.creditUsd, base)});
        out.push_back(credits);
        ReportTable payables{QStringLiteral("Supplier Payables"),
                             QStringLiteral("local_shipping"),
                             QStringLiteral("No supplier payables remain at period close."),
                             {{QStringLiteral("Supplier"), 300},
                              {QStringLiteral("Purchase"), 120},
                              {QStringLiteral("Currency"), 100},
                              {QStringLiteral("Remaining"), 150, true}},
                             {}};
        // What remains is shown in the row's own currency without conversion, so the heading names
        // no base currency, and figures of different currencies must not be added up down the
        // column.
        for (const AccountingPayableRow &r : d.payables)
            payables.rows.push_back(
                {r.supplierName, r.purchaseId, r.currency, fmt::amount(r.remainingAmount)});
        out.push_back(payables);
        break;
    }
    case AccountingReportTab::audit: {
        ReportTable checks{QStringLiteral("Closing Checks"),
                           QStringLiteral("fact_check"),
                           QStringLiteral("No closing checklist was saved for this period."),
                           {{QStringLiteral("Check"), 310},
                            {QStringLiteral("Severity"), 120},
                            {QStringLiteral("Records"), 100, true},
                            {QStringLiteral("Result"), 120},
                            {QStringLiteral("Details"), 420}},
                           {}};
        // A check that is not cleared reads "Review", whatever its severity or count. The count
        // goes through QString::number(), so a check without records shows 0 and not "-".
        for (const AccountingCloseCheck &c : d.auditChecks)
            checks.rows.push_back({c.label, c.severity, QString::number(c.count),
                                   c.cleared ? QStringLiteral("Cleared") : QStringLiteral("Review"),
                                   c.detail});
        out.push_back(checks);
        // These dates are formatted with detailDateTime(), hence 150 px in place of the 110 that
        // date columns have in the other tables.
        ReportTable events{QStringLiteral("Audit Trail"),
                           QStringLiteral("history"),
                           QStringLiteral("No audit events were recorded."),
                           {{QStringLiteral("Date"), 150},
                            {QStringLiteral("Event"), 110},
                            {QStringLiteral("Actor"), 180},
                            {QStringLiteral("Note"), 460}},
                           {}};
        for (const AccountingAuditEventRow &e : d.auditEvents)
            events.rows.push_back({fmt::detailDateTime(e.createdAt), e.type, e.actor, e.note});
        out.push_back(events);
        break;
    }
    }
    return out;
}

} // namespace accounting_report

namespace {

// Both branches make their widget without a parent and hand it to ui::section() with the title and
// icon, so a table without records still keeps its heading.
QWidget *tableSection(const ReportTable &table)
{
    QWidget *content = nullptr;
    if (table.rows.isEmpty()) {
        auto *empty = ui::label(table.emptyText, 13, 400, ui::muted);
        empty->setObjectName(QStringLiteral("reportTableEmpty"));
        empty->setContentsMargins(0, 12, 0, 12);
        empty->setWordWrap(true);
        content = empty;
    } else {
        auto *view = new QTableView;
        view->setObjectName(QStringLiteral("reportDetailTable"));
        // The model is a child of the view because setModel() takes no ownership; this way it goes
        // when the view does. It has its own copy of the table, so the caller's list may be
        // released.
        auto *model = new ReportTableModel(table, view);
        view->setModel(model);
        view->verticalHeader()->hide();
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setWordWrap(true);
        view->setShowGrid(false);
        // Sideways scrolling moves by pixels. Moving by whole columns would jump over the text of
        // a wide column, such as the 420 px one for check details.
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The view is made tall enough for its rows further down, so moving up and down is left to
        // the dialog's scroll area.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Fixed sections keep the widths set below, so they cannot be dragged. As the last column
        // does not stretch either, a narrow table leaves free space at its right.
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setStretchLastSection(false);
        // This 38 and the row height of 40 return in the height calculation below; change them
        // together. The vertical header still sets the row height although it is hidden.
        view->horizontalHeader()->setFixedHeight(38);
        view->verticalHeader()->setDefaultSectionSize(40);
        // Runs after setModel(), since before that the header has no columns whose width could be
        // set.
        for (int c = 0; c < table.columns.size(); ++c)
            view->setColumnWidth(c, table.columns.at(c).width);
        view->setFont(tilloraFont(13, 400));
        // Passed as a function that builds the sheet from the current colours, not as a finished
        // string. The HexArgb form keeps a colour's transparency, which plain #RRGGBB would drop.
        module_kit::themedSheet(view, [] {
            return QStringLiteral(
                       "QTableView { background: %1; border: 1px solid %2; border-radius: 8px; "
                       "color: %3; }"
                       "QTableView::item { border-top: 1px solid %2; padding: 0 8px; }"
                       "QHeaderView::section { background: %4; color: %5; border: none; "
                       "padding: 0 8px; font-weight: 600; font-size: 12px; }")
                .arg(ui::surface().name(QColor::HexArgb), ui::border().name(QColor::HexArgb),
                     ui::text().name(QColor::HexArgb), ui::tableHeader().name(QColor::HexArgb),
                     ui::muted().name(QColor::HexArgb));
        });
        // Every row shows: the list grows with its rows and the dialog scrolls.
        const int rows = int(table.rows.size());
        // Heading, rows, and 2 px for the upper and lower border: three rows give 38 + 120 + 2 =
        // 160, plus the height of the horizontal scroll bar. That height is added even when the
        // columns fit, so the bar does not take room from the last row.
        view->setFixedHeight(
            38 + rows * 40 + 2 +
            (view->horizontalScrollBar() ? view->horizontalScrollBar()->sizeHint().height() : 0));
        content = view;
    }
    return ui::section(table.title, table.icon, content);
}

// Everything is laid out once in the constructor. The dialog has no fields for the period or the
// report, so an open dialog does not follow later changes to either.
class AccountingDetailDialog : public TilloraDialogShell
{
public:
    AccountingDetailDialog(QWidget *context, AccountingReportTab tab,
                           const AccountingPeriod &period, const AccountingClosingReport &report,
                           const QString &base)
        : TilloraDialogShell(context)
    {
        setObjectName(QStringLiteral("accountingDetailDialog"));
        // Taken once, at opening: 699 px is compact, 700 is not. Corner radius, title size and
        // margins follow from it, and the size function below keeps its own copy.
        const bool compact = hostSize().width() < 700;
        setCardRadius(compact ? 0 : 16);
        setCardColor(ui::surface());
        followTheme(this, [this] { setCardColor(ui::surface()); });
        setFillWidth(true);
        // A compact dialog may fill the window. Otherwise 32 px stay free in each direction, up to
        // a limit: a 1280 by 800 window allows 1248 by 768, one of 1920 by 1080 allows 1500 by
        // 980.
        setMaximumCardSize([compact](const QSize &window) {
            if (compact) return window;
            return QSize(std::min(window.width() - 32, 1500), std::min(window.height() - 32, 980));
        });
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = new QHBoxLayout;
        header->setContentsMargins(18, 14, 12, 12);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        auto *title = ui::label(accountingReportTabLabel(tab), compact ? 19 : 22, 700, {}, card());
        title->setObjectName(QStringLiteral("accountingDetailTitle"));
        titles->addWidget(title);
        titles->addWidget(ui::label(QStringLiteral("Detailed accounting period records"), 13, 400,
                                    ui::muted, card()));
        header->addLayout(titles, 1);
        auto *close = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Close details"), [this] { reject(); }, card());
        close->setObjectName(QStringLiteral("closeDetailsButton"));
        header->addWidget(close, 0, Qt::AlignTop);
        column->addLayout(header);
        QWidget *divider = module_kit::divider(card());
        column->addWidget(divider);
        auto *scroll = new ui::FillScrollArea(card());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // This area scrolls up and down only. A wide table has its own horizontal bar, so the
        // other sections stay in place while it is moved.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *list = new QWidget;
        auto *sections = new QVBoxLayout(list);
        sections->setContentsMargins(compact ? 12 : 18, 14, compact ? 12 : 18, 18);
        sections->setSpacing(12);
        // The panel stands above the tables of its tab. Its callback is empty, where the report
        // dialog passes one that opens this dialog; here the details are already open.
        if (tab == AccountingReportTab::profitLoss)
            sections->addWidget(accounting_report::profitAndLossPanel(report, base, {}));
        if (tab == AccountingReportTab::audit)
            sections->addWidget(accounting_report::auditPanel(period, report, {}));
        for (const ReportTable &table : accounting_report::detailTables(tab, report, base))
            sections->addWidget(tableSection(table));
        // Takes up the height left over, so that a few short sections stay at the top.
        sections->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
};

} // namespace

// Period, report and base are taken by value because a coroutine keeps such parameters in its own
// frame: they stay valid across the wait, even if the caller's objects go.
QCoro::Task<> showAccountingDetailDialog(QWidget *context, AccountingReportTab tab,
                                         AccountingPeriod period, AccountingClosingReport report,
                                         QString base)
{
    // With no detail tables for the overview, no dialog is made and an awaiting caller goes on at
    // once.
    if (tab == AccountingReportTab::overview) co_return;
    co_await awaitDialog(new AccountingDetailDialog(context, tab, period, report, base));
}

} // namespace mirvanto
