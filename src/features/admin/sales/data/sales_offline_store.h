#pragma once

#include "core/money/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace mirvanto {

// What a cashier needs to go on selling while the server cannot be reached: copies of server
// replies (FX rates, catalogue, customers, warehouses, invoice rows, the next number, the open
// cash session, payment accounts, business settings) and the queue of pending invoices, the
// invoices made or changed without the server. Everything lives in the preferences store under
// keys that begin "sales:offline:" and end ":v1"; the calls are synchronous, so one call's
// read-change-write of an entry never interleaves with another's. The product caches reach the
// preferences a moment after they are written (see storeCachedProducts).
//
// The pending queue is kept apart from the preferences, in a journal file of its own mirrored in
// memory: adding, changing or removing one invoice appends that one change to the file and
// flushes it to disk before the call returns, and a start reads that one file. A queue stored by
// an earlier version (one key per invoice, or one list) is moved into it on the first read.
class SalesOfflineStore
{
public:
    SalesOfflineStore() = delete;

    // ---- Ids and tests ----------------------------------------------------------------

    // Minus the time in microseconds since the epoch; every call gives a new, smaller id.
    static qint64 newLocalId();
    // "offline-" and the time in microseconds since the epoch; every call gives a new id.
    static QString newClientId();
    // The number of an invoice made offline without one: "OFF-" and the local time as
    // yyMMddHHmmss, with "-2", "-3", ... after it when a pending invoice already holds that
    // (two made within one second), so no two pending invoices share a number. A `shown`
    // number (the one a form previewed) is kept while no pending invoice holds it.
    static QString newOfflineInvoiceNumber(const QString &shown = {});
    // A number below 0, or a text that reads as a whole number below 0.
    static bool isLocalId(const QJsonValue &value);
    // "offline_pending_sync" exactly true, or "status" (trimmed, any case) "PENDING_SYNC".
    static bool isOfflineSale(const std::optional<QJsonObject> &invoice);
    // A failure of the HTTP client without any reply from the server: refused, host not
    // found, dropped connection or time-out. Error statuses, cancels and everything that is not
    // an HTTP failure give false. Screens go offline only on these.
    static bool isNetworkError(const std::exception &error);
    static bool isNetworkError(const std::exception_ptr &error);
    // The text kept in "offline_sync_error": "Exception: " and the text of a failure the push
    // raised itself, or the HTTP failure's own text form.
    static QString failureText(const std::exception &error);
    static QString failureText(const std::exception_ptr &error);

    // ---- Cached replies -----------------------------------------------------------------

    // Kept only for two different non-blank codes and a rate above 0 (quote units per base).
    static void cacheFxRate(const QString &base, const QString &quote, Decimal rate,
                            const QJsonObject &data = {});
    // The cached pair; {base, quote, rate 1.0} for equal codes; none otherwise.
    static std::optional<QJsonObject> loadFxRate(const QString &base, const QString &quote);

    // Catalogue rows of the product picker for a warehouse ("all" when none) and a scope ("all"
    // for the whole catalogue, "warehouse" for its own stock). Empty lists are not stored.
    static void cacheProducts(bool includeAll, bool replace, const QList<QJsonObject> &rows,
                              std::optional<qint64> warehouseId = {});
    // The first non-empty of: the asked key, the same warehouse's "all" scope (when includeAll
    // is off), the whole catalogue (when a warehouse is given), the "all" warehouse's key of the
    // asked scope; filtered by the query.
    static QList<QJsonObject> loadProducts(bool includeAll, const QString &query = {},
                                           std::optional<qint64> warehouseId = {});

    static void cacheProductDetail(qint64 productId, const QJsonObject &detail);
    static std::optional<QJsonObject> loadProductDetail(qint64 productId);
    // The product lists and details are stored a moment after they are cached (two seconds
    // after the first write, all of them at once, a list's text made on another thread) or
    // when the application quits, and read back as cached meanwhile: a scan's reply never
    // waits for the preferences file. This stores them now. A session's end drops those not
    // stored yet, as its wipe would.
    static void storeCachedProducts();

