/*
 * Turns a period and its closing report into finished widgets, formatting figures the report
 * already holds rather than calculating them. The period bar and the key figures come back as bare
 * widgets, while the other panels build a content widget without a parent and pass it to
 * ui::section, which takes it over and adds the title row. Opening details is left to the caller:
 * a panel gets a callback, and an empty one yields a panel that cannot be opened. Nothing is kept
 * between calls, so a changed report or a new width class needs the panel built again.
 */
#include "features/admin/accounting/accounting_report_panels.h"

#include "features/admin/accounting/accounting_format.h"
#include "features/admin/accounting/accounting_ui.h"
#include "features/admin/accounting/sales_trend_chart.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_tap_frame.h"

#include <QBoxLayout>
#include <QMouseEvent>

namespace mirvanto {

namespace ui = accounting_ui;
namespace fmt = accounting_format;

// Maps a tab to the title shown to the user. The text is separate from the enum's names, so it can
// be reworded without touching the code that switches on tabs.
QString accountingReportTabLabel(AccountingReportTab tab)
{
    // The switch has no default, which lets a compiler warn when a tab is added to the enum
    // without a title; a value outside the enum falls through to the empty string below.
    switch (tab) {
    case AccountingReportTab::overview:
        return QStringLiteral("Overview");
    case AccountingReportTab::profitLoss:
        return QStringLiteral("Profit & Loss");
    case AccountingReportTab::cashBank:
        return QStringLiteral("Cash & Bank");
    case AccountingReportTab::inventory:
        return QStringLiteral("Inventory");
    case AccountingReportTab::receivables:
        return QStringLiteral("Receivables");
    case AccountingReportTab::audit:
        return QStringLiteral("Audit");
    }
    return {};
}

namespace accounting_report {

namespace {

// Makes the small header button of a panel, or nothing. The null result for an empty callback is
// an accepted value: ui::section skips a null header action, so callers pass the result straight
// on without a test.
QWidget *openButton(const QString &tooltip, std::function<void()> open, const QString &name)
{
    if (!open) return nullptr;
    // The button starts without a parent; ui::section gives it one. Until then nothing else owns
    // it, so the result must not be dropped.
    auto *button = new TilloraIconButton(QStringLiteral("open_in_new"), tooltip, std::move(open));
    button->setObjectName(name);
    button->setBoxSize(34);
    return button;
}

// One cell of the wide period bar: a muted caption above an icon and its value. The object name on
// the value is the same in each cell, so a lookup by that name finds several labels.
QWidget *periodField(const QString &icon, const QString &label, const QString &value,
                     QWidget *parent)
{
    auto *field = new QWidget(parent);
    // The range of 180 to 250 keeps short values such as a date from shrinking to a sliver and a
    // long period name from taking the whole row of the flow layout.
    field->setMinimumWidth(180);
    field->setMaximumWidth(250);
    auto *column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(ui::label(label, 11, 400, ui::muted, field));
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(ui::glyph(icon, ui::iconColor(), 14, field));
    auto *text = ui::label(value, 13, 600, {}, field);
    text->setObjectName(QStringLiteral("reportPeriodFieldValue"));
    row->addWidget(text, 1);
    column->addLayout(row);
    return field;
}

} // namespace

// Callers should resolve the currency here once and hand the result to the panels as `base`,
// because the panels print whatever code they are given and do not look at the balances' currency
// themselves.
QString baseOf(const AccountingClosingReport &report, const QString &fallback)
{
    return report.balances.baseCurrency.isEmpty() ? fallback : report.balances.baseCurrency;
}

// Builds one of two layouts, chosen by `wide` at creation; the bar does not switch by itself when
// resized. The narrow form joins the two dates in one line and leaves the snapshot date out.
QWidget *periodBar(const AccountingPeriod &period, const AccountingClosingReport &report, bool wide,
                   QWidget *parent)
{
    auto *bar = ui::box(QStringLiteral("reportPeriodBar"), 12, {}, {}, parent);
    if (wide) {
        // A flow layout lets the four fields and the pill move on to further rows when the bar is
        // wide by the caller's measure but still too narrow for all five side by side.
        auto *flow = new TilloraFlowLayout(bar, 12);
        flow->setContentsMargins(14, 12, 14, 12);
        flow->addWidget(periodField(QStringLiteral("event"), QStringLiteral("Accounting Period"),
                                    period.name, bar));
        flow->addWidget(periodField(QStringLiteral("calendar_today"), QStringLiteral("Start Date"),
                                    fmt::detailDate(period.startDate), bar));
        flow->addWidget(periodField(QStringLiteral("calendar_today"), QStringLiteral("End Date"),
                                    fmt::detailDate(period.endDate), bar));
        flow->addWidget(periodField(QStringLiteral("schedule"), QStringLiteral("Snapshot Date"),
                                    fmt::detailDate(report.capturedAt), bar));
        flow->addWidget(ui::statusPill(period.status, bar));
        return bar;
    }
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(ui::glyph(QStringLiteral("event"), ui::iconColor(), 20, bar));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = ui::label(period.name, 14, 700, {}, bar);
    // With the Ignored policy the name's own text width does not count towards the bar's size, so
    // a long period name cannot push the status pill out or force the narrow window wider.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    texts->addWidget(ui::label(fmt::detailDate(period.startDate) + QStringLiteral(" - ") +
                                   fmt::detailDate(period.endDate),
                               12, 400, ui::muted, bar));
    // The stretch of 1 gives the texts the width left over, which keeps the pill at the right
    // edge.
    row->addLayout(texts, 1);
    row->addWidget(ui::statusPill(period.status, bar));
    return bar;
}

