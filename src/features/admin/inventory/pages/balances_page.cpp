/*
 * Loads stock balances and warehouses, then filters them locally and shows them as a table or,
 * when narrow, as cards. The loaded rows stay untouched in m_rows; scopedRows narrows them by
 * warehouse and category, and filteredRows narrows that further by the selected summary card and
 * the search. Each change of a filter sets its member and calls refreshFiltered, which updates the
 * rows, card figures, footer and, through showBody, which panel is visible. Loads may overlap, so
 * each takes a ticket from m_loads and writes its results only while that ticket is current.
 */
#include "features/admin/inventory/pages/balances_page.h"

#include "core/network/error_message.h"
#include "core/network/image_cache.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/inventory_currency.h"
#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/inventory_image_url.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_panel.h"
#include "features/admin/inventory/pages/inventory_columns.h"
#include "features/admin/inventory/pages/inventory_filter_select.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "features/admin/inventory/pages/inventory_rows_view.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_text_field.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <exception>
#include <memory>

namespace mirvanto {

namespace {

using balance_rules::BalanceView;

// The page is narrow below this width. The rows view gets the same number as its narrowBelow
// option, so change both uses together.
constexpr int kWideFrom = 760;

struct CardKind
{
    BalanceView view;
    QString caption;
    QString icon;
    QColor color;
    QString name;
};

// Gives five cards with cost access and four without. BalanceView::all has no card: it is the
// state in which none is selected.
QList<CardKind> cardKinds(bool canViewCost)
{
    QList<CardKind> out;
    if (canViewCost)
        out << CardKind{BalanceView::stockValue, QStringLiteral("Stock Value"),
                        QStringLiteral("account_balance_wallet"), theme_role::info(),
                        QStringLiteral("balanceCardStockValue")};
    out << CardKind{BalanceView::lowStock, QStringLiteral("Low Stock"),
                    QStringLiteral("trending_down"), theme_role::warning(),
                    QStringLiteral("balanceCardLowStock")}
        << CardKind{BalanceView::outOfStock, QStringLiteral("Out of Stock"),
                    QStringLiteral("remove_shopping_cart"), theme_role::danger(),
                    QStringLiteral("balanceCardOutOfStock")}
        << CardKind{BalanceView::expired, QStringLiteral("Expired"), QStringLiteral("event_busy"),
                    theme_role::danger(), QStringLiteral("balanceCardExpired")}
        << CardKind{BalanceView::nearExpiry, QStringLiteral("Near Expiry"),
                    QStringLiteral("schedule"), theme_role::warning(),
                    QStringLiteral("balanceCardNearExpiry")};
    return out;
}

// One summary card: icon, figure and caption; tinted and outlined in its colour when selected.
class SummaryCard : public QAbstractButton
{
public:
    // Being checkable, the button flips its own checked state on a click before clicked is
    // emitted. That flip is provisional: refreshFiltered sets the state again from the page's
    // m_view.
    SummaryCard(CardKind kind, QWidget *parent)
        : QAbstractButton(parent)
        , m_kind(std::move(kind))
    {
        setObjectName(m_kind.name);
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    BalanceView view() const { return m_kind.view; }
    QString figure() const { return m_figure; }
    void setFigure(const QString &figure)
    {
        m_figure = figure;
        update();
    }
    // placeCards fixes the height, and the hint repeats that height so that the two agree.
    QSize sizeHint() const override { return QSize(160, height() > 0 ? height() : 82); }

protected:
    // Cards under 150 px wide stack the icon, figure and caption in the centre; wider ones put the
    // icon at the left with the texts beside it. A figure too long for its box is elided, while
    // the caption wraps.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        QColor tint = m_kind.color;
        tint.setAlphaF(0.08f);
        // The inset is half of the 1.4 px selected pen, so even the thicker outline is not cut off
        // at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
        p.setPen(QPen(selected ? m_kind.color : inventoryBorder(), selected ? 1.4 : 1.0));
        p.setBrush(inventorySurface());
        p.drawRoundedRect(box, 10, 10);
        // The tint is only 8% opaque, so it goes over the surface already painted; used as the
        // only fill, it would let the page behind show through.
        if (selected) {
            p.setBrush(tint);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(box, 10, 10);
        }
        TilloraTextStyle figureStyle = AppTextStyles::subtitle();
        figureStyle.weight = 700;
        const QFont figureFont = figureStyle.font();
        const QFont captionFont = AppTextStyles::caption().font();
        // Rendered for the screen's pixel ratio but 22 logical pixels in size, which is why the
        // positions below step back by 11 to centre it.
        const QPixmap icon =
            TilloraIcons::pixmap(m_kind.icon, m_kind.color, 22, devicePixelRatioF());
        const QRect inner = rect().adjusted(12, 8, -12, -8);
        if (width() < 150) {
            p.drawPixmap(inner.center().x() - 11, inner.top(), icon);
            p.setFont(figureFont);
            p.setPen(inventoryText());
            const QRect figureRect(inner.left(), inner.top() + 24, inner.width(), 22);
            p.drawText(
                figureRect, Qt::AlignCenter,
                QFontMetrics(figureFont).elidedText(m_figure, Qt::ElideRight, inner.width()));
            p.setFont(captionFont);
            p.setPen(inventoryMutedText());
            p.drawText(QRect(inner.left(), figureRect.bottom(), inner.width(),
                             inner.bottom() - figureRect.bottom()),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_kind.caption);
            return;
        }
        p.drawPixmap(inner.left(), inner.center().y() - 11, icon);
        // 32 is the 22 px icon plus a gap of 10.
        const QRect texts = inner.adjusted(32, 0, 0, 0);
        const int figureHeight = QFontMetrics(figureFont).height();
        // Room for two caption lines is reserved whether or not the caption wraps, so the figures
        // of neighbouring cards line up.
        const int captionHeight = QFontMetrics(captionFont).height() * 2;
        const int top = texts.center().y() - (figureHeight + captionHeight) / 2;
        p.setFont(figureFont);
        p.setPen(inventoryText());
        p.drawText(QRect(texts.left(), top, texts.width(), figureHeight),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(figureFont).elidedText(m_figure, Qt::ElideRight, texts.width()));
        p.setFont(captionFont);
        p.setPen(inventoryMutedText());
        p.drawText(QRect(texts.left(), top + figureHeight, texts.width(), captionHeight),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_kind.caption);
    }

private:
    CardKind m_kind;
    QString m_figure;
};

} // namespace

// Builds the widgets once; later changes only show, hide, resize or refill them. The order counts:
// the selectors, card grid, model, rows view and footer must all exist before the refresh calls
// near the end, which touch each of them while there are still no rows. A given warehouse id acts
// as a preselected filter.
BalancesPage::BalancesPage(std::optional<qint64> warehouseId, bool canViewCost, QWidget *parent)
    : QWidget(parent)
    , m_canViewCost(canViewCost)
    , m_warehouseId(warehouseId)
{
    setObjectName(QStringLiteral("balancesPage"));
    auto *root = new QWidget;
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(12);

    // Filters and cards; in the narrow layout they fold away while the list scrolls on.
    m_filterArea = new QWidget;
    auto *filterColumn = new QVBoxLayout(m_filterArea);
    filterColumn->setContentsMargins(0, 0, 0, 0);
    filterColumn->setSpacing(12);
    m_controls = new QWidget;
    auto *flow = new TilloraFlowLayout(m_controls, 8);
    flow->setRowAlignment(Qt::AlignHCenter);
    m_warehouse =
        new InventoryFilterSelect(QStringLiteral("Warehouse"), QStringLiteral("store"), m_controls);
    m_warehouse->setObjectName(QStringLiteral("balancesWarehouse"));
    // The "All" entry carries an invalid QVariant, which becomes nullopt and so lifts the filter.
    // The category selector works the same way.
    connect(m_warehouse, &InventoryFilterSelect::chosen, this, [this](const QVariant &value) {
        selectWarehouse(value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt);
    });
    flow->addWidget(m_warehouse);
    m_category = new InventoryFilterSelect(QStringLiteral("Category"), QStringLiteral("category"),
                                           m_controls);
    m_category->setObjectName(QStringLiteral("balancesCategory"));
    connect(m_category, &InventoryFilterSelect::chosen, this, [this](const QVariant &value) {
        selectCategory(value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt);
    });
    flow->addWidget(m_category);
    TilloraTextField::Options search;
    search.label = QStringLiteral("Search");
    search.hint = QStringLiteral("Search product, SKU or barcode...");
    search.prefixIcon = new TilloraIcon(QStringLiteral("search"), 18, true);
    m_searchField = new TilloraTextField(search, m_controls);
    m_searchField->setObjectName(QStringLiteral("balancesSearch"));
    connect(m_searchField, &TilloraTextField::changed, this,
            [this](const QString &text) { setSearchText(text); });
    flow->addWidget(m_searchField);
    m_clear = new TilloraButton(
        QStringLiteral("Clear"), [this] { clear(); }, TilloraButtonVariant::outline, {},
        m_controls);
    m_clear->setObjectName(QStringLiteral("balancesClear"));
    m_clear->setButtonHeight(38);
    flow->addWidget(m_clear);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited.
    m_refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { load(); }, m_controls);
    m_refresh->setObjectName(QStringLiteral("balancesRefresh"));
    flow->addWidget(m_refresh);
    m_controlsPanel = new InventoryPanel(m_controls, QMargins(12, 12, 12, 12));
    m_controlsPanel->setMaximumWidth(1280);
    m_controlsPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    filterColumn->addWidget(m_controlsPanel, 0, Qt::AlignHCenter);
    m_cardsHolder = new QWidget;
    m_cardsGrid = new QGridLayout(m_cardsHolder);
    m_cardsGrid->setContentsMargins(0, 0, 0, 0);
    m_cardsGrid->setSpacing(8);
    filterColumn->addWidget(m_cardsHolder);
    column->addWidget(m_filterArea);

