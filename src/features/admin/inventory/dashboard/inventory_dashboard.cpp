/*
 * Loads the inventory summary and turns it into filter options, key figures and panels. bootstrap
 * fetches the warehouses and then awaits load, which stores the server's answer in m_summary. Both
 * report through setLoadingFlag, whose redraw picks the visible state and builds the key figures
 * and the grid anew from the stored members. Each coroutine takes a ticket at its start and checks
 * it after an await, so an overtaken answer changes nothing. Category and search work on the
 * stored summary without a request.
 */
#include "features/admin/inventory/dashboard/inventory_dashboard.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/list_reply.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/dashboard/dashboard_filters.h"
#include "features/admin/inventory/dashboard/kpi_strip.h"
#include "features/admin/inventory/inventory_currency.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/inventory_page.h"
#include "features/admin/inventory/inventory_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"

#include <QJsonDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

InventoryDashboard::InventoryDashboard(bool canViewCost, QWidget *parent)
    : QWidget(parent)
    , m_canViewCost(canViewCost)
{
    setObjectName(QStringLiteral("inventoryDashboard"));
    auto *body = new QWidget;
    m_bodyColumn = new QVBoxLayout(body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(0);

    // Shares the body column with m_main and the error panel; redraw decides which of them is
    // visible.
    m_loadingPanel = new TilloraLoadingPanel(QStringLiteral("Loading inventory overview..."), 160);
    m_loadingPanel->setObjectName(QStringLiteral("dashboardLoadingPanel"));
    m_bodyColumn->addWidget(m_loadingPanel);

    m_main = new QWidget;
    m_main->setObjectName(QStringLiteral("dashboardContent"));
    auto *column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Search and category stay local, while warehouse, range and refresh ask the server.
    DashboardFilters::Actions actions;
    actions.searchChanged = [this](const QString &text) { setQuery(text); };
    actions.categoryChanged = [this](std::optional<QString> category) {
        setCategory(std::move(category));
    };
    actions.warehouseChanged = [this](std::optional<qint64> id) { setWarehouse(id); };
    actions.rangeChanged = [this](int days) { setRangeDays(days); };
    actions.refresh = [this] { startLoad(); };
    m_filters = new DashboardFilters(actions);
    column->addWidget(new InventoryPanel(m_filters, QMargins(8, 8, 8, 8)));
    column->addSpacing(8);
    m_bar = new TilloraLoadingBar(2);
    m_bar->setObjectName(QStringLiteral("dashboardLoadingBar"));
    // The box carries the 8 px gap below the bar. redraw hides the box rather than the bar, so the
    // gap goes with it.
    auto *barBox = new QWidget;
    auto *barColumn = new QVBoxLayout(barBox);
    barColumn->setContentsMargins(0, 0, 0, 8);
    barColumn->addWidget(m_bar);
    barBox->setObjectName(QStringLiteral("dashboardLoadingBarBox"));
    column->addWidget(barBox);
    auto *figures = new QWidget;
    m_figuresColumn = new QVBoxLayout(figures);
    m_figuresColumn->setContentsMargins(0, 0, 0, 0);
    m_figuresColumn->setSpacing(12);
    column->addWidget(figures);
    m_bodyColumn->addWidget(m_main);

    InventoryPage::Options options;
    options.content = body;
    options.margin = QMargins(10, 10, 10, 10);
    options.showHeader = false;
    options.refresh = [this]() -> QCoro::Task<> { return load(); };
    m_page = new InventoryPage(options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_page);

    // A currency change needs no request: redraw reads the currency afresh and formats the stored
    // summary again.
    InventoryCurrency::watch(this, [this] { redraw(); });
    // m_loading starts true and the summary empty, so this first pass shows the loading panel.
    redraw();
    // Runs once control is back in the event loop, after construction. With this as context, the
    // call is dropped if the dashboard is destroyed before.
    QTimer::singleShot(0, this, [this] { bootstrap(); });
}

QString InventoryDashboard::shownState() const
{
    // isVisibleTo asks whether the panel would show if the page did, so the answer also holds
    // while the dashboard itself is hidden.
    if (m_loadingPanel->isVisibleTo(m_page)) return QStringLiteral("loading");
    if (m_errorPanel && m_errorPanel->isVisibleTo(m_page)) return QStringLiteral("error");
    return QStringLiteral("content");
}

// Branch and warehouse are left out of the query when none is set.
QUrlQuery InventoryDashboard::summaryQuery(const QDateTime &now) const
{
    QUrlQuery query;
    if (const auto branch = ApiClient::branchId())
        query.addQueryItem(QStringLiteral("branch"), QString::number(*branch));
    if (m_warehouseId)
        query.addQueryItem(QStringLiteral("warehouse"), QString::number(*m_warehouseId));
    for (const auto &[key, value] : DashboardFigures::rangeQuery(m_rangeDays, now))
        query.addQueryItem(key, value);
    // The grid shows at most 6 top and 5 recent rows, so asking for 12 and 8 leaves spare rows for
    // the local filters. A search cannot find rows beyond those received.
    query.addQueryItem(QStringLiteral("top_n"), QStringLiteral("12"));
    query.addQueryItem(QStringLiteral("recent_limit"), QStringLiteral("8"));
    query.addQueryItem(QStringLiteral("expiry_alert_limit"), QStringLiteral("8"));
    return query;
}

QCoro::Task<> InventoryDashboard::bootstrap()
{
    QPointer self(this);
    const int ticket = m_boots.next();
    // A summary request still under way loses its ticket, so its answer cannot end the loading
    // state while the warehouses are being fetched.
    m_loads.invalidate();
    m_error.reset();
    setLoadingFlag(true);
    try {
        auto init = ApiClient::ensureInitialized();
        co_await init;
        // self has to be tested first: if the dashboard was destroyed during the await, reading
        // m_boots would touch freed memory.
        if (!self || !m_boots.isCurrent(ticket)) co_return;
        auto warehouses = m_api.listWarehousesAll();
        QList<QJsonObject> rows = co_await warehouses;
        if (!self || !m_boots.isCurrent(ticket)) co_return;
        m_warehouses = std::move(rows);
        m_filters->setWarehouses(m_warehouses, m_warehouseId);
    } catch (const std::exception &e) {
        if (!self || !m_boots.isCurrent(ticket)) co_return;
        // Set before setLoadingFlag, because the redraw in there reads m_error to build the error
        // panel.
        m_error = tilloraErrorMessage(e, QStringLiteral("Unable to load the warehouses."));
        setLoadingFlag(false);
        co_return;
    }
    // load raises the loading flag again by itself, so the loading state runs on from the
    // warehouses to the summary without a break.
    auto summary = load();
    co_await summary;
}

QCoro::Task<> InventoryDashboard::load()
{
    QPointer self(this);
    const int ticket = m_loads.next();
    m_error.reset();
    setLoadingFlag(true);
    // Built before the await, so a filter changed meanwhile does not alter this request; it starts
    // a load of its own.
    const QUrlQuery query = summaryQuery(QDateTime::currentDateTime());
    try {
        auto request =
            ApiClient::client().get(QStringLiteral("inventory/dashboard/summary/"), query);
        const HttpResponse reply = co_await request;
        // An overtaken load leaves without clearing the loading flag, which now belongs to the
        // newer one. If 30 days and then 90 are chosen quickly, the answer for 30 is dropped and
        // the bar stays until the one for 90 arrives.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // A body that is not an object, or holds none of the figures, is a failure to read
        // it, never a summary of zeros.
        m_summary = list_reply::figuresOf(reply.json(), QStringLiteral("inventory overview"),
                                          {"kpis", "categories_summary", "stock_trend_enhanced",
                                           "low_stock_alerts", "expiry_alerts", "recent_moves",
                                           "top_products"});
    } catch (const std::exception &e) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // m_summary is left as it was, so after a failed refresh the earlier figures stay on
        // screen. The error panel appears when there are none.
        m_error = tilloraErrorMessage(e, QStringLiteral("Unable to load the inventory overview."));
    }
    // Reached on success and on failure alike; the redraw in this call is what brings the new
    // summary or the error to the screen.
    setLoadingFlag(false);
}

