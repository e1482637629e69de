/*
 * Reads a server reply strictly: it comes back in the shape the caller needs or is refused with a
 * BadData failure. recordsOf() goes from rowsOf() through objectsOf() to requireRows(), and
 * figuresOf() builds on recordOf(). The functions that look for a problem in one record return it
 * as text, or nothing, and throwUnreadable() turns such a text into the failure. Nothing is kept
 * between calls.
 */
#include "core/network/list_reply.h"

#include "core/money/decimal.h"
#include "core/network/http_failure.h"

namespace mirvanto::list_reply {

// An empty list is a valid answer and is returned; only a reply in which listOrNull() finds no
// list throws.
QJsonArray rowsOf(const QJsonValue &reply, const QString &what, lenient::PageRows rows)
{
    std::optional<QJsonArray> list = lenient::listOrNull(reply, rows);
    if (!list)
        throw HttpFailure(HttpFailure::Kind::BadData,
                          QStringLiteral("The server's answer holds no list of %1.").arg(what));
    return *std::move(list);
}

QList<QJsonObject> objectsOf(const QJsonValue &reply, const QString &what, lenient::PageRows rows)
{
    const QJsonArray list = rowsOf(reply, what, rows);
    QList<QJsonObject> out;
    out.reserve(list.size());
    for (const QJsonValue &row : list) {
        // One wrong row refuses the whole reply, so the caller does not get a list with rows
        // silently left out.
        if (!row.isObject())
            throw HttpFailure(HttpFailure::Kind::BadData,
                              QStringLiteral("The server's list of %1 holds a row that is not a "
                                             "record.")
                                  .arg(what));
        out.push_back(row.toObject());
    }
    return out;
}

// An empty object passes here; figuresOf() is the reader that also asks for content.
QJsonObject recordOf(const QJsonValue &reply, const QString &what)
{
    if (!reply.isObject())
        throw HttpFailure(HttpFailure::Kind::BadData,
                          QStringLiteral("The server's answer holds no %1.").arg(what));
    return reply.toObject();
}

// True means that nothing unreadable is there, not that there is an amount: a key missing from a
// record arrives as undefined and passes.
bool readableAmount(const QJsonValue &value, Decimal::Commas commas)
{
    if (value.isUndefined() || value.isNull()) return true;
    if (value.isString() && value.toString().trimmed().isEmpty()) return true;
    if (!value.isDouble() && !value.isString()) return false;
    return Decimal::fromJson(value, commas).has_value();
}

std::optional<QString> firstUnreadableAmount(const QJsonObject &record,
                                             std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (!readableAmount(record.value(QLatin1String(key)))) return QString::fromLatin1(key);
    }
    return std::nullopt;
}

std::optional<QString> recordProblem(const QJsonObject &record,
                                     std::initializer_list<const char *> amountKeys, bool needsId)
{
    if (needsId && !lenient::serverIdOf(record.value(QStringLiteral("id"))))
        return QStringLiteral("it has no valid id");
    if (const auto key = firstUnreadableAmount(record, amountKeys))
        return QStringLiteral("its \"%1\" is not a valid amount").arg(*key);
    return std::nullopt;
}

void throwUnreadable(const QString &what, const QString &problem)
{
    // Both texts go into one arg() call, so a "%2" inside `what` is left as it stands.
    throw HttpFailure(
        HttpFailure::Kind::BadData,
        QStringLiteral("The server sent %1 that cannot be read: %2.").arg(what, problem));
}

std::optional<QString> rowProblem(const QJsonObject &row, const RowRule &rule)
{
    // With idOptional the id is not checked, but the amounts still are: {"id": null, "name": "A"}
    // passes then, and fails with "it has no valid id" under the default rule.
    if (rule.idOptional && !holdsValue(row)) return QStringLiteral("it holds nothing but nulls");
    if (!rule.idKey.isEmpty() && !rule.idOptional && !lenient::serverIdOf(row.value(rule.idKey)))
        return rule.idKey == QLatin1String("id")
                   ? QStringLiteral("it has no valid id")
                   : QStringLiteral("its \"%1\" is not a valid id").arg(rule.idKey);
    for (const QString &key : rule.amountKeys) {
        if (!readableAmount(row.value(key)))
            return QStringLiteral("its \"%1\" is not a valid amount").arg(key);
    }
    return std::nullopt;
}

void requireRows(const QList<QJsonObject> &rows, const RowRule &rule)
{
    for (const QJsonObject &row : rows) {
        if (const auto problem = rowProblem(row, rule)) throwUnreadable(rule.record, *problem);
    }
}

QList<QJsonObject> recordsOf(const QJsonValue &reply, const QString &what, const RowRule &rule,
                             lenient::PageRows rows)
{
    QList<QJsonObject> out = objectsOf(reply, what, rows);
    requireRows(out, rule);
    return out;
}

// Looks into nested lists and objects. 0, false and an empty text count as values: {"a": [null,
// {}]} holds nothing, {"a": [null, 0]} holds something.
bool holdsValue(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull()) return false;
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (holdsValue(it.value())) return true;
        }
        return false;
    }
    if (value.isArray()) {
        const QJsonArray a = value.toArray();
        for (const QJsonValue &v : a) {
            if (holdsValue(v)) return true;
        }
        return false;
    }
    return true;
}

QJsonObject figuresOf(const QJsonValue &reply, const QString &what, const QStringList &keys)
{
    const QJsonObject record = recordOf(reply, what);
    // One key with a value is enough, and the whole record is returned, including keys that hold
    // nothing. With an empty key list the reply is refused.
    for (const QString &key : keys) {
        if (holdsValue(record.value(key))) return record;
    }
    throw HttpFailure(HttpFailure::Kind::BadData,
                      QStringLiteral("The server's answer holds no %1.").arg(what));
}

QJsonObject figuresOf(const QJsonValue &reply, const QString &what,
                      std::initializer_list<const char *> keys)
{
    QStringList names;
    for (const char *key : keys)
        names << QString::fromLatin1(key);
    // The QStringList argument selects the overload above, so this does not call itself.
    return figuresOf(reply, what, names);
}

} // namespace mirvanto::list_reply
