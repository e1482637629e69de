/*
 * Turns a start address or command-line argument into a route name that begins with "/".
 */
#include "routes/initial_route.h"

namespace mirvanto {

QString resolveInitialRoute(const QUrl &uri)
{
    QString route = uri.path();
    const QString fragment = uri.fragment();
    const qsizetype question = fragment.indexOf(QLatin1Char('?'));
    const QString fragmentRoute = question < 0 ? fragment : fragment.left(question);
    if (fragmentRoute.startsWith(QLatin1Char('/'))) route = fragmentRoute;

    const QString base = QStringLiteral("/app");
    // Matching the base with its closing "/" keeps "/apple" whole, while "/app/login" loses four
    // characters and becomes "/login"; a fragment such as "/app/login?x=1" ends up the same.
    if (route == base || route == base + QLatin1Char('/'))
        route = QStringLiteral("/");
    else if (route.startsWith(base + QLatin1Char('/')))
        route = route.mid(base.size());

    if (!route.isEmpty() && route.startsWith(QLatin1Char('/'))) return route;
    return QStringLiteral("/");
}

QString initialRouteFromArguments(const QStringList &arguments)
{
    if (arguments.isEmpty()) return QStringLiteral("/");
    return resolveInitialRoute(QUrl(arguments.first().trimmed()));
}

} // namespace mirvanto