// Builds four cards from one table of values, so a card is changed or added in the list and the
// loop below stays as it is. Sales and profits come from the profit and loss part, the purchases
// and both counts from the activity part.
QWidget *kpiRow(const AccountingClosingReport &report, const QString &base, QWidget *parent)
{
    const AccountingProfitAndLoss &pl = report.profitAndLoss;
    const AccountingActivitySnapshot &a = report.activity;
    struct Kpi
    {
        QString icon, label, value, caption;
        QColor accent;
    };
    // The accent of a card colours its badge, tint, border and caption alike. Both profit captions
    // are measured against gross sales, and net profit is the one card whose accent depends on its
    // figure: red when negative, else the theme's primary colour.
    const QList<Kpi> kpis{
        {QStringLiteral("point_of_sale"), QStringLiteral("Total Sales"),
         fmt::money(pl.grossSalesUsd, base), QStringLiteral("%1 approved sales").arg(a.salesCount),
         ui::kBlue},
        {QStringLiteral("shopping_cart"), QStringLiteral("Total Purchases"),
         fmt::money(a.purchasesTotalUsd, base), QStringLiteral("%1 purchases").arg(a.purchaseCount),
         ui::kGreen},
        {QStringLiteral("trending_up"), QStringLiteral("Gross Profit"),
         fmt::money(pl.grossProfitUsd, base),
         fmt::percentOfSales(pl.grossProfitUsd, pl.grossSalesUsd), ui::kAmber},
        {QStringLiteral("savings"), QStringLiteral("Net Profit"), fmt::money(pl.netProfitUsd, base),
         fmt::percentOfSales(pl.netProfitUsd, pl.grossSalesUsd),
         fmt::isNegative(pl.netProfitUsd) ? ui::kRed : ui::primary()},
    };
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("reportKpiRow"));
    // The two thresholds give four cards in a row from a width of 1000, two from 540 and one below
    // that, so at 800 the cards form two rows of two.
    auto *grid = new ui::GridLayout(row, 1000, 540);
    for (const Kpi &k : kpis) {
        auto *card = ui::box(QStringLiteral("reportKpi"), 12, ui::withAlpha(k.accent, 0.05),
                             ui::withAlpha(k.accent, 0.25), row);
        // The minimum height is honoured by GridLayout, which takes the larger of a card's wanted
        // and minimum height and then gives all cards of a row the height of the tallest.
        card->setMinimumHeight(108);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(4);
        auto *badge = new QLabel(card);
        badge->setFixedSize(34, 34);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(TilloraIcons::pixmap(k.icon, k.accent, 18));
        // The accent is copied into the sheet maker, since `k` refers to an entry of a local list
        // that is gone once this function returns. The radius of 17 is half the badge's 34, which
        // makes it a circle. HexArgb is needed because the plain colour name would drop the alpha.
        ui::themedSheet(badge, [accent = k.accent] {
            return QStringLiteral("QLabel { background: %1; border-radius: 17px; }")
                .arg(ui::withAlpha(accent, 0.14).name(QColor::HexArgb));
        });
        column->addWidget(badge);
        column->addWidget(ui::label(k.label, 12, 400, ui::muted, card));
        auto *value = ui::label(k.value, 20, 700, {}, card);
        value->setObjectName(QStringLiteral("reportKpiValue"));
        column->addWidget(value);
        auto *caption = ui::label(k.caption, 12, 500, k.accent, card);
        caption->setObjectName(QStringLiteral("reportKpiCaption"));
        column->addWidget(caption);
        grid->addWidget(card);
    }
    return row;
}

