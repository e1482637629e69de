#pragma once

#include "../demo_server.h"

#include <QList>

#include <optional>

namespace mirvanto::demo {

// Stock as the inventory module works it out: a product's balance in a warehouse (none when it
// holds none), with every approved transfer, adjustment and applied count on top.
std::optional<double> inventoryStock(DemoServer &server, qint64 productId, qint64 warehouseId);
// Adds `delta` to the balance and writes one ledger move of `moveType` for it.
void moveInventoryStock(DemoServer &server, const QJsonObject &user, qint64 productId,
                        qint64 warehouseId, double delta, const QString &moveType,
                        const QString &reference, const QJsonValue &unitCost);
// The active products of the business, in catalogue order.
QList<QJsonObject> inventoryProducts(DemoServer &server, qint64 business);

} // namespace mirvanto::demo
