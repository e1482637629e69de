#pragma once

#include "core/utils/ordered_json.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace mirvanto {

class HttpFailure;

// How a failure text is read from a server's error body. Every failure text of the client is
// composed by errorBodyText with one of these: tilloraErrorMessage uses the defaults, and a
// module whose own texts differ sets the fields its wording needs (never a reader of its own).
struct ErrorTextRules
{
    enum class Reading {
        Nested,    // every value read again by these rules; texts cleaned of failure prefixes
        Flat,      // each value's own text (lists and objects as compact JSON)
        TextsOnly, // as Flat, but only texts count (and non-empty lists for field lines)
        Paths,     // one line per value with its whole path ("items[0].qty: text"), joined by
                   // fieldSeparator; no key is a message key
    };
    // The keys whose value is the whole message, in the order they are tried.
    QStringList messageKeys{QStringLiteral("detail"), QStringLiteral("message"),
                            QStringLiteral("error")};
    Reading reading = Reading::Nested;
    // Flat readings: the first message key present (not null) decides, even when it gives no
    // text; otherwise the first that gives a text wins.
    bool firstPresentDecides = false;
    // Flat readings: a message key's list reads as its first element (else as compact JSON).
    bool firstListItem = false;
    // Without a message: one line per field, in the server's order ("Label: text", or the key
    // as it is without labelFields), joined by fieldSeparator.
    bool fieldLines = true;
    bool labelFields = true;
    QString fieldSeparator = QStringLiteral(" | ");
    bool trimFieldLines = false;
    // Flat readings: a list value of a field line shows as "[a, b]".
    bool bracketLists = false;
    // Flat readings: a body that is a bare text reads as that text, trimmed.
    bool bareText = true;
};

// The text `rules` read from a server's error body; none when it gives none.
std::optional<QString> errorBodyText(const OrderedJson &body, const ErrorTextRules &rules = {});
// The same for the reply body of a failure, in the order the server wrote it.
std::optional<QString> errorBodyText(const HttpFailure &failure, const ErrorTextRules &rules = {});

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

// The thrown failure's own words, without reading a server body: the message of an HttpFailure
// or a UserFacingError, else what(); `fallback` for a null pointer or anything else thrown.
QString failureOwnText(std::exception_ptr error,
                       const QString &fallback = QStringLiteral("Unknown error"));

} // namespace mirvanto