// Lays the statement out as a column of separate row frames inside one bordered box, not as a
// table widget. A warning follows when expenses were left out of the result.
QWidget *profitAndLossPanel(const AccountingClosingReport &report, const QString &base,
                            std::function<void()> open, QWidget *parent)
{
    const AccountingProfitAndLoss &pl = report.profitAndLoss;
    // No parent is given here; ui::section adopts the content at the end, and with it the table
    // and the note added to its layout.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *table = ui::box(QStringLiteral("reportStatement"), 8);
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Draws one row, heading or figure. `header` overrides the colours with the muted one and
    // takes a smaller size, and an invalid `valueColor` means the normal text colour. Capturing by
    // reference works because the helper is called only while this function runs.
    const auto line = [&](const QString &label, const QString &amount, const QString &percent,
                          int weight, bool mutedLabel, bool last, const QColor &valueColor,
                          bool header = false) {
        auto *row = new QFrame(table);
        row->setObjectName(QStringLiteral("reportStatementLine"));
        // Unlike the enclosing helper, the sheet maker copies its two flags, as they are
        // parameters that end with the call. The last row has no bottom line, because the box's
        // own border already closes the table there.
        ui::themedSheet(row, [header, last] {
            return QStringLiteral("QFrame#reportStatementLine { background: %1; border: none; %2 }")
                .arg(header ? ui::tableHeader().name(QColor::HexArgb)
                            : QStringLiteral("transparent"),
                     last ? QString()
                          : QStringLiteral("border-bottom: 1px solid %1;")
                                .arg(ui::border().name(QColor::HexArgb)));
        });
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 9, 12, 9);
        layout->setSpacing(12);
        const int px = header ? 12 : 13;
        // The line's name gives way in a narrow window (it wraps), the two figures keep their
        // columns.
        auto *name =
            ui::label(label, px, weight, mutedLabel || header ? ui::muted() : ui::text(), row);
        name->setWordWrap(true);
        layout->addWidget(name, 1);
        auto *amountLabel =
            ui::label(amount, px, weight,
                      header ? ui::muted() : (valueColor.isValid() ? valueColor : ui::text()), row);
        amountLabel->setObjectName(QStringLiteral("reportStatementAmount"));
        // Each row has a layout of its own, so nothing lines the columns up across rows but these
        // fixed widths. The percent label needs the same width in each row for the same reason,
        // and both are right-aligned so that digits stand under each other.
        amountLabel->setFixedWidth(120);
        amountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(amountLabel);
        auto *percentLabel =
            ui::label(percent, px, weight,
                      header ? ui::muted() : (valueColor.isValid() ? valueColor : ui::text()), row);
        percentLabel->setObjectName(QStringLiteral("reportStatementPercent"));
        percentLabel->setFixedWidth(74);
        percentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(percentLabel);
        rows->addWidget(row);
    };
    // The heading goes through the same helper as the figures, which gives its captions the same
    // column widths as the amounts below.
    line(QStringLiteral("Description"), QStringLiteral("Amount (%1)").arg(base),
         QStringLiteral("% of Sales"), 600, false, false, {}, true);
    // Formats one figure both as money and as a share of gross sales. Gross sales stays the
    // reference below the Net Sales line too, so the percentages of different rows can be compared
    // with each other.
    const auto statement = [&](const QString &label, const QString &value, bool bold,
                               bool mutedLabel, bool last = false, const QColor &color = {}) {
        line(label, fmt::money(value, base), fmt::percentOfSales(value, pl.grossSalesUsd),
             bold ? 700 : 500, mutedLabel, last, color);
    };
    // The order is that of the calculation: subtotals are bold, deductions are muted and labelled
    // as "Less". Subtotals are read from the report and not summed from the rows, so leaving out a
    // row does not change them.
    statement(QStringLiteral("Gross Sales"), pl.grossSalesUsd, false, false);
    statement(QStringLiteral("Less: Sales Returns"), pl.salesReturnsUsd, false, true);
    statement(QStringLiteral("Net Sales"), pl.netSalesUsd, true, false, false, ui::kBlue);
    statement(QStringLiteral("Less: Cost of Goods Sold"), pl.netCogsUsd, false, true);
    statement(QStringLiteral("Gross Profit"), pl.grossProfitUsd, true, false, false, ui::kGreen);
    statement(QStringLiteral("Less: Operating Expenses"), pl.operatingExpensesUsd, false, true);
    statement(QStringLiteral("Less: Service Expenses"), pl.serviceExpensesUsd, false, true);
    // This call passes true for `last`. A row added after it has to take that flag over, or the
    // border would be missing between the two.
    statement(QStringLiteral("Net Profit"), pl.netProfitUsd, true, false, true,
              fmt::isNegative(pl.netProfitUsd) ? ui::kRed : ui::kGreen);
    column->addWidget(table);
    // The note appears just for a positive count, as it qualifies the net profit shown directly
    // above it. With a count of 2 and a base of USD it begins "2 expense(s) could not be converted
    // to USD".
    if (pl.unconvertedExpenseCount > 0)
        column->addWidget(ui::noteBox(
            QStringLiteral("%1 expense(s) could not be converted to %2 and are not included in "
                           "net profit.")
                .arg(pl.unconvertedExpenseCount)
                .arg(base),
            ui::kAmber, QStringLiteral("warning_amber")));
    return ui::section(QStringLiteral("Profit & Loss Summary"), QStringLiteral("trending_up"),
                       content,
                       openButton(QStringLiteral("Open Profit & Loss details"), std::move(open),
                                  QStringLiteral("openProfitLossButton")),
                       parent);
}