    // The rows.
    m_bodyHolder = new QWidget;
    auto *body = new QVBoxLayout(m_bodyHolder);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_loadingBar = new TilloraLoadingBar(2);
    m_loadingBar->setObjectName(QStringLiteral("balancesLoadingBar"));
    body->addWidget(m_loadingBar);
    m_states = InventoryLoadStates::addTo(body, QStringLiteral("Loading balances..."), 160);
    m_empty = new InventoryEmptyPanel(QStringLiteral("No matching balances"));
    m_empty->setObjectName(QStringLiteral("balancesEmpty"));
    body->addWidget(m_empty);
    m_model = new InventoryRowsModel(this);
    m_model->setImageOf([this](const QJsonObject &row) { return imageOf(row); });
    // Fills one card of the narrow layout. It reads m_canViewCost and the currency at each call,
    // so a change of either needs only a refresh and not a new function.
    m_model->setCardOf([this](const QJsonObject &row) {
        using namespace inventory_text;
        const InventoryCurrencyData currency = InventoryCurrency::of(this);
        InventoryCard card;
        card.avatar = true;
        card.title = textOr(row, QStringLiteral("product_name"));
        card.trailing = quantity(row.value(QStringLiteral("qty")));
        card.trailingColor =
            isNegative(row.value(QStringLiteral("qty"))) ? theme_role::danger() : QColor();
        if (m_canViewCost) card.trailingSecond = currency.money(balance_rules::valueText(row));
        card.lines << InventoryCard::Line{textOr(row, QStringLiteral("sku")) +
                                          QStringLiteral("  |  ") +
                                          textOr(row, QStringLiteral("category"))};
        QString place = textOr(row, QStringLiteral("warehouse_name"));
        if (m_canViewCost)
            place += QStringLiteral("  |  ") + currency.money(row.value("avg_cost")) +
                     QStringLiteral(" avg");
        card.lines << InventoryCard::Line{place};
        // Rows without an expiry get no third line; the others show the tooltip's text in the
        // status colour.
        const QString status = balance_rules::expiryStatus(row);
        if (status != QStringLiteral("NO_EXPIRY"))
            card.lines << InventoryCard::Line{balance_rules::expiryTooltip(row), false,
                                              balance_rules::expiryColor(status)};
        return card;
    });
    InventoryRowsView::Options view;
    view.fitHeight = false;
    view.rowHeight = 62;
    view.narrowBelow = kWideFrom;
    m_rowsView = new InventoryRowsView(m_model, view);
    m_rowsView->cards()->setSpacing(0);
    connect(m_rowsView->cards()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) {
                // Only the narrow layout folds its filters away. Scrolling from 0 to 40 hides them
                // and going back from 40 to 30 shows them again; an unchanged position does
                // neither.
                if (!m_narrow) return;
                if (value > m_lastScroll && value > 0)
                    setFiltersShown(false);
                else if (value < m_lastScroll)
                    setFiltersShown(true);
                m_lastScroll = value;
            });
    body->addWidget(m_rowsView, 1);
    // This stretch must stay the last item of the body, because showBody finds it by that position
    // and gives it the spare height when no rows are shown.
    body->addStretch(0);
    column->addWidget(m_bodyHolder, 1);

    m_footer = new TilloraLabel({}, AppTextStyles::caption(), [] { return inventoryMutedText(); });
    m_footer->setObjectName(QStringLiteral("balancesFooter"));
    column->addWidget(m_footer);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(inventoryThemedRoute(root));

    m_collapse = new QVariantAnimation(this);
    m_collapse->setDuration(180);
    m_collapse->setEasingCurve(QEasingCurve::OutCubic);
    // Folding works through the maximum height alone: the area stays in the layout, and the list
    // below takes up the space it gives free.
    connect(m_collapse, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_filterArea->setMaximumHeight(value.toInt()); });

    // The money columns hold a copy of the currency, so they have to be rebuilt when it changes;
    // refreshFiltered then renews the stock value figure.
    InventoryCurrency::watch(this, [this] {
        m_model->setColumns(columns());
        refreshFiltered();
    });
    m_model->setColumns(columns());
    buildCards();
    refreshSelectors();
    refreshFiltered();
    // Loading begins once control is back in the event loop, after construction is complete. With
    // the page as context, the call is dropped if the page is gone by then.
    QTimer::singleShot(0, this, [this] { load(); });
}

