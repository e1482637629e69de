#include "features/admin/products/products_nav.h"

#include <QWidget>

namespace mirvanto {

namespace {
QPointer<Navigator> &current()
{
    static QPointer<Navigator> navigator;
    return navigator;
}
} // namespace

Navigator *ProductsNav::nav()
{
    return current().data();
}

void ProductsNav::setNav(Navigator *navigator)
{
    current() = navigator;
}

QCoro::Task<QVariant> ProductsNav::go(QString route, QVariantMap args)
{
    QPointer<Navigator> navigator = current();
    if (!navigator) co_return QVariant();
    co_return co_await navigator->push(route, args);
}

QCoro::Task<QVariant> ProductsNav::goRoot(QString route, QVariantMap args)
{
    QPointer<Navigator> navigator = current();
    if (!navigator) co_return QVariant();
    co_return co_await navigator->replaceAll(route, args);
}

QString ProductsNav::adminRoute(const QString &route)
{
    if (route == kDataQuality) return QStringLiteral("/admin/products/data-quality");
    return QStringLiteral("/admin/products");
}

void ProductsNav::open(QWidget *from, const QString &route)
{
    Navigator *navigator = Navigator::of(from);
    if (!navigator) return;
    if (navigator->objectName() == QStringLiteral("productsNavigator"))
        navigator->pushReplacement(route);
    else
        navigator->pushReplacement(adminRoute(route));
}

} // namespace mirvanto