    static void cacheServices(qint64 businessId, const QList<QJsonObject> &rows);
    static QList<QJsonObject> loadServices(qint64 businessId, const QString &query = {});

    // Replace writes the rows, an empty list too; otherwise they are merged into the cache.
    static void cacheCustomers(const QList<QJsonObject> &rows, std::optional<qint64> businessId,
                               bool replace);
    static QList<QJsonObject> loadCustomers(std::optional<qint64> businessId,
                                            const QString &query = {});

    // A non-empty list replaces the cached warehouses, or is merged into them.
    static void cacheWarehouses(const QList<QJsonObject> &rows, bool replace = true);
    static QList<QJsonObject> loadWarehouses(const QString &query = {});
    static std::optional<QJsonObject> loadWarehouse(qint64 warehouseId);

    static void cacheSalesRows(const QList<QJsonObject> &rows, bool replace = false);
    // All cached invoice rows; for a session id above 0 only that session's rows and the rows
    // that carry no readable session.
    static QList<QJsonObject> loadSalesRows(qint64 sessionId);

    static void cacheNextInvoiceNumber(std::optional<qint64> businessId, const QString &number);
    static std::optional<QString> loadNextInvoiceNumber(std::optional<qint64> businessId);

    // None is stored as an empty object: no session is open.
    static void cacheOpenSession(const std::optional<QJsonObject> &session);
    static std::optional<QJsonObject> loadOpenSession();

    static void cachePaymentAccounts(const QList<QJsonObject> &buckets);
    static QList<QJsonObject> loadPaymentAccounts();

    static void cacheBusinessSettings(const std::optional<QJsonObject> &settings);
    static std::optional<QJsonObject> loadBusinessSettings();

    // ---- Pending invoices -----------------------------------------------------------------

    // Every pending invoice, in the order they were first stored. A stored invoice that cannot
    // be read is listed by a stand-in (its client id, "offline_damaged" and the failure text as
    // "offline_sync_error"): it is never written over or pushed, and goes only when removed.
    static QList<QJsonObject> pendingInvoices();
    static bool isDamaged(const QJsonObject &invoice);
    // Held back by something a connection will not mend: the server refused its last push
    // (its error is in "offline_sync_error"), or it cannot be read. It needs the user.
    static bool isHeldBack(const QJsonObject &invoice);
    static QList<QJsonObject> heldBackInvoices();
    static QString damagedInvoiceText();
    static int pendingCount();
    // The pending invoice with this client id (trimmed), if any.
    static std::optional<QJsonObject> pendingInvoice(const QString &clientId);
    // Every change below is on disk when the call returns; one that could not be written
    // changes nothing, in memory either, and says so (none, false, or the invoice still there).
    //
    // Stores a copy of the invoice under its "offline_client_id" (nothing when that is blank),
    // marked pending, with "offline_updated_at" moved to now (always later than the previous
    // stamp), in place of the stored one or appended. What the sync has learnt (the server
    // sale id, the server ids of lines, the business and user the invoice was made under, the
    // last sync error) is kept when the incoming copy lacks it, so a copy read before a push
    // never wipes the push's ids. Gives the stored record, or none when nothing was stored.
    static std::optional<QJsonObject> upsertPendingInvoice(const QJsonObject &invoice);
    static void removePendingInvoice(const QString &clientId);
    // Removes the invoice only when its "offline_updated_at" still equals `updatedAt`: an
    // invoice changed since a push read it stays to be pushed again. True when removed.
    static bool removePendingInvoiceIfUnchanged(const QString &clientId, const QString &updatedAt);
    // Sets "offline_sync_error" (the failure's text form) and moves "offline_updated_at".
    static void markSyncError(const QString &clientId, const std::exception &error);
    static void markSyncError(const QString &clientId, const QString &errorText);
    // The sync's own bookkeeping (server ids, markers, retry counts): changes the stored
    // invoice in place without moving "offline_updated_at". False when it is not stored or the
    // change was not written.
    static bool patchPendingInvoice(const QString &clientId,
                                    const std::function<void(QJsonObject &)> &patch);
    // A user's change of the stored invoice, made on the stored record itself (never on a copy
    // read earlier): marked pending, "offline_updated_at" moved to now, and the last sync
    // failure dropped so the next push tries it afresh. Gives the stored record, or none when
    // it is not stored.
    static std::optional<QJsonObject>
    changePendingInvoice(const QString &clientId, const std::function<void(QJsonObject &)> &change);