BalancesPage::~BalancesPage()
{
    // Makes the tickets of running loads stale.
    m_loads.invalidate();
}

void BalancesPage::setCanViewCost(bool canViewCost)
{
    if (canViewCost == m_canViewCost) return;
    m_canViewCost = canViewCost;
    // The stock value card is about to disappear. If its view stayed selected, the rows would
    // remain filtered with no selected card to show why.
    if (!m_canViewCost && m_view == BalanceView::stockValue) m_view = BalanceView::all;
    // Columns and cards both depend on cost access. The new cards start without figures, so
    // refreshFiltered has to come last.
    m_model->setColumns(columns());
    buildCards();
    refreshFiltered();
}

// Builds the table's columns from the current cost access and currency, so it must be called again
// and handed to the model when either changes. The minTableWidth values rank the columns that
// carry one: Warehouse 930, Expiry 1040, Barcode 1180 and Updated 1320.
QList<InventoryColumn> BalancesPage::columns() const
{
    using namespace inventory_text;
    namespace columns = inventory_columns;
    QList<InventoryColumn> out;
    InventoryColumn position{QStringLiteral("#"), 1};
    position.fixedWidth = 48;
    position.text = [](const QJsonObject &, int at) { return QString::number(at); };
    out << position;
    InventoryColumn image{QStringLiteral("Image")};
    image.fixedWidth = 70;
    image.look = InventoryColumn::Look::Avatar;
    image.text = [](const QJsonObject &row, int) {
        return textOr(row, QStringLiteral("product_name"));
    };
    out << image;
    out << columns::text(QStringLiteral("SKU"), QStringLiteral("sku"), 2);
    InventoryColumn barcode =
        columns::text(QStringLiteral("Barcode"), QStringLiteral("barcode"), 3);
    barcode.minTableWidth = 1180;
    out << barcode;
    InventoryColumn product =
        columns::text(QStringLiteral("Product"), QStringLiteral("product_name"), 5);
    product.semiBold = true;
    out << product;
    out << columns::text(QStringLiteral("Category"), QStringLiteral("category"), 3);
    InventoryColumn warehouse =
        columns::text(QStringLiteral("Warehouse"), QStringLiteral("warehouse_name"), 3);
    warehouse.minTableWidth = 930;
    out << warehouse;
    InventoryColumn expiry{QStringLiteral("Expiry"), 3};
    expiry.minTableWidth = 1040;
    expiry.look = InventoryColumn::Look::Pill;
    expiry.text = [](const QJsonObject &row, int) { return balance_rules::expiryLabel(row); };
    // Rows without an expiry give an invalid colour, and an empty tooltip below, so that only real
    // expiry states stand out.
    expiry.color = [](const QJsonObject &row) {
        const QString status = balance_rules::expiryStatus(row);
        return status == QStringLiteral("NO_EXPIRY") ? QColor()
                                                     : balance_rules::expiryColor(status);
    };
    expiry.toolTip = [](const QJsonObject &row) {
        return balance_rules::expiryStatus(row) == QStringLiteral("NO_EXPIRY")
                   ? QString()
                   : balance_rules::expiryTooltip(row);
    };
    out << expiry;
    out << columns::quantity(QStringLiteral("Quantity"), 2);
    // Without cost access the two money columns are not created at all, so the table holds no cost
    // cells for them.
    if (m_canViewCost) {
        const InventoryCurrencyData currency = InventoryCurrency::of(this);
        out << columns::money(
            currency, QStringLiteral("Avg Cost"),
            [](const QJsonObject &row) { return row.value(QStringLiteral("avg_cost")); }, 3);
        // Uses valueText and not a product of its own, so the column rounds exactly as the total
        // on the stock value card does.
        out << columns::money(
            currency, QStringLiteral("Value"),
            [](const QJsonObject &row) { return QJsonValue(balance_rules::valueText(row)); }, 3);
    }
    InventoryColumn updated{QStringLiteral("Updated"), 3};
    updated.minTableWidth = 1320;
    updated.text = [](const QJsonObject &row, int) {
        return balance_rules::dateText(row.value(QStringLiteral("updated_at")));
    };
    out << updated;
    return out;
}

