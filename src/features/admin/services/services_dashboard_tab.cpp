/*
 * Shows a business's service figures for a month or for chosen dates as cards, charts and a table.
 * Filters, F5, Retry and Refresh lead to load(), which stores the reply or an error in members and
 * calls render(); that replaces the old body with one built from those members. Crossing a width
 * band, a currency change and a theme switch call render() without a new request. Amounts stay in
 * the base currency in the stored reply and are converted while the widgets are built, so a
 * changed rate needs a rebuild, not a reload.
 */
#include "features/admin/services/services_dashboard_tab.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/list_reply.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/services/api/service_records.h"
#include "features/admin/services/services_colors.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_nav.h"
#include "features/admin/services/services_ui.h"
#include "platform/charts_api.h"
#include "platform/dialogs.h"
#include "platform/loadable_module.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_ratio_grid_layout.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace mirvanto {

using namespace services_dashboard;

namespace {

constexpr int kAnimationMs = 150;

// May be null, so callers test it: the line and bar charts then give way to a message, while the
// expense split drops its ring and keeps its legend.
const ChartsApi *charts()
{
    return loadableModule<ChartsApi>(kChartsModule, kChartsEntry);
}

// One look for the tab's empty and unavailable messages. The parent may be null, since charts are
// built before the panel that takes them in.
QLabel *centred(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = services_ui::label(text, 13, 500, module_kit::muted, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A glyph in a colour of its own (the key figures' accents).
class AccentIcon : public QWidget
{
public:
    AccentIcon(QString icon, QColor colour, QWidget *parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
        , m_colour(std::move(colour))
    {
        // The glyph is painted at this same size, so the two numbers must change together. The
        // colour is fixed at construction; after a theme switch the new one arrives with the new
        // icon that render() builds.
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGlyph(p, QRectF(rect()), m_icon, m_colour, 20);
    }

private:
    QString m_icon;
    QColor m_colour;
};

// Walks from the bottom of the scale to its top by its grid step: a scale of 0 to 12 gives labels
// at 0, 3, 6, 9 and 12.
QList<ChartAxisLabel> yLabelsOf(const Scale &scale)
{
    QList<ChartAxisLabel> labels;
    const double step = scale.gridStep();
    // The thousandth of a step of slack keeps the top label when repeated addition of doubles ends
    // a hair above the maximum.
    for (double v = scale.min; v <= scale.max + step / 1000; v += step)
        labels.push_back({axisText(v), v});
    return labels;
}

} // namespace

// Renders once straight away, so the tab has a body before the first request; the request itself
// starts later, from the event loop. The query begins at the current month with day grouping.
ServicesDashboardTab::ServicesDashboardTab(std::optional<qint64> businessId, ServicesAccess access,
                                           QWidget *parent)
    : QWidget(parent)
    , m_businessId(businessId)
    , m_access(std::move(access))
    , m_query(ServiceDashboardQuery::thisMonth(QDate::currentDate()))
{
    setObjectName(QStringLiteral("servicesDashboard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer self(this);
    // The stored reply holds base amounts, so new rates or another display currency need a rebuild
    // and no request. The pointer guards against a call that comes after the tab has gone.
    ServicesCurrencyScope::watch(this, [self] {
        if (self) self->render();
    });
    render();
    // Its colours are read while it is built: a theme switch builds it again.
    followTheme(this, [this] {
        // Switched off for this one rebuild, so that the charts take their new colours without
        // playing their entrance again. It must go back on for later renders to animate.
        m_animateCharts = false;
        render();
        m_animateCharts = true;
    });
    // Pulling the page down to reload is F5 here.
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    // The key works while the focus is in this tab or one of its children, not elsewhere in the
    // window.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, [this] { load(); });
    // Runs after control returns to the event loop, so load() does not start inside the
    // constructor. The timer is bound to the tab and is dropped with it.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

// The edges belong to the upper band: 719 is compact, 720 to 779 narrow, 780 and up wide. Compact
// stacks the charts and shortens the table; narrow sets the charts side by side but keeps the
// buttons inside the page; wide moves the buttons to a bar under the body.
ServicesDashboardTab::Band ServicesDashboardTab::band() const
{
    if (width() < 720) return Band::compact;
    if (width() < 780) return Band::narrow;
    return Band::wide;
}

void ServicesDashboardTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Within a band the layouts stretch by themselves, so the widgets and the scroll position
    // survive. A rebuild is needed when an edge is crossed, because the set of widgets differs
    // between bands.
    if (m_renderedBand != band()) render();
}

// Converts with the scope's data at the moment of the call, and the text does not follow later
// changes by itself. A missing or unreadable figure counts as zero.
QString ServicesDashboardTab::moneyText(const QJsonValue &usd, bool compact) const
{
    return ServicesCurrency::of(this).moneyFromUsd(num(usd), compact);
}

QCoro::Task<> ServicesDashboardTab::load()
{
    QPointer self(this);
    // No request is made and no ticket taken without a business. The state is cleared so that
    // neither a spinner nor an old error remains behind the prompt to select one.
    if (!m_businessId) {
        m_data = QJsonObject();
        m_loading = false;
        m_error.reset();
        render();
        co_return;
    }
    // Taken before the first await, so overlapping loads hold different tickets and the older one
    // can be told apart when it ends, whichever reply comes first.
    const int ticket = m_loads.next();
    ++m_loadCount;
    m_loading = true;
    m_error.reset();
    // Puts the spinner up at once. In the wide band it also rebuilds the action bar, whose Refresh
    // button then has no action until the load ends.
    render();
    std::optional<QString> error;
    QJsonObject data;
    try {
        ServiceRequestContext context;
        context.businessHeaders = m_businessId;
        const HttpClient client = ApiClient::scoped(QString());
        // The parameters are read from the query before the coroutine suspends, so filters applied
        // during the wait do not alter this request.
        const HttpResponse reply = co_await client.get(QStringLiteral("dashboard/overview/"),
                                                       context.options(m_query.params()));
        // A reply that is no record, or one holding none of the figures, is a failure to read
        // it, never a business with no figures.
        data = list_reply::figuresOf(reply.json(), QStringLiteral("services dashboard"),
                                     {"kpis", "summary", "trend", "expense_split", "by_service"});
    } catch (...) {
        // Kept in a local for now: the tab may have been destroyed during the wait, and members
        // can be written again after the check that follows.
        error = tilloraErrorMessage(std::current_exception(), QStringLiteral("Request failed"));
    }
    // A reply of an older load is dropped: filters applied meanwhile asked again.
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    // A failure leaves the last good reply in place, but it is not shown: buildContent() looks at
    // the error first. The next good reply replaces it.
    if (error)
        m_error = error;
    else
        m_data = data;
    m_loading = false;
    render();
}

// Sets a custom range and asks again. The month cursor keeps its old value, which is ignored while
// the range is custom.
void ServicesDashboardTab::applyFilters(QDate start, QDate end, QString group,
                                        bool includeUnassigned)
{
    // Dates given backwards are put in order: 10 March to 2 March is sent as from 2 March to 10
    // March.
    if (end < start) std::swap(start, end);
    m_query.range = ServiceDashboardRange::custom;
    m_query.customStart = start;
    m_query.customEnd = end;
    m_query.group = group.isEmpty() ? QStringLiteral("day") : group;
    m_query.includeUnassigned = includeUnassigned;
    load();
}

void ServicesDashboardTab::resetToThisMonth()
{
    // A fresh query also returns the grouping and the unassigned switch to their defaults. The
    // date is read again, so a tab left open into a new month resets to the new one.
    m_query = ServiceDashboardQuery::thisMonth(QDate::currentDate());
    load();
}

// ---- the view ---------------------------------------------------------------------------

void ServicesDashboardTab::render()
{
    const Band b = band();
    // Remembers the band this body is built for, which is what resizeEvent() compares with.
    m_renderedBand = b;
    // The new body has no parent yet; placing it in the layout makes it a child of the tab. It is
    // complete before the old one is taken out.
    QWidget *next = buildContent(b);
    if (m_body) {
        layout()->replaceWidget(m_body, next);
        // Deletion waits for the event loop because render() can run inside a click on a button of
        // the old body: Retry calls load(), which renders at once, while that button's handler is
        // still on the stack.
        m_body->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    m_body = next;

    // The bar is replaced along with the body, since its presence depends on the band and its
    // Refresh button on the loading state. It is hidden first because its deletion is delayed and
    // it has already left the layout.
    if (m_actions) {
        layout()->removeWidget(m_actions);
        m_actions->hide();
        m_actions->deleteLater();
        m_actions = nullptr;
    }
    if (m_businessId && b == Band::wide) {
        // A bar of its own under the body, at its right: floating over the body, the buttons
        // covered the chart and the table under them.
        m_actions = new QWidget(this);
        m_actions->setObjectName(QStringLiteral("servicesDashboardActions"));
        auto *row = new QHBoxLayout(m_actions);
        row->setContentsMargins(16, 8, 20, 16);
        row->setSpacing(8);
        row->addStretch(1);
        auto *filters = new TilloraIconButton(
            QStringLiteral("filter_list"), QStringLiteral("Filters"), [this] { openFilters(); },
            m_actions);
        filters->setObjectName(QStringLiteral("servicesDashboardFilters"));
        row->addWidget(filters);
        // During a load the button gets an empty action in place of load(); the render that ends
        // the load gives it back. F5 is not held back this way, and the tickets sort out a second
        // request.
        auto *refresh = new TilloraIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"),
                                              m_loading ? std::function<void()>()
                                                        : std::function<void()>([this] { load(); }),
                                              m_actions);
        refresh->setObjectName(QStringLiteral("servicesDashboardRefresh"));
        row->addWidget(refresh);
        if (m_access.canCreateAnyExpense()) {
            auto *create = new TilloraButton(
                QStringLiteral("New Expense"), [this] { openExpenseTypePicker(); },
                TilloraButtonVariant::primary, QStringLiteral("add"), m_actions);
            create->setObjectName(QStringLiteral("servicesDashboardNew"));
            create->setButtonHeight(44);
            row->addWidget(create);
        }
        layout()->addWidget(m_actions);
    }
}

// The order of the tests is the order of importance: no business, then a running load, then an
// error, then the figures. Old figures are therefore hidden while a new load runs or after it has
// failed. The returned widget has no parent; render() places it.
QWidget *ServicesDashboardTab::buildContent(Band b)
{
    if (!m_businessId)
        return centred(QStringLiteral("Please select a Business first."),
                       QStringLiteral("servicesDashboardNoBusiness"), nullptr);
    if (m_loading) return services_ui::spinner();
    if (m_error) {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        auto *box = services_ui::box(QStringLiteral("servicesDashboardError"), 10,
                                     services_ui::withAlpha(theme_role::danger(), 0.08), {}, page);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(14, 12, 14, 12);
        row->addWidget(new TilloraIcon(QStringLiteral("error_outline"), 20, false, box));
        auto *text = services_ui::label(*m_error, 13, 500, services_colors::loadErrorText, box);
        text->setObjectName(QStringLiteral("servicesDashboardErrorText"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        // Asks again with the query unchanged, so the filters in force at the failure are kept.
        auto *retry = new TilloraButton(
            QStringLiteral("Retry"), [this] { load(); }, TilloraButtonVariant::ghost,
            QStringLiteral("refresh"), box);
        retry->setObjectName(QStringLiteral("servicesDashboardRetry"));
        row->addWidget(retry);
        column->addWidget(box);
        column->addStretch(1);
        return page;
    }

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("servicesDashboardScroll"));
    // Makes the page as wide as the viewport, so that cards, charts and table stretch with the
    // tab; content taller than the viewport scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("servicesDashboardContent"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(14);
    scroll->setWidget(page);

    // Below the wide band render() makes no action bar, so Filters and New Expense stand at the
    // top of the page and scroll with it. Refresh has no button here; F5 does its work.
    if (b != Band::wide) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *filters = new TilloraButton(
            QStringLiteral("Filters"), [this] { openFilters(); }, TilloraButtonVariant::outline,
            QStringLiteral("filter_list"), page);
        filters->setObjectName(QStringLiteral("servicesDashboardFiltersButton"));
        filters->setButtonHeight(38);
        row->addWidget(filters);
        if (m_access.canCreateAnyExpense()) {
            auto *create = new TilloraButton(
                QStringLiteral("New Expense"), [this] { openExpenseTypePicker(); },
                TilloraButtonVariant::primary, QStringLiteral("add"), page);
            create->setObjectName(QStringLiteral("servicesDashboardNewButton"));
            create->setButtonHeight(38);
            row->addWidget(create);
        }
        column->addLayout(row);
    }
    column->addWidget(buildKpis(b, page));
    column->addWidget(buildCharts(b, page));
    column->addWidget(services_ui::label(QStringLiteral("Service Performance"),
                                         b == Band::compact ? 15 : 17, 700, {}, page));
    column->addWidget(serviceTable(b, page));
    // Takes up spare height, so that the sections stay together at the top in a tall window.
    column->addStretch(1);
    return scroll;
}

// Describes the four cards as data and builds them in one loop. A missing section of the reply
// reads as an empty map, so its figures show as zero. The card's name goes into the object names,
// apart from the title shown, so the two can change separately.
QWidget *ServicesDashboardTab::buildKpis(Band b, QWidget *parent)
{
    const QJsonObject kpis = asMap(m_data.value(QStringLiteral("kpis")));
    const QJsonObject summary = asMap(m_data.value(QStringLiteral("summary")));
    // Kept as a number besides its text, because its sign picks the accent: a loss takes the
    // danger colour, while zero counts as success.
    const Decimal profit = num(kpis.value(QStringLiteral("profit_usd")));
    struct Card
    {
        QString name, title, value, caption, icon;
        QColor accent;
    };
    const QList<Card> cards{
        {QStringLiteral("Revenue"), QStringLiteral("Revenue"),
         moneyText(kpis.value(QStringLiteral("revenue_usd")), true),
         countText(num(summary.value(QStringLiteral("sale_line_count")))) +
             QStringLiteral(" service sale lines"),
         QStringLiteral("trending_up"), ThemeController::palette().primary},
        {QStringLiteral("Expenses"), QStringLiteral("Expenses"),
         moneyText(kpis.value(QStringLiteral("expenses_usd")), true),
         QStringLiteral("Product and money costs"), QStringLiteral("receipt_long"),
         theme_role::warning()},
        {QStringLiteral("Profit"), QStringLiteral("Profit"),
         moneyText(kpis.value(QStringLiteral("profit_usd")), true),
         num(kpis.value(QStringLiteral("profit_margin_pct"))).fixed(2) + QStringLiteral("% margin"),
         QStringLiteral("account_balance_wallet"),
         profit.isNegative() ? theme_role::danger() : theme_role::success()},
        {QStringLiteral("Usages"), QStringLiteral("Usages"),
         countText(num(kpis.value(QStringLiteral("usages")))),
         countText(num(summary.value(QStringLiteral("active_services")))) +
             QStringLiteral(" active services"),
         QStringLiteral("build"), theme_role::info()},
    };
    auto *grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("servicesDashboardKpis"));
    // The column count follows the grid's own width, so a page resized within one band still
    // finds 4 columns from 980 px and 2 below; every card keeps the shape of its column count.
    const bool compact = b == Band::compact;
    // At 979 px a grid that is not compact has 2 columns, at 980 it has 4. The compact band stays
    // at 2 whatever the width.
    const auto columns = [compact](int width) { return !compact && width >= 980 ? 4 : 2; };
    const auto ratio = [compact](int columnCount) {
        if (columnCount == 4) return 2.35;
        return compact ? 1.75 : 1.55;
    };
    auto *layout = new TilloraRatioGridLayout(columns, ratio, 12, grid);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const Card &c : cards) {
        auto *card = services_ui::box(QStringLiteral("servicesKpi") + c.name, 12, {}, {}, grid);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto *iconBox =
            services_ui::box(QString(), 10, services_ui::withAlpha(c.accent, 0.10), {}, card);
        iconBox->setFixedSize(40, 40);
        auto *iconLayout = new QHBoxLayout(iconBox);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        iconLayout->addWidget(new AccentIcon(c.icon, c.accent, iconBox), 0, Qt::AlignCenter);
        row->addWidget(iconBox, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Title, value and caption keep one line each, cut with an ellipsis.
        QLabel *title = services_ui::label(c.title, 12, 500, module_kit::muted, card);
        module_kit::elide(title);
        texts->addWidget(title);
        // A figure shrinks to its card before it is cut: "3,129.62KSh" reads whole at 420 px.
        auto *value = new TilloraFitLabel(c.value, 19, 13, 700, card);
        value->setObjectName(QStringLiteral("servicesKpiValue") + c.name);
        texts->addWidget(value);
        auto *caption = services_ui::label(c.caption, 11, 400, module_kit::muted, card);
        caption->setObjectName(QStringLiteral("servicesKpiCaption") + c.name);
        module_kit::elide(caption);
        texts->addWidget(caption);
        texts->addStretch(1);
        // Gives the texts the width that the fixed icon box leaves over; this is the width they
        // must be cut or shrunk to.
        row->addLayout(texts, 1);
        layout->addWidget(card);
    }
    return grid;
}

// Sets the three charts in panels of one look, stacked in the compact band and in a row otherwise.
// Stacked charts are 210 px high, those in a row 178.
QWidget *ServicesDashboardTab::buildCharts(Band b, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("servicesDashboardCharts"));
    QBoxLayout *layout = b == Band::compact ? static_cast<QBoxLayout *>(new QVBoxLayout(box))
                                            : static_cast<QBoxLayout *>(new QHBoxLayout(box));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const int height = b == Band::compact ? 210 : 178;
    // Charts arrive without a parent and belong to their panel from here on. The fixed height also
    // applies to an empty or unavailable message, so a panel does not shrink when it has no chart.
    const auto shell = [box, height](const QString &name, const QString &title, QWidget *chart) {
        auto *panel = services_ui::box(name, 12, {}, {}, box);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(8);
        column->addWidget(services_ui::label(title, 14, 700, {}, panel));
        chart->setParent(panel);
        chart->setFixedHeight(height);
        column->addWidget(chart);
        return panel;
    };
    // The stretches 2, 1 and 1 give the trend about half of the row, as it has the most points to
    // spread.
    layout->addWidget(shell(QStringLiteral("servicesTrendPanel"),
                            QStringLiteral("Revenue, Expenses, Profit"), trendChart(nullptr)),
                      2);
    layout->addWidget(shell(QStringLiteral("servicesSplitPanel"), QStringLiteral("Expense Split"),
                            expensePie(nullptr)),
                      1);
    layout->addWidget(shell(QStringLiteral("servicesTopPanel"), QStringLiteral("Top Services"),
                            serviceBars(nullptr)),
                      1);
    return box;
}

// Draws three lines over one axis on which x is an entry's index in the reply, not its date.
// Periods therefore stand evenly spaced in the order received, whatever the time between them.
QWidget *ServicesDashboardTab::trendChart(QWidget *parent)
{
    const QList<QJsonObject> trend = asListOfMap(m_data.value(QStringLiteral("trend")));
    if (trend.isEmpty())
        return centred(QStringLiteral("No trend data"), QStringLiteral("servicesTrendEmpty"),
                       parent);
    // Asked for after the test for data, so a range without a trend shows its own message whether
    // or not the module is there.
    const ChartsApi *api = charts();
    if (!api)
        return centred(QStringLiteral("The chart could not be shown."),
                       QStringLiteral("servicesTrendUnavailable"), parent);
    // One copy serves the whole chart, so its points are converted with the same rates.
    const ServicesCurrencyData currency = ServicesCurrency::of(this);
    const QColor primary = ThemeController::palette().primary;
    const QColor secondary = ThemeController::palette().secondary;
    struct Series
    {
        const char *key;
        QColor colour;
    };
    const Series series[] = {{"revenue_usd", primary},
                             {"expenses_usd", secondary},
                             {"profit_usd", services_ui::withAlpha(theme_role::success(), 0.9)}};
    ChartLines lines;
    QList<double> all;
    for (const Series &s : series) {
        ChartLine line;
        line.colour = s.colour;
        line.fill = services_ui::withAlpha(s.colour, 0.06);
        line.width = 2.2;
        for (int i = 0; i < trend.size(); ++i) {
            // A missing or unreadable figure is plotted as zero, which keeps the three lines at
            // the same number of points.
            const double y =
                currency.chartValueFromUsd(num(trend.at(i).value(QLatin1String(s.key))));
            line.points << QPointF(i, y);
            // The values of the three lines are gathered in one list, because they share one axis
            // and must all fit on it.
            all << y;
        }
        lines.lines << line;
    }
    // A loss takes the axis below zero: values from -50 to 200 give a scale of -60 to 240 and a
    // step of 75, with labels at -60, 15, 90, 165 and 240.
    const Scale scale = scaleOf(all);
    lines.bottom = scale.min;
    lines.top = scale.max;
    // The last point's index: 31 periods give 30. A single period would make an axis of no length,
    // hence at least 1.
    lines.xMax = std::max(1, int(trend.size()) - 1);
    lines.yLabels = yLabelsOf(scale);
    // For 31 periods this is 8, so labels stand at 0, 8, 16 and 24 and do not crowd each other.
    const int every = labelEvery(int(trend.size()));
    for (int x = 0; x < trend.size(); x += every)
        lines.xLabels.push_back(
            {periodLabel(trend.at(x).value(QStringLiteral("period")).toString()), double(x)});
    lines.labelsFont = AppTextStyles::caption().withSize(10).font();
    lines.grid = OperationsThemeColors::operationsBorder();
    lines.labels = OperationsThemeColors::operationsMuted();
    lines.margins = QMargins(0, 4, 4, 0);
    QWidget *view = api->createLines(lines, m_animateCharts ? kAnimationMs : 0, parent);
    view->setObjectName(QStringLiteral("servicesTrendChart"));
    return view;
}

// Compares product and money costs as a ring with a legend. The shares are worked out on the base
// amounts, since a common exchange rate would cancel out of a percentage; the legend's amounts are
// converted.
QWidget *ServicesDashboardTab::expensePie(QWidget *parent)
{
    const QJsonObject split = asMap(m_data.value(QStringLiteral("expense_split")));
    const Decimal product = num(split.value(QStringLiteral("auto_usd")));
    const Decimal money = num(split.value(QStringLiteral("money_usd")));
    const Decimal total = product + money;
    // Catches a reply without a split as well as a range without costs. Past this point the shares
    // have a total above zero to divide by.
    if (!total.isPositive())
        return centred(QStringLiteral("No expenses"), QStringLiteral("servicesSplitEmpty"), parent);
    const ServicesCurrencyData currency = ServicesCurrency::of(this);
    const QColor primary = services_ui::withAlpha(ThemeController::palette().primary, 0.78);
    const QColor secondary = services_ui::withAlpha(ThemeController::palette().secondary, 0.78);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("servicesSplit"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // Without the module the ring is left out and the legend stands alone, so the figures can
    // still be read.
    if (const ChartsApi *api = charts()) {
        ChartDonut donut;
        donut.values = {product.toDouble(), money.toDouble()};
        donut.colours = {primary, secondary};
        donut.border = OperationsThemeColors::operationsSurface();
        donut.borderWidth = 2;
        donut.holeSize = 0.45;
        // Costs of 30 and 90 give "25%" and "75%". Values, colours and titles are matched by
        // position, so the product comes first in all three lists.
        donut.titles = {shareText(product, total), shareText(money, total)};
        donut.titleColour = Qt::white;
        donut.titleFont = AppTextStyles::caption().withSize(10).font();
        QWidget *view = api->createDonut(donut, m_animateCharts ? kAnimationMs : 0, box);
        view->setObjectName(QStringLiteral("servicesSplitChart"));
        // Keeps the ring from being squeezed away when long amounts make the legend wide.
        view->setMinimumWidth(110);
        row->addWidget(view, 1);
    }
    auto *legend = new QVBoxLayout;
    legend->setSpacing(4);
    // This stretch and the one after the total centre the legend on the height of the ring.
    legend->addStretch(1);
    const auto entry = [box, legend](const QColor &colour, const QString &text,
                                     const QString &name) {
        auto *label = new QLabel(box);
        label->setObjectName(name);
        label->setTextFormat(Qt::RichText);
        // The dot needs rich text, so the rest is escaped: a currency symbol holding < or & would
        // otherwise be read as markup. The colour's name leaves out its alpha, which makes the dot
        // a solid version of the slice's see-through colour.
        label->setText(QStringLiteral("<span style=\"color:%1\">●</span> %2")
                           .arg(colour.name(), text.toHtmlEscaped()));
        legend->addWidget(label);
    };
    entry(primary, QStringLiteral("Product ") + currency.moneyFromUsd(product),
          QStringLiteral("servicesSplitProduct"));
    entry(secondary, QStringLiteral("Money ") + currency.moneyFromUsd(money),
          QStringLiteral("servicesSplitMoney"));
    auto *sum = services_ui::label(QStringLiteral("Total ") + currency.moneyFromUsd(total), 12, 600,
                                   {}, box);
    sum->setObjectName(QStringLiteral("servicesSplitTotal"));
    legend->addWidget(sum);
    legend->addStretch(1);
    row->addLayout(legend);
    return box;
}

// Draws revenue, expenses and profit side by side for the first six services. Nothing is sorted
// here: which services count as top depends on the order of the reply. The table below the charts
// lists the rest too.
QWidget *ServicesDashboardTab::serviceBars(QWidget *parent)
{
    const QList<QJsonObject> services =
        asListOfMap(m_data.value(QStringLiteral("by_service"))).mid(0, 6);
    if (services.isEmpty())
        return centred(QStringLiteral("No service data"), QStringLiteral("servicesTopEmpty"),
                       parent);
    const ChartsApi *api = charts();
    if (!api)
        return centred(QStringLiteral("The chart could not be shown."),
                       QStringLiteral("servicesTopUnavailable"), parent);
    const ServicesCurrencyData currency = ServicesCurrency::of(this);
    ChartBars bars;
    ChartBarSeries revenue{{},
                           services_ui::withAlpha(ThemeController::palette().primary, 0.7),
                           services_ui::withAlpha(ThemeController::palette().secondary, 0.7)};
    ChartBarSeries expenses{{}, services_ui::withAlpha(theme_role::warning(), 0.62), {}};
    ChartBarSeries profit{{}, services_ui::withAlpha(theme_role::success(), 0.62), {}};
    QList<double> all;
    for (const QJsonObject &s : services) {
        revenue.values << currency.chartValueFromUsd(num(s.value(QStringLiteral("revenue_usd"))));
        expenses.values << currency.chartValueFromUsd(num(s.value(QStringLiteral("expenses_usd"))));
        profit.values << currency.chartValueFromUsd(num(s.value(QStringLiteral("profit_usd"))));
        // Cutting to seven characters can make different names equal: "Haircut long" and "Haircut
        // short" both become "Haircut".
        QString label = serviceLabel(s.value(QStringLiteral("service")).toString());
        // Categories must differ: a repeated label gets invisible trailing spaces.
        while (bars.categories.contains(label))
            label += QChar(0x200B);
        // One category is added for each value in the three series, also for a service without a
        // name, so that a label's position matches its bars.
        bars.categories << label;
    }
    // Joined so that the three series share one scale and their bars can be compared by height; a
    // loss reaches below the zero line.
    all << revenue.values << expenses.values << profit.values;
    bars.series = {revenue, expenses, profit};
    const Scale scale = scaleOf(all);
    bars.bottom = scale.min;
    bars.top = scale.max;
    bars.barWidth = 0.7;
    bars.yLabels = yLabelsOf(scale);
    bars.labelsFont = AppTextStyles::caption().withSize(10).font();
    bars.grid = OperationsThemeColors::operationsBorder();
    bars.labels = OperationsThemeColors::operationsMuted();
    bars.margins = QMargins(0, 4, 4, 0);
    QWidget *view = api->createBars(bars, m_animateCharts ? kAnimationMs : 0, parent);
    view->setObjectName(QStringLiteral("servicesTopChart"));
    return view;
}

// Lists the services of the reply in its order, at full height, so that the page scrolls and not
// the table. The compact band drops expenses, margin and use. Headers, widths and cells follow one
// column order: a new column needs its place in all three.
QWidget *ServicesDashboardTab::serviceTable(Band b, QWidget *parent)
{
    const QList<QJsonObject> services = asListOfMap(m_data.value(QStringLiteral("by_service")));
    if (services.isEmpty())
        return centred(QStringLiteral("No services found for this range."),
                       QStringLiteral("servicesTableEmpty"), parent);
    const ServicesCurrencyData currency = ServicesCurrency::of(this);
    const bool compact = b == Band::compact;
    QStringList headers;
    QList<int> widths;
    if (compact) {
        headers = {QStringLiteral("NO"), QStringLiteral("SERVICE"), QStringLiteral("REV"),
                   QStringLiteral("PROFIT")};
        widths = {55, 220, 125, 125};
    } else {
        headers = {QStringLiteral("NO"),
                   QStringLiteral("SERVICE"),
                   currency.columnLabel(QStringLiteral("REVENUE")),
                   currency.columnLabel(QStringLiteral("EXPENSES")),
                   currency.columnLabel(QStringLiteral("PROFIT")),
                   QStringLiteral("MARGIN"),
                   QStringLiteral("USE")};
        widths = {55, 200, 120, 120, 120, 100, 90};
    }
    // A table view does not take ownership of its model, so the model gets the page as its parent
    // and goes with it at the next render.
    auto *model = new QStandardItemModel(int(services.size()), int(headers.size()), parent);
    model->setHorizontalHeaderLabels(headers);
    // From the third column on the cells hold figures set to the right; these headers must follow
    // them, against the left alignment that the header view has by default below.
    for (int c = 2; c < headers.size(); ++c)
        model->setHeaderData(c, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter),
                             Qt::TextAlignmentRole);
    for (int r = 0; r < services.size(); ++r) {
        const QJsonObject &s = services.at(r);
        const Decimal profit = num(s.value(QStringLiteral("profit_usd")));
        QString name = s.value(QStringLiteral("service")).toString();
        // A name that is missing, null or not text shows as "-"; an empty text stays empty.
        if (!s.value(QStringLiteral("service")).isString()) name = QStringLiteral("-");
        QStringList cells{QString::number(r + 1), name,
                          currency.moneyFromUsd(num(s.value(QStringLiteral("revenue_usd"))))};
        // Profit is the fourth column in the compact table and the fifth once expenses stand
        // before it. Colour and weight below depend on this index.
        int profitColumn = 3;
        if (!compact) {
            cells << currency.moneyFromUsd(num(s.value(QStringLiteral("expenses_usd"))));
            profitColumn = 4;
        }
        cells << currency.moneyFromUsd(profit);
        // The margin is taken from the reply and not worked out from the row's own figures: 12.5
        // is written "12.5%".
        if (!compact)
            cells << num(s.value(QStringLiteral("margin_pct"))).fixed(1) + QLatin1Char('%')
                  << countText(num(s.value(QStringLiteral("usages"))));
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QStandardItem(cells.at(c));
            item->setTextAlignment(c < 2 ? Qt::AlignLeft | Qt::AlignVCenter
                                         : Qt::AlignRight | Qt::AlignVCenter);
            // The item hands out a copy of its font, so the changed copy has to be set back. Name
            // and profit get the heavier weight as the two columns to scan for.
            if (c == 1 || c == profitColumn) {
                QFont f = item->font();
                f.setWeight(QFont::Medium);
                item->setFont(f);
            }
            if (c == profitColumn)
                item->setForeground(profit.isNegative() ? theme_role::danger()
                                                        : theme_role::success());
            model->setItem(r, c, item);
        }
    }
    auto *table = new QTableView(parent);
    table->setObjectName(QStringLiteral("servicesDashboardTable"));
    table->setModel(model);
    table->verticalHeader()->hide();
    // This row height is used again in the fixed height at the end. The scroll bars are off, so
    // changing one without the other would cut rows off or leave a gap.
    table->verticalHeader()->setDefaultSectionSize(38);
    table->setShowGrid(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    // Names longer than their column end in an ellipsis, as the table does not scroll sideways.
    table->setTextElideMode(Qt::ElideRight);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *header = table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    // Relative widths: every column stretches, NO stays narrow.
    for (int c = 0; c < widths.size(); ++c)
        header->setSectionResizeMode(c, c == 0 ? QHeaderView::Fixed : QHeaderView::Stretch);
    header->resizeSection(0, widths.first());
    // One arg() call fills both places marked %1, because it replaces each occurrence of the
    // lowest number. The colour is written with its alpha, so a translucent border stays
    // translucent.
    module_kit::themedSheet(table, [] {
        return QStringLiteral("QTableView { border: 1px solid %1; border-radius: 8px; }"
                              "QTableView::item { border-bottom: 1px solid %1; padding: 0 8px; }"
                              "QHeaderView::section { border: none; padding: 6px 8px;"
                              " font-size: 11px; font-weight: 500; }")
            .arg(OperationsThemeColors::operationsBorder().name(QColor::HexArgb));
    });
    // Header, rows and a little for the frame: three services give 34 + 114 + 4 = 152 px.
    table->setFixedHeight(34 + int(services.size()) * 38 + 4);
    return table;
}

// ---- dialogs ----------------------------------------------------------------------------

QCoro::Task<> ServicesDashboardTab::openFilters()
{
    // The tab can be destroyed while the dialog is open, so this is tested after the wait and
    // before the choice is applied.
    QPointer self(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Opens on the range in force. For a month that is its first to its last day, so pressing
    // Apply unchanged turns the month into a custom range with the same dates.
    const auto [start, end] = m_query.currentRange();
    auto *range =
        new TilloraDateRangeField(QStringLiteral("Date Range"), QStringLiteral("Select date range"),
                                  TilloraDateRange{start, end}, content);
    range->setObjectName(QStringLiteral("servicesFilterRange"));
    // From 2020 to the end of the third year after the current one: in 2025 the last day is 31
    // December 2028.
    range->setBounds(QDate(2020, 1, 1), QDate(QDate::currentDate().year() + 3, 12, 31));
    column->addWidget(range);
    column->addWidget(
        services_ui::label(QStringLiteral("Group chart by"), 12, 500, module_kit::muted, content));
    auto *group = new QComboBox(content);
    group->setObjectName(QStringLiteral("servicesFilterGroup"));
    group->setToolTip(QStringLiteral("Chart grouping"));
    group->setMinimumHeight(38);
    // The second text of an item is the value that goes into the request; the first is what the
    // user sees.
    group->addItem(QStringLiteral("Day"), QStringLiteral("day"));
    group->addItem(QStringLiteral("Week"), QStringLiteral("week"));
    group->addItem(QStringLiteral("Month"), QStringLiteral("month"));
    // A group missing from the list is found at -1, which becomes 0 and selects "Day".
    group->setCurrentIndex(std::max(0, group->findData(m_query.group)));
    column->addWidget(group);
    auto *switchRow = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(
        services_ui::label(QStringLiteral("Include unassigned expenses"), 13, 600, {}, content));
    texts->addWidget(
        services_ui::label(QStringLiteral("Include expenses that are not linked to a service."), 12,
                           400, module_kit::muted, content));
    switchRow->addLayout(texts, 1);
    auto *unassigned = new TilloraSwitch(m_query.includeUnassigned, content);
    unassigned->setObjectName(QStringLiteral("servicesFilterUnassigned"));
    switchRow->addWidget(unassigned);
    column->addLayout(switchRow);

    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Service filters");
    o.icon = QStringLiteral("filter_list");
    o.content = content;
    o.maxWidth = 560;
    auto *apply = new TilloraButton(QStringLiteral("Apply filters"));
    apply->setObjectName(QStringLiteral("servicesFilterApply"));
    apply->setIconName(QStringLiteral("filter_list"));
    auto *reset = new TilloraButton(QStringLiteral("Reset to this month"));
    reset->setObjectName(QStringLiteral("servicesFilterReset"));
    reset->setVariant(TilloraButtonVariant::ghost);
    o.actions = {reset, apply};
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("servicesFiltersDialog"));
    // Code 1 stands for apply and 2 for reset. Closing the dialog otherwise ends with another
    // code, and the query stays as it is.
    connect(apply, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(1); });
    connect(reset, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(2); });
    struct Chosen
    {
        // May be empty; Apply then changes nothing and makes no request.
        std::optional<TilloraDateRange> range;
        QString group;
        bool unassigned = true;
    };
    Chosen chosen;
    // The fields belong to the dialog and may be gone once the wait is over, so their values are
    // copied out as it finishes. The target lives in the coroutine's frame, which outlasts the
    // dialog, so the reference stays valid.
    DialogFinishedHook read = [&chosen, range, group, unassigned](QDialog *, int) {
        chosen.range = range->value();
        chosen.group = group->currentData().toString();
        chosen.unassigned = unassigned->isChecked();
    };
    QCoro::Task<int> asking = awaitDialog(dialog, std::move(read));
    const int code = co_await std::move(asking);
    if (!self) co_return;
    if (code == 1 && chosen.range)
        applyFilters(chosen.range->start, chosen.range->end, chosen.group, chosen.unassigned);
    else if (code == 2)
        resetToThisMonth();
}

QCoro::Task<> ServicesDashboardTab::openExpenseTypePicker()
{
    // Past this test the account may create at least one kind, so the list of choices built below
    // is not empty.
    if (!m_access.canCreateUsage() && !m_access.canCreateExpenses()) {
        showTilloraWarning(this, QStringLiteral("Your account cannot create service expenses."));
        co_return;
    }
    QPointer self(this);
    // Offers just the kinds the account may create, so an account with one right sees one choice.
    QList<services_ui::ExpenseTypeChoice> choices;
    if (m_access.canCreateUsage())
        choices.push_back({QStringLiteral("servicesTypeProduct"), QStringLiteral("Product Expense"),
                           QStringLiteral("Products used from inventory"),
                           QStringLiteral("product")});
    if (m_access.canCreateExpenses())
        choices.push_back({QStringLiteral("servicesTypeMoney"), QStringLiteral("Money Expense"),
                           QStringLiteral("Money paid from an account"), QStringLiteral("money")});
    QCoro::Task<QString> asking = services_ui::chooseExpenseType(
        this, QStringLiteral("Create Service Expense"), QStringLiteral("servicesExpenseTypeDialog"),
        std::move(choices));
    const QString choice = co_await std::move(asking);
    // An empty answer means that nothing was picked. The tab may also have gone while the question
    // was open.
    if (!self || choice.isEmpty()) co_return;
    // The answer is one of the two keys given to the choices above; what is not "product" leads to
    // the money form.
    QCoro::Task<QVariant> going =
        ServicesNav::go(choice == QStringLiteral("product") ? ServicesNav::kProductExpenseNew
                                                            : ServicesNav::kMoneyExpenseNew);
    co_await std::move(going);
    // Reloads whatever the navigation returned, since its result is not looked at: the figures may
    // have changed while the form was open.
    if (self) load();
}

} // namespace mirvanto
