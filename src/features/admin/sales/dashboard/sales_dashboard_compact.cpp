// The sales dashboard's compact and narrow layouts (below 900 px of page width) and the card
// of today's tasks.

#include "features/admin/plans/plans_service.h"
#include "features/admin/sales/dashboard/sales_dashboard_page.h"
#include "features/admin/sales/dashboard/sales_dashboard_parts.h"

#include "core/business/business_id_detector.h"
#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/image_cache.h"
#include "core/network/list_reply.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_module.h"
#include "platform/charts_api.h"
#include "platform/dialogs.h"
#include "platform/loadable_module.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_range_dialog.h"

#include <QBoxLayout>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace mirvanto {

using namespace sales_dashboard;
using namespace sales_dashboard_parts;

namespace {

// Sets the corner radius of this layout's cards to 12 unless the caller asks for another, as the
// loading tasks card does with 14.
QFrame *compactCard(const QString &name, int radius = 12)
{
    return card(name, radius);
}

// The label and value are also kept as dynamic properties, so a row can be identified and read
// without going through its child labels. The label takes the stretch, which pushes the value to
// the right edge.
QWidget *metricRow(const QColor &color, const QString &icon, const QString &label,
                   const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("salesDashboardMetric"));
    row->setProperty("label", label);
    row->setProperty("value", value);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(8);
    h->addWidget(iconTile(icon, color, 26, 15, 0.08, 13, row));
    h->addWidget(text(label, 13, 400, {}, row), 1);
    h->addWidget(text(value, 13, 700, {}, row));
    return row;
}

// Carries the same object name and properties as metricRow, so a lookup by name finds both kinds.
// The 34 px left inset matches metricRow's 26 px tile plus its 8 px spacing, which puts this label
// under the label of the row above.
QWidget *subRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("salesDashboardMetric"));
    row->setProperty("label", label);
    row->setProperty("value", value);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(34, 0, 0, 2);
    h->addWidget(muted(label, 12, 400, row), 1);
    h->addWidget(text(value, 12, 600, {}, row));
    return row;
}

// With small set, the label is muted and both texts drop to size 12, and the value's weight falls
// from 600 to 400. The colour goes to the value alone; callers with no particular colour pass an
// invalid QColor.
QWidget *moneyLine(const QString &label, const QString &value, bool small, const QColor &color,
                   QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("salesDashboardMoneyLine"));
    row->setProperty("label", label);
    row->setProperty("value", value);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->addWidget(small ? muted(label, 12, 400, row) : text(label, 13, 400, {}, row), 1);
    h->addWidget(text(value, small ? 12 : 13, small ? 400 : 600, color, row));
    return row;
}

// The JSON keys are parameters, so one builder serves customers and products although their rows
// name the figures differently. An empty list still gives a card, with a line saying there is no
// data.
QWidget *simpleList(const QString &title, const QList<QJsonObject> &rows, const char *nameKey,
                    const char *countKey, const QString &unit, const char *amountKey,
                    const TilloraCurrencyDisplayData &data)
{
    auto *box = compactCard(QStringLiteral("salesDashboardList"));
    box->setProperty("title", title);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(6);
    v->addWidget(text(title, 15, 600, {}, box));
    v->addSpacing(2);
    if (rows.isEmpty()) v->addWidget(muted(QStringLiteral("No data"), 13, 400, box));
    // Stops after ten rows and takes them in the order given. Nothing is sorted here, so the
    // ranking is whatever the source delivered.
    for (int i = 0; i < std::min<qsizetype>(10, rows.size()); ++i) {
        const QJsonObject &row = rows[i];
        const QJsonValue name = row.value(QLatin1String(nameKey));
        auto *h = new QHBoxLayout;
        // A missing key and an explicit null both show a dash.
        auto *n = text(name.isUndefined() || name.isNull() ? QStringLiteral("—")
                                                           : lenient::textForm(name),
                       13, 400, {}, box);
        // Ignored lets the layout squeeze the label below the width of its text. Without it a long
        // name would set a minimum width for the whole card; now it gives way to the count and the
        // amount.
        n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(n, 1);
        h->addWidget(
            muted(lenient::textForm(row.value(QLatin1String(countKey)), QStringLiteral("0")) +
                      QLatin1Char(' ') + unit,
                  11, 400, box));
        h->addSpacing(6);
        h->addWidget(
            text(fmtMoney(data, asNum(row.value(QLatin1String(amountKey)))), 13, 600, {}, box));
        v->addLayout(h);
    }
    return box;
}

} // namespace

