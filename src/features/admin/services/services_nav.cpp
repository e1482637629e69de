/*
 * Reads an optional usage id from a route's arguments, accepting either an integer or numeric
 * text.
 */
#include "features/admin/services/services_nav.h"

#include <QMetaType>
#include <QVariant>

namespace mirvanto {

std::optional<qint64> ServicesNav::usageIdOf(const QVariantMap &arguments)
{
    const QVariant v = arguments.value(QStringLiteral("usageId"));
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    default:
        break;
    }
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    // Other types go through their text form: " 42 " is trimmed to 42, while "abc" gives no id.
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
    return std::nullopt;
}

} // namespace mirvanto