// Lists the position as plain data, apart from the widgets, so the order, the labels and the tab
// behind each line can be used without building a panel. Without type totals and customer credits
// there are 6 lines; with three account types and positive credits there are 9.
QList<FinancialLine> financialLines(const AccountingClosingReport &report, const QString &base)
{
    const AccountingFinancialPosition &f = report.balances.financialPosition;
    QList<FinancialLine> lines;
    // Account types are preferred to the single total. The two are alternatives, because showing
    // both would list the same balances twice.
    if (f.accountTypeTotalsUsd.isEmpty()) {
        lines.push_back({QStringLiteral("Account Balances"), fmt::money(f.accountBalancesUsd, base),
                         AccountingReportTab::cashBank});
    } else {
        for (const auto &entry : f.accountTypeTotalsUsd)
            lines.push_back({fmt::accountTypeLabel(entry.first), fmt::money(entry.second, base),
                             AccountingReportTab::cashBank});
    }
    lines.push_back({QStringLiteral("Accounts Receivable"), fmt::money(f.receivablesUsd, base),
                     AccountingReportTab::receivables});
    lines.push_back({QStringLiteral("Inventory Value"), fmt::money(f.inventoryValueUsd, base),
                     AccountingReportTab::inventory});
    // The overview tab stands for "opens nothing", so fixed assets and the net position get no
    // link in the panel.
    lines.push_back({QStringLiteral("Fixed Assets"), fmt::money(f.fixedAssetsValueUsd, base),
                     AccountingReportTab::overview});
    // Payables, and the customer credits below, lead to the receivables tab; several lines may
    // share one tab, so a tab does not identify a line.
    lines.push_back({QStringLiteral("Supplier Payables"), fmt::money(f.supplierPayablesUsd, base),
                     AccountingReportTab::receivables});
    // Credits of zero are left out rather than shown as an empty figure, so callers must not count
    // on a fixed number or index of lines.
    if (fmt::isPositive(f.customerCreditsUsd))
        lines.push_back({QStringLiteral("Customer Credits"), fmt::money(f.customerCreditsUsd, base),
                         AccountingReportTab::receivables});
    // The net position has to stay the last entry, as the panel draws the final row without a
    // dividing line. Its sign is tested on the raw amount here, which spares the panel from
    // reading it back out of formatted text.
    lines.push_back({QStringLiteral("Net Position"), fmt::money(f.netPositionUsd, base),
                     AccountingReportTab::overview, true, fmt::isNegative(f.netPositionUsd)});
    return lines;
}