// Picks one of three cards from the page's task state. Loading is tested first, so an error that
// is still set does not show while tasks load; then comes the error, then the progress. The error
// and progress cards open the tasks dashboard on a click, while the loading card has no action.
QWidget *SalesDashboardPage::buildTasksCard(bool narrow)
{
    // The click handler is stored in the card and runs after this call has returned. It reaches
    // the page through a QPointer, so it does nothing once the page has been destroyed.
    QPointer<SalesDashboardPage> self(this);
    const auto open = [self] {
        if (self) self->openTasksDashboard();
    };
    if (m_tasksLoading) {
        auto *box = compactCard(QStringLiteral("salesDashboardTasksLoading"), 14);
        auto *v = new QVBoxLayout(box);
        v->addWidget(new TilloraLoadingPanel(QString(), 60, box));
        return box;
    }
    if (m_tasksError) {
        auto *box = new Clickable(open);
        box->setObjectName(QStringLiteral("salesDashboardTasksError"));
        // The sheet is passed as a function that reads the colours when it runs, not as a finished
        // string. The selector names the card because QLabel is a QFrame too, and a plain QFrame
        // rule would draw the same border around the texts inside.
        module_kit::themedSheet(box, [] {
            return QStringLiteral("QFrame#salesDashboardTasksError { background: %1; "
                                  "border: 1.4px solid %2; border-radius: 14px; }")
                .arg(module_kit::withAlpha(danger(), 0.08).name(QColor::HexArgb),
                     module_kit::withAlpha(danger(), 0.52).name(QColor::HexArgb));
        });
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(14, 12, 14, 12);
        auto *icon = module_kit::glyph(QStringLiteral("error_outline"), danger(), 28, box);
        h->addWidget(icon);
        auto *col = new QVBoxLayout;
        col->addWidget(text(QStringLiteral("Today Tasks Error"), 16, 600, danger(), box));
        col->addWidget(text(*m_tasksError, 13, 400, danger(), box));
        col->addWidget(text(QStringLiteral("Tap to open Tasks Dashboard"), 12, 700, danger(), box));
        h->addLayout(col, 1);
        auto *chevron = module_kit::glyph(QStringLiteral("chevron_right"), danger(), 22, box);
        h->addWidget(chevron);
        return box;
    }
    // No tasks counts as 0 instead of dividing by zero, and the clamp holds a done count above the
    // total at 1. For 3 of 8 this is 0.375, and lround turns 37.5 into 38 for the percentage. The
    // bar and the progress property use the unrounded value.
    const double progress =
        m_tasksTotal < 1 ? 0 : std::clamp(double(m_tasksDone) / m_tasksTotal, 0.0, 1.0);
    const int percent = int(std::lround(progress * 100));
    auto *box = new Clickable(open);
    box->setObjectName(QStringLiteral("salesDashboardTasks"));
    box->setProperty("progress", progress);
    module_kit::styleBox(box, 14, {}, {});
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->addWidget(text(QStringLiteral("Today Tasks Progress"), 15, 700, {}, box), 1);
    auto *chevron = module_kit::glyph(QStringLiteral("chevron_right"),
                                      OperationsThemeColors::operationsMuted(), 20, box);
    head->addWidget(chevron);
    v->addLayout(head);
    v->addSpacing(4);
    auto *line = muted(
        m_tasksTotal < 1
            ? QStringLiteral("No today tasks available")
            : QStringLiteral("%1 of %2 tasks completed today").arg(m_tasksDone).arg(m_tasksTotal),
        12, 400, box);
    line->setObjectName(QStringLiteral("salesDashboardTasksLine"));
    v->addWidget(line);
    v->addSpacing(12);
    auto *bar = new QFrame(box);
    bar->setFixedHeight(32);
    const QColor ok = success();
    // Without tasks the bar is flat in the border colour, which sets it apart from the pale
    // success tint of a day with tasks but none done.
    if (m_tasksTotal < 1)
        module_kit::themedSheet(bar, [] {
            return QStringLiteral("background: %1; border-radius: 16px; border: none;")
                .arg(OperationsThemeColors::operationsBorder().name());
        });
    else
        module_kit::themedSheet(bar, [progress] {
            const QColor ok = success();
            // The bar is one frame, and its gradient draws the filled part. Two stops 0.0001
            // either side of the progress make the change look like a hard edge: 0.375 gives stops
            // at 0.3749 and 0.3751, and the max and min keep them within 0 to 1. The order of the
            // arg() calls matters, since each fills the lowest placeholder numbers still left:
            // first %1 and %2, then %3, %4 and %5, the last of which appears twice.
            return QStringLiteral("background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 %1, "
                                  "stop:%3 %2, stop:%4 %5, stop:1 %5); border-radius: 16px; "
                                  "border: none;")
                .arg(module_kit::withAlpha(ok, 0.48).name(QColor::HexArgb),
                     module_kit::withAlpha(ok, 0.82).name(QColor::HexArgb))
                .arg(std::max(0.0, progress - 0.0001))
                .arg(std::min(1.0, progress + 0.0001))
                .arg(module_kit::withAlpha(ok, 0.10).name(QColor::HexArgb));
        });
    v->addWidget(bar);
    v->addSpacing(10);
    auto *pct = text(QString::number(percent) + QLatin1Char('%'), narrow ? 16 : 18, 600,
                     m_tasksTotal < 1 ? OperationsThemeColors::operationsMuted() : ok, box);
    pct->setObjectName(QStringLiteral("salesDashboardTasksPercent"));
    pct->setAlignment(Qt::AlignRight);
    v->addWidget(pct);
    return box;
}