// Filters the rows already loaded and does not ask the server again.
void BalancesPage::selectWarehouse(std::optional<qint64> warehouseId)
{
    m_warehouseId = warehouseId;
    refreshSelectors();
    refreshFiltered();
}

void BalancesPage::selectCategory(std::optional<qint64> categoryId)
{
    m_categoryId = categoryId;
    refreshSelectors();
    refreshFiltered();
}

// Choosing the selected view a second time turns it off and returns to all rows.
void BalancesPage::selectView(BalanceView view)
{
    m_view = m_view == view ? BalanceView::all : view;
    refreshFiltered();
}

void BalancesPage::setSearchText(const QString &text)
{
    m_search = text;
    // Text typed by the user arrives here already equal to the field's, so it is not written back
    // while they type; a call from elsewhere does update the field.
    if (m_searchField->text() != text) m_searchField->setText(text);
    refreshFiltered();
}

// Applies only the warehouse and category filters. The card figures are counted on this set, so
// they stay put while the user switches cards or types a search. A row without a readable id
// compares unequal to a chosen one and drops out.
QList<QJsonObject> BalancesPage::scopedRows() const
{
    QList<QJsonObject> out;
    for (const QJsonObject &row : m_rows) {
        if (m_warehouseId &&
            inventory_text::idOf(row.value(QStringLiteral("warehouse"))) != m_warehouseId)
            continue;
        if (m_categoryId &&
            inventory_text::idOf(row.value(QStringLiteral("category_id"))) != m_categoryId)
            continue;
        out.push_back(row);
    }
    return out;
}