// Turns the entries of financialLines into tappable rows. One callback serves all of them and
// receives the tab of the tapped line, so the panel needs no button in its header.
QWidget *financialPositionPanel(const AccountingClosingReport &report, const QString &base,
                                std::function<void(AccountingReportTab)> open, QWidget *parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *table = ui::box(QStringLiteral("reportFinancialPosition"), 8);
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QList<FinancialLine> lines = financialLines(report, base);
    for (int i = 0; i < lines.size(); ++i) {
        const FinancialLine &line = lines.at(i);
        const bool last = i == lines.size() - 1;
        // The tone is worked out for each line but used just for emphasised ones, where it colours
        // the figure and, at 0.08, the background.
        const QColor tone = line.negative ? ui::kRed : ui::kGreen;
        // For ordinary lines ui::text is handed over as the function itself, not as its present
        // result, while the tone is a settled colour.
        const module_kit::KitColor color =
            line.emphasised ? module_kit::KitColor(tone) : module_kit::KitColor(ui::text);
        // The frame is made with an empty action and gets a real one further down if the line has
        // a tab to open.
        auto *row = new TilloraTapFrame({});
        row->setParent(table);
        row->setObjectName(QStringLiteral("reportFinancialLine"));
        row->setProperty("lineLabel", line.label);
        // Hover tracking makes the frame repaint when the pointer enters or leaves, which the
        // :hover rule in the sheet depends on.
        row->setAttribute(Qt::WA_Hover);
        // Both conditions count: a line with a tab still stays inert when the caller gave no
        // callback.
        const bool opens = line.opens != AccountingReportTab::overview && open;
        // A line that opens nothing repeats its resting fill in the hover rule, so it does not
        // light up and suggest that it can be clicked.
        ui::themedSheet(row, [emphasised = line.emphasised, tone, last, opens] {
            const QString fill = emphasised ? ui::withAlpha(tone, 0.08).name(QColor::HexArgb)
                                            : QStringLiteral("transparent");
            return QStringLiteral("QFrame#reportFinancialLine { background: %1; border: none; %2 }"
                                  "QFrame#reportFinancialLine:hover { background: %3; }")
                .arg(fill,
                     last ? QString()
                          : QStringLiteral("border-bottom: 1px solid %1;")
                                .arg(ui::border().name(QColor::HexArgb)),
                     opens ? ui::withAlpha(ui::primary(), 0.05).name(QColor::HexArgb) : fill);
        });
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 9, 12, 9);
        layout->setSpacing(8);
        const int weight = line.emphasised ? 700 : 500;
        layout->addWidget(ui::label(line.label, 13, weight, {}, row), 1);
        auto *value = ui::label(line.value, 13, weight, color, row);
        value->setObjectName(QStringLiteral("reportFinancialValue"));
        layout->addWidget(value);
        if (line.opens != AccountingReportTab::overview && open) {
            layout->addWidget(ui::glyph(QStringLiteral("open_in_new"), ui::muted(), 14, row));
            // The callback and the tab are copied into the action, since a tap comes long after
            // this function's parameter and its local list of lines have gone.
            row->setOnTap([open, tab = line.opens] { open(tab); });
        }
        rows->addWidget(row);
    }
    column->addWidget(table);
    const int unconverted = report.balances.financialPosition.unconvertedCurrencyCount;
    // The base fills both places marked %2, so 3 buckets and a base of USD read "3 non-USD balance
    // bucket(s) are not included in the USD net position."
    if (unconverted > 0)
        column->addWidget(ui::noteBox(
            QStringLiteral("%1 non-%2 balance bucket(s) are not included in the %2 net position.")
                .arg(unconverted)
                .arg(base),
            ui::kAmber, QStringLiteral("warning_amber")));
    return ui::section(QStringLiteral("Financial Position"),
                       QStringLiteral("account_balance_wallet"), content, nullptr, parent);
}

