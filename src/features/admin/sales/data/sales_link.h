#pragma once

#include "core/network/http_client.h"

#include <QObject>

#include <QCoroTask>

#include <exception>
#include <memory>

namespace mirvanto {

// Signals of the link, for screens and tests.
class SalesLinkEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The link was found stalled, or answering again.
    void stalledChanged(bool stalled);
};

// What the sales clients know of the link to the server. A server that accepts connections
// and never answers costs every request its full time-out; once one sales request has timed
// out, the link counts as stalled: the sales requests fail at once as "not sent", so each
// look-up answers from the offline cache without waiting, a new invoice is kept offline at
// once, and a save to a server invoice keeps it on the device (nothing of it left the device,
// so nothing is sent twice). The reads of one invoice (SalesServiceApi::recordClient) are
// still asked, with short limits: whether a request that got no answer went through is read
// back, never guessed. While
// stalled, the sync's retry timer probes the server (one GET outside the watch, with short limits);
// its answer, or any other answer from the server, ends the stall. A sign-in, a sign-out and the
// local wipe forget it. Static only.
class SalesLink
{
public:
    SalesLink() = delete;

    static bool isStalled();
    // The watch SalesServiceApi::scopedClient sets on every client it gives: it refuses its
    // requests while stalled.
    static std::shared_ptr<HttpLinkWatch> watch();
    // The same watch without refusals, for the reads of one record the client must see (an
    // invoice read back after a request that got no answer): they are asked, briefly.
    static std::shared_ptr<HttpLinkWatch> observer();
    // The failure a read or a create meets while the link is stalled (a network error that
    // says the request was not sent).
    static HttpFailure stalledFailure(const QString &method = {}, const QString &url = {});
    // True for a stalledFailure(): the request never left the device, so nothing of it can be
    // on the server (no read-back is needed before keeping it offline).
    static bool isUnsent(const std::exception_ptr &error);

    static void noteTimeout();
    static void noteAnswer();
    // Asks the server once, outside the watch; true when it answered (any status), which ends
    // the stall.
    static QCoro::Task<bool> probe();
    // Forgets a stall (a new session starts with a link that answers until shown otherwise).
    static void forget();

    static SalesLinkEvents *events();

    static void resetForTests();
};

} // namespace mirvanto