// Adds the selected view and the search to the scoped rows; both must accept a row. This is the
// set the table shows and the footer counts.
QList<QJsonObject> BalancesPage::filteredRows() const
{
    QList<QJsonObject> out;
    for (const QJsonObject &row : scopedRows()) {
        if (balance_rules::keeps(m_view, row) && balance_rules::matchesSearch(row, m_search))
            out.push_back(row);
    }
    return out;
}

// The cast is sound because buildCards, the one place that fills m_cards, adds only SummaryCard
// objects. A view without a card, such as stock value without cost access, gives an empty text.
QString BalancesPage::cardFigure(BalanceView view) const
{
    for (const QWidget *w : m_cards) {
        const auto *card = static_cast<const SummaryCard *>(w);
        if (card->view() == view) return card->figure();
    }
    return {};
}

QString BalancesPage::footerText() const
{
    return m_footer->plainText();
}

// Fetches warehouses and balances together and shows each as soon as it can. Rows of an earlier
// load stay visible until the first new page or the final result replaces them. The page may be
// destroyed, or another load may start, at each co_await, so self is checked after every one
// before a member is touched, and the ticket before results are written.
QCoro::Task<> BalancesPage::load()
{
    QPointer<BalancesPage> self(this);
    const int ticket = m_loads.next();
    m_loading = true;
    m_error.reset();
    showBody();
    // The rows show from the first page on; the later pages join them as they come, under the
    // loading bar.
    auto streamed = std::make_shared<bool>(false);
    // The first page replaces the rows of the earlier load and later pages append. The shared flag
    // also tells the code after the await whether m_rows already holds a partial list.
    auto onPage = [self, ticket, streamed](const QList<QJsonObject> &rows) {
        if (!self || !self->m_loads.isCurrent(ticket)) return;
        if (!*streamed) self->m_rows.clear();
        *streamed = true;
        self->m_rows += rows;
        self->refreshFiltered();
    };
    // Both start now and run together.
    const InventoryApi api;
    QCoro::Task<QList<QJsonObject>> warehouses = api.listWarehousesAll(500);
    QCoro::Task<QList<QJsonObject>> balances = api.getWarehouseBalances(onPage);
    std::exception_ptr failure;
    std::optional<QList<QJsonObject>> warehouseRows;
    try {
        warehouseRows = co_await std::move(warehouses);
    } catch (...) {
        // Kept and not reported yet, so that a failure of the warehouse list does not stop the
        // balances from being awaited and shown.
        failure = std::current_exception();
    }
    if (!self) co_return;
    // The warehouse selector and the footer's count can be filled now, even if balances are still
    // coming in.
    if (warehouseRows && m_loads.isCurrent(ticket)) {
        m_warehouses = *std::move(warehouseRows);
        refreshSelectors();
        refreshFiltered();
    }
    std::optional<QList<QJsonObject>> balanceRows;
    std::exception_ptr balanceFailure;
    try {
        balanceRows = co_await std::move(balances);
    } catch (...) {
        balanceFailure = std::current_exception();
    }
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    // The complete result replaces the pages collected so far, so nothing is counted twice. If the
    // request fails before any page came, the rows of the earlier load stay.
    if (balanceRows) {
        m_rows = *std::move(balanceRows);
    } else if (*streamed) {
        // Part of a list is not the list: the failure shows in its place.
        m_rows.clear();
    }
    // When both requests fail, the message is about the balances, since they are what the page
    // shows.
    if (balanceFailure) failure = balanceFailure;
    if (failure) m_error = tilloraErrorMessage(failure, QStringLiteral("Unable to load balances."));
    // The category entries are taken from m_rows, so this has to follow the final assignment of
    // the rows.
    refreshSelectors();
    // Must be cleared before refreshFiltered, which ends in showBody; otherwise the loading state
    // would stay on screen.
    m_loading = false;
    refreshFiltered();
}

