#pragma once

#include "features/admin/inventory/inventory_dialog.h"

#include <QPointer>

namespace mirvanto {

class InventoryFilterSelect;
class MovementsPage;
class TilloraButton;
class TilloraIconButton;
class TilloraTextField;

// The filters of the movements page: search, warehouse, move type, date range and product.
// Each choice takes effect on the page at once (and loads); the controls follow the page's
// filters while the dialog is open. "Apply" closes it and loads, "Close" only closes it.
class MovementFiltersDialog : public InventoryDialog
{
    Q_OBJECT
public:
    explicit MovementFiltersDialog(MovementsPage *page);

    TilloraTextField *searchField() const { return m_search; }
    InventoryFilterSelect *warehouseSelect() const { return m_warehouse; }
    InventoryFilterSelect *typeSelect() const { return m_type; }
    TilloraButton *dateButton() const { return m_dates; }
    TilloraButton *productButton() const { return m_product; }
    TilloraIconButton *clearProductButton() const { return m_clearProduct; }

    // Shows the page's current filters.
    void sync();

private:
    MovementFiltersDialog(MovementsPage *page, QWidget *content, TilloraButton *close,
                          TilloraButton *apply);

    QPointer<MovementsPage> m_page;
    TilloraTextField *m_search = nullptr;
    InventoryFilterSelect *m_warehouse = nullptr;
    InventoryFilterSelect *m_type = nullptr;
    TilloraButton *m_dates = nullptr;
    TilloraButton *m_product = nullptr;
    TilloraIconButton *m_clearProduct = nullptr;
};

} // namespace mirvanto
