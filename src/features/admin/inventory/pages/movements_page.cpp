/*
 * Shows the stock ledger as a page with a filter bar, a table or cards, and loading, error and
 * empty panels. The filters live in members here: the choose methods set them, emit filtersChanged
 * and load, while setSearchText() stores and emits without loading. bootstrap() reads the
 * warehouses, which give rows and filter choices their names, and passes load() on as the step for
 * the list. Loads share the ticket counter m_loads, so an outdated answer is dropped. The loads,
 * pickers and filter dialog are coroutines, and the page can be destroyed while they wait.
 */
#include "features/admin/inventory/pages/movements_page.h"
#include "features/admin/inventory/inventory_list_load.h"

#include "core/network/error_message.h"
#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/api/movements_api.h"
#include "features/admin/inventory/inventory_currency.h"
#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_page.h"
#include "features/admin/inventory/inventory_panel.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "features/admin/inventory/pages/inventory_rows_view.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"
#include "features/admin/inventory/pages/movement_filters_dialog.h"
#include "features/admin/inventory/pages/movement_row_text.h"
#include "features/admin/inventory/widgets/inventory_product_picker.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_date_range_dialog.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

constexpr int kTableFrom = 760;

// A cost of 0 counts as present, so "avg_cost" stands in just when "unit_cost" is missing or null.
QJsonValue unitCostOf(const QJsonObject &row)
{
    const QJsonValue cost = row.value(QStringLiteral("unit_cost"));
    if (!cost.isUndefined() && !cost.isNull()) return cost;
    return row.value(QStringLiteral("avg_cost"));
}

} // namespace