// Drops all four filters, shows the unfiltered rows at once and then reloads. The task ends when
// that load does, and no member is used after the await, so the page may go away meanwhile.
QCoro::Task<> BalancesPage::clear()
{
    m_warehouseId.reset();
    m_categoryId.reset();
    m_view = BalanceView::all;
    m_search.clear();
    m_searchField->setText({});
    refreshSelectors();
    refreshFiltered();
    QCoro::Task<> again = load();
    co_await std::move(again);
}

// Deletes the old cards at once, so it must not be called from a card's own click handler. The new
// cards have no figure or selection until refreshFiltered runs.
void BalancesPage::buildCards()
{
    for (QWidget *card : std::as_const(m_cards))
        delete card;
    m_cards.clear();
    for (const CardKind &kind : cardKinds(m_canViewCost)) {
        auto *card = new SummaryCard(kind, m_cardsHolder);
        // The handler gets a copy of the view, as the loop's kind is gone by the time of a click.
        const BalanceView view = kind.view;
        connect(card, &QAbstractButton::clicked, this, [this, view] { selectView(view); });
        m_cards << card;
    }
    placeCards();
}

// Chooses the grid from the page's width less the 16 px margin on each side. A page of 1000 px
// leaves 968, so five cards stand in rows of three and two; from 1012 px on they share one row.
// Under 600 px of usable width there are two columns of lower cards.
void BalancesPage::placeCards()
{
    const int width = this->width() - 32;
    const int count = int(m_cards.size());
    const int columns = width >= 980 ? count : width >= 600 ? 3 : 2;
    const int height = width < 600 ? 68 : 82;
    for (QWidget *card : std::as_const(m_cards))
        m_cardsGrid->removeWidget(card);
    // The grid remembers stretches from an earlier arrangement, so unused columns are set back to
    // 0; otherwise they would go on taking width. The limit of 5 matches the largest number of
    // cards and has to grow with it.
    for (int c = 0; c < 5; ++c)
        m_cardsGrid->setColumnStretch(c, c < columns ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        m_cards.at(i)->setFixedHeight(height);
        m_cardsGrid->addWidget(m_cards.at(i), i / columns, i % columns);
    }
}

