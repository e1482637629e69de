/*
 * Draws the warehouse list and sends its changes to the server. reload() fetches the rows, and
 * showContent() turns m_loading, m_error and m_rows into a loading or error state, an empty panel
 * or the list. A row's switch leads to toggle() and the new-warehouse buttons to create(); both
 * end in reload() when they succeed, so the rows on screen come from a server reply and not from a
 * local edit. The coroutines keep a QPointer to the page and test it after waiting, because the
 * page can be destroyed while they are suspended.
 */
#include "features/admin/inventory/pages/warehouses_page.h"
#include "features/admin/inventory/inventory_list_load.h"

#include "core/network/error_message.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_floating_action.h"
#include "features/admin/inventory/inventory_list_rows.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_page.h"
#include "features/admin/inventory/pages/create_warehouse_sheet.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_toasts.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// One warehouse: the badge, name and code, the active state with its switch. A click anywhere
// but on the switch opens the warehouse's balances.
class WarehouseRow : public InventoryListRow
{
public:
    // The base row takes the open callback, while toggle is tied to the switch alone and receives
    // the state wanted next, not the present one.
    WarehouseRow(const QJsonObject &row, bool canManage, std::function<void()> open,
                 std::function<void(bool)> toggle, QWidget *parent)
        : InventoryListRow(
              QStringLiteral("store"), [] { return tilloraPalette().secondary; }, std::move(open),
              parent)
    {
        using namespace inventory_text;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        TilloraTextStyle titleStyle = AppTextStyles::body();
        titleStyle.weight = 600;
        // A name that is a JSON string is shown as it stands, even when empty; a missing or
        // non-string name goes through textOr() with "Warehouse" as the fallback.
        const QJsonValue name = row.value(QStringLiteral("name"));
        auto *title = new TilloraLabel(
            name.isString() ? name.toString() : textOr(row, "name", "Warehouse"), titleStyle,
            [] { return inventoryText(); }, this);
        title->setObjectName(QStringLiteral("warehouseTitle"));
        texts->addWidget(title);
        auto *code = new TilloraLabel(
            QStringLiteral("Code: ") + textOr(row, "code"), AppTextStyles::caption(),
            [] { return inventoryMutedText(); }, this);
        code->setObjectName(QStringLiteral("warehouseCode"));
        texts->addWidget(code);
        line()->addLayout(texts, 1);

        // Only a literal JSON false counts as inactive. A missing field reads as undefined and
        // null stays null; neither equals false, so such a row shows "Active".
        const bool active = row.value(QStringLiteral("is_active")) != QJsonValue(false);
        auto *state =
            new TilloraLabel(active ? QStringLiteral("Active") : QStringLiteral("Inactive"),
                             AppTextStyles::caption().withWeight(600),
                             active ? TilloraLabel::fixed(theme_role::success())
                                    : TilloraLabel::ColorRole([] { return inventoryMutedText(); }),
                             this);
        state->setObjectName(QStringLiteral("warehouseState"));
        line()->addWidget(state);
        m_switch = new TilloraSwitch(active, this, inventorySurfaceColors());
        m_switch->setObjectName(QStringLiteral("warehouseSwitch"));
        // Without the right to manage, the switch still shows the state but takes no clicks.
        m_switch->setEnabled(canManage);
        // The switch shows the loaded state; only a reload after a success moves it.
        connect(m_switch, &QAbstractButton::clicked, this, [this, active, toggle](bool) {
            // The click has already flipped the button, so it is set back first. For an active row
            // it goes from on to off, returns to on here, and toggle(false) is asked for.
            // setChecked() does not emit clicked, so this handler is not entered again.
            m_switch->setChecked(active);
            toggle(!active);
        });
        line()->addWidget(m_switch);
    }

    TilloraSwitch *toggleSwitch() const { return m_switch; }

private:
    TilloraSwitch *m_switch = nullptr;
};

} // namespace

