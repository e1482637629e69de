#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// The outcome of pushing the pending invoices of the current business: how many were read,
// how many left the queue pushed, how many failed (each failure is recorded on its invoice).
struct SalesOfflineSyncResult
{
    int total = 0;
    int synced = 0;
    int failed = 0;

    bool operator==(const SalesOfflineSyncResult &) const = default;
};

// Signals of the sync, for screens that show its progress and for tests.
class SalesOfflineSyncEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void runFinished();
    void pushFinished(int total, int synced, int failed);
    // A push ended, whichever it was (of every pending invoice or of one): the queue is free.
    void pushEnded();
    // A pending invoice left the queue pushed: `sale` is the server's copy of it. An open
    // editor of that invoice follows it.
    void invoicePushed(const QString &clientId, const QJsonObject &sale);
};

// The background sync of the sales offline store. After a sign-in a full run warms the caches
// (settings, FX rates, warehouses, payment accounts, the open cash session, the pending push,
// the next number, the session's invoices, customers, the catalogue, services), and a retry
// timer pushes pending invoices every 30 s. Static only.
//
// Pushing turns a pending invoice into a draft on the server step by step, saving every server
// id into the stored invoice as it is learnt, so that a push that stops half-way goes on from
// there. An invoice is pushed only in the business it was made in; a sign-out stops a run or a
// push at its next step, so nothing is sent with the next user's token.
class SalesOfflineSync
{
public:
    SalesOfflineSync() = delete;

    // The waits of the sync; tests shorten them.
    struct Timing
    {
        int startDelayMs = 1000;      // from startAfterLogin to the run's first request
        int pauseMs = 300;            // between the run's steps
        int retryIntervalMs = 30000;  // the pending-invoice retry timer
        int minRunSpacingMs = 120000; // a full run starts at most this often
    };
    using Clock = std::function<QDateTime()>;
    using CatalogueWarmer =
        std::function<QCoro::Task<>(std::optional<qint64> warehouseId, bool includeAllProducts)>;

    // Registers the sync with the session, once: start after every sign-in, stop at sign-out
    // and at every local wipe, and keep the pending queue through the wipe. Call at start-up.
    static void installSessionHooks();

    // Remembers a given business id, makes sure the retry timer runs, and starts a full run
    // (without waiting for it) unless one is running or one started less than the spacing ago.
    static void startAfterLogin(std::optional<qint64> businessId = {});
    // Stops the retry timer, forgets the business, and stops a run or push in progress.
    static void stopAfterLogout();

    // Pushes every pending invoice of the business (given, else the remembered one, else the
    // session's); (0, 0, 0) at once while another push runs. Never fails for one invoice.
    static QCoro::Task<SalesOfflineSyncResult>
    syncPendingInvoices(std::optional<qint64> businessId = {});
    // Pushes one pending invoice and gives the server's copy; fails with the invoice's failure
    // (also recorded on it), "Offline invoice client id is missing.", "Offline invoice was not
    // found." or "Offline sync is already running.".
    static QCoro::Task<QJsonObject> syncPendingInvoiceByClientId(QString clientId);
    // The same, but a push already running is joined rather than refused: when it sends the
    // invoice, its server copy is the result; when it leaves the invoice queued, the invoice
    // is pushed once the queue is free. Fails as above, never with "already running".
    static QCoro::Task<QJsonObject> joinOrSyncPendingInvoice(QString clientId);

    static bool isPushRunning();
    static bool isRunInProgress();
    static bool isRetryTimerActive();
    static std::optional<qint64> rememberedBusinessId();
    static SalesOfflineSyncEvents *events();

    // Seams: the waits, the clock that decides the run spacing and retry back-off, and the
    // catalogue warm-up (the product picker's by default).
    static void setTiming(const Timing &timing);
    static Timing timing();
    static void setClock(Clock clock);
    static void setCatalogueWarmer(CatalogueWarmer warmer);

    // Tests only: stops everything and restores the defaults.
    static void resetForTests();
};

} // namespace mirvanto
