#pragma once

#include "platform/navigator.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

class QWidget;

namespace mirvanto {

// The products module's nested navigator, for the pages and their sidebars.
class ProductsNav
{
public:
    ProductsNav() = delete;

    // The module's routes.
    static inline const QString kProducts = QStringLiteral("/products");
    static inline const QString kDataQuality = QStringLiteral("/data-quality");

    // The nested navigator of the products module shown, or nullptr.
    static Navigator *nav();
    // Pushes `route` on the nested navigator; completes when that page leaves.
    static QCoro::Task<QVariant> go(QString route, QVariantMap args = {});
    // Makes `route` the only page of the nested navigator; completes when that page leaves.
    static QCoro::Task<QVariant> goRoot(QString route, QVariantMap args = {});
    // Shows the module route `route` in place of the page `from`: inside the module when the page
    // sits in one, else as the application route of the admin workspace ("/admin/products",
    // "/admin/products/data-quality") on the nearest navigator.
    static void open(QWidget *from, const QString &route);
    // The application route of a module route in the admin workspace.
    static QString adminRoute(const QString &route);

    // The module registers its navigator here (the last one built wins).
    static void setNav(Navigator *navigator);
};

} // namespace mirvanto
