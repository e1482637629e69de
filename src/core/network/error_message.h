#pragma once

#include <QJsonValue>
#include <QString>

#include <exception>

namespace mirvanto {

// One line of user-facing text for whatever a failed operation threw, for a toast or an error
// panel. For an HttpFailure it reads the server's error body: "detail", "message" or "error",
// else every field as "Label: message" joined by " | " (in the body's own key order), else the
// failure's own text without its "HttpFailure [kind]:" prefix. For any other exception it reads
// what() without a leading "Exception:". Never empty: when nothing usable is found, `fallback`.
QString tilloraErrorMessage(const std::exception &error, const QString &fallback);
// The same for a catch (...) site: pass std::current_exception(). A null pointer, or something
// thrown that is not a std::exception, gives `fallback`.
QString tilloraErrorMessage(std::exception_ptr error, const QString &fallback);
// The same reading applied to a server error body already in hand (a parsed reply, a field of
// it). Key order is QJsonObject's (alphabetical); failures keep the order the server sent.
QString tilloraErrorMessage(const QJsonValue &data, const QString &fallback);

} // namespace mirvanto
