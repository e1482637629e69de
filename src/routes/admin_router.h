#pragma once

#include "platform/navigator.h"

#include <QStringList>

namespace mirvanto {

// The admin route table ("/admin" and the names under it). Every page sits behind the admin
// guard except the plan routes' "needs businessId" pages.
class AdminRouter
{
public:
    AdminRouter() = delete;

    static QWidget *onGenerateRoute(const RouteArgs &args);
    static QStringList routeNames();
};

} // namespace mirvanto
