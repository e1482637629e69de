/*
 * Replaces the current page with another products route, in the form that the nearest navigator
 * understands.
 */
#include "features/admin/products/products_nav.h"

#include <QWidget>

namespace mirvanto {

QString ProductsNav::adminRoute(const QString &route)
{
    if (route == kDataQuality) return QStringLiteral("/admin/products/data-quality");
    return QStringLiteral("/admin/products");
}

void ProductsNav::open(QWidget *from, const QString &route)
{
    Navigator *navigator = Navigator::of(from);
    if (!navigator) return;
    // Must match the object name that ProductsModule gives its navigator, or module pages would be
    // sent to admin routes.
    if (navigator->objectName() == QStringLiteral("productsNavigator"))
        navigator->pushReplacement(route);
    else
        navigator->pushReplacement(adminRoute(route));
}

} // namespace mirvanto
