#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

// A create sent once: when its answer is lost (the server did not answer in time, or the
// connection dropped without a reply), what it would have made is read back before the user may
// send it again, so a retry never makes a second record.
namespace mirvanto::create_once {

enum class Outcome {
    Made,    // the server answered with the record
    Found,   // no answer, but the record is on the server
    NotMade, // no answer, and the server holds no such record yet
    Unknown, // no answer, and the records could not be read back: look again before sending
    Failed,  // the server refused it, or the request failed before reaching it
};

struct Result
{
    Outcome outcome = Outcome::Failed;
    QJsonObject record;       // Made, Found
    std::exception_ptr error; // Failed
    bool saved() const { return outcome == Outcome::Made || outcome == Outcome::Found; }
};

using Create = std::function<QCoro::Task<QJsonObject>()>;
// The record the create would have made, as the server holds it, or none; throws when the
// records cannot be read.
using Lookup = std::function<QCoro::Task<std::optional<QJsonObject>>()>;

// How long a create is waited for: the HTTP client's own deadline and a little more, so the
// client's time-out (which counts as no answer) comes first.
int defaultLimitMs();

// Sends `create`, waiting at most `limitMs`; without an answer (the limit, the client's time-out,
// a dropped connection), runs `lookup`.
QCoro::Task<Result> send(Create create, Lookup lookup, int limitMs = defaultLimitMs());
// Only the read-back (a retry after Unknown): Found, NotMade or Unknown.
QCoro::Task<Result> lookUp(Lookup lookup);
// Sends again only what is not on the server: after Unknown the read-back comes first.
QCoro::Task<Result> retry(bool unsure, Create create, Lookup lookup,
                          int limitMs = defaultLimitMs());

// Whether the next send must read back first: after any create whose answer was lost, since a
// request the read-back did not find may still reach the server after it.
bool lookFirstNext(Outcome outcome);

// The words for an outcome without an answer ("" for the others).
QString lostAnswerText(Outcome outcome);

} // namespace mirvanto::create_once
