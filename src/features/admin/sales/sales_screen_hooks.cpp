/*
 * Holds one replaceable page factory for the daily cash routes and calls it only for the names in
 * its own list.
 */
#include "features/admin/sales/sales_screen_hooks.h"

namespace mirvanto {

namespace {

SalesScreenHooks::PageFactory &dailyCashFactory()
{
    // A function-local static exists from its first use, so the factory can be installed whatever
    // the order of static initialisation; until then it is empty.
    static SalesScreenHooks::PageFactory factory;
    return factory;
}

} // namespace

const QStringList &SalesScreenHooks::dailyCashRoutes()
{
    static const QStringList routes = {QStringLiteral("/sessions"),
                                       QStringLiteral("/daily-cash-finalize"),
                                       QStringLiteral("/daily-cash-buckets")};
    return routes;
}

void SalesScreenHooks::setDailyCashPageFactory(PageFactory factory)
{
    dailyCashFactory() = std::move(factory);
}

QWidget *SalesScreenHooks::dailyCashPage(const QString &route, QWidget *parent)
{
    if (!dailyCashFactory() || !dailyCashRoutes().contains(route)) return nullptr;
    return dailyCashFactory()(route, parent);
}

} // namespace mirvanto
