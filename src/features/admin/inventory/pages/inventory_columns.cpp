/*
 * Builds InventoryColumn values whose callbacks read the row's JSON each time a cell is asked for,
 * so nothing formatted is stored and a new row set needs no new columns.
 */
#include "features/admin/inventory/pages/inventory_columns.h"

#include "core/theme/theme_roles.h"
#include "features/admin/inventory/inventory_currency_data.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"

#include <QColor>

#include <utility>

namespace mirvanto::inventory_columns {

InventoryColumn text(const QString &title, const QString &key, int stretch)
{
    InventoryColumn column{title, stretch};
    column.text = [key](const QJsonObject &row, int) { return inventory_text::textOr(row, key); };
    return column;
}

InventoryColumn quantity(const QString &title, int stretch)
{
    InventoryColumn column{title, stretch};
    column.numeric = true;
    column.text = [](const QJsonObject &row, int) {
        return inventory_text::quantity(row.value(QStringLiteral("qty")));
    };
    // Zero and above give an invalid colour, which the model passes on as no colour, so the cell
    // keeps the table's text colour.
    column.color = [](const QJsonObject &row) {
        return inventory_text::isNegative(row.value(QStringLiteral("qty"))) ? theme_role::danger()
                                                                            : QColor();
    };
    return column;
}

InventoryColumn money(const InventoryCurrencyData &currency, const QString &title,
                      std::function<QJsonValue(const QJsonObject &row)> value, int stretch)
{
    InventoryColumn column{currency.columnLabel(title), stretch};
    column.numeric = true;
    // The callback keeps its own copy of the currency, since it outlives this call. A change of
    // currency therefore needs new columns, for the heading as well as the amounts.
    column.text = [currency, value = std::move(value)](const QJsonObject &row, int) {
        return currency.money(value(row));
    };
    return column;
}

} // namespace mirvanto::inventory_columns