// Sizes the controls for the current width and sets m_narrow, which the scroll handler relies on.
// Clear and Refresh are shown only in the wide layout.
void BalancesPage::placeControls()
{
    m_narrow = width() < kWideFrom;
    m_clear->setVisible(!m_narrow);
    m_refresh->setVisible(!m_narrow);
    if (m_narrow) {
        // Takes off the page margin of 16, the panel margin of 12 and 1 px more on both sides. A
        // page of 360 px leaves 302: two selectors of 147 with the 8 px gap fill one row, and the
        // search field takes the next.
        const int inner = std::max(160, width() - 2 * (16 + 12 + 1));
        m_warehouse->setFixedWidth((inner - 8) / 2);
        m_category->setFixedWidth((inner - 8) / 2);
        m_searchField->setFixedWidth(inner);
    } else {
        m_warehouse->setFixedWidth(240);
        m_category->setFixedWidth(220);
        m_searchField->setFixedWidth(280);
        // The wide layout ignores scrolling, so filters folded away before the page was widened
        // would have no way back without this.
        setFiltersShown(true);
    }
    m_footer->setAlignment(m_narrow ? Qt::AlignHCenter : Qt::AlignLeft);
}

// Refills both selectors and marks the current choice. Call it after the warehouses, the rows or a
// chosen id change. The categories come from all loaded rows and not the scoped ones, so choosing
// one does not remove the others from the list.
void BalancesPage::refreshSelectors()
{
    m_warehouse->setItems(
        InventoryFilterSelect::warehouseItems(m_warehouses, QStringLiteral("All Warehouses"),
                                              std::nullopt, QStringLiteral("Warehouse")),
        m_warehouseId ? QVariant(*m_warehouseId) : QVariant());
    QList<InventoryFilterSelect::Item> categories{{QStringLiteral("All Categories"), QVariant()}};
    for (const auto &entry : balance_rules::categories(m_rows))
        categories.push_back({entry.second, entry.first});
    m_category->setItems(categories, m_categoryId ? QVariant(*m_categoryId) : QVariant());
}

// Brings everything that depends on rows and filters up to date, ending with showBody. The
// selectors are not included; they have refreshSelectors.
void BalancesPage::refreshFiltered()
{
    const QList<QJsonObject> scoped = scopedRows();
    const QList<QJsonObject> filtered = filteredRows();
    m_model->setRows(filtered);
    int low = 0, out = 0, expired = 0, near = 0;
    // Each check adds 0 or 1. One row can count as both expired and near expiry when it has
    // batches of both kinds, so the figures need not add up to the number of rows.
    for (const QJsonObject &row : scoped) {
        low += balance_rules::isLowStock(row);
        out += balance_rules::isOutOfStock(row);
        expired += balance_rules::hasExpiredBatch(row);
        near += balance_rules::hasNearExpiryBatch(row);
    }
    const InventoryCurrencyData currency = InventoryCurrency::of(this);
    for (QWidget *w : std::as_const(m_cards)) {
        auto *card = static_cast<SummaryCard *>(w);
        switch (card->view()) {
        case BalanceView::stockValue:
            card->setFigure(currency.money(balance_rules::totalValueText(scoped), true));
            break;
        case BalanceView::lowStock:
            card->setFigure(QString::number(low));
            break;
        case BalanceView::outOfStock:
            card->setFigure(QString::number(out));
            break;
        case BalanceView::expired:
            card->setFigure(QString::number(expired));
            break;
        case BalanceView::nearExpiry:
            card->setFigure(QString::number(near));
            break;
        case BalanceView::all:
            break;
        }
        // Makes m_view decide the selection and undoes the button's own flip. setChecked does not
        // emit clicked, so this cannot lead back into selectView.
        card->setChecked(card->view() == m_view);
    }
    m_clear->setEnabled(m_warehouseId || m_categoryId || m_view != BalanceView::all ||
                        !m_searchField->text().isEmpty());
    // The first number follows the filters; the second counts all loaded warehouses, whatever is
    // chosen.
    m_footer->setPlainText(QStringLiteral("%1 balances  |  %2 warehouses")
                               .arg(filtered.size())
                               .arg(m_warehouses.size()));
    showBody();
}

