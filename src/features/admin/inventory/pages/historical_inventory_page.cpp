/*
 * Shows stock as it stood on a chosen day, with filters, summary figures and a body that is a
 * table or cards. Changing a filter only stores its value; load() reads them all when Apply, Enter
 * in the search field or a refresh starts it. The first run goes through bootstrap(), which
 * fetches the warehouses for the selector and then calls load(). Both take a ticket from m_loads,
 * so a reply overtaken by a newer request cannot replace its result. Each change of the loading
 * state passes through setLoading(), which redraws the summary and picks the visible part of the
 * body.
 */
#include "features/admin/inventory/pages/historical_inventory_page.h"

#include "core/network/error_message.h"
#include "core/network/list_reply.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/inventory_currency.h"
#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_page.h"
#include "features/admin/inventory/inventory_panel.h"
#include "features/admin/inventory/pages/inventory_columns.h"
#include "features/admin/inventory/pages/inventory_filter_select.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "features/admin/inventory/pages/inventory_rows_view.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_date_time_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Both limits are compared with the page's width, and they differ: at 770 the rows are no longer
// narrow (770 is not below 760), while the filters still take the full width (770 is below 780).
constexpr int kTableFrom = 760;
constexpr int kFilterWidthsFrom = 780;

} // namespace

// Builds the widgets first, then hooks up the currency watch and the resize filter, whose handlers
// use nearly all of them. Cost view is fixed here, before the summary metrics and columns that
// depend on it are made.
HistoricalInventoryPage::HistoricalInventoryPage(bool canViewCost, QWidget *parent)
    : QWidget(parent)
    , m_canViewCost(canViewCost)
    , m_asOf(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("historicalInventoryPage"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Filters.
    m_filters = new QWidget;
    auto *flow = new TilloraFlowLayout(m_filters, 8);
    m_dateField = new TilloraDateTimeField(QStringLiteral("Stock Date"),
                                           QStringLiteral("Select date"), m_asOf, m_filters);
    m_dateField->setObjectName(QStringLiteral("historicalDate"));
    connect(m_dateField, &TilloraDateTimeField::dateTimeChanged, this,
            [this](const QDateTime &value) { setAsOf(value); });
    flow->addWidget(m_dateField);
    m_warehouse =
        new InventoryFilterSelect(QStringLiteral("Warehouse"), QStringLiteral("store"), m_filters);
    m_warehouse->setObjectName(QStringLiteral("historicalWarehouse"));
    // An invalid QVariant stands for no particular warehouse and becomes nullopt;
    // refreshWarehouses() uses the same convention in the other direction. The choice takes effect
    // at the next load().
    connect(m_warehouse, &InventoryFilterSelect::chosen, this, [this](const QVariant &value) {
        m_warehouseId = value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
    });
    flow->addWidget(m_warehouse);
    TilloraTextField::Options search;
    search.label = QStringLiteral("Search");
    search.hint = QStringLiteral("Product, SKU, barcode...");
    search.prefixIcon = new TilloraIcon(QStringLiteral("search"), 18, true);
    m_search = new TilloraTextField(search, m_filters);
    m_search->setObjectName(QStringLiteral("historicalSearch"));
    connect(m_search, &TilloraTextField::submitted, this, [this] { load(); });
    flow->addWidget(m_search);
    m_negativeRow = new QWidget(m_filters);
    m_negativeRow->setFixedHeight(44);
    auto *negative = new QHBoxLayout(m_negativeRow);
    negative->setContentsMargins(0, 0, 0, 0);
    negative->setSpacing(8);
    // The switch starts on, and the connection below reports only later changes, so the initial
    // value of m_negativeOnly has to be true as well.
    m_negativeSwitch = new TilloraSwitch(true, m_negativeRow, inventorySurfaceColors());
    m_negativeSwitch->setObjectName(QStringLiteral("historicalNegativeOnly"));
    connect(m_negativeSwitch, &QAbstractButton::toggled, this,
            [this](bool on) { m_negativeOnly = on; });
    negative->addWidget(m_negativeSwitch);
    negative->addWidget(new TilloraLabel(
        QStringLiteral("Negative only"), AppTextStyles::body().withSize(13),
        [] { return inventoryText(); }, m_negativeRow));
    flow->addWidget(m_negativeRow);
    m_apply = new TilloraButton(
        QStringLiteral("Apply"), [this] { load(); }, TilloraButtonVariant::primary,
        QStringLiteral("filter_alt"), m_filters);
    m_apply->setObjectName(QStringLiteral("historicalApply"));
    m_apply->setButtonHeight(44);
    flow->addWidget(m_apply);
    column->addWidget(new InventoryPanel(m_filters, QMargins(12, 12, 12, 12)));

    // Summary.
    m_summary = new QWidget;
    auto *metrics = new TilloraFlowLayout(m_summary, 16);
    // These texts are also the keys of m_metrics. refreshSummary() looks the values up by the same
    // strings, so a label renamed only here would leave its figure blank.
    QStringList labels{QStringLiteral("Stock Date"), QStringLiteral("Shown Records"),
                       QStringLiteral("Negative Balances")};
    if (m_canViewCost) labels << QStringLiteral("Inventory Value");
    for (const QString &label : labels) {
        auto *metric = new QWidget(m_summary);
        metric->setFixedWidth(170);
        auto *lines = new QVBoxLayout(metric);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        lines->addWidget(new TilloraLabel(
            label, AppTextStyles::caption(), [] { return inventoryMutedText(); }, metric));
        TilloraTextStyle valueStyle = AppTextStyles::subtitle();
        valueStyle.weight = 700;
        auto *value = new TilloraLabel(
            {}, valueStyle, [] { return inventoryText(); }, metric);
        lines->addWidget(value);
        m_metrics.insert(label, value);
        metrics->addWidget(metric);
    }
    m_summaryPanel = new InventoryPanel(m_summary, QMargins(12, 12, 12, 12));
    m_summaryPanel->setObjectName(QStringLiteral("historicalSummary"));
    column->addWidget(m_summaryPanel);

    // Body: exactly one of these shows.
    m_states =
        InventoryLoadStates::addTo(column, QStringLiteral("Loading historical stock..."), 220);
    m_model = new InventoryRowsModel(this);
    m_model->setColumns(columns());
    // Runs per row and reads the currency each time, so cards need no rebuilding of this function
    // when the currency changes. An invalid QColor means no special colour for a quantity that is
    // not negative.
    m_model->setCardOf([this](const QJsonObject &row) {
        using namespace inventory_text;
        InventoryCard card;
        card.title = textOr(row, QStringLiteral("product_name"));
        card.trailing = quantity(row.value(QStringLiteral("qty")));
        card.trailingColor =
            isNegative(row.value(QStringLiteral("qty"))) ? theme_role::danger() : QColor();
        card.lines << InventoryCard::Line{textOr(row, QStringLiteral("warehouse_name")) +
                                          QStringLiteral("  |  ") +
                                          textOr(row, QStringLiteral("sku"))};
        if (m_canViewCost) {
            const InventoryCurrencyData currency = InventoryCurrency::of(this);
            card.lines << InventoryCard::Line{
                QStringLiteral("Average Cost ") + currency.money(row.value("avg_cost")) +
                    QStringLiteral("   Value ") + currency.money(row.value("valuation_usd")),
                false};
        }
        return card;
    });
    InventoryRowsView::Options view;
    view.narrowBelow = kTableFrom;
    view.rowHeight = 50;
    view.contentWidths = true;
    m_rowsView = new InventoryRowsView(m_model, view);
    column->addWidget(m_rowsView);
    auto *emptyText = new TilloraLabel(QStringLiteral("No matching historical stock records."),
                                       AppTextStyles::body(), [] { return inventoryMutedText(); });
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setContentsMargins(0, 32, 0, 32);
    m_empty = new InventoryPanel(emptyText, QMargins(12, 12, 12, 12));
    m_empty->setObjectName(QStringLiteral("historicalEmpty"));
    column->addWidget(m_empty);

    InventoryPage::Options options;
    options.title = QStringLiteral("Historical Stock");
    options.subtitle = QStringLiteral("Review the inventory position recorded on a specific date.");
    options.content = content;
    options.refresh = [this] { return retry(); };
    m_page = new InventoryPage(options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(inventoryThemedRoute(m_page));

    // The money columns are built with the currency of that moment, so they must be made again
    // when it changes. The amounts already loaded are only formatted anew; no request is sent.
    InventoryCurrency::watch(this, [this] {
        m_model->setColumns(columns());
        refreshSummary();
    });
    // Watches the viewport and not the page, because a vertical scroll bar can change the room for
    // the filters while the page keeps its width.
    m_page->scrollArea()->viewport()->installEventFilter(this);
    refreshWarehouses();
    refreshSummary();
    showBody();
    // Waits for the event loop, so the first request starts after construction has finished; with
    // this page as context, the call is dropped if the page is destroyed before then.
    QTimer::singleShot(0, this, [this] { bootstrap(); });
}

HistoricalInventoryPage::~HistoricalInventoryPage()
{
    // Retires the tickets of requests still under way. Their coroutines may resume later and rely
    // on their own QPointer to see that the page is gone.
    m_loads.invalidate();
}

// Builds the list from scratch for the current currency and cost view. Without cost view it ends
// at Quantity, so neither the average cost nor the value reaches the table.
QList<InventoryColumn> HistoricalInventoryPage::columns() const
{
    QList<InventoryColumn> out;
    const auto fixed = [&out](const QString &title, const QString &key, int width) {
        InventoryColumn column = inventory_columns::text(title, key);
        column.fixedWidth = width;
        out << column;
    };
    fixed(QStringLiteral("Product"), QStringLiteral("product_name"), 250);
    fixed(QStringLiteral("Warehouse"), QStringLiteral("warehouse_name"), 150);
    fixed(QStringLiteral("SKU"), QStringLiteral("sku"), 110);
    fixed(QStringLiteral("Category"), QStringLiteral("category"), 140);
    InventoryColumn qty = inventory_columns::quantity(QStringLiteral("Quantity"));
    qty.semiBold = true;
    out << qty;
    if (m_canViewCost) {
        const InventoryCurrencyData currency = InventoryCurrency::of(this);
        // The outer lambda runs only within this function and may hold references to locals; the
        // inner one is kept by the column, so it copies the key.
        const auto money = [&out, &currency](const QString &title, const QString &key) {
            out << inventory_columns::money(
                currency, title, [key](const QJsonObject &row) { return row.value(key); });
        };
        money(QStringLiteral("Average Cost"), QStringLiteral("avg_cost"));
        money(QStringLiteral("Value"), QStringLiteral("valuation_usd"));
    }
    return out;
}

void HistoricalInventoryPage::setAsOf(const QDateTime &asOf)
{
    // Ignoring an invalid value keeps m_asOf usable at all times, since it starts as the current
    // time and changes only here.
    if (!asOf.isValid()) return;
    m_asOf = asOf;
    m_dateField->setValue(asOf);
    refreshSummary();
}

// Gives an empty string for a label without a metric, such as "Inventory Value" when cost view is
// off.
QString HistoricalInventoryPage::metricText(const QString &label) const
{
    const TilloraLabel *value = m_metrics.value(label);
    return value ? value->plainText() : QString();
}

QColor HistoricalInventoryPage::metricColor(const QString &label) const
{
    const TilloraLabel *value = m_metrics.value(label);
    return value ? value->palette().color(QPalette::WindowText) : QColor();
}

// Fetches the warehouse list, then hands over to load(), which takes a ticket of its own. If Apply
// is pressed while the list is pending, that load holds the newer ticket: the list is still stored
// and shown, but no second stock request follows from here.
QCoro::Task<> HistoricalInventoryPage::bootstrap()
{
    QPointer<HistoricalInventoryPage> self(this);
    const int ticket = m_loads.next();
    setLoading(true);
    m_error.reset();
    bool listed = false;
    try {
        QCoro::Task<QList<QJsonObject>> request = InventoryApi().listWarehousesAll(500);
        QList<QJsonObject> warehouses = co_await std::move(request);
        if (!self) co_return;
        m_warehouses = std::move(warehouses);
        m_warehousesListed = true;
        refreshWarehouses();
        listed = true;
    } catch (...) {
        if (!self) co_return;
        // An overtaken failure stays silent, because the loading flag and the error now belong to
        // the newer request.
        if (m_loads.isCurrent(ticket)) {
            m_error = tilloraErrorMessage(std::current_exception(),
                                          QStringLiteral("Unable to load warehouses."));
            setLoading(false);
        }
    }
    // Ends here after a failure, or when a newer load is already fetching the stock.
    if (!listed || !m_loads.isCurrent(ticket)) co_return;
    QCoro::Task<> first = load();
    co_await std::move(first);
}

// Not a coroutine itself: it passes on the task of whichever step it starts, so the page's refresh
// can await it.
QCoro::Task<> HistoricalInventoryPage::retry()
{
    // Until the warehouse list has come, a retry is the first load again: the list, then the
    // stock.
    return m_warehousesListed ? load() : bootstrap();
}

// Takes a ticket, reads the filters, and publishes the reply only if that ticket is still the
// newest. On failure the previous rows stay in m_rows, but showBody() hides them behind the error.
QCoro::Task<> HistoricalInventoryPage::load()
{
    QPointer<HistoricalInventoryPage> self(this);
    const int ticket = m_loads.next();
    setLoading(true);
    // Clearing the old error after setLoading(true) is fine, as showBody() counts an error only
    // when nothing is loading.
    m_error.reset();
    try {
        // The filters are read before suspending, so edits made during the request wait for the
        // next one. Only the day of m_asOf is sent: 09:00 and 18:30 on the same day ask for the
        // same stock.
        QCoro::Task<QJsonObject> request = InventoryApi().getHistoricalBalances(
            m_asOf.date(), m_negativeOnly, m_search->text(), m_warehouseId);
        const QJsonObject reply = co_await std::move(request);
        // Must come before any member is written. An overtaken call also skips setLoading(false),
        // since the newer one is still running and will clear the flag itself.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // A reply without its list of balances is a failure to read it, never no stock; so is
        // a row of nothing but nulls (the rows are read by their names, not by an id).
        list_reply::RowRule rule{QStringLiteral("a historical balance")};
        rule.idOptional = true;
        m_rows = list_reply::recordsOf(reply, QStringLiteral("historical balances"), rule,
                                       lenient::PageRows::ResultsOnly);
        const QJsonValue count = reply.value(QStringLiteral("negative_count"));
        m_negativeCount = int(lenient::toInt64(count, 0));
        m_valuationTotal = lenient::toDecimal(reply.value(QStringLiteral("valuation_total_usd")));
        // The model gets its rows before setLoading(false) makes the view visible, so the old rows
        // do not reappear first.
        m_model->setRows(m_rows);
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = tilloraErrorMessage(std::current_exception(),
                                      QStringLiteral("Unable to load historical stock."));
    }
    // Reached after success and failure alike, once the rows or the error are in place, because
    // showBody() decides from both.
    setLoading(false);
}

// Callers must settle m_rows and m_error before passing false. Repeating a value is harmless, as
// when bootstrap() and then load() both pass true.
void HistoricalInventoryPage::setLoading(bool loading)
{
    m_loading = loading;
    refreshSummary();
    showBody();
}

// Derives what is visible from m_loading, m_error and m_rows, in that order of priority. For
// example, not loading, no error and 0 rows shows the empty panel, while an error hides that panel
// even with 0 rows. During a reload the summary stays up with the previous figures.
void HistoricalInventoryPage::showBody()
{
    const bool failed = !m_loading && m_error.has_value();
    const bool rows = !m_loading && !failed && !m_rows.isEmpty();
    m_states.loading->setVisible(m_loading);
    m_states.showFailure(
        failed, m_error.value_or(QString()), [this] { retry(); },
        QStringLiteral("historicalError"));
    // A failed load shows no figures: the summary goes with the rows.
    m_summaryPanel->setVisible(!failed);
    m_rowsView->setVisible(rows);
    m_empty->setVisible(!m_loading && !failed && m_rows.isEmpty());
}

// Rewrites the metrics from the members, so it can run at any time, even before the first reply.
// The C locale keeps the month name in English whatever the system language. A negative count of 0
// is drawn in the success colour, 1 or more in the danger colour.
void HistoricalInventoryPage::refreshSummary()
{
    const auto set = [this](const QString &label, const QString &text, QColor color = {}) {
        // A metric that was not built is skipped, so a label missing from m_metrics does no harm.
        TilloraLabel *value = m_metrics.value(label);
        if (!value) return;
        value->setPlainText(text);
        if (color.isValid())
            value->setColorRole(TilloraLabel::fixed(color));
        else
            value->setColorRole([] { return inventoryText(); });
    };
    set(QStringLiteral("Stock Date"), QLocale::c().toString(m_asOf.date(), "MMM d, yyyy"));
    set(QStringLiteral("Shown Records"), QString::number(m_rows.size()));
    set(QStringLiteral("Negative Balances"), QString::number(m_negativeCount),
        m_negativeCount < 1 ? theme_role::success() : theme_role::danger());
    if (m_canViewCost)
        set(QStringLiteral("Inventory Value"),
            InventoryCurrency::of(this).money(m_valuationTotal, true));
}

// Passes the current choice along with the items, so a warehouse already selected is kept when the
// list arrives.
void HistoricalInventoryPage::refreshWarehouses()
{
    m_warehouse->setItems(InventoryFilterSelect::warehouseItems(m_warehouses),
                          m_warehouseId ? QVariant(*m_warehouseId) : QVariant());
}

void HistoricalInventoryPage::placeFilters()
{
    // The filters' inner width: the viewport less the page's margins (16) and the panel's (12
    // and its border) on each side.
    const int viewport = m_page->scrollArea()->viewport()->width();
    // With a viewport of 400 this gives 400 - 58 = 342. At 150 the result would be 92, so the
    // floor of 120 applies and keeps the width from becoming tiny or negative.
    const int inner = std::max(120, viewport - 2 * (16 + 12 + 1));
    // Tests the page's own width, while the size given to the filters comes from the viewport.
    // From 780 on, the fixed widths and the size hints apply.
    const bool full = width() < kFilterWidthsFrom;
    m_rowsView->setNarrow(width() < kTableFrom);
    m_dateField->setFixedWidth(full ? inner : 220);
    m_warehouse->setFixedWidth(full ? inner : 220);
    m_search->setFixedWidth(full ? inner : 280);
    m_negativeRow->setFixedWidth(full ? inner : m_negativeRow->sizeHint().width());
    m_apply->setFixedWidth(full ? inner : m_apply->sizeHint().width());
}

bool HistoricalInventoryPage::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport already has its new size when this event arrives, so placeFilters() can read it
    // directly. The event is then passed on, not consumed, and the scroll area still handles it.
    if (event->type() == QEvent::Resize && watched == m_page->scrollArea()->viewport())
        placeFilters();
    return QWidget::eventFilter(watched, event);
}

} // namespace mirvanto
