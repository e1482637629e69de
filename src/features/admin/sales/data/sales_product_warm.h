#pragma once

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// Fills the offline product cache ahead of time: with includeAllProducts the whole catalogue
// ("products/products/" pages), otherwise the warehouse's stock rows ("inventory/balances/"
// pages), stored with SalesOfflineStore::cacheProducts (replace) under that warehouse ("all"
// when none). Every failure is swallowed.
//
// A small first form for the background sync; the product picker owns the row shape and may
// replace this body with its own fetch.
QCoro::Task<> warmSalesProductOfflineCache(std::optional<qint64> warehouseId,
                                           bool includeAllProducts = false);

} // namespace mirvanto
