/*
 * Runs a create request under a time limit and sorts the result into made, refused or unanswered.
 * A lost answer leads to the lookup, whose result decides between found, not made and unknown. The
 * outcome then tells, through lookFirstNext, whether the next attempt has to pass `unsure` to
 * retry. No state is kept here between attempts, so the caller has to carry that flag.
 */
#include "features/admin/settings/models/create_once.h"

#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "core/network/limited_wait.h"

#include <memory>

namespace mirvanto::create_once {

namespace {

// A connection that dropped without a reply may have carried the request to the server first;
// a refused connection or an unknown host never reached it.
bool answerLost(const std::exception_ptr &error)
{
    // The stored exception has to be rethrown to learn its type, so `error` must not be null.
    // Everything other than a connection failure, foreign exception types included, counts as
    // answered.
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return failure.kind() == HttpFailure::Kind::Connection;
    } catch (...) {
    }
    return false;
}

} // namespace

int defaultLimitMs()
{
    return HttpClient::defaultDeadlineMs() + 2000;
}

// Failures while starting or awaiting the lookup both end as Unknown, so an unreadable list is
// never mistaken for an absent record.
QCoro::Task<Result> lookUp(Lookup lookup)
{
    Result result;
    try {
        QCoro::Task<std::optional<QJsonObject>> reading = lookup();
        const std::optional<QJsonObject> found = co_await std::move(reading);
        result.outcome = found ? Outcome::Found : Outcome::NotMade;
        if (found) result.record = *found;
    } catch (...) {
        result.outcome = Outcome::Unknown;
    }
    co_return result;
}

QCoro::Task<Result> send(Create create, Lookup lookup, int limitMs)
{
    // The request's coroutine shares ownership of the reply, so a request still running after the
    // limit would write to memory that is still alive. For the same reason the callable is passed
    // as a parameter, which lives in the coroutine's frame, rather than captured.
    auto reply = std::make_shared<QJsonObject>();
    auto request = [](Create create, std::shared_ptr<QJsonObject> reply) -> QCoro::Task<> {
        QCoro::Task<QJsonObject> call = create();
        *reply = co_await std::move(call);
    };
    QCoro::Task<> sending = request(std::move(create), reply);
    QCoro::Task<LimitedWait> waiting = LimitedWait::within(std::move(sending), limitMs);
    const LimitedWait wait = co_await std::move(waiting);
    if (wait.outcome == LimitedWait::Outcome::Done) {
        Result made;
        made.outcome = Outcome::Made;
        made.record = *reply;
        co_return made;
    }
    // Only a failure that is not a lost answer is reported with its error; `failed` already starts
    // with the outcome Failed. A passed limit or dropped connection falls through to the lookup.
    if (wait.outcome == LimitedWait::Outcome::Failed && !answerLost(wait.error)) {
        Result failed;
        failed.error = wait.error;
        co_return failed;
    }
    QCoro::Task<Result> reading = lookUp(std::move(lookup));
    co_return co_await std::move(reading);
}

QCoro::Task<Result> retry(bool unsure, Create create, Lookup lookup, int limitMs)
{
    if (unsure) {
        // The lookup is copied here, not moved, because send may need it again below.
        QCoro::Task<Result> reading = lookUp(lookup);
        const Result known = co_await std::move(reading);
        // Found returns the existing record and Unknown stops without sending; only a confirmed
        // absence lets the create go out again.
        if (known.outcome != Outcome::NotMade) co_return known;
    }
    QCoro::Task<Result> sending = send(std::move(create), std::move(lookup), limitMs);
    co_return co_await std::move(sending);
}

// Failed is left out because the request was refused or never arrived, so it can be repeated
// directly.
bool lookFirstNext(Outcome outcome)
{
    return outcome == Outcome::NotMade || outcome == Outcome::Unknown;
}

QString lostAnswerText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::NotMade:
        return QStringLiteral("The server did not answer and nothing was saved yet. Saving "
                              "again looks first, so it is not saved twice.");
    case Outcome::Unknown:
        return QStringLiteral("The server did not answer and the records could not be read "
                              "back, so it is not known whether it was saved. Saving again looks "
                              "first.");
    default:
        return {};
    }
}

} // namespace mirvanto::create_once
