#pragma once

#include "platform/navigator.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

namespace mirvanto {

// The sales workspace's nested navigator, for the sidebar and the new-invoice flow.
class SalesNav
{
public:
    SalesNav() = delete;

    // The nested navigator of the sales module shown, or nullptr.
    static Navigator *nav();
    // Pushes `route` on the nested navigator; completes when that page leaves.
    static QCoro::Task<QVariant> go(QString route, QVariantMap args = {});
    // Makes `route` the only page of the nested navigator; completes when that page leaves.
    static QCoro::Task<QVariant> goRoot(QString route, QVariantMap args = {});

    // The module registers its navigator here (the last one built wins).
    static void setNav(Navigator *navigator);
};

} // namespace mirvanto
