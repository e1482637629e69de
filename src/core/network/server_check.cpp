/*
 * Sends one GET to the server's health address through a client made for this call, and turns the
 * outcome into nothing (it answered) or a sentence for the user. HttpFailure is the one exception
 * handled here; its kind picks the sentence, and anything else thrown passes on to the awaiting
 * caller.
 */
#include "core/network/server_check.h"

#include "core/network/http_client.h"
#include "core/network/http_failure.h"

namespace mirvanto {

// The address is taken by value so that the coroutine's frame holds its own copy, still valid
// after co_await has suspended.
QCoro::Task<std::optional<QString>> ServerCheck::problem(QString address, int limitMs)
{
    HttpClient client(QUrl(address + QStringLiteral("/api/")), limitMs, limitMs);
    client.setDeadlineMs(limitMs);
    client.headers().insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    HttpOptions options;
    options.redirects = HttpRedirects::None;
    try {
        co_await client.get(QStringLiteral("health/"), options);
        co_return std::nullopt;
    } catch (const HttpFailure &failure) {
        // With no default case, a compiler that warns about unhandled enumerators points here when
        // a kind is added.
        switch (failure.kind()) {
        case HttpFailure::Kind::ConnectionRefused:
        case HttpFailure::Kind::Connection:
            co_return QStringLiteral("Nothing answers at %1: check the address and that the "
                                     "server is running.")
                .arg(address);
        case HttpFailure::Kind::HostNotFound:
            co_return QStringLiteral("No computer is found by the name in %1: check the "
                                     "address.")
                .arg(address);
        case HttpFailure::Kind::Timeout:
            // Whole seconds, the rest dropped: 8000 ms reads as 8.
            co_return QStringLiteral("Nothing answered at %1 within %2 seconds: check the "
                                     "address and the network.")
                .arg(address)
                .arg(limitMs / 1000);
        case HttpFailure::Kind::BadCertificate:
            co_return QStringLiteral("The server at %1 has a certificate this computer does not "
                                     "trust, so Mirvanto will not talk to it.")
                .arg(address);
        case HttpFailure::Kind::Cancelled:
            co_return QStringLiteral("The check of %1 was cancelled.").arg(address);
        // Both kinds leave the switch for the sentence below, which adds the HTTP status.
        case HttpFailure::Kind::BadResponse:
        case HttpFailure::Kind::BadData:
            break;
        }
        co_return QStringLiteral("Something answers at %1, but not as a Mirvanto server (HTTP "
                                 "%2): check the address.")
            .arg(address)
            .arg(failure.status());
    }
}

} // namespace mirvanto
