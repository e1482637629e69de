/*
 * Builds canned JSON for tests of the inventory screens and registers it with a FakeServer. The
 * builders are pure functions that return a fresh value on each call, so a test can change its
 * copy, for example with insert(), and serve that instead. The summary embeds seven trend rows,
 * and serveInventoryBasics() ties the summary and the warehouse list to their GET paths. Numbers
 * are given on purpose in mixed forms, as JSON numbers and as text, and some rows lack fields, so
 * a reader of this data has to accept both.
 */
#pragma once

// A summary of the stock position as the server sends it, and the replies an inventory screen
// needs around it (business settings, profile, warehouses).

#include "support/fake_server.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>

namespace mirvanto::test {

// Gives one row per day with a net quantity that goes up and down but repeats from run to run. A
// count of 0 gives an empty array.
inline QJsonArray trendRows(int count, double start = 40, double step = 9)
{
    QJsonArray rows;
    // The tests expect axis labels such as Dec 1 and Dec 7, so this day is part of their expected
    // values. Up to 31 rows stay within December.
    const QDate first(2026, 12, 1);
    // The remainder cycles through 0, 2, 4, 1, 3 and the last term pulls the line down by 2 a day.
    // With the defaults seven rows give 40, 56, 72, 43, 59, 30, 46.
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{"date", first.addDays(i).toString(Qt::ISODate)},
                                {"net_qty", start + step * ((i * 7) % 5) - 2 * i}});
    return rows;
}

// Tests compare texts worked out from these values, so a change here needs their expectations
// changed too: 1116 of 1240 products is shown as 90.0%. Beverages appears twice and Household has
// spaces around it, which lets the category list show that it trims and merges names. Loose Item
// has neither SKU nor category, and one move has created_at in place of effective_at.
inline QJsonObject dashboardSummary()
{
    return QJsonObject{
        {"kpis", QJsonObject{{"total_products", 1240},
                             {"total_products_in_stock", "1116"},
                             {"low_stock_items", 37},
                             {"out_of_stock_items", 12.0},
                             {"today_movements", 58},
                             {"total_stock_value", "1845320.50"}}},
        {"categories_summary", QJsonArray{QJsonObject{{"name", "Beverages"}, {"qty", "520"}},
                                          QJsonObject{{"name", "Snacks"}, {"total_qty", 310}},
                                          QJsonObject{{"name", " Household "}, {"qty", 170}},
                                          QJsonObject{{"name", "Beverages"}, {"qty", 0}}}},
        {"stock_trend_enhanced", trendRows(7)},
        {"low_stock_alerts", QJsonArray{QJsonObject{{"product_name", "Mango Juice 1L"},
                                                    {"sku", "MJ-100"},
                                                    {"category_name", "Beverages"},
                                                    {"qty", "3"}},
                                        QJsonObject{{"product_name", "Dish Soap"},
                                                    {"sku", "DS-220"},
                                                    {"category_name", "Household"},
                                                    {"qty", 0}},
                                        QJsonObject{{"product_name", "Loose Item"}, {"qty", 2.5}}}},
        {"expiry_alerts", QJsonArray{}},
        {"recent_moves", QJsonArray{QJsonObject{{"move_type", "SALE_OUT"},
                                                {"product_name", "Mango Juice 1L"},
                                                {"sku", "MJ-100"},
                                                {"category_name", "Beverages"},
                                                {"qty", "-2.000"},
                                                {"effective_at", "2026-12-14T09:30:00"}},
                                    QJsonObject{{"move_type", "SALE_RETURN_IN"},
                                                {"product_name", "Potato Chips"},
                                                {"sku", "PC-010"},
                                                {"category_name", "Snacks"},
                                                {"qty", "1.000"},
                                                {"created_at", "2026-12-13T15:00:00"}},
                                    QJsonObject{{"move_type", "PURCHASE_IN"},
                                                {"product_name", "Dish Soap"},
                                                {"sku", "DS-220"},
                                                {"qty", "24"},
                                                {"effective_at", "2026-12-12T08:00:00"}}}},
        {"top_products",
         QJsonObject{{"by_qty", QJsonArray{QJsonObject{{"product_name", "Bottled Water 500ml"},
                                                       {"sku", "BW-500"},
                                                       {"category_name", "Beverages"},
                                                       {"qty", "420"},
                                                       {"reorder_point", "50"},
                                                       {"stock_value", "210.00"}},
                                           QJsonObject{{"product_name", "Rice 5kg"},
                                                       {"sku", "RC-5"},
                                                       {"category_name", "Household"},
                                                       {"qty", "12"},
                                                       {"reorder_point", 0},
                                                       {"stock_value", 96}},
                                           QJsonObject{{"product_name", "Potato Chips"},
                                                       {"sku", "PC-010"},
                                                       {"category_name", "Snacks"},
                                                       {"qty", "8"},
                                                       {"reorder_point", "10"},
                                                       {"stock_value", "16.5"}}}}}},
    };
}

// One id is a number and the other is text. Choosing warehouse 2 must work although its id arrives
// as a string.
inline QJsonArray warehouseRows()
{
    return QJsonArray{QJsonObject{{"id", 1}, {"name", "Main Store"}},
                      QJsonObject{{"id", "2"}, {"name", "Back Room"}}};
}

// The replies every inventory screen asks for, with the summary above.
inline void serveInventoryBasics(FakeServer &server)
{
    // A path registered again later answers with the newer reply, so a test calls this first and
    // then replaces the replies it wants different.
    server.on("GET", "business-settings/me/",
              FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                               {"enabled_currencies", QJsonArray{"USD"}}}));
    server.on("GET", "accounts/profile/",
              FakeReply::json(200, QJsonObject{{"compact_money_display", false}}));
    // The dashboard asks for its summary after this list has answered, so without this route it
    // would show its error panel and no figures.
    server.on("GET", "inventory/warehouses/", FakeReply::json(200, warehouseRows()));
    server.on("GET", "inventory/dashboard/summary/", FakeReply::json(200, dashboardSummary()));
}

} // namespace mirvanto::test
