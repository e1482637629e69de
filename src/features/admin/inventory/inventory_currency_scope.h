#pragma once

#include "features/admin/inventory/inventory_currency.h"

#include <QCoroTask>

namespace mirvanto {

// Works out once for the whole inventory module whether amounts may be converted, into which
// currency and at which rate, and carries the result to the pages inside it. It loads when it
// starts and again on every change of the display currency, the business settings or the
// user settings (not on a branch change); only the newest load may change the data. A load
// that fails leaves the data loaded in USD without conversion.
class InventoryCurrencyScope : public InventoryCurrency
{
    Q_OBJECT
public:
    // The first load starts from the event loop, right after construction.
    explicit InventoryCurrencyScope(QWidget *content = nullptr, QWidget *parent = nullptr);

    // Loads started so far.
    int loadCount() const { return m_loadCounter; }

    // Starts a load now.
    void reload();

private:
    QCoro::Task<> load();

    int m_loadCounter = 0;
};

} // namespace mirvanto
