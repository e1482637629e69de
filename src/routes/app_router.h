#pragma once

#include "platform/navigator.h"

#include <QStringList>

namespace mirvanto {

// The main route table: the start, sign-in, employee, operator and plan routes; every other
// name that starts with "/admin" goes to AdminRouter, every remaining name to the public site.
class AppRouter
{
public:
    AppRouter() = delete;

    // The page of a route. Never fails: an unlisted name opens the admin or the public home.
    static QWidget *onGenerateRoute(const RouteArgs &args);
    // Gives `navigator` every route of the program (the listed names and the fallback).
    static void install(Navigator *navigator);
    // The names the main and admin tables list.
    static QStringList routeNames();
};

} // namespace mirvanto
