#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

// JSON text of any one value. QJsonDocument reads and writes only objects and lists; a reply or
// request body may also be a bare string, number, flag or null. Use these instead of wrapping
// the text in "[ ]" by hand.
namespace mirvanto::json_text {

// The one JSON value the text holds, a bare scalar ("42", "\"ok\"", "true", "null") included;
// white space around it is allowed. None when the text is not exactly one JSON value.
std::optional<QJsonValue> parse(const QByteArray &text);
// The compact JSON text of the value, a bare scalar included; empty for undefined.
QByteArray write(const QJsonValue &value);
// At least the length of write(value) read back as a QString, however its strings are escaped
// and its numbers written, counted without writing it: far cheaper than write() where only a
// bound of the text's size is wanted (a cap on what is stored).
qsizetype compactSizeBound(const QJsonValue &value);

} // namespace mirvanto::json_text
