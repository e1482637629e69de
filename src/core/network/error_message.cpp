/*
 * Turns a failure, thrown or read from a server reply, into one line of text a user can read. The
 * error body arrives as an ordered JSON tree, and errorBodyText picks one of three readers by the
 * rules: a recursive one that cleans each text, a flat one, or one that writes whole paths. Each
 * reader gives no value when it finds nothing usable, and the public message functions then go on
 * to the exception's own words or the caller's fallback. Nothing is kept between calls apart from
 * constant prefixes.
 */
#include "core/network/error_message.h"

#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "platform/user_facing_error.h"

#include <QStringList>

namespace mirvanto {

namespace {

// Drops the first `end` characters of `text` and the blanks after them.
void removePrefixAndBlanks(QString &text, qsizetype end)
{
    // The size test comes first because `end` may already equal the size, as with a text that is
    // nothing but its prefix.
    while (end < text.size() && text.at(end).isSpace())
        ++end;
    text.remove(0, end);
}

// The prefixes are dropped in this order because one can wrap the other: "Exception: HttpFailure
// [timeout]: Lost" first becomes "HttpFailure [timeout]: Lost", then "Lost". A text left blank, or
// reading "null" in any case, counts as no text, so callers can go on to their next choice.
std::optional<QString> clean(const std::optional<QString> &raw)
{
    if (!raw) return std::nullopt;
    QString text = *raw;

    static const QString exceptionPrefix = QStringLiteral("Exception:");
    if (text.startsWith(exceptionPrefix)) removePrefixAndBlanks(text, exceptionPrefix.size());

    static const QString failurePrefix = QStringLiteral("HttpFailure [");
    if (text.startsWith(failurePrefix)) {
        const qsizetype close = text.indexOf(QLatin1Char(']'), failurePrefix.size());
        // Only a complete "[...]:" is cut, and the size is checked before the character after the
        // bracket is read. Without the colon the text stays whole.
        if (close >= 0 && close + 1 < text.size() && text.at(close + 1) == QLatin1Char(':'))
            removePrefixAndBlanks(text, close + 2);
    }

    text = text.trimmed();
    if (text.isEmpty() || text.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return text;
}

// "unit_price" becomes "Unit price". A blank key has no first letter to raise, so it returns early
// as "Error".
QString fieldLabel(const QString &key)
{
    QString label = key.trimmed();
    label.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (label.isEmpty()) return QStringLiteral("Error");
    label[0] = label.at(0).toUpper();
    return label;
}

// No parts gives no value instead of an empty string, so that value_or at the callers can reach
// the fallback.
std::optional<QString> joined(const QStringList &parts, const QString &separator)
{
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(separator);
}

// The type is tested first, so that a list or an object is not judged by its scalar member.
bool isNull(const OrderedJson &node)
{
    return node.type == OrderedJson::Type::Scalar &&
           (node.scalar.isNull() || node.scalar.isUndefined());
}

// A value's own text: a scalar as lenient::textForm writes it, a list or object as compact JSON.
std::optional<QString> textForm(const OrderedJson &node)
{
    if (node.type == OrderedJson::Type::Scalar) return lenient::textFormOrNull(node.scalar);
    return lenient::textFormOrNull(node.toJson());
}

// An item without a text is written as "null", not skipped, so every item of the list shows.
QString itemsText(const OrderedJson &list)
{
    QStringList items;
    for (const OrderedJson &item : list.items)
        items.push_back(textForm(item).value_or(QStringLiteral("null")));
    return items.join(QStringLiteral(", "));
}

QString keyText(const QString &key, const ErrorTextRules &rules)
{
    return rules.labelFields ? fieldLabel(key) : key;
}

// The nested reading: every value read again by the same rules, texts cleaned.
std::optional<QString> nestedText(const OrderedJson &data, const ErrorTextRules &rules)
{
    switch (data.type) {
    case OrderedJson::Type::Scalar:
        if (isNull(data)) return std::nullopt;
        if (data.scalar.isString()) return clean(data.scalar.toString());
        return clean(lenient::toString(data.scalar));
    case OrderedJson::Type::Array: {
        QStringList parts;
        for (const OrderedJson &item : data.items) {
            if (const auto text = nestedText(item, rules)) parts.push_back(*text);
        }
        return joined(parts, QStringLiteral(", "));
    }
    case OrderedJson::Type::Object: {
        // A message key whose value cleans to nothing does not end the search: {"detail": null,
        // "message": "Bad"} reads "Bad". The value is read by the same rules, so {"error":
        // {"message": "Bad"}} gives "Bad" too.
        for (const QString &key : rules.messageKeys) {
            const OrderedJson *value = data.value(key);
            if (!value) continue;
            if (const auto text = nestedText(*value, rules)) return text;
        }
        if (!rules.fieldLines) return std::nullopt;
        QStringList parts;
        // keys and items run in parallel, so index i must name the same field in both. Fields
        // without a text leave no line: {"qty": ["Too low", "Required"], "note": null} gives "Qty:
        // Too low, Required".
        for (size_t i = 0; i < data.items.size(); ++i) {
            if (const auto text = nestedText(data.items[i], rules))
                parts.push_back(keyText(data.keys.at(qsizetype(i)), rules) + QStringLiteral(": ") +
                                *text);
        }
        return joined(parts, rules.fieldSeparator);
    }
    }
    return std::nullopt;
}

// The text a message key's value gives in the flat readings.
std::optional<QString> flatMessage(const OrderedJson &value, const ErrorTextRules &rules)
{
    if (rules.reading == ErrorTextRules::Reading::TextsOnly)
        return value.scalar.isString() ? std::optional(value.scalar.toString()) : std::nullopt;
    if (value.isArray() && rules.firstListItem) {
        // front() on an empty list is undefined, so an empty list counts as a key without a text.
        if (value.items.empty()) return std::nullopt;
        return textForm(value.items.front());
    }
    return textForm(value);
}

// The line text a field's value gives in the flat readings.
std::optional<QString> flatField(const OrderedJson &value, const ErrorTextRules &rules)
{
    if (rules.reading == ErrorTextRules::Reading::TextsOnly) {
        if (value.isArray() && !value.items.empty()) return itemsText(value);
        if (value.scalar.isString()) return value.scalar.toString();
        return std::nullopt;
    }
    // A null field leaves no line, but an empty list still does: its text is empty, or "[]" with
    // bracketLists.
    if (isNull(value)) return std::nullopt;
    if (value.isArray())
        return rules.bracketLists ? QLatin1Char('[') + itemsText(value) + QLatin1Char(']')
                                  : itemsText(value);
    return textForm(value);
}

// The paths reading: every value that is neither an object nor a list as its path, ": " and
// its text; an object inside a list is read under the list's path and its index.
void pathLines(const OrderedJson &node, const QString &path, QStringList &lines)
{
    const auto line = [&lines](const QString &at, const OrderedJson &value) {
        const QString text = at + QStringLiteral(": ") + textForm(value).value_or(QString());
        if (!text.trimmed().isEmpty()) lines.push_back(text);
    };
    // `node` must be an object, since every item is looked up by its key. For {"items": [{"qty":
    // "Too low"}]} the path grows from "items" to "items[0]" and the line is "items[0].qty: Too
    // low". List items that are not objects are written under the list's path without an index.
    for (size_t i = 0; i < node.items.size(); ++i) {
        const QString key = node.keys.at(qsizetype(i));
        const QString at = path.isEmpty() ? key : path + QLatin1Char('.') + key;
        const OrderedJson &value = node.items[i];
        if (value.isObject()) {
            pathLines(value, at, lines);
        } else if (value.isArray()) {
            for (size_t j = 0; j < value.items.size(); ++j) {
                const OrderedJson &item = value.items[j];
                if (item.isObject())
                    pathLines(item, at + QStringLiteral("[%1]").arg(j), lines);
                else
                    line(at, item);
            }
        } else {
            line(at, value);
        }
    }
}

std::optional<QString> flatText(const OrderedJson &body, const ErrorTextRules &rules)
{
    if (!body.isObject()) {
        if (!rules.bareText || !body.scalar.isString()) return std::nullopt;
        const QString text = body.scalar.toString().trimmed();
        return text.isEmpty() ? std::nullopt : std::optional(text);
    }
    for (const QString &key : rules.messageKeys) {
        const OrderedJson *value = body.value(key);
        if (!value || isNull(*value)) continue;
        const auto text = flatMessage(*value, rules);
        if (text && !text->trimmed().isEmpty()) return text;
        // This ends the search but not the reading: the field lines below may still give a text. A
        // null value was skipped above, so it does not count as present.
        if (rules.firstPresentDecides) break;
    }
    if (!rules.fieldLines) return std::nullopt;
    QStringList lines;
    for (size_t i = 0; i < body.items.size(); ++i) {
        if (const auto text = flatField(body.items[i], rules))
            lines.push_back(keyText(body.keys.at(qsizetype(i)), rules) + QStringLiteral(": ") +
                            *text);
    }
    QString text = lines.join(rules.fieldSeparator);
    if (rules.trimFieldLines) text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> errorBodyText(const OrderedJson &body, const ErrorTextRules &rules)
{
    if (rules.reading == ErrorTextRules::Reading::Nested) return nestedText(body, rules);
    if (rules.reading == ErrorTextRules::Reading::Paths) {
        // Paths need keys to start from, so a body that is not an object can only give its bare
        // text.
        if (!body.isObject()) return flatText(body, rules);
        QStringList lines;
        pathLines(body, QString(), lines);
        return joined(lines, rules.fieldSeparator);
    }
    return flatText(body, rules);
}

std::optional<QString> errorBodyText(const HttpFailure &failure, const ErrorTextRules &rules)
{
    return errorBodyText(OrderedJson::body(failure.rawBody(), failure.body()), rules);
}

QString tilloraErrorMessage(const std::exception &error, const QString &fallback)
{
    if (const auto *failure = dynamic_cast<const HttpFailure *>(&error)) {
        if (const auto text = errorBodyText(*failure)) return *text;
        // Reached when the body gave nothing, as when no reply came.
        if (const auto text = clean(QString::fromUtf8(failure->what()))) return *text;
        return fallback;
    }
    // The words of any other exception are wrapped as a scalar node, so the default nested reading
    // cleans them like a server's text. This relies on a new OrderedJson being of type Scalar.
    OrderedJson data;
    data.scalar = QString::fromUtf8(error.what());
    return errorBodyText(data).value_or(fallback);
}

QString tilloraErrorMessage(std::exception_ptr error, const QString &fallback)
{
    // Rethrowing a null pointer is undefined, so it is answered first.
    if (!error) return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Caught by reference, the exception keeps its real type, so the overload called here can
        // still recognise an HttpFailure.
        return tilloraErrorMessage(e, fallback);
    } catch (...) {
        return fallback;
    }
}

QString tilloraErrorMessage(const QJsonValue &data, const QString &fallback)
{
    return errorBodyText(OrderedJson::fromJson(data)).value_or(fallback);
}

// Handlers are tried in order, so the specific types must stay ahead of std::exception, which
// would otherwise take whatever derives from it. The text is returned as it is: no prefix is
// removed, and an empty message does not turn into the fallback.
QString failureOwnText(std::exception_ptr error, const QString &fallback)
{
    if (!error) return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &f) {
        return f.message();
    } catch (const UserFacingError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return fallback;
    }
}

} // namespace mirvanto