// Builds the content afresh from one set of figures and returns it without a parent, so the caller
// must take ownership of it. The blocks follow from top to bottom: summary, tasks, money accounts,
// daily trends, top lists, comparison and a closing profit line. Money accounts, trends and
// comparison are left out when they have no data, while the top lists stay and say so.
QWidget *SalesDashboardPage::buildCompact(const DashboardFigures &f, bool narrow)
{
    // The chart tooltips below capture a copy of this, because they run after this function has
    // returned.
    const TilloraCurrencyDisplayData data = TilloraCurrencyDisplayScope::of(this);
    QPointer<SalesDashboardPage> self(this);
    // The 600 and 900 px breakpoints look at the window, while the space estimates further down
    // start from the page's own width(). The two differ by whatever else the window shows beside
    // the page, so one cannot stand in for the other.
    const int windowWidth = window() ? window()->width() : width();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("salesDashboardCompact"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);

    // Summary: the overview, and the service card beside it (or below) when there are services.
    auto *overview = compactCard(QStringLiteral("salesDashboardOverview"));
    auto *ov = new QVBoxLayout(overview);
    ov->setContentsMargins(14, 12, 14, 12);
    ov->setSpacing(4);
    // In a window under 600 px the title, date chip, filter and refresh button are not created at
    // all, rather than hidden. A lookup by their object names then finds nothing.
    if (windowWidth >= 600) {
        auto *title = text(QStringLiteral("Sales & Service Overview"), windowWidth >= 900 ? 15 : 14,
                           700, {}, overview);
        title->setWordWrap(true);
        ov->addWidget(title);
        auto *chips = new TilloraFlowLayout(nullptr, 10);
        auto *chip = new Clickable(
            [self] {
                if (self) self->pickCustomRange();
            },
            overview);
        chip->setObjectName(QStringLiteral("salesDashboardDateChip"));
        module_kit::themedSheet(chip, [] {
            return QStringLiteral("QFrame#salesDashboardDateChip { background: %1; border: "
                                  "1px solid %2; border-radius: 14px; }")
                .arg(module_kit::withAlpha(OperationsThemeColors::operationsText(), 0.03)
                         .name(QColor::HexArgb),
                     OperationsThemeColors::operationsBorder().name());
        });
        auto *ch = new QHBoxLayout(chip);
        ch->setContentsMargins(10, 5, 10, 5);
        auto *cal = module_kit::glyph(QStringLiteral("calendar_today"),
                                      OperationsThemeColors::operationsMuted(), 13, chip);
        ch->addWidget(cal);
        // One line of at most 180 px, cut with an ellipsis (the whole label as its tip).
        const QString range = m_range.label();
        auto *label = text(range, 12, 600, {}, chip);
        label->setObjectName(QStringLiteral("salesDashboardDateChipLabel"));
        // Measured with the label's own metrics, so the cut fits the font it is drawn in; the
        // label must have its font before this line.
        const QString shown = label->fontMetrics().elidedText(range, Qt::ElideRight, 180);
        label->setText(shown);
        if (shown != range) label->setToolTip(range);
        label->setMaximumWidth(180);
        ch->addWidget(label);
        chips->addWidget(chip);
        // Opens the same range picker as the date chip.
        auto *filter = new TilloraIconButton(
            QStringLiteral("filter_list"), QStringLiteral("Filters"),
            [self] {
                if (self) self->pickCustomRange();
            },
            overview);
        filter->setObjectName(QStringLiteral("salesDashboardFilter"));
        filter->setBoxSize(34);
        chips->addWidget(filter);
        chips->addWidget(refreshButton(QStringLiteral("salesDashboardRefresh"), 34, overview));
        ov->addLayout(chips);
        ov->addSpacing(4);
    }
    ov->addWidget(metricRow(primary(), QStringLiteral("storefront"), QStringLiteral("Total sales"),
                            fmtMoney(data, f.totalSales()), overview));
    ov->addWidget(rule(overview));
    ov->addWidget(metricRow(success(), QStringLiteral("check_circle"), QStringLiteral("Collected"),
                            fmtMoney(data, f.collected()), overview));
    ov->addWidget(
        subRow(QStringLiteral("Invoice payments"), fmtMoney(data, f.invoicePayments()), overview));
    ov->addWidget(
        subRow(QStringLiteral("Debt payments"), fmtMoney(data, f.debtPayments()), overview));
    ov->addWidget(rule(overview));
    ov->addWidget(metricRow(warning(), QStringLiteral("account_balance_wallet"),
                            QStringLiteral("Outstanding"), fmtMoney(data, f.outstanding()),
                            overview));
    // The amount is f.profit() in both cases; hasService changes the label alone.
    ov->addWidget(
        metricRow(secondary(), QStringLiteral("trending_up"),
                  f.hasService ? QStringLiteral("Profit") : QStringLiteral("Sales profit"),
                  fmtMoney(data, f.profit()), overview));
    ov->addWidget(rule(overview));
    auto *facts = new QGridLayout;
    facts->setHorizontalSpacing(10);
    facts->setVerticalSpacing(8);
    struct Fact
    {
        QString icon;
        QString label;
        QString value;
    };
    QList<Fact> factList{
        {QStringLiteral("receipt"), QStringLiteral("Invoices"), countText(f.invoiceCount())},
        {QStringLiteral("pie_chart"),
         f.hasService ? QStringLiteral("Profit margin") : QStringLiteral("Gross margin"),
         fmtPercent(f.profitMargin())},
        {QStringLiteral("speed"), QStringLiteral("Collection rate"),
         fmtPercent(f.collectionRate())}};
    // Returns appear only when there are some, so the grid holds three or four facts. With three
    // facts and two columns the last row is half empty.
    if (f.returns().isPositive())
        factList.push_back({QStringLiteral("assignment_return"), QStringLiteral("Returns"),
                            fmtMoney(data, f.returns())});
    // Two facts a row when the grid (the overview's width less its padding) has 330 px.
    const int inner = width() - (narrow ? 16 : 32);
    // Estimated from the page width, because the new widgets have not been laid out yet and have
    // no real size. The 3 parts of 10 and the 12 px gap repeat the stretch factors and spacing of
    // the pair below. With services, an 880 px page that is not narrow in a 1000 px window has 848
    // px inside; the overview gets 836 * 3 / 10 = 250, less 28 of margins is 222, so one column.
    // Without services 848 - 28 = 820 gives two.
    const int overviewWidth = f.hasService && windowWidth >= 600 ? (inner - 12) * 3 / 10 : inner;
    const int columns = overviewWidth - 28 >= 330 ? 2 : 1;
    for (int i = 0; i < factList.size(); ++i) {
        auto *h = new QHBoxLayout;
        h->setSpacing(6);
        auto *icon = module_kit::glyph(factList[i].icon, OperationsThemeColors::operationsMuted(),
                                       14, overview);
        icon->setObjectName(QStringLiteral("salesDashboardFactIcon"));
        h->addWidget(icon);
        h->addWidget(muted(factList[i].label, 11, 400, overview), 1);
        auto *value = text(factList[i].value, 11, 600, {}, overview);
        value->setObjectName(QStringLiteral("salesDashboardFact"));
        value->setProperty("label", factList[i].label);
        h->addWidget(value);
        // Fills row by row: with two columns the fact at index 2 lands in row 1, column 0.
        facts->addLayout(h, i / columns, i % columns);
    }
    ov->addLayout(facts);

    // Stays the overview alone unless there are services; then a wrapper holding both cards
    // replaces it, and the wrapper's layout takes the overview as its child.
    QWidget *summary = overview;
    if (f.hasService) {
        const Decimal revenue = asNum(f.service.value(QLatin1String("revenue_usd")));
        const Decimal expenses = asNum(f.service.value(QLatin1String("expenses_usd")));
        const Decimal serviceProfit = asNum(f.service.value(QLatin1String("profit_usd")));
        // Cut to a whole number, so a usage of 0.6 counts as none both in the test below and for
        // the Usage line.
        const Decimal usage = asNum(f.service.value(QLatin1String("usage_count"))).truncated(0);
        // An empty widget that stays in the second slot when the service has no figures to show.
        // In the side-by-side arrangement it holds the 7 parts, so the overview keeps the 3-part
        // width assumed above.
        QWidget *serviceCard = new QWidget;
        // One positive figure is enough to show the card. A negative profit on its own does not,
        // as just positive amounts and usage are tested.
        if (revenue.isPositive() || expenses.isPositive() || serviceProfit.isPositive() ||
            usage >= Decimal::fromInt(1)) {
            auto *sc = compactCard(QStringLiteral("salesDashboardService"));
            // 230 px of content plus the 12 px margins above and below. The fixed height gives the
            // chart, which is added with a stretch, a definite space to fill.
            sc->setFixedHeight(230 + 24);
            auto *h = new QHBoxLayout(sc);
            h->setContentsMargins(14, 12, 14, 12);
            h->setSpacing(12);
            auto *left = new QVBoxLayout;
            auto *leftBox = new QWidget(sc);
            leftBox->setFixedWidth(140);
            leftBox->setLayout(left);
            left->setContentsMargins(0, 0, 0, 0);
            left->addWidget(muted(QStringLiteral("Services"), 12, 400, leftBox));
            // A long amount takes smaller type to stay whole in its 140 px column.
            left->addWidget(fitText(fmtMoney(data, revenue), 26, 14, 700, {}, leftBox));
            left->addWidget(muted(QStringLiteral("Revenue in selected period"), 11, 400, leftBox));
            left->addStretch();
            left->addWidget(moneyLine(QStringLiteral("Expenses"), fmtMoney(data, expenses), true,
                                      danger(), leftBox));
            // Zero profit takes the success colour; a loss alone switches to the warning colour.
            left->addWidget(moneyLine(QStringLiteral("Profit"), fmtMoney(data, serviceProfit), true,
                                      serviceProfit.isNegative() ? warning() : success(), leftBox));
            if (usage.isPositive())
                left->addWidget(
                    moneyLine(QStringLiteral("Usage"), usage.toText(), true, primary(), leftBox));
            h->addWidget(leftBox);
            auto *right = new QVBoxLayout;
            right->addWidget(text(QStringLiteral("Service revenue by day"), 12, 600, {}, sc));
            QList<double> values;
            QStringList dates;
            // Both lists grow by one entry per row, so one index stands for the same day in each.
            // The revenue is accepted under either of two keys.
            for (const QJsonObject &row : f.serviceTrends) {
                values.push_back(asNum(eitherKey(row, "revenue_usd", "revenue")).toDouble());
                dates.push_back(lenient::textForm(row.value(QLatin1String("date"))));
            }
            // Without trend rows a single zero point is put in. This keeps n at 1 or more, so the
            // code below has a point to draw and a value range to work from.
            if (values.isEmpty()) {
                values.push_back(0);
                dates.push_back(QString());
            }
            const int n = int(values.size());
            // Marks every day up to 12 days, every 4th up to 24 and every 7th beyond that, and the
            // last day as well. With 30 days the marked positions are 0, 7, 14, 21, 28 and 29.
            // These are candidates; spacedLabels later decides with the real distance between
            // days.
            const int step = n <= 12 ? 1 : n <= 24 ? 4 : 7;
            ChartLines lines;
            ChartLine line;
            line.colour = primary();
            line.width = 2.2;
            line.fill = module_kit::withAlpha(primary(), 0.18);
            line.fillTo = module_kit::withAlpha(primary(), 0.03);
            line.dots = true;
            line.dotFill = OperationsThemeColors::operationsSurface();
            for (int i = 0; i < n; ++i)
                line.points.push_back(QPointF(i, values.at(i)));
            lines.lines = {line};
            lines.smooth = false;
            lines.top = topOf(values, 1.25);
            // A single day would give an axis of zero length, so the end is held at 1 or more.
            lines.xMax = std::max(1, n - 1);
            // The cast to qint64 cuts the fraction off, so a label value of 37.5 reads 37. The
            // axis carries plain numbers; the tooltip shows the amount formatted as money.
            lines.yLabels = quarterLabels(
                0, lines.top, [](double value) { return QString::number(qint64(value)); });
            for (int i = 0; i < n; ++i)
                if (i % step == 0 || i == n - 1) {
                    const QString label = dayOf(dates.value(i), QStringLiteral("dd MMM"));
                    if (!label.isEmpty()) lines.xLabels.push_back({label, double(i)});
                }
            lines.labelsFont = tilloraFont(9, 400);
            // The card takes 7 parts of 10 beside the overview (else the whole width), less its
            // 140 px column and the value axis.
            const int inner = width() - (narrow ? 16 : 32);
            const double cardWidth = windowWidth >= 600 ? (inner - 12) * 0.7 : inner;
            // 28 is the card's side margins, 152 the 140 px column with its 12 px gap, and 40 the
            // value axis. An 880 px page that is not narrow, side by side, gives 836 * 0.7 =
            // 585.2, less 220 leaves 365.2; over 30 days that is about 12.6 px from one day to the
            // next. Changing the column, margins or stretch factors means changing these numbers
            // too.
            const double plotWidth = cardWidth - 28 - 152 - 40;
            lines.xLabels =
                spacedLabels(lines.xLabels, plotWidth / std::max(1, n - 1), lines.labelsFont);
            lines.grid = OperationsThemeColors::operationsBorder();
            lines.labels = OperationsThemeColors::operationsMuted();
            lines.margins = QMargins(0, 4, 6, 0);
            // Captures copies, since the chart calls this after the local lists are gone. The
            // series number is ignored because there is just one line. QList::value gives a
            // default for an index out of range, where at() would assert.
            lines.tooltip = [dates, values, data](int, int i) {
                return dayOf(dates.value(i), QStringLiteral("dd MMM")) + QLatin1Char('\n') +
                       fmtMoney(data, *Decimal::fromDouble(values.value(i)));
            };
            QWidget *chart = nullptr;
            // charts() can return null, and a placeholder then takes the chart's place, so the
            // lines below can lay out either one without a further test.
            if (const ChartsApi *api = charts())
                chart = api->createLines(lines, kChartAnimationMs, sc);
            else
                chart = chartUnavailable(QStringLiteral("salesDashboardServiceUnavailable"));
            chart->setObjectName(QStringLiteral("salesDashboardServiceChart"));
            right->addWidget(chart, 1);
            h->addLayout(right, 1);
            // The empty placeholder has no parent and is in no layout yet, so nothing else would
            // free it. It has to go before the pointer is replaced.
            delete serviceCard;
            serviceCard = sc;
        }
        auto *pair = new QWidget;
        // Side by side at 3 to 7 in a window of 600 px or more, stacked below that. The top
        // alignment leaves both cards at their own height instead of stretching the shorter one.
        // The column estimate for the facts and the chart width above rely on these same factors
        // and the 12 px gap.
        if (windowWidth >= 600) {
            auto *row = new QHBoxLayout(pair);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(12);
            row->addWidget(overview, 3, Qt::AlignTop);
            row->addWidget(serviceCard, 7, Qt::AlignTop);
        } else {
            auto *col = new QVBoxLayout(pair);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(12);
            col->addWidget(overview);
            col->addWidget(serviceCard);
        }
        summary = pair;
    }
    v->addWidget(summary);
    // Built whatever the figures hold, because its state comes from the page's task members and
    // not from f.
    v->addWidget(buildTasksCard(narrow));

    // Money accounts.
    if (!f.moneyRows.isEmpty()) {
        auto *money = card(QStringLiteral("salesDashboardMoneyCard"), 10);
        auto *mv = new QVBoxLayout(money);
        mv->setContentsMargins(14, 12, 14, 12);
        auto *head = new QHBoxLayout;
        auto *wallet =
            module_kit::glyph(QStringLiteral("account_balance_wallet"), primary(), 18, money);
        head->addWidget(wallet);
        head->addWidget(text(QStringLiteral("Money Accounts"), 14, 600, {}, money), 1);
        mv->addLayout(head);
        mv->addSpacing(16);
        // The card's body: the page less its insets, the card's padding and the scroll bar.
        const int body = width() - 60 - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The accounts take a fixed 560 px and the spacers around the rule 44, so at the limit of
        // 760 less than 160 px remain for the totals. A narrow layout stacks them in any case. The
        // direction is chosen once on a QBoxLayout, so both arrangements add their widgets through
        // the same code.
        const bool side = !narrow && body >= 760;
        auto *bodyBox = new QBoxLayout(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        auto *accounts = new QVBoxLayout;
        for (int i = 0; i < f.moneyRows.size(); ++i) {
            const QJsonObject &row = f.moneyRows[i];
            // The rule goes before a row and skips the first, so none is left hanging after the
            // last account.
            if (i > 0) accounts->addWidget(rule(money));
            auto *h = new QHBoxLayout;
            QLabel *amount = moneyAccountLine(h, row, data, 6, 600, money);
            // Each account has a horizontal layout of its own, so nothing but the fixed width and
            // right alignment lines the amounts up as a column.
            amount->setFixedWidth(narrow ? 108 : 132);
            amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            accounts->addLayout(h);
        }
        auto *accountsBox = new QWidget(money);
        accountsBox->setLayout(accounts);
        if (side) accountsBox->setFixedWidth(560);
        bodyBox->addWidget(accountsBox);
        if (side) {
            bodyBox->addSpacing(22);
            auto *line = rule(money, true);
            // A fixed height, so the rule does not stretch with the taller of the two columns.
            line->setFixedHeight(262);
            bodyBox->addWidget(line);
            bodyBox->addSpacing(22);
        } else {
            bodyBox->addWidget(rule(money));
        }
        auto *totals = new QVBoxLayout;
        totals->addWidget(muted(QStringLiteral("Currency totals"), 12, 600, money));
        // One line per currency code, written in that currency; the amounts of different
        // currencies are not added together here.
        for (const auto &[code, sum] : currencyTotals(data, f.moneyRows))
            totals->addWidget(moneyLine(code, fmtNativeMoney(data, sum, code), false, {}, money));
        totals->addWidget(rule(money));
        totals->addWidget(muted(QStringLiteral("Base summary"), 12, 600, money));
        // Looks a figure up in the closing record and formats it as base money. These figures are
        // read as delivered and not summed from the account rows above. The capture by reference
        // holds because the lambda is used within this block alone.
        const auto base = [&](const char *key) {
            return fmtBaseMoney(data, asNum(f.closing.value(QLatin1String(key))));
        };
        totals->addWidget(
            moneyLine(QStringLiteral("Counted"), base("counted_usd"), false, {}, money));
        totals->addWidget(
            moneyLine(QStringLiteral("Collected"), base("period_received_usd"), false, {}, money));
        totals->addWidget(moneyLine(QStringLiteral("Invoice payments"), base("invoice_paid_usd"),
                                    true, {}, money));
        totals->addWidget(moneyLine(QStringLiteral("Debt payments"),
                                    base("customer_debt_payments_usd"), true, {}, money));
        totals->addWidget(
            moneyLine(QStringLiteral("Expected"), base("expected_usd"), false, {}, money));
        const Decimal diff = asNum(f.closing.value(QLatin1String("difference_usd")));
        // A surplus takes the success colour and a shortfall the danger colour. Exactly zero
        // passes an invalid QColor, the same as the lines that ask for no colour.
        totals->addWidget(moneyLine(QStringLiteral("Difference"), base("difference_usd"), false,
                                    diff.isPositive()   ? success()
                                    : diff.isNegative() ? danger()
                                                        : QColor(),
                                    money));
        bodyBox->addLayout(totals, 1);
        mv->addLayout(bodyBox);
        v->addWidget(money);
    }

    // Daily trends.
    if (!f.salesTrends.isEmpty()) {
        auto *trend = compactCard(QStringLiteral("salesDashboardTrends"));
        auto *tv = new QVBoxLayout(trend);
        tv->setContentsMargins(14, 12, 14, 12);
        tv->addWidget(text(QStringLiteral("Daily Sales Trends"), 15, 600, {}, trend));
        tv->addSpacing(8);
        QList<double> salesValues, collectedValues, profitValues;
        QStringList dates;
        // The four lists get one entry per row, so an index means the same day in all of them.
        for (const QJsonObject &row : f.salesTrends) {
            salesValues.push_back(asNum(row.value(QLatin1String("sales"))).toDouble());
            collectedValues.push_back(asNum(row.value(QLatin1String("collected"))).toDouble());
            profitValues.push_back(asNum(row.value(QLatin1String("profit"))).toDouble());
            dates.push_back(lenient::textForm(row.value(QLatin1String("date"))));
        }
        // The three lines share one axis, so its limits must come from all their values together.
        const QList<double> every = salesValues + collectedValues + profitValues;
        // Starting at 0 keeps the zero line on the axis when the values are all positive, and the
        // bottom goes lower only for a negative one: 50, -20 and 10 give -20.
        double lowest = 0;
        for (const double x : every)
            lowest = std::min(lowest, x);
        const QStringList names{QStringLiteral("Sales"), QStringLiteral("Collected"),
                                QStringLiteral("Profit")};
        // Must keep the order of names and colours. The loop below pairs values and colours by
        // index, and the tooltip uses the series number to pick both the name and the values.
        const QList<QList<double>> all{salesValues, collectedValues, profitValues};
        const QList<QColor> colours{primary(), success(), secondary()};
        ChartLines lines;
        for (int k = 0; k < 3; ++k) {
            ChartLine line;
            line.colour = colours[k];
            line.width = 2;
            for (int i = 0; i < all[k].size(); ++i)
                line.points.push_back(QPointF(i, all[k].at(i)));
            lines.lines.push_back(line);
        }
        const int n = int(dates.size());
        // Bottom and top have to be set before quarterLabels reads them below.
        lines.bottom = lowest;
        lines.top = topOf(every, 1.2);
        lines.xMax = std::max(1, n - 1);
        lines.yLabels = quarterLabels(lines.bottom, lines.top,
                                      [](double value) { return QString::number(qint64(value)); });
        for (int i = 0; i < n; ++i) {
            const QString d = dates.value(i);
            // For text in the form yyyy-MM-dd, characters 8 and 9 are the day of the month. Text
            // shorter than ten characters is shown as it stands.
            lines.xLabels.push_back({d.size() >= 10 ? d.mid(8, 2) : d, double(i)});
        }
        // Set before spacedLabels, which is given this font. On an 880 px page that is not narrow,
        // 30 days leave (880 - 32 - 28 - 50) / 29, about 26.6 px a day; the divisor is a double to
        // keep the fraction and is held at 1 or more for a single day.
        lines.labelsFont = tilloraFont(9, 400);
        // As many day labels as fit across the card, less the value axis.
        lines.xLabels = spacedLabels(
            lines.xLabels, (width() - (narrow ? 16 : 32) - 28 - 50) / double(std::max(1, n - 1)),
            lines.labelsFont);
        lines.grid = OperationsThemeColors::operationsBorder();
        lines.verticalGrid = module_kit::withAlpha(OperationsThemeColors::operationsBorder(), 0.55);
        lines.labels = OperationsThemeColors::operationsMuted();
        lines.margins = QMargins(0, 4, 6, 0);
        // Holds copies for the same reason as the service chart's tooltip, but here the series
        // number matters, as three lines share the chart.
        lines.tooltip = [names, all, data](int s, int i) {
            return names[s] + QLatin1Char('\n') +
                   fmtMoney(data, *Decimal::fromDouble(all[s].value(i)));
        };
        QWidget *chart = nullptr;
        if (const ChartsApi *api = charts())
            chart = api->createLines(lines, kChartAnimationMs, trend);
        else
            chart = chartUnavailable(QStringLiteral("salesDashboardTrendsUnavailable"));
        chart->setObjectName(QStringLiteral("salesDashboardTrendsChart"));
        // This card has no height of its own to stretch into, unlike the service card, so the
        // chart itself is given one.
        chart->setFixedHeight(narrow ? 220 : 260);
        tv->addWidget(chart);
        v->addWidget(trend);
    }

    // Top lists.
    v->addWidget(simpleList(QStringLiteral("Top Customers"), f.topCustomers, "customer",
                            "invoice_count", QStringLiteral("inv"), "total_sales_usd", data));
    v->addWidget(simpleList(QStringLiteral("Top Products"), f.topProducts, "product", "qty",
                            QStringLiteral("qty"), "sales_usd", data));

    // Comparison.
    if (!f.comparison.isEmpty()) {
        auto *cmp = compactCard(QStringLiteral("salesDashboardComparison"));
        auto *cv = new QVBoxLayout(cmp);
        cv->setContentsMargins(14, 12, 14, 12);
        cv->setSpacing(4);
        // The range type affects the title alone; the amounts below are looked up under both the
        // period and the month keys either way.
        const bool month = lenient::textForm(f.comparison.value(QLatin1String("range_type"))) ==
                           QLatin1String("month");
        auto *title =
            text(month ? QStringLiteral("Monthly Comparison") : QStringLiteral("Period Comparison"),
                 15, 600, {}, cmp);
        title->setObjectName(QStringLiteral("salesDashboardComparisonTitle"));
        cv->addWidget(title);
        cv->addSpacing(4);
        // A kind's figures this period and the last, and the change between them.
        struct Keys
        {
            // current and currentMonth are two possible keys for one figure, and so are previous
            // and lastMonth; the difference and the percentage have one key each. The calls below
            // fill the struct by position and the fields share one type, so reordering them would
            // swap figures without a compile error.
            const char *current, *currentMonth, *previous, *lastMonth, *difference, *percent;
        };
        // Adds three lines for one kind of figure to the card. The difference and percentage are
        // taken from the record as delivered, not worked out from the two amounts shown above
        // them.
        const auto compare = [&](const QString &what, const QJsonObject &figures, const Keys &k) {
            cv->addWidget(
                moneyLine(what + QStringLiteral(" (current)"),
                          fmtMoney(data, asNum(eitherKey(figures, k.current, k.currentMonth))),
                          false, {}, cmp));
            cv->addWidget(
                moneyLine(what + QStringLiteral(" (previous)"),
                          fmtMoney(data, asNum(eitherKey(figures, k.previous, k.lastMonth))), false,
                          {}, cmp));
            cv->addWidget(muted(
                QStringLiteral("Change: ") +
                    fmtMoney(data, asNum(figures.value(QLatin1String(k.difference)))) +
                    QStringLiteral(" (") + asNum(figures.value(QLatin1String(k.percent))).fixed(2) +
                    QStringLiteral("%)"),
                12, 400, cmp));
        };
        compare(QStringLiteral("Sales"), asMap(f.comparison.value(QLatin1String("sales"))),
                {"current_period_total_usd", "current_month_total_usd", "previous_period_total_usd",
                 "last_month_total_usd", "difference_usd", "percent_change"});
        // Service revenue is compared only when the figures include services, even if the
        // comparison record has an entry for it.
        if (f.hasService) {
            cv->addSpacing(6);
            compare(QStringLiteral("Service revenue"),
                    asMap(f.comparison.value(QLatin1String("service"))),
                    {"current_period_revenue_usd", "current_month_revenue_usd",
                     "previous_period_revenue_usd", "last_month_revenue_usd",
                     "revenue_difference_usd", "revenue_percent_change"});
        }
        v->addWidget(cmp);
    }
    // Repeats the f.profit() amount of the overview; hasService again changes just the wording.
    auto *profitLine = muted(
        (f.hasService ? QStringLiteral("Profit (Sales + Service): ") : QStringLiteral("Profit: ")) +
            fmtMoney(data, f.profit()),
        12, 600, page);
    profitLine->setObjectName(QStringLiteral("salesDashboardProfitLine"));
    profitLine->setAlignment(Qt::AlignRight);
    // The negative spacer draws the profit line closer to the block above than the 16 px kept
    // between the other blocks.
    v->addSpacing(-8);
    v->addWidget(profitLine);
    return page;
}

} // namespace mirvanto
