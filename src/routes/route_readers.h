#pragma once

// How the route tables read the one argument of a named navigation. A navigation hands over a
// map (the navigator's arguments) or a single plain value (a text or an integer), which travels
// in the map under kRouteValueKey; routeValueArgs builds such a map.

#include "platform/navigator.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace mirvanto::route_readers {

inline const QString kRouteValueKey = QStringLiteral("_routeValue");

// The arguments of a navigation that passes one plain value.
QVariantMap routeValueArgs(const QVariant &value);
// The argument as the route tables read it: the plain value, the map, or invalid when none.
QVariant argumentOf(const RouteArgs &args);

bool isInteger(const QVariant &v);
bool isText(const QVariant &v);
bool isMap(const QVariant &v);

// "/admin/payments": the integer, else the map's integer "initialTab", else 0.
int paymentsInitialTab(const QVariant &arg);
// "/admin/settings/business": the integer, else the map's integer "initialSection", else 0.
int settingsInitialSection(const QVariant &arg);
// "/admin/purchases", "/employee/purchases": the map's "openNewInvoice" is true.
bool openNewInvoice(const QVariant &arg);
// A non-empty text argument, else `fallback` ("/admin/expenses", "/admin/inventory").
QString textRouteOr(const QVariant &arg, const QString &fallback);
// "/admin/services": a non-empty text, else the map's text "initialRoute", else "/dashboard".
QString servicesInitialRoute(const QVariant &arg);

// "/admin/sales": the module route and the arguments that go along with it.
struct SalesRoute
{
    std::optional<QString> route;
    std::optional<QVariantMap> arguments;
};
SalesRoute salesRoute(const QVariant &arg);

// "/admin/plans" and its tasks board: the business id and section.
struct PlansTarget
{
    std::optional<qint64> businessId;
    QString section = QStringLiteral("overview");
};
PlansTarget adminPlansTarget(const QVariant &arg);
// "/admin/plans/report": both integers of the map, or none.
std::optional<std::pair<qint64, qint64>> planReportIds(const QVariant &arg);

// The employee plan routes: a positive integer, or the map's "businessId" (else "business")
// as a positive integer or a text of one.
std::optional<qint64> routeBusinessId(const QVariant &arg);
// "/employee/plans": the map's text "section" (an empty text included), else "overview".
QString employeePlansSection(const QVariant &arg);

} // namespace mirvanto::route_readers