// Shows the chart, or one line of text in its place, inside the same titled section, so the report
// keeps its shape when a period has no trend data.
QWidget *dailySalesTrendPanel(const AccountingClosingReport &report, QWidget *parent)
{
    QWidget *content = nullptr;
    // The test is for an empty list, not for zero sales: days that are present with zero amounts
    // still go to the chart.
    if (report.activity.salesTrend.isEmpty()) {
        auto *empty =
            ui::label(QStringLiteral("Daily sales trend is not available for this period."), 13,
                      400, ui::muted);
        empty->setObjectName(QStringLiteral("reportTrendEmpty"));
        content = empty;
    } else {
        content = new SalesTrendChart(report.activity.salesTrend);
    }
    return ui::section(QStringLiteral("Daily Sales Trend"), QStringLiteral("show_chart"), content,
                       nullptr, parent);
}

// Fills the general metric grid from the activity snapshot. Its sales total is a different field
// from the gross sales that kpiRow shows, so the two figures need not agree.
QWidget *activityPanel(const AccountingClosingReport &report, const QString &base, QWidget *parent)
{
    const AccountingActivitySnapshot &a = report.activity;
    const auto money = [&base](const QString &text) { return fmt::money(text, base); };
    // Each entry is label, value and caption. Where the number of records is the main figure it
    // stands as the value, and where the amount matters more the count moves to the caption.
    // Purchases list their totals by currency here, while the key figures show one converted sum.
    const QList<ui::MetricData> metrics{
        {QStringLiteral("Sales"), QString::number(a.salesCount), money(a.salesGrandTotalUsd)},
        {QStringLiteral("Purchases"), QString::number(a.purchaseCount),
         fmt::currencyTotals(a.purchaseTotalsByCurrency, base)},
        {QStringLiteral("Customer Payments"), money(a.customerPaymentsUsd),
         QStringLiteral("%1 payments").arg(a.customerPaymentCount)},
        {QStringLiteral("Operating Expenses"), money(a.expensesTotalUsd),
         QStringLiteral("%1 expenses").arg(a.expenseCount)},
        {QStringLiteral("Service Expenses"), money(a.serviceExpensesTotalUsd),
         QStringLiteral("%1 expenses").arg(a.serviceExpenseCount)},
        {QStringLiteral("Money Transactions"), QString::number(a.approvedMoneyTransactionCount),
         QStringLiteral("Approved transactions")},
        {QStringLiteral("Stock Movements"), QString::number(a.appliedStockMoveCount),
         QStringLiteral("Applied movements")},
        {QStringLiteral("Inventory Adjustment"), money(a.adjustmentNetUsd),
         QStringLiteral("Net adjustment value")},
        {QStringLiteral("Cash Variance"), money(a.cashVarianceUsd),
         QStringLiteral("%1 approved count(s)").arg(a.approvedDailyCashCount)},
    };
    return ui::section(QStringLiteral("Activity Overview"), QStringLiteral("receipt_long"),
                       ui::metricGrid(metrics), nullptr, parent);
}

// Shows who opened and closed the period and when. The names and the closing time come from the
// period, the snapshot date from the report, so both must belong together.
QWidget *auditPanel(const AccountingPeriod &period, const AccountingClosingReport &report,
                    std::function<void()> open, QWidget *parent)
{
    auto *content = new QWidget;
    auto *flow = new TilloraFlowLayout(content, 24);
    // The two pointers are copied and used at once. Each cell is parented to the content, and the
    // flow layout just arranges it.
    const auto item = [content, flow](const QString &label, const QString &value) {
        auto *cell = new QWidget(content);
        // Equal widths let the cells line up in columns when the flow wraps, and with word wrap a
        // long name grows downwards instead of sideways.
        cell->setFixedWidth(180);
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(2);
        column->addWidget(ui::label(label, 12, 400, ui::muted, cell));
        auto *text = ui::label(value, 14, 600, {}, cell);
        text->setWordWrap(true);
        column->addWidget(text);
        flow->addWidget(cell);
    };
    item(QStringLiteral("Opened By"), fmt::auditLabel(period.openedByName));
    item(QStringLiteral("Closed By"), fmt::auditLabel(period.closedByName));
    item(QStringLiteral("Closed At"), fmt::detailDate(period.closedAt));
    item(QStringLiteral("Snapshot Date"), fmt::detailDate(report.capturedAt));
    return ui::section(QStringLiteral("Audit"), QStringLiteral("verified_user"), content,
                       openButton(QStringLiteral("Open audit details"), std::move(open),
                                  QStringLiteral("openAuditButton")),
                       parent);
}

} // namespace accounting_report

} // namespace mirvanto