    // ---- Adds whose reply may be lost ----------------------------------------------------

    // A line add sent to the server whose reply never came: the server may hold the line all
    // the same. The pending invoice keeps one marker per such local line under
    // "offline_pending_item_add" (a marker, or a list of them), so the push adopts the line the
    // add made instead of adding it again, and removes it once the local line is gone.
    struct PendingItemAdd
    {
        QString key;           // the local line's id as text ("pos:" and its position without one)
        QSet<qint64> knownIds; // the server's line ids before the add
        QString targetKey;     // "product" or "service_item"
        std::optional<qint64> target;
        QString qty; // the quantity the add sent
    };
    static QList<PendingItemAdd> pendingItemAdds(const QJsonObject &invoice);
    static std::optional<PendingItemAdd> pendingItemAdd(const QJsonObject &invoice,
                                                        const QString &key);
    // Sets the marker of its key, in place of one already there.
    static void putPendingItemAdd(QJsonObject &invoice, const PendingItemAdd &marker);
    static void dropPendingItemAdd(QJsonObject &invoice, const QString &key);

    // ---- Where the queue belongs --------------------------------------------------------
    //
    // Every invoice is stamped, when first kept, with the server it was made for (the one the
    // session signed in at, AuthService::sessionServer(), and the name of its business then).
    // It is pushed only to that server, in its own business; elsewhere it is kept and named.

    // The server in use (ApiClient::serverAddress()), in the form invoices are stamped with:
    // scheme and host in lower case, no default port, no trailing "/" or "/api". The same form
    // of any other address.
    static QString serverIdentity();
    static QString serverIdentity(const QString &address);
    // The server a queued invoice was made for; empty for one kept before invoices were
    // stamped (it goes to the server in use, as it did then).
    static QString invoiceServer(const QJsonObject &invoice);
    static bool isForThisServer(const QJsonObject &invoice);
    // The invoices that wait for another server, or for another business than `business`,
    // one text for each place: "N invoices wait for <business> at <address>."
    static QStringList waitingElsewhereNotices(std::optional<qint64> business);
    // What the user is told while a copy of the queue's file, kept because some of its records
    // could not be read, is still there; empty otherwise.
    static QString unreadableNotice();
    // The queue's file was saved by a newer version: its invoices are neither shown, sent nor
    // changed, and nothing is added to it (every change fails).
    static bool isNewerFormat();
    // Every text above that applies now, for the screens that show the queue.
    static QStringList queueNotices(std::optional<qint64> business);

    // ---- Session ------------------------------------------------------------------------

    // The file that keeps the pending queue (for diagnostics and tests).
    static QString queueFilePath();

    // The key prefix of the pending queue of earlier versions, kept by the session wipe.
    static QString pendingKeyPrefix();
    // Counts session ends: a reply that comes back after a sign-out must not fill the next
    // session's caches. Callers take the epoch before a request and write only when it holds.
    static quint64 sessionEpoch();
    static bool isSessionEpoch(quint64 epoch) { return epoch == sessionEpoch(); }
    // A sign-out or wipe: moves the epoch and drops the in-memory mirror of the queue.
    static void onSessionEnded();

    // Tests only: forgets the mirror and the id counters.
    static void resetForTests();
    // Tests only: the pause before cached products are stored (below 0: the usual one).
    static void setProductCacheStoreDelayForTests(int ms);
};

} // namespace mirvanto
