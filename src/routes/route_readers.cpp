/*
 * Turns the loosely typed argument of a navigation into the typed values that screens start from.
 * argumentOf() first reduces the argument map to one QVariant, which the per-route readers then
 * test with isInteger(), isText() and isMap(). Those look at the stored type without converting,
 * so a missing or wrongly typed value leads to a default or an empty result instead of an error.
 */
#include "routes/route_readers.h"

namespace mirvanto::route_readers {

QVariantMap routeValueArgs(const QVariant &value)
{
    return {{kRouteValueKey, value}};
}

QVariant argumentOf(const RouteArgs &args)
{
    if (args.arguments.isEmpty()) return {};
    // The size test matters: a map that holds the key beside other entries is passed on whole.
    if (args.arguments.size() == 1 && args.arguments.contains(kRouteValueKey))
        return args.arguments.value(kRouteValueKey);
    return QVariant(args.arguments);
}

// Bool and double are left out, as is numeric text, although QVariant could convert them: 3
// passes, "3" and 3.0 do not.
bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

bool isMap(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

namespace {

std::optional<qint64> integerEntry(const QVariant &arg, const QString &key)
{
    if (!isMap(arg)) return std::nullopt;
    const QVariant v = arg.toMap().value(key);
    if (isInteger(v)) return v.toLongLong();
    return std::nullopt;
}

} // namespace

int paymentsInitialTab(const QVariant &arg)
{
    if (isInteger(arg)) return arg.toInt();
    return static_cast<int>(integerEntry(arg, QStringLiteral("initialTab")).value_or(0));
}

int settingsInitialSection(const QVariant &arg)
{
    if (isInteger(arg)) return arg.toInt();
    return static_cast<int>(integerEntry(arg, QStringLiteral("initialSection")).value_or(0));
}

bool openNewInvoice(const QVariant &arg)
{
    if (!isMap(arg)) return false;
    const QVariant v = arg.toMap().value(QStringLiteral("openNewInvoice"));
    // A real bool is needed; 1 or "true" counts as false.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

QString textRouteOr(const QVariant &arg, const QString &fallback)
{
    if (isText(arg) && !arg.toString().isEmpty()) return arg.toString();
    return fallback;
}

QString servicesInitialRoute(const QVariant &arg)
{
    if (isText(arg) && !arg.toString().isEmpty()) return arg.toString();
    if (isMap(arg)) {
        const QVariant v = arg.toMap().value(QStringLiteral("initialRoute"));
        // An empty text is returned as it is here, unlike the direct argument above, which must be
        // non-empty.
        if (isText(v)) return v.toString();
    }
    return QStringLiteral("/dashboard");
}

SalesRoute salesRoute(const QVariant &arg)
{
    if (isText(arg) && !arg.toString().isEmpty()) return {arg.toString(), std::nullopt};
    if (!isMap(arg)) return {};
    const QVariantMap map = arg.toMap();
    QVariant route = map.value(QStringLiteral("initialRoute"));
    // Falls back when the first key is absent or null, not when it has the wrong type:
    // {initialRoute: 5, salesRoute: "/x"} gives no route.
    if (!route.isValid() || route.isNull()) route = map.value(QStringLiteral("salesRoute"));
    // The whole map goes along, route key included.
    if (isText(route) && !route.toString().isEmpty()) return {route.toString(), map};
    return {};
}

PlansTarget adminPlansTarget(const QVariant &arg)
{
    PlansTarget target;
    if (isInteger(arg)) {
        target.businessId = arg.toLongLong();
        return target;
    }
    // The section counts only beside an integer businessId; without one the default target is
    // returned.
    if (const auto id = integerEntry(arg, QStringLiteral("businessId"))) {
        target.businessId = id;
        const QVariant section = arg.toMap().value(QStringLiteral("section"));
        if (isText(section) && !section.toString().trimmed().isEmpty())
            target.section = section.toString().trimmed();
    }
    return target;
}

std::optional<std::pair<qint64, qint64>> planReportIds(const QVariant &arg)
{
    const auto business = integerEntry(arg, QStringLiteral("businessId"));
    const auto plan = integerEntry(arg, QStringLiteral("planId"));
    if (!business || !plan) return std::nullopt;
    return std::make_pair(*business, *plan);
}

std::optional<qint64> routeBusinessId(const QVariant &arg)
{
    if (isInteger(arg)) {
        // Zero and negatives are refused here, whereas adminPlansTarget() takes them as given.
        if (arg.toLongLong() > 0) return arg.toLongLong();
        return std::nullopt;
    }
    if (!isMap(arg)) return std::nullopt;
    const QVariantMap map = arg.toMap();
    QVariant v = map.value(QStringLiteral("businessId"));
    if (!v.isValid() || v.isNull()) v = map.value(QStringLiteral("business"));
    if (isInteger(v)) {
        if (v.toLongLong() > 0) return v.toLongLong();
        return std::nullopt;
    }
    if (isText(v)) {
        bool ok = false;
        // Text is parsed whole: " 42 " gives 42, while "42a", "0" and "-3" give nothing.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok && n > 0) return n;
    }
    return std::nullopt;
}

QString employeePlansSection(const QVariant &arg)
{
    if (isMap(arg)) {
        const QVariant v = arg.toMap().value(QStringLiteral("section"));
        if (isText(v)) return v.toString();
    }
    return QStringLiteral("overview");
}

} // namespace mirvanto::route_readers
