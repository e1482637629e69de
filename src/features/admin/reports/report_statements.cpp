/*
 * Builds the profit and loss and balance sheet dashboards from a report reply's JSON rows, and the
 * dialog that lists the rows behind a subtotal or total. Summary rows pass through fromSummary,
 * whose figures feed the key metrics, the insight panel and the mini cards, while the section's
 * rows become the statement, one clickable or plain line per row. A click opens the supporting
 * section when the line has one, otherwise showStatementLineSummary. Widgets are built bottom up,
 * mostly without a parent, and adopted by the layout they are added to; the finished page is the
 * caller's to place. Ratios are worked out before any currency formatting, and the texts are
 * formatted once, when the widgets are built.
 */
#include "features/admin/reports/report_statements.h"

#include "features/admin/reports/models/report_reply.h"
#include "features/admin/reports/report_colors.h"
#include "features/admin/reports/report_tables.h"
#include "features/admin/reports/reports_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_kit_style.h"

#include <QBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QScrollArea>

namespace mirvanto {

namespace ui = reports_ui;
using namespace report_reply;

namespace {

namespace accent = report_colors;

const Decimal kHundred = Decimal::fromInt(100);

// Part over whole, as a percentage by default: 30 of 120 gives 25, or 0.25 when asPercent is
// false. A zero whole, or a division whose result is not valid, gives a default Decimal, so
// callers can format the result without checking it; those that must tell "no base" from a real
// zero test the whole themselves.
Decimal share(Decimal part, Decimal whole, bool asPercent = true)
{
    if (whole.isZero()) return {};
    // Multiplying before dividing means the percentage is rounded once, by the division, rather
    // than having a rounded quotient scaled up by a hundred.
    const Decimal ratio = asPercent ? part * kHundred / whole : part / whole;
    return ratio.isValid() ? ratio : Decimal();
}

QList<QJsonObject> rowsOf(const QJsonObject &section)
{
    return asRows(section.value(QLatin1String("rows")));
}

// A titled card with one line per label and value pair, in the order given. Inside it, accent is
// the colour passed in and hides the namespace alias of the same name.
QWidget *insightPanelCard(const QString &title, const QString &icon, const QColor &accent,
                          const QList<QPair<QString, QString>> &rows)
{
    auto *card = ui::box(QStringLiteral("reportInsightPanel"), 16);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(ui::badge(icon, accent, 36, 0.14, 20, card));
    header->addWidget(ui::label(title.toUpper(), 13, 700, {}, card), 1);
    layout->addLayout(header);
    for (const auto &[label, value] : rows) {
        auto *line = new QHBoxLayout;
        // The stretch of 1 gives the label the spare width, which pushes the values to the card's
        // right edge.
        line->addWidget(ui::label(label, 13, 400, ui::muted, card), 1);
        auto *v = ui::label(value, 14, 700, {}, card);
        v->setObjectName(QStringLiteral("reportInsightValue"));
        // Every value label has the same object name, so this property is what tells one figure
        // from another when they are looked up.
        v->setProperty("insightLabel", label);
        line->addWidget(v);
        layout->addLayout(line);
    }
    return card;
}

// The texts and look of one mini card, already formatted. Both dashboards fill it by position, so
// the order of the fields must match their braces: title, value, detail, colour, icon.
struct MiniCard
{
    QString title;
    QString value;
    QString detail;
    QColor color;
    QString icon;
};

// Lays out the badge on the left and three stacked texts on the right. The colour serves both the
// badge and the detail text.
QWidget *miniCard(const MiniCard &m, QWidget *parent)
{
    auto *card = ui::box(QStringLiteral("reportMiniCard"), 16, {}, {}, parent);
    // The properties keep the texts as they were given; the title label below shows an upper-case
    // copy, so its own text would not match the original title.
    card->setProperty("miniTitle", m.title);
    card->setProperty("miniValue", m.value);
    card->setProperty("miniDetail", m.detail);
    card->setProperty("miniColor", m.color.name());
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(ui::badge(m.icon, m.color, 44, 0.16, 22, card), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = ui::label(m.title.toUpper(), 11, 700, ui::muted, card);
    title->setWordWrap(true);
    auto *value = ui::label(m.value, 15, 700, {}, card);
    auto *detail = ui::label(m.detail, 12, 400, m.color, card);
    for (QLabel *l : {title, value, detail}) {
        // Ignored makes the layout disregard the labels' width hints, so a long account name in
        // the value cannot force its card, and with it the whole grid, to grow wider. The height
        // still follows the hint.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    return card;
}

// The cards in one column below a width of 520 and in two from 520 on: 519 gives one, 520 gives
// two. The second function answers for the column count the first one chose, 2.3 for two columns
// and 0.0 for one.
QWidget *miniGrid(const QList<MiniCard> &cards)
{
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("reportMiniGrid"));
    auto *layout =
        new ui::RatioGridLayout([](int w) { return w >= 520 ? 2 : 1; },
                                [](int columns) { return columns == 2 ? 2.3 : 0.0; }, 8, grid);
    for (const MiniCard &card : cards)
        layout->addWidget(miniCard(card, grid));
    return grid;
}

// Stacks the parts from top to bottom with no outer margin. The box has its layout installed
// before the parts are added, so addWidget makes it their parent and they are deleted with it.
QWidget *column(std::initializer_list<QWidget *> parts, int gap)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    for (QWidget *part : parts)
        layout->addWidget(part);
    return box;
}

// The band of key figures (from 720 px) over the statement and its insights.
QWidget *dashboard(const QString &objectName, const QList<ReportMetric> &metrics,
                   QWidget *statement, QWidget *insights)
{
    auto *page = new QWidget;
    page->setObjectName(objectName);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *band = new QWidget(page);
    band->setObjectName(QStringLiteral("reportMetricBand"));
    // The band's layout holds the metric grid alone, and the band sits in the page's layout above
    // the split, so the width gate acts on the key figures without touching the statement below.
    auto *gate = new ui::WidthGateLayout(720, 12, band);
    gate->addWidget(new ReportMetricGrid(metrics, band));
    layout->addWidget(band);
    auto *split = new QWidget(page);
    split->setObjectName(QStringLiteral("reportStatementSplit"));
    auto *splitLayout = new ui::SplitLayout(980, 12, split);
    // From here the split owns both widgets, which ties their lifetime to the page. The statement
    // is added first and the insights second, and that order is what the split layout receives.
    statement->setParent(split);
    insights->setParent(split);
    splitLayout->addWidget(statement);
    splitLayout->addWidget(insights);
    layout->addWidget(split);
    return page;
}

// How a statement line is drawn. The weights are font weights, inset is the margin above and below
// the texts, and the rules are the borders that statementLine writes into the line's style sheet.
struct LineLook
{
    int captionWeight;
    int amountWeight;
    bool tinted;
    // Only compared with 1: a value of 1 or more draws a 1.2 px rule and a smaller one a 0.6 px
    // rule, so other numbers here do not give other thicknesses.
    double ruleAbove;
    // Picks the rule's colour, faded text instead of faded border; it affects the rule above only,
    // as the one below is drawn in the strong colour whenever it is present.
    bool strongRule;
    bool ruleBelow;
    int inset;
};

// The look for a row_type, matched exactly and with case. Whatever is not named here, "detail"
// included, falls through to the plain look at the end, so an unknown type still gets a line. The
// values follow the field order of LineLook, and a new field must be added to each of the five
// lists.
LineLook lookFor(const QString &type)
{
    if (type == QLatin1String("heading")) return {700, 500, true, 1.2, true, false, 12};
    if (type == QLatin1String("subheading")) return {700, 500, false, 0.6, false, false, 11};
    if (type == QLatin1String("subtotal")) return {700, 700, false, 1.2, true, false, 11};
    if (type == QLatin1String("total")) return {700, 700, true, 1.2, true, true, 12};
    return {400, 500, false, 0.6, false, false, 11};
}

// One row of a statement. It takes the whole list and an index instead of the row alone, because
// the summary dialog opened by a click finds its detail rows from the position in that list.
QWidget *statementLine(int index, const QList<QJsonObject> &rows,
                       const std::optional<QJsonObject> &support,
                       const TilloraCurrencyDisplayData &data)
{
    const QJsonObject &row = rows[index];
    QString type = textOf(row.value(QLatin1String("row_type")));
    if (type.isEmpty()) type = QStringLiteral("detail");
    const LineLook look = lookFor(type);
    const bool hasAmount = hasStatementAmount(row);
    const bool totalLike = type == QLatin1String("subtotal") || type == QLatin1String("total");
    // A subtotal or total opens only when it has an amount, while a supporting section makes a
    // line of any type open. A heading without support stays inert even if it carries an amount.
    const bool tappable = (totalLike && hasAmount) || support.has_value();

    auto *line = new ui::ClickableFrame;
    line->setObjectName(QStringLiteral("reportStatementLine"));
    line->setProperty("caption", textOf(row.value(QLatin1String("account"))));
    line->setProperty("rowType", type);
    line->setProperty("tappable", tappable);
    line->setProperty("opensSection", support.has_value());
    // A ClickableFrame that leads nowhere must not look or act as if it did: it gets the plain
    // arrow cursor and is left out of the Tab order.
    if (!tappable) {
        line->setCursor(Qt::ArrowCursor);
        line->setFocusPolicy(Qt::NoFocus);
    }
    // The look is captured by value because the function may outlive this call, but the colours
    // are read inside it, so each run builds the sheet from the current ones.
    module_kit::themedSheet(line, [look] {
        const QColor strong = ui::fade(ui::text(), 0.35);
        const QColor faint = ui::fade(ui::border(), 0.55);
        // HexArgb keeps the alpha that fade sets; the default form of name() would drop it and
        // draw the rule at full strength.
        const QString above = QStringLiteral("%1px solid %2")
                                  .arg(look.ruleAbove >= 1 ? 1.2 : 0.6)
                                  .arg((look.strongRule ? strong : faint).name(QColor::HexArgb));
        // The three texts go into one arg call, which replaces all the markers in a single pass,
        // so nothing inside an inserted value can be taken for a marker. A subtotal, for example,
        // gets a transparent background, a 1.2 px strong top rule and an empty third part.
        return QStringLiteral(
                   "QFrame#reportStatementLine { background: %1; border: none; border-top: %2; "
                   "%3 }")
            .arg(look.tinted ? ui::fade(ui::primary(), 0.08).name(QColor::HexArgb)
                             : QStringLiteral("transparent"),
                 above,
                 look.ruleBelow ? QStringLiteral("border-bottom: 1.2px solid %1;")
                                      .arg(strong.name(QColor::HexArgb))
                                : QString());
    });
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(16, look.inset, 16, look.inset);
    h->setSpacing(8);
    auto *caption =
        ui::label(textOf(row.value(QLatin1String("account"))), 13, look.captionWeight, {}, line);
    caption->setWordWrap(true);
    h->addWidget(caption, 1);
    if (hasAmount) {
        auto *amount = ui::label(accountingMoney(data, row.value(QLatin1String("amount_usd"))), 13,
                                 look.amountWeight, {}, line);
        amount->setObjectName(QStringLiteral("reportStatementAmount"));
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(amount);
        // The icon tells the two destinations apart: open_in_new for a supporting section,
        // expand_more for the summary of the rows behind a total.
        if (tappable)
            h->addWidget(
                ui::glyph(support ? QStringLiteral("open_in_new") : QStringLiteral("expand_more"),
                          ui::muted(), 18, line));
    }
    if (tappable) {
        QPointer<ui::ClickableFrame> self(line);
        // The handler holds its own copies of the rows, the support and the currency data, since
        // the caller's lists are gone by the time of a click; the lists are implicitly shared, so
        // the copies are cheap. With the line as context, the connection ends when the line is
        // destroyed. Support is tested first, so it wins over the summary on a total that has
        // both.
        QObject::connect(
            line, &ui::ClickableFrame::clicked, line, [self, index, rows, support, data] {
                if (!self) return;
                if (support)
                    showReportSectionPopup(self, *support, data);
                else
                    report_statements::showStatementLineSummary(self, index, rows, data);
            });
    }
    return line;
}

// The statement card: centred title, period and branch, a head row, then one line per row or a
// sentence when there are none. The fallback is the title used when the section has no title of
// its own.
QWidget *statement(const QString &objectName, const QJsonObject &section, const QString &fallback,
                   const QString &period, const QString &branch, const QString &emptySentence,
                   const QList<QJsonObject> &supporting, bool withSupport,
                   const TilloraCurrencyDisplayData &data)
{
    auto *card = ui::box(objectName, 16);
    auto *layout = new QVBoxLayout(card);
    // No side margins on the card, so that the rules and tints of the head and lines run from edge
    // to edge; the head and each line indent their own texts by 16, which keeps the columns
    // aligned.
    layout->setContentsMargins(0, 16, 0, 8);
    layout->setSpacing(0);
    QString title = textOf(section.value(QLatin1String("title")));
    if (title.isEmpty()) title = fallback;
    auto *titleLabel = ui::label(title, 18, 700, {}, card);
    titleLabel->setObjectName(QStringLiteral("reportStatementTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    layout->addSpacing(4);
    auto *periodLabel = ui::label(period, 12, 400, ui::muted, card);
    periodLabel->setObjectName(QStringLiteral("reportStatementPeriod"));
    periodLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(periodLabel);
    layout->addSpacing(2);
    auto *branchLabel = ui::label(branch, 12, 600, ui::primary, card);
    branchLabel->setObjectName(QStringLiteral("reportStatementBranch"));
    branchLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(branchLabel);
    layout->addSpacing(12);
    auto *head = new QFrame(card);
    head->setObjectName(QStringLiteral("reportStatementHead"));
    module_kit::themedSheet(head, [] {
        return QStringLiteral("QFrame#reportStatementHead { border: none; border-top: 1px "
                              "solid %1; border-bottom: 1px solid %1; }")
            .arg(ui::border().name(QColor::HexArgb));
    });
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(16, 8, 16, 8);
    headRow->addWidget(ui::label(QStringLiteral("Account"), 12, 700, ui::muted, head), 1);
    // The amounts are shown in the display currency, so the column names it.
    auto *amountHead = ui::label(QStringLiteral("Amount (%1)").arg(data.displayCurrencyLabel()), 12,
                                 700, ui::muted, head);
    amountHead->setObjectName(QStringLiteral("reportStatementAmountHead"));
    headRow->addWidget(amountHead);
    layout->addWidget(head);
    const QList<QJsonObject> rows = rowsOf(section);
    // With no rows the loop below does nothing, so this sentence stands in for the lines under the
    // head.
    if (rows.isEmpty()) {
        auto *empty = ui::label(emptySentence, 13, 400, ui::muted, card);
        empty->setObjectName(QStringLiteral("reportStatementEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setContentsMargins(16, 24, 16, 24);
        layout->addWidget(empty);
    }
    for (int i = 0; i < rows.size(); ++i) {
        // Support is looked up by the row's account text, and only when withSupport is set; the
        // profit and loss statement turns it off, so its lines can open the summary alone.
        const auto support = withSupport
                                 ? financialPositionSupportSectionFor(
                                       textOf(rows[i].value(QLatin1String("account"))), supporting)
                                 : std::nullopt;
        QWidget *line = statementLine(i, rows, support, data);
        line->setParent(card);
        layout->addWidget(line);
    }
    return card;
}

} // namespace

// The row with the largest deduction, or nothing. A row counts when its account starts with
// "less:" in any case and its amount is below zero. Given "Less: Rent" at -500, "Less: Wages" at
// -800 and "Less: Power" at -800, the result is Wages, as a tie keeps the earlier row.
std::optional<QJsonObject> highestExpenseRow(const QList<QJsonObject> &rows)
{
    std::optional<QJsonObject> best;
    Decimal bestAmount;
    for (const QJsonObject &row : rows) {
        if (!textOf(row.value(QLatin1String("account")))
                 .toLower()
                 .startsWith(QLatin1String("less:")))
            continue;
        const Decimal amount = numValue(row.value(QLatin1String("amount_usd")));
        if (!amount.isNegative()) continue;
        // While best is empty the comparison is not reached, so the first row that qualifies is
        // taken whatever bestAmount starts as. Sizes are compared without their sign, since the
        // amounts here are negative.
        if (!best || amount.abs() > bestAmount) {
            best = row;
            bestAmount = amount.abs();
        }
    }
    return best;
}

// Reads the figures by their labels in the summary and derives the ratios from them. Revenue 2000,
// gross profit 800, operating expenses 500 and profit 300 give an expense ratio of 25, a net
// margin of 15 and a gross margin of 40.
ProfitLossFigures ProfitLossFigures::fromSummary(const QList<QJsonObject> &summary)
{
    ProfitLossFigures f;
    f.revenue = summaryValue(summary, QStringLiteral("net revenue"));
    f.grossProfit = summaryValue(summary, QStringLiteral("gross profit"));
    f.operatingExpenses = summaryValue(summary, QStringLiteral("operating expenses"));
    f.profit = summaryValue(summary, QStringLiteral("profit for the period"));
    f.expenseRatio = share(f.operatingExpenses, f.revenue);
    f.netMargin = share(f.profit, f.revenue);
    // Zero revenue would make the margin look like a measured zero, so the text says there was no
    // revenue instead.
    f.grossMarginText = f.revenue.isZero() ? QStringLiteral("No revenue recorded")
                                           : percent(share(f.grossProfit, f.revenue)) +
                                                 QStringLiteral(" gross margin");
    return f;
}

QList<ReportMetric> ProfitLossFigures::metrics(const TilloraCurrencyDisplayData &data) const
{
    return {
        {QStringLiteral("Total Revenue"), money(data, revenue),
         QStringLiteral("Net revenue for this period"), accent::blue, QStringLiteral("payments")},
        {QStringLiteral("Gross Profit"), money(data, grossProfit), grossMarginText, accent::green,
         QStringLiteral("trending_up")},
        {QStringLiteral("Expense Ratio"), percent(expenseRatio),
         QStringLiteral("Operating expenses / revenue"), accent::violet,
         QStringLiteral("pie_chart")},
        {QStringLiteral("Net Profit Margin"), percent(netMargin),
         profit.isNegative() ? QStringLiteral("Loss position")
                             : QStringLiteral("Profitability is positive"),
         accent::teal, QStringLiteral("percent")},
    };
}

// The balance sheet's counterpart, with the same lookup by label. Current assets 900, total assets
// 1500, total liabilities 600 and net assets 900 give a liquidity ratio of 1.5, working capital of
// 300, a liability ratio of 40 and equity of 60 percent of assets.
FinancialPositionFigures FinancialPositionFigures::fromSummary(const QList<QJsonObject> &summary)
{
    FinancialPositionFigures f;
    f.currentAssets = summaryValue(summary, QStringLiteral("current assets"));
    f.nonCurrentAssets = summaryValue(summary, QStringLiteral("non-current assets"));
    f.totalAssets = summaryValue(summary, QStringLiteral("total assets"));
    f.totalLiabilities = summaryValue(summary, QStringLiteral("total liabilities"));
    f.netAssets = summaryValue(summary, QStringLiteral("net assets"));
    // The one share taken as a plain ratio, because it is shown as a multiple. Both it and the
    // working capital measure current assets against total liabilities.
    f.liquidityRatio = share(f.currentAssets, f.totalLiabilities, false);
    f.workingCapital = f.currentAssets - f.totalLiabilities;
    f.liabilityRatio = share(f.totalLiabilities, f.totalAssets);
    f.equityText = f.totalAssets.isZero()
                       ? QStringLiteral("No asset base recorded")
                       : percent(share(f.netAssets, f.totalAssets)) + QStringLiteral(" of assets");
    return f;
}

QList<ReportMetric> FinancialPositionFigures::metrics(const TilloraCurrencyDisplayData &data) const
{
    return {
        {QStringLiteral("Current Assets"), money(data, currentAssets),
         QStringLiteral("Cash, receivables, and inventory"), accent::blue,
         QStringLiteral("account_balance_wallet")},
        {QStringLiteral("Total Assets"), money(data, totalAssets),
         QStringLiteral("Current + non-current assets"), accent::green, QStringLiteral("domain")},
        {QStringLiteral("Total Liabilities"), money(data, totalLiabilities),
         QStringLiteral("Outstanding obligations"), accent::red, QStringLiteral("receipt_long")},
        {QStringLiteral("Owner Equity"), money(data, netAssets), equityText, accent::purple,
         QStringLiteral("insights")},
    };
}

QString FinancialPositionFigures::liquidityText() const
{
    // Without liabilities the ratio is only the default that share returns, which would read as no
    // cover at all, so the case is worded instead.
    if (totalLiabilities.isZero()) return QStringLiteral("No liabilities");
    return liquidityRatio.fixed(2) + QLatin1Char('x');
}

namespace report_statements {

// Draws on two sources: the summary supplies the figures for the metrics, the panel and most of
// the cards, while the section supplies the statement's lines and the highest expense.
QWidget *profitLossDashboard(const QList<QJsonObject> &summary, const QJsonObject &section,
                             const QDate &start, const QDate &end, const QString &branch,
                             const TilloraCurrencyDisplayData &data)
{
    const ProfitLossFigures f = ProfitLossFigures::fromSummary(summary);
    QWidget *card =
        statement(QStringLiteral("profitLossStatement"), section, QStringLiteral("Profit & Loss"),
                  QStringLiteral("For the period ") + shortDate(start) + QStringLiteral(" to ") +
                      shortDate(end),
                  branch,
                  QStringLiteral("No accounting activity was recorded for this "
                                 "reporting period."),
                  {}, false, data);
    // Searched in the same rows that the statement shows. The row found has a negative amount, so
    // the card below takes its absolute value; with no such row it names no expense and formats a
    // default Decimal.
    const auto expense = highestExpenseRow(rowsOf(section));
    // The same test as the margin metric's wording, so the key figures and this card cannot
    // disagree. It switches the card's title, texts, colour and icon together.
    const bool positive = !f.profit.isNegative();
    QList<MiniCard> minis{
        {QStringLiteral("Highest Expense"),
         expense ? textOf(expense->value(QLatin1String("account"))) : QStringLiteral("No expense"),
         money(data,
               expense ? numValue(expense->value(QLatin1String("amount_usd"))).abs() : Decimal()),
         accent::red, QStringLiteral("pie_chart")},
        {QStringLiteral("Selected Period Profit"), money(data, f.profit),
         QStringLiteral("Profit for the selected period"), accent::blue,
         QStringLiteral("account_balance_wallet")},
        {QStringLiteral("Profit Margin"), percent(f.netMargin),
         QStringLiteral("Net profit / revenue"), accent::purple, QStringLiteral("percent")},
        {positive ? QStringLiteral("Performance") : QStringLiteral("Attention Needed"),
         positive ? QStringLiteral("Profitable") : QStringLiteral("Loss"),
         positive ? QStringLiteral("Positive net result") : QStringLiteral("Review expenses"),
         positive ? accent::green : accent::red,
         positive ? QStringLiteral("trending_up") : QStringLiteral("warning_amber")},
    };
    QWidget *insights = column(
        {insightPanelCard(QStringLiteral("Profitability Snapshot"), QStringLiteral("query_stats"),
                          accent::blue,
                          {{QStringLiteral("Revenue"), money(data, f.revenue)},
                           {QStringLiteral("Gross Profit"), money(data, f.grossProfit)},
                           {QStringLiteral("Operating Expenses"), money(data, f.operatingExpenses)},
                           {QStringLiteral("Net Profit"), money(data, f.profit)}}),
         miniGrid(minis)},
        12);
    insights->setObjectName(QStringLiteral("profitLossInsights"));
    return dashboard(QStringLiteral("profitLossDashboard"), f.metrics(data), card, insights);
}

// Like the profit and loss dashboard, but the supporting sections are used twice: to make the
// statement's lines open them, and to find the largest asset and payable for the cards.
QWidget *financialPositionDashboard(const QList<QJsonObject> &summary, const QJsonObject &section,
                                    const QList<QJsonObject> &supporting, const QDate &asAt,
                                    const QString &branch, const TilloraCurrencyDisplayData &data)
{
    const FinancialPositionFigures f = FinancialPositionFigures::fromSummary(summary);
    QWidget *card =
        statement(QStringLiteral("financialPositionStatement"), section,
                  QStringLiteral("Balance Sheet"), QStringLiteral("As at ") + shortDate(asAt),
                  branch, QStringLiteral("No balances were available as at the selected date."),
                  supporting, true, data);
    // largestSectionBalance is given the sections as a JSON array, while the caller and the
    // statement work with a list, so they are copied over in the same order.
    QJsonArray sections;
    for (const QJsonObject &s : supporting)
        sections.push_back(s);
    const auto largest = largestSupportingBalance(supporting);
    const auto payable =
        largestSectionBalance(sections, QStringLiteral("Trade Payables"),
                              {QStringLiteral("remaining_usd")}, {QStringLiteral("supplier")});
    // Two cards depend on what was found: without a largest balance the third says so and formats
    // a default Decimal, and the last one names the top payable if there is one, or else explains
    // its ratio.
    QList<MiniCard> minis{
        {QStringLiteral("Working Capital"), money(data, f.workingCapital),
         QStringLiteral("Current assets less liabilities"),
         f.workingCapital.isNegative() ? accent::red : accent::green, QStringLiteral("swap_vert")},
        {QStringLiteral("Liquidity Cover"), f.liquidityText(),
         QStringLiteral("Current assets / liabilities"), accent::teal,
         QStringLiteral("water_drop")},
        {QStringLiteral("Largest Asset Detail"),
         largest ? largest->label : QStringLiteral("No asset detail"),
         money(data, largest ? largest->amount : Decimal()), accent::blue,
         QStringLiteral("inventory_2")},
        {QStringLiteral("Liability Ratio"), percent(f.liabilityRatio),
         payable ? QStringLiteral("Top payable: ") + payable->label
                 : QStringLiteral("Liabilities / assets"),
         accent::purple, QStringLiteral("pie_chart")},
    };
    QWidget *insights = column(
        {insightPanelCard(QStringLiteral("Financial Position Snapshot"),
                          QStringLiteral("account_balance"), accent::blue,
                          {{QStringLiteral("Current Assets"), money(data, f.currentAssets)},
                           {QStringLiteral("Non-current Assets"), money(data, f.nonCurrentAssets)},
                           {QStringLiteral("Total Liabilities"), money(data, f.totalLiabilities)},
                           {QStringLiteral("Owner Equity"), money(data, f.netAssets)}}),
         miniGrid(minis)},
        12);
    insights->setObjectName(QStringLiteral("financialPositionInsights"));
    return dashboard(QStringLiteral("financialPositionDashboard"), f.metrics(data), card, insights);
}

// Shows a row with the detail rows behind it and finishes once the dialog has been awaited. The
// rows and currency data are taken by value because a coroutine keeps its parameters in its own
// frame, where references could outlive what they point to. The context is used only before the
// wait.
QCoro::Task<> showStatementLineSummary(QWidget *context, int index, QList<QJsonObject> rows,
                                       TilloraCurrencyDisplayData data)
{
    // The index is checked before it is used, so a missing context or an index outside the rows,
    // such as any index into an empty list, ends the task without showing anything.
    if (!context || index < 0 || index >= rows.size()) co_return;
    const QJsonObject row = rows[index];
    const QList<QJsonObject> details = statementDetailRowsFor(index, rows);
    auto *shell = new TilloraDialogShell(context);
    shell->setObjectName(QStringLiteral("statementLineSummary"));
    shell->setCardRadius(16);
    shell->setCardBorder(ui::border(), 1);
    // setCardBorder takes a colour and not a way to get one, so the border is set again with the
    // current colour when the theme changes.
    followTheme(shell, [shell] { shell->setCardBorder(ui::border(), 1); });
    shell->setBarrierColor(ui::fade(Qt::black, 0.42));
    shell->setFillWidth(true);
    // At most 820 wide, with 32 kept free in a narrower window, and 82 percent of the window's
    // height. A window of 700 by 800 allows a card of 668 by 656.
    shell->setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(820, window.width() - 32), int(window.height() * 0.82));
    });
    QWidget *card = shell->card();
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 10, 20, 16);
    layout->setSpacing(10);
    auto *grab = new QFrame(card);
    grab->setFixedSize(46, 5);
    module_kit::themedSheet(grab, [] {
        return QStringLiteral("background: %1; border-radius: 2px;")
            .arg(ui::fade(ui::muted(), 0.35).name(QColor::HexArgb));
    });
    layout->addWidget(grab, 0, Qt::AlignHCenter);
    auto *top = new QHBoxLayout;
    QString caption = textOf(row.value(QLatin1String("account")));
    if (caption.isEmpty()) caption = QStringLiteral("Total");
    auto *captionLabel = ui::label(caption, 20, 700, {}, card);
    captionLabel->setObjectName(QStringLiteral("lineSummaryCaption"));
    captionLabel->setWordWrap(true);
    top->addWidget(captionLabel, 1);
    auto *amount = ui::label(accountingMoney(data, row.value(QLatin1String("amount_usd"))), 20, 700,
                             ui::primary, card);
    amount->setObjectName(QStringLiteral("lineSummaryAmount"));
    // Aligned to the top so that the amount stays level with the first line of a caption that
    // wraps.
    top->addWidget(amount, 0, Qt::AlignTop);
    layout->addLayout(top);
    // Used twice when there are no details: in the count under the caption and in the box that
    // stands in the list.
    const QString none = QStringLiteral("No supporting detail rows are available for this total.");
    auto *count = ui::label(details.isEmpty() ? none
                                              : QString::number(details.size()) +
                                                    QStringLiteral(" supporting detail row(s)"),
                            13, 400, ui::muted, card);
    count->setObjectName(QStringLiteral("lineSummaryCount"));
    layout->addWidget(count);
    auto *scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("lineSummaryRows"));
    // The list follows the viewport's width, so long account names wrap inside it instead of
    // making the list scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *list = new QWidget;
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(8);
    const QColor tint = ui::fade(ui::primary(), 0.05);
    if (details.isEmpty()) {
        auto *box = ui::box(QStringLiteral("lineSummaryEmpty"), 16, tint, tint, list);
        auto *l = new QVBoxLayout(box);
        auto *t = ui::label(none, 13, 400, ui::muted, box);
        t->setAlignment(Qt::AlignCenter);
        l->setContentsMargins(16, 24, 16, 24);
        l->addWidget(t);
        listLayout->addWidget(box);
    }
    // One box per detail row, in the order they were found. With no details the loop is skipped
    // and the box above is the list's only entry.
    for (const QJsonObject &detail : details) {
        auto *box = ui::box(QStringLiteral("lineSummaryRow"), 16, tint, tint, list);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(14, 10, 14, 10);
        auto *name = ui::label(textOf(detail.value(QLatin1String("account"))), 13, 400, {}, box);
        name->setWordWrap(true);
        h->addWidget(name, 1);
        h->addWidget(ui::label(accountingMoney(data, detail.value(QLatin1String("amount_usd"))), 13,
                               600, {}, box));
        listLayout->addWidget(box);
    }
    // Takes up the spare height, so a short list keeps its boxes together at the top instead of
    // spreading them out.
    listLayout->addStretch();
    // Called once the list has its layout, as QScrollArea requires for the content to show; the
    // scroll area owns the list from here.
    scroll->setWidget(list);
    scroll->setMinimumHeight(160);
    layout->addWidget(scroll, 1);
    // The button's handler holds a guarded pointer, so a call that comes after the shell has been
    // deleted does nothing.
    QPointer<TilloraDialogShell> guard(shell);
    auto *close = new TilloraButton(
        QStringLiteral("Close"),
        [guard] {
            if (guard) guard->reject();
        },
        TilloraButtonVariant::secondary, QStringLiteral("close"), card);
    close->setObjectName(QStringLiteral("lineSummaryClose"));
    close->setButtonHeight(40);
    layout->addWidget(close, 0, Qt::AlignRight);
    // Suspends here with the dialog open. Callers that ignore the returned task, as a statement
    // line's click does, go on at once while the dialog stays up.
    co_await awaitDialog(shell);
}

} // namespace report_statements

} // namespace mirvanto
