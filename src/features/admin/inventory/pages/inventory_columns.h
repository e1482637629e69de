#pragma once

#include "features/admin/inventory/pages/inventory_rows_model.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

namespace mirvanto {

struct InventoryCurrencyData;

// Columns several inventory tables show alike; the caller sets what else a column needs.
namespace inventory_columns {

// The row's text under `key` ("-" for none).
InventoryColumn text(const QString &title, const QString &key, int stretch = 1);

// The row's "qty" with three decimals, right-aligned, in red below zero.
InventoryColumn quantity(const QString &title, int stretch = 1);

// The amount that `value` reads from a row, right-aligned in the display currency of
// `currency`, whose heading is `title` with that currency.
InventoryColumn money(const InventoryCurrencyData &currency, const QString &title,
                      std::function<QJsonValue(const QJsonObject &row)> value, int stretch = 1);

} // namespace inventory_columns

} // namespace mirvanto