// Picks one of four bodies: loading, failure, empty or rows. Loading and failure need m_rows
// itself to be empty, so a reload that fails while older rows remain keeps showing them. Loaded
// rows that the filters all reject lead to the empty panel. While rows exist, a running load shows
// only as the thin bar.
void BalancesPage::showBody()
{
    const bool none = m_rows.isEmpty();
    const bool waiting = m_loading && none;
    const bool failed = !m_loading && m_error && none;
    m_states.loading->setVisible(waiting);
    m_states.showFailure(
        failed, m_error.value_or(QString()), [this] { load(); }, QStringLiteral("balancesError"));
    const bool showsRows = !waiting && !failed && m_model->rowCount() > 0;
    m_empty->setVisible(!waiting && !failed && m_model->rowCount() == 0);
    m_rowsView->setVisible(showsRows);
    m_loadingBar->setVisible(m_loading && !none);
    // A list that failed to load has no figures: no card or count stands beside its failure.
    m_cardsHolder->setVisible(!failed);
    m_footer->setVisible(!failed);
    // The empty and error panels stay at the top of the body; the rows take all of it.
    auto *body = static_cast<QVBoxLayout *>(m_bodyHolder->layout());
    // The spare height goes either to the rows or to the trailing stretch, so exactly one of the
    // two gets 1.
    body->setStretch(body->indexOf(m_rowsView), showsRows ? 1 : 0);
    body->setStretch(body->count() - 1, showsRows ? 0 : 1);
}

void BalancesPage::setFiltersShown(bool shown)
{
    // Scrolling calls this for many small steps; without the check each step would restart the
    // animation.
    if (shown == m_filtersShown) return;
    m_filtersShown = shown;
    m_collapse->stop();
    // The size hint comes from the contents and ignores the maximum height, so the full height is
    // known even while the area is folded to 0.
    const int full = m_filterArea->sizeHint().height();
    // Folding starts from the height in use and not from the unlimited maximum, so the area begins
    // to shrink with the first step.
    m_collapse->setStartValue(shown ? 0 : std::min(full, m_filterArea->height()));
    m_collapse->setEndValue(shown ? full : 0);
    if (shown)
        connect(
            m_collapse, &QVariantAnimation::finished, this,
            [this] { m_filterArea->setMaximumHeight(QWIDGETSIZE_MAX); }, Qt::SingleShotConnection);
    m_collapse->start();
}

// Returns the picture if it is cached; otherwise it starts a fetch and returns an empty pixmap for
// now. Once the picture arrives, the model is refreshed and asks again, this time finding it in
// the cache. Lookup and fetch must use the same size for that to work.
QPixmap BalancesPage::imageOf(const QJsonObject &row)
{
    const auto url = InventoryImageUrl::resolve(row.value(QStringLiteral("product_image_url")));
    if (!url) return {};
    const QSize size(84, 84);
    const QImage cached = ImageCache::instance().cached(*url, size);
    if (!cached.isNull()) return QPixmap::fromImage(cached);
    const QString key = url->toString();
    // The model may ask for the same picture many times before it arrives, so each address is
    // fetched once per page. A failed one is not tried again.
    if (m_imagesAsked.contains(key)) return {};
    m_imagesAsked.insert(key);
    ImageCache::instance().fetch(*url, size, this, [this](const QImage &image) {
        // An empty image changes nothing on screen, and a refresh already queued will cover this
        // picture too.
        if (image.isNull() || m_imageRefreshQueued) return;
        // Many pictures arrive together: one repaint for them.
        m_imageRefreshQueued = true;
        QTimer::singleShot(50, this, [this] {
            m_imageRefreshQueued = false;
            m_model->refreshAll();
        });
    });
    return {};
}

// Both arrangements depend on the width alone. The constructor never calls placeControls, so the
// first resize is what gives the controls their sizes.
void BalancesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
    placeCards();
}

} // namespace mirvanto