// The coroutine starts running at the call and goes on after the task object is dropped; load
// handles its own errors and the loss of the dashboard.
void InventoryDashboard::startLoad()
{
    auto task = load();
    Q_UNUSED(task);
}

void InventoryDashboard::setWarehouse(std::optional<qint64> warehouseId)
{
    m_warehouseId = warehouseId;
    startLoad();
}

void InventoryDashboard::setRangeDays(int days)
{
    m_rangeDays = days;
    startLoad();
}

void InventoryDashboard::setCategory(std::optional<QString> category)
{
    m_category = std::move(category);
    redraw();
}

void InventoryDashboard::setQuery(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Compared after trimming, so a space typed at the end of the text does not make the lists
    // again.
    if (trimmed == m_query) return;
    m_query = trimmed;
    // The key figures and the charts do not follow the search: only the lists are made again.
    if (m_grid)
        m_grid->setSearchedRows(preparedRows());
    else
        redraw();
}

// Redraws even when the flag keeps its value, since the error or the summary may have changed.
void InventoryDashboard::setLoadingFlag(bool loading)
{
    m_loading = loading;
    redraw();
}

// Key figures and trend pass unfiltered, categories follow the chosen category, and the four row
// lists follow both category and search. Before the first answer the summary is empty, and so is
// what is read from it.
DashboardGrid::Rows InventoryDashboard::preparedRows() const
{
    DashboardGrid::Rows rows;
    rows.kpis = m_summary.value(QStringLiteral("kpis")).toObject();
    rows.categories = DashboardFigures::list(m_summary.value(QStringLiteral("categories_summary")));
    if (m_category) {
        QList<QJsonObject> only;
        for (const QJsonObject &row : std::as_const(rows.categories))
            if (DashboardFigures::clean(row.value(QStringLiteral("name"))) == *m_category)
                only.push_back(row);
        rows.categories = only;
    }
    rows.trend = DashboardFigures::list(m_summary.value(QStringLiteral("stock_trend_enhanced")));
    auto filtered = [this](const QJsonValue &value) {
        return DashboardFigures::filterRows(DashboardFigures::list(value), m_category, m_query);
    };
    rows.lowStock = filtered(m_summary.value(QStringLiteral("low_stock_alerts")));
    rows.expiry = filtered(m_summary.value(QStringLiteral("expiry_alerts")));
    rows.recent = filtered(m_summary.value(QStringLiteral("recent_moves")));
    rows.top = filtered(
        m_summary.value(QStringLiteral("top_products")).toObject().value(QStringLiteral("by_qty")));
    return rows;
}