MovementsPage::MovementsPage(bool canViewCost, QWidget *parent)
    : QWidget(parent)
    , m_canViewCost(canViewCost)
{
    setObjectName(QStringLiteral("movementsPage"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The filter bar.
    auto *bar = new QWidget;
    auto *barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(0, 0, 0, 0);
    TilloraTextStyle caption = AppTextStyles::body();
    caption.weight = 600;
    barLine->addWidget(
        new TilloraLabel(
            QStringLiteral("Movement filters"), caption, [] { return inventoryText(); }, bar),
        1);
    m_clear = new TilloraIconButton(
        QStringLiteral("filter_alt_off"), QStringLiteral("Clear filters"),
        [this] { clearFilters(); }, bar);
    m_clear->setObjectName(QStringLiteral("movementsClearFilters"));
    barLine->addWidget(m_clear);
    auto *open = new TilloraIconButton(
        QStringLiteral("filter_alt"), QStringLiteral("Filter movements"),
        [this] { showFilterDialog(); }, bar);
    open->setObjectName(QStringLiteral("movementsOpenFilters"));
    barLine->addWidget(open);
    auto *barPanel = new InventoryPanel(bar, QMargins(12, 8, 8, 8));
    barPanel->setMaximumWidth(720);
    column->addWidget(barPanel, 0, Qt::AlignHCenter);
    barPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_states =
        InventoryLoadStates::addTo(column, QStringLiteral("Loading stock movements..."), 160);
    m_empty = new InventoryEmptyPanel(
        QStringLiteral("No movements found"),
        QStringLiteral("Adjust the filters to review inventory ledger activity."));
    m_empty->setObjectName(QStringLiteral("movementsEmpty"));
    column->addWidget(m_empty);

    m_model = new InventoryRowsModel(this);
    m_model->setColumns(columns());
    // Builds the card of a row for the narrow layout from the same text helpers as the table
    // columns, so both layouts read alike.
    m_model->setCardOf([this](const QJsonObject &row) {
        using namespace movement_text;
        const QString type = lenient::textForm(row.value(QStringLiteral("move_type")));
        InventoryCard card;
        card.title = productLabel(row);
        card.trailing = typeLabel(type);
        card.trailingColor = typeColor(type);
        card.trailingPill = true;
        card.lines << InventoryCard::Line{warehouseName(row) + QStringLiteral(" | ") +
                                          dateText(row) + QStringLiteral(" | ") + timeText(row)};
        QString quantity = QStringLiteral("Quantity ") +
                           inventory_text::quantity(row.value(QStringLiteral("qty")));
        // The currency is looked up when the card is made, unlike the cost column, which holds a
        // copy taken when the columns were built.
        if (m_canViewCost)
            quantity += QStringLiteral("   Unit Cost ") +
                        InventoryCurrency::of(this).money(unitCostOf(row));
        card.lines << InventoryCard::Line{quantity, false};
        return card;
    });
    InventoryRowsView::Options view;
    view.narrowBelow = kTableFrom;
    view.rowHeight = 56;
    m_rowsView = new InventoryRowsView(m_model, view);
    column->addWidget(m_rowsView);

    InventoryPage::Options options;
    options.title = QStringLiteral("Stock Movements");
    options.subtitle = QStringLiteral("Review the posted inventory ledger across warehouses.");
    options.content = content;
    options.refresh = [this] { return load(); };
    m_page = new InventoryPage(options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(inventoryThemedRoute(m_page));

    // The cost column's heading and text hold a copy of the currency, so a change of currency
    // needs the columns built again.
    InventoryCurrency::watch(this, [this] { m_model->setColumns(columns()); });
    connect(this, &MovementsPage::filtersChanged, this,
            [this] { m_clear->setVisible(hasFilters()); });
    // A new page has no filters, so the button starts hidden; after that filtersChanged decides.
    m_clear->setVisible(false);
    // Settles which panel shows before the first load; without it the empty panel and the rows
    // view could appear together until then.
    showBody();
    // Put off to the event loop, so the first load starts after the constructor has returned and
    // its caller can connect signals first. The page is the context object, so nothing runs if it
    // is destroyed before that.
    QTimer::singleShot(0, this, [this] { bootstrap(); });
}

MovementsPage::~MovementsPage()
{
    // Makes outstanding tickets stale, so a load still under way is no longer taken as current.
    m_loads.invalidate();
}

// Returns the columns in their order from left to right. The list depends on m_canViewCost and the
// currency, so it is built anew on each call rather than kept.
QList<InventoryColumn> MovementsPage::columns() const
{
    using namespace movement_text;
    QList<InventoryColumn> out;
    InventoryColumn date{QStringLiteral("Date"), 2};
    date.text = [](const QJsonObject &row, int) { return dateText(row); };
    out << date;
    InventoryColumn time{QStringLiteral("Time"), 2};
    time.text = [](const QJsonObject &row, int) { return timeText(row); };
    out << time;
    InventoryColumn warehouse{QStringLiteral("Warehouse"), 3};
    // The name is looked up when the text is asked for, so a warehouse list that arrives later is
    // used without building the columns again.
    warehouse.text = [this](const QJsonObject &row, int) { return warehouseName(row); };
    out << warehouse;
    InventoryColumn product{QStringLiteral("Product"), 5};
    product.semiBold = true;
    product.text = [](const QJsonObject &row, int) { return productLabel(row); };
    out << product;
    InventoryColumn type{QStringLiteral("Type"), 3};
    type.look = InventoryColumn::Look::Pill;
    type.text = [](const QJsonObject &row, int) {
        return typeLabel(lenient::textForm(row.value(QStringLiteral("move_type"))));
    };
    type.color = [](const QJsonObject &row) {
        return typeColor(lenient::textForm(row.value(QStringLiteral("move_type"))));
    };
    out << type;
    InventoryColumn qty{QStringLiteral("Quantity"), 2};
    qty.numeric = true;
    qty.text = [](const QJsonObject &row, int) {
        return inventory_text::quantity(row.value(QStringLiteral("qty")));
    };
    out << qty;
    // Without the right to view costs the column is left out altogether, heading included, rather
    // than shown with blank cells.
    if (m_canViewCost) {
        const InventoryCurrencyData currency = InventoryCurrency::of(this);
        InventoryColumn cost{currency.columnLabel(QStringLiteral("Unit Cost")), 2};
        cost.numeric = true;
        // The optional columns appear one after another as the table widens: Applied from 960, the
        // cost from 1080 and Note from 1280. At a width of 1000, Applied is the one of the three
        // that shows.
        cost.minTableWidth = 1080;
        cost.text = [currency](const QJsonObject &row, int) {
            return currency.money(unitCostOf(row));
        };
        out << cost;
    }
    InventoryColumn applied{QStringLiteral("Applied"), 2};
    applied.minTableWidth = 960;
    applied.text = [](const QJsonObject &row, int) { return appliedText(row); };
    out << applied;
    InventoryColumn note{QStringLiteral("Note"), 4};
    note.minTableWidth = 1280;
    note.text = [](const QJsonObject &row, int) {
        const QString text = lenient::textForm(row.value(QStringLiteral("note")));
        return text.isEmpty() ? QStringLiteral("-") : text;
    };
    out << note;
    return out;
}

void MovementsPage::setSearchText(const QString &text)
{
    // Stops an echo between page and dialog: sync() may set the field's text, which can report a
    // change back to here, and an equal text ends the round without another signal.
    if (m_search == text) return;
    m_search = text;
    Q_EMIT filtersChanged();
}

// A search of nothing but blanks does not count as a filter, which matches load(), where such a
// text is not sent.
bool MovementsPage::hasFilters() const
{
    return !m_search.trimmed().isEmpty() || m_moveType || m_warehouseId || m_productId ||
           m_dateFrom || m_dateTo;
}

void MovementsPage::chooseWarehouse(std::optional<qint64> warehouseId)
{
    // The product is dropped even when the same warehouse is chosen again, since the old and new
    // ids are not compared.
    m_warehouseId = warehouseId;
    // The product was picked among the previous warehouse's stock.
    m_productId.reset();
    m_productLabel.reset();
    // Emitted once all the members are set, because the listeners read them straight away: the
    // dialog through sync() and the clear button through hasFilters().
    Q_EMIT filtersChanged();
    startLoad();
}

void MovementsPage::chooseMoveType(std::optional<QString> moveType)
{
    // An empty code means the same as none, so it is stored as no filter and hasFilters() does not
    // count it.
    m_moveType = moveType && !moveType->isEmpty() ? moveType : std::nullopt;
    Q_EMIT filtersChanged();
    startLoad();
}

// The dates are set or cleared as a pair: one missing or invalid end drops both. A range takes in
// its whole last day, so 2025-03-01 to 2025-03-07 runs from 00:00:00 on the 1st to 23:59:59 on the
// 7th.
void MovementsPage::chooseDates(std::optional<QDate> from, std::optional<QDate> to)
{
    if (from && to && from->isValid() && to->isValid()) {
        m_dateFrom = QDateTime(*from, QTime(0, 0, 0));
        m_dateTo = QDateTime(*to, QTime(23, 59, 59));
    } else {
        m_dateFrom.reset();
        m_dateTo.reset();
    }
    Q_EMIT filtersChanged();
    startLoad();
}

void MovementsPage::chooseProduct(std::optional<qint64> productId, std::optional<QString> label)
{
    m_productId = productId;
    // The label follows the id: without an id it is dropped, so no name outlives the filter it
    // belongs to.
    m_productLabel = productId ? label : std::nullopt;
    Q_EMIT filtersChanged();
    startLoad();
}

// Resets the members directly instead of calling the choose methods, which would start a load for
// each filter; this way there is one signal and one load.
void MovementsPage::clearFilters()
{
    m_search.clear();
    m_moveType.reset();
    m_warehouseId.reset();
    m_productId.reset();
    m_productLabel.reset();
    m_dateFrom.reset();
    m_dateTo.reset();
    Q_EMIT filtersChanged();
    startLoad();
}

void MovementsPage::startLoad()
{
    // A QCoro task starts running when it is called, so dropping the returned task does not stop
    // the load.
    load();
}

// Both ids are read through idOf(), so the number 7 matches the text "7". An id that is not in the
// list, as before the warehouses have arrived, gives "Warehouse #7"; a row without a readable id
// gives "-".
QString MovementsPage::warehouseName(const QJsonObject &row) const
{
    const auto id = inventory_text::idOf(row.value(QStringLiteral("warehouse")));
    if (!id) return QStringLiteral("-");
    for (const QJsonObject &w : m_warehouses) {
        if (inventory_text::idOf(w.value(QStringLiteral("id"))) == id)
            return inventory_text::textOr(w, QStringLiteral("name"));
    }
    return QStringLiteral("Warehouse #%1").arg(*id);
}

// Shares m_loads, m_loading and m_error with load(), so both stages report through the same panels
// and the same ticket counter.
QCoro::Task<> MovementsPage::bootstrap()
{
    QCoro::Task<> reading = runWarehousesThenList(
        this, m_loads, m_loading, m_error, [this] { showBody(); },
        [] { return MovementsApi().listWarehouses(); },
        [](std::exception_ptr e) {
            return tilloraErrorMessage(e, QStringLiteral("Unable to load warehouses."));
        },
        [this](QList<QJsonObject> warehouses) {
            m_warehouses = std::move(warehouses);
            // No filter has changed here; the signal makes an open filter dialog fill its
            // warehouse choices through sync().
            Q_EMIT filtersChanged();
        },
        [this] { return load(); });
    co_await std::move(reading);
}

QCoro::Task<> MovementsPage::load()
{
    QPointer<MovementsPage> self(this);
    // The filters are copied before the first wait, so a change made while the request runs does
    // not reach it and takes effect with the next load.
    MovementsApi::Filter filter;
    filter.dateFrom = m_dateFrom;
    filter.dateTo = m_dateTo;
    filter.moveType = m_moveType;
    filter.productId = m_productId;
    filter.warehouseId = m_warehouseId;
    if (!m_search.trimmed().isEmpty()) filter.search = m_search.trimmed();
    QCoro::Task<InventoryLoaded<QList<QJsonObject>>> loading = runInventoryLoad<QList<QJsonObject>>(
        this, m_loads, m_loading, m_error, [this] { showBody(); },
        [filter] { return MovementsApi().listMovements(filter); },
        [](std::exception_ptr e) {
            return tilloraErrorMessage(e, QStringLiteral("Unable to load stock movements."));
        });
    InventoryLoaded<QList<QJsonObject>> rows = co_await std::move(loading);
    // The page must be tested first, as m_loads is a member and cannot be read once the page is
    // gone. A stale ticket means that a newer load has taken over; returning here leaves the rows,
    // the loading flag and the panels to that one.
    if (!self || !m_loads.isCurrent(rows.ticket)) co_return;
    // Without a value the earlier rows stay both in m_rows and in the model.
    if (rows.value) {
        m_rows = std::move(*rows.value);
        m_model->setRows(m_rows);
    }
    // Cleared after the new rows are stored, so showBody() chooses between the empty panel and the
    // rows by the new list.
    m_loading = false;
    showBody();
}

QCoro::Task<> MovementsPage::pickProduct()
{
    // The picker is opened for one warehouse, so there must be one before its id is read from the
    // optional.
    if (!m_warehouseId) {
        showTilloraWarning(this, QStringLiteral("Select a warehouse first."));
        co_return;
    }
    QPointer<MovementsPage> self(this);
    // Opens the picker over the filter dialog when that is showing, else over the page.
    QWidget *context = m_dialog ? static_cast<QWidget *>(m_dialog.data()) : this;
    QCoro::Task<std::optional<QJsonObject>> picking =
        showInventoryProductPicker(context, m_canViewCost, *m_warehouseId);
    const std::optional<QJsonObject> picked = co_await std::move(picking);
    // Closing the picker without a choice leaves the current product filter as it was.
    if (!self || !picked) co_return;
    const auto id = inventory_text::idOf(picked->value(QStringLiteral("product")));
    QString label = lenient::toTrimmedString(picked->value(QStringLiteral("product_name")));
    if (label.isEmpty()) label = lenient::toTrimmedString(picked->value(QStringLiteral("name")));
    if (label.isEmpty()) label = QStringLiteral("-");
    // If the picked row has no readable product id, chooseProduct() drops the label too and the
    // list loads without a product filter.
    chooseProduct(id, label);
}

QCoro::Task<> MovementsPage::pickDateRange()
{
    QPointer<MovementsPage> self(this);
    // The limits handed to the picker follow the current year: in 2025 they are 2020-01-01 and
    // 2026-12-31.
    const int year = QDate::currentDate().year();
    std::optional<TilloraDateRange> initial;
    if (m_dateFrom && m_dateTo) initial = TilloraDateRange{m_dateFrom->date(), m_dateTo->date()};
    QWidget *context = m_dialog ? static_cast<QWidget *>(m_dialog.data()) : this;
    QCoro::Task<std::optional<TilloraDateRangeResult>> picking = showTilloraDateRangePickerResult(
        context, QDate(year - 5, 1, 1), initial, QDate(year + 1, 12, 31));
    const std::optional<TilloraDateRangeResult> result = co_await std::move(picking);
    if (!self || !result) co_return;
    // A result with a range sets it and a cleared one removes both dates; a result with neither
    // changes nothing and starts no load.
    if (result->range)
        chooseDates(result->range->start, result->range->end);
    else if (result->cleared)
        chooseDates(std::nullopt, std::nullopt);
}

QCoro::Task<> MovementsPage::showFilterDialog()
{
    // Allows one filter dialog at a time; m_dialog also tells the two pickers which window to open
    // over.
    if (m_dialog) co_return;
    QPointer<MovementsPage> self(this);
    m_dialog = new MovementFiltersDialog(this);
    QCoro::Task<int> closing = awaitDialog(m_dialog);
    co_await std::move(closing);
    // The page may have been destroyed while the dialog was open, so its member is not touched
    // before this test.
    if (!self) co_return;
    m_dialog = nullptr;
}

// Chooses one of four states from m_loading, m_error and m_rows, so it has to run after any of
// them changes. Loading comes before an error, and an error before the rows: after a failed load,
// rows kept from an earlier one stay hidden behind the error panel, whose retry calls load().
void MovementsPage::showBody()
{
    const bool failed = !m_loading && m_error.has_value();
    m_states.loading->setVisible(m_loading);
    m_states.showFailure(
        failed, m_error.value_or(QString()), [this] { load(); }, QStringLiteral("movementsError"));
    m_empty->setVisible(!m_loading && !failed && m_rows.isEmpty());
    m_rowsView->setVisible(!m_loading && !failed && !m_rows.isEmpty());
}

MovementFiltersDialog *MovementsPage::filterDialog() const
{
    // Null while no filter dialog is open.
    return m_dialog;
}

} // namespace mirvanto
