/*
 * Keeps one process-wide guarded pointer to the nested sales navigator and forwards static
 * navigation calls to it; without a live navigator they finish with an empty QVariant.
 */
#include "features/admin/sales/sales_nav.h"

namespace mirvanto {

namespace {
QPointer<Navigator> &current()
{
    static QPointer<Navigator> navigator;
    return navigator;
}
} // namespace

Navigator *SalesNav::nav()
{
    return current().data();
}

void SalesNav::setNav(Navigator *navigator)
{
    // Not owned: the pointer reads null once the navigator is destroyed.
    current() = navigator;
}

QCoro::Task<QVariant> SalesNav::go(QString route, QVariantMap args)
{
    QPointer<Navigator> navigator = current();
    if (!navigator) co_return QVariant();
    co_return co_await navigator->push(route, args);
}

QCoro::Task<QVariant> SalesNav::goRoot(QString route, QVariantMap args)
{
    QPointer<Navigator> navigator = current();
    if (!navigator) co_return QVariant();
    co_return co_await navigator->replaceAll(route, args);
}

} // namespace mirvanto