void InventoryDashboard::redraw()
{
    // A chosen category that the summary no longer lists is dropped first.
    const QStringList options = DashboardFigures::categoryOptions(
        DashboardFigures::list(m_summary.value(QStringLiteral("categories_summary"))));
    // Must come before the filter bar and preparedRows read m_category, or the rows would be
    // filtered by a category that can no longer be chosen.
    if (m_category && !options.contains(*m_category)) m_category.reset();
    m_filters->setCategories(options, m_category);
    m_filters->setRangeDays(m_rangeDays);
    m_filters->setLoading(m_loading);

    // An empty summary is shown as loading or, after a failure, as an error. Once there is a
    // summary, the content stays visible during a load and the bar above it tells of the progress.
    const bool empty = m_summary.isEmpty();
    m_loadingPanel->setVisible(m_loading && empty);
    const bool failed = !m_loading && m_error && empty;
    if (m_errorPanel) {
        m_bodyColumn->removeWidget(m_errorPanel);
        // Retry reaches this point from inside the panel's own callback, through bootstrap and
        // setLoadingFlag, so the panel must outlive the call. The pointer is cleared at once so
        // that shownState does not still find it.
        m_errorPanel->deleteLater();
        m_errorPanel = nullptr;
    }
    if (failed) {
        auto *panel = new InventoryErrorPanel(*m_error, [this] { bootstrap(); });
        panel->setObjectName(QStringLiteral("dashboardErrorPanel"));
        m_errorPanel = panel;
        m_bodyColumn->addWidget(panel);
    }
    m_main->setVisible(!(m_loading && empty) && !failed);
    m_bar->parentWidget()->setVisible(m_loading);

    if (m_strip) {
        m_figuresColumn->removeWidget(m_strip);
        m_strip->deleteLater();
    }
    if (m_grid) {
        m_figuresColumn->removeWidget(m_grid);
        m_grid->deleteLater();
    }
    const InventoryCurrencyData currency = InventoryCurrency::of(this);
    // Passed as parent so that the grid can choose its first arrangement from the host's width.
    QWidget *host = m_figuresColumn->parentWidget();
    m_strip = new KpiStrip(m_summary.value(QStringLiteral("kpis")).toObject(), m_canViewCost,
                           currency, host);
    m_grid = new DashboardGrid(preparedRows(), m_canViewCost, m_rangeDays, currency, host);
    m_figuresColumn->addWidget(m_strip);
    m_figuresColumn->addWidget(m_grid);
    // Shown now rather than on the layout's queued show, so no frame goes without figures.
    if (host->isVisible()) {
        m_strip->show();
        m_grid->show();
    }
}

} // namespace mirvanto