WarehousesPage::WarehousesPage(bool canManageWarehouses,
                               std::function<void(qint64 warehouseId)> openBalances,
                               QWidget *parent)
    : QWidget(parent)
    , m_canManage(canManageWarehouses)
    , m_openBalances(std::move(openBalances))
{
    setObjectName(QStringLiteral("warehousesPage"));
    auto *content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);

    // The options must be complete before the page is made from them; the floating action is set
    // only for users who may manage warehouses, hence the null test before it is named.
    InventoryPage::Options options;
    options.title = QStringLiteral("Warehouses");
    options.subtitle = QStringLiteral("Review stock locations and open their current balances.");
    options.content = content;
    options.refresh = [this] { return reload(); };
    if (m_canManage)
        options.floatingAction = new InventoryFloatingAction(
            QStringLiteral("add_business"), QStringLiteral("New Warehouse"), [this] { create(); });
    m_page = new InventoryPage(options, this);
    if (m_page->floatingAction())
        m_page->floatingAction()->setObjectName(QStringLiteral("newWarehouseAction"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(inventoryThemedRoute(m_page));
    // m_loading starts as true, so this first draw shows the loading text. The reload waits for
    // the event loop, after construction has ended, and is dropped if the page is destroyed before
    // then.
    showContent();
    QTimer::singleShot(0, this, [this] { reload(); });
}

WarehousesPage::~WarehousesPage()
{
    // Retires the tickets of loads still under way, so a late reply no longer counts as current.
    m_loads.invalidate();
}

// The load helper works on the page's loading and error fields, redraws through the callback and
// returns a ticket with an optional value.
QCoro::Task<> WarehousesPage::reload()
{
    QPointer<WarehousesPage> self(this);
    QCoro::Task<InventoryLoaded<QList<QJsonObject>>> loading = runInventoryLoad<QList<QJsonObject>>(
        this, m_loads, m_loading, m_error, [this] { showContent(); },
        [] { return InventoryApi().listWarehousesAll(); },
        [](std::exception_ptr e) {
            return tilloraErrorMessage(e, QStringLiteral("Unable to load warehouses."));
        });
    InventoryLoaded<QList<QJsonObject>> rows = co_await std::move(loading);
    // The page is tested before m_loads, which is one of its members. If a second reload starts
    // while the first still waits, the first one's ticket is stale and its reply stops here
    // without touching the rows.
    if (!self || !m_loads.isCurrent(rows.ticket)) co_return;
    // A load that brought no value leaves the rows of the last good one in place.
    if (rows.value) m_rows = std::move(*rows.value);
    // Must be cleared before the redraw, since showContent() passes it on to choose what to draw.
    m_loading = false;
    showContent();
}

// The active argument is the state to set. On failure a toast appears and nothing is reloaded, so
// the switch goes on showing the old state.
QCoro::Task<> WarehousesPage::toggle(qint64 warehouseId, bool active)
{
    QPointer<WarehousesPage> self(this);
    try {
        QCoro::Task<QJsonObject> request = InventoryApi().patchWarehouseActive(warehouseId, active);
        co_await std::move(request);
        if (!self) co_return;
        showTilloraSuccess(this, active ? QStringLiteral("Warehouse activated")
                                        : QStringLiteral("Warehouse deactivated"));
        QCoro::Task<> again = reload();
        co_await std::move(again);
    } catch (...) {
        // The exception may arrive after the page is gone, and the toast needs the page.
        if (!self) co_return;
        showTilloraError(this, QStringLiteral("Error: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Unable to update.")));
    }
}

QCoro::Task<> WarehousesPage::create()
{
    QPointer<WarehousesPage> self(this);
    auto *sheet = new CreateWarehouseSheet(this);
    QCoro::Task<int> closing = awaitDialog(sheet);
    const int result = co_await std::move(closing);
    // A cancelled sheet changes nothing, so only acceptance reloads. No data is taken from the
    // sheet; a new warehouse shows up through the fetched list.
    if (!self || result != QDialog::Accepted) co_return;
    QCoro::Task<> again = reload();
    co_await std::move(again);
}

void WarehousesPage::openBalances(const QJsonObject &row)
{
    const auto id = inventory_text::idOf(row.value(QStringLiteral("id")));
    // Calling an empty std::function would throw, so a page made without the callback ignores the
    // click.
    if (!id || !m_openBalances) return;
    m_openBalances(*id);
}

void WarehousesPage::showContent()
{
    // True means a loading or error state was drawn, so neither the empty panel nor the rows may
    // follow.
    if (showInventoryLoadState(m_content, m_loading, m_error,
                               QStringLiteral("Loading warehouses..."),
                               QStringLiteral("warehouses"), [this] { reload(); }))
        return;
    if (m_rows.isEmpty()) {
        TilloraButton *action = nullptr;
        if (m_canManage) {
            action = new TilloraButton(
                QStringLiteral("New Warehouse"), [this] { create(); },
                TilloraButtonVariant::primary, QStringLiteral("add_business"));
            action->setObjectName(QStringLiteral("newWarehouseButton"));
            action->setButtonHeight(44);
        }
        auto *empty = new InventoryEmptyPanel(
            QStringLiteral("No warehouses yet"),
            QStringLiteral("Create a warehouse to begin tracking inventory."), action);
        empty->setObjectName(QStringLiteral("warehousesEmpty"));
        m_content->addWidget(empty);
        return;
    }
    m_content->addWidget(inventoryRowsPanel(
        m_rows.size(),
        [this](qsizetype i, QWidget *list) {
            // The row is copied and captured by value, so its click handler does not depend on
            // m_rows, which a reload replaces.
            const QJsonObject row = m_rows.at(i);
            const auto id = inventory_text::idOf(row.value(QStringLiteral("id")));
            auto *line = new WarehouseRow(
                row, m_canManage, [this, row] { openBalances(row); },
                [this, id](bool active) {
                    // A row without a usable id is still listed, but its switch sends no request.
                    if (id) toggle(*id, active);
                },
                list);
            line->setObjectName(QStringLiteral("warehouseRow%1").arg(i));
            return line;
        },
        QStringLiteral("warehousesList")));
}

} // namespace mirvanto
