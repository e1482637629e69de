/*
 * Refreshes the signed-in user's offline copies of server data and sends the queued invoices in
 * the background. A sign-in starts one run, which goes through its steps in a fixed order with a
 * pause between them; a step that fails costs only its own data. Between runs a timer pushes
 * pending invoices again, after asking a stalled link first. All of it shares one State, whose
 * generation moves at each sign-out, so that work begun for an ended session stops at its next
 * check instead of filling the next session's caches. A sign-in that finds such a run still
 * stopping is queued, and the old run launches it as its last act.
 */
#include "features/admin/sales/data/sales_offline_sync.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/sales/data/sales_link.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync_p.h"
#include "features/admin/sales/picker/picker_catalogue.h"
#include "features/admin/sales/sales_service_api.h"
#include "features/auth/auth_service.h"
#include "features/auth/session_hooks.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QSet>
#include <QUrlQuery>

#include <chrono>

namespace mirvanto {

namespace sales_sync {

// The one State of the process, made on first use. It never moves, so a reference to it stays good
// across a co_await, though its values may have changed meanwhile.
State &state()
{
    static State s;
    return s;
}

// Reads the clock set by setClock(), or the system's local time when none is set, so the spacing
// of runs can be tested without waiting.
QDateTime now()
{
    const auto &clock = state().clock;
    return clock ? clock() : QDateTime::currentDateTime();
}

} // namespace sales_sync

using sales_sync::checkAlive;
using sales_sync::state;
using sales_sync::Stopped;

namespace {

// Bounds a list whose server keeps giving new next links. With 500 rows a page, at most 5000 rows
// are read; later ones are left out without an error.
constexpr int kPageLimit = 10;

// ---- Quiet steps: a failure costs only the step's own data ------------------------------------

template <typename T> QCoro::Task<std::optional<T>> quiet(QCoro::Task<T> task, quint64 gen)
{
    // Stays empty when the task fails, so the caller can tell a failure from a reply that holds
    // nothing.
    std::optional<T> value;
    try {
        value = co_await std::move(task);
    } catch (const Stopped &) {
        // A stop must pass through: swallowed here, it would look like one failed step and the run
        // would go on to the next.
        throw;
    } catch (...) {
        value.reset();
    }
    // Checked after a failure too: a request may have failed just because the session ended, and
    // the run must then end and not merely skip the step.
    checkAlive(gen);
    co_return value;
}

QCoro::Task<> quietVoid(QCoro::Task<> task, quint64 gen)
{
    // The same rule as quiet(), for steps that give no value: ordinary failures are dropped, a
    // stop is passed on.
    try {
        co_await std::move(task);
    } catch (const Stopped &) {
        throw;
    } catch (...) {
    }
    checkAlive(gen);
}

QCoro::Task<> pause(quint64 gen)
{
    // The length is read from the state at each pause, so setTiming() also affects a run under
    // way. The check after it makes every pause a point where a sign-out ends the run.
    co_await QCoro::sleepFor(std::chrono::milliseconds(state().timing.pauseMs));
    checkAlive(gen);
}

// ---- Paged lists -----------------------------------------------------------------------------

QCoro::Task<QList<QJsonObject>> fetchPagedMaps(QString prefix, QUrlQuery query, QString path,
                                               quint64 gen)
{
    // A failure on any page leaves by exception and drops the rows gathered so far, so callers do
    // not replace a cache with the first pages of a broken read. The parameters are taken by value
    // because the coroutine outlives the call's temporaries.
    QList<QJsonObject> rows;
    QSet<QString> seen;
    QString next;
    for (int page = 1; page <= kPageLimit; ++page) {
        QJsonValue data;
        if (page == 1) {
            QUrlQuery first = query;
            first.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
            const auto reply = co_await SalesServiceApi::scopedClient(prefix).get(path, first);
            checkAlive(gen);
            data = reply.json();
        } else {
            // Only page 1 is built from the prefix, path and query. Later pages follow the
            // server's own link, which already carries its path and query, hence the client with
            // an empty prefix.
            const QUrl url = ApiClient::rebaseApiUri(next);
            const auto reply = co_await SalesServiceApi::scopedClient(QString()).get(
                url.toString(QUrl::FullyEncoded));
            checkAlive(gen);
            data = reply.json();
        }
        rows += lenient::objectsOf(lenient::listOf(data));
        next = lenient::nextLink(data);
        // Links already followed are remembered, so a server that answers page 2 with a link back
        // to page 2 ends the loop there instead of repeating its rows up to the page limit.
        if (next.isEmpty() || seen.contains(next)) break;
        seen.insert(next);
    }
    co_return rows;
}

QUrlQuery pageQuery(int size, std::initializer_list<std::pair<const char *, QString>> extra)
{
    // The size is sent under both names, so an endpoint that reads either one gets it.
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("page_size"), QString::number(size));
    q.addQueryItem(QStringLiteral("limit"), QString::number(size));
    for (const auto &[key, value] : extra)
        q.addQueryItem(QString::fromLatin1(key), value);
    return q;
}

// ---- Steps of the full run --------------------------------------------------------------------

std::optional<qint64> positive(std::optional<qint64> id)
{
    // An id of 0 or below names no server record (ids made offline are negative), so it is treated
    // as absent.
    if (id && *id > 0) return id;
    return std::nullopt;
}

std::optional<qint64> businessIdFromSettings(const std::optional<QJsonObject> &settings)
{
    if (!settings) return std::nullopt;
    return positive(lenient::idOf(settings->value(QStringLiteral("business"))));
}

QCoro::Task<> syncFxRates(std::optional<QJsonObject> settings, quint64 gen)
{
    // Rates are kept against the business's own base currency; settings that do not name it
    // give nothing to fetch (no guessed base).
    if (!settings) co_return;
    const QString base =
        lenient::toTrimmedString(settings->value(QStringLiteral("base_currency"))).toUpper();
    if (base.isEmpty()) co_return;

    QStringList quotes;
    // Codes are compared trimmed and in upper case, and the base itself is left out. With base
    // USD, secondary "eur" and enabled USD, EUR, GBP, the quotes become EUR, GBP.
    auto add = [&](const QJsonValue &v) {
        const QString code = lenient::toTrimmedString(v).toUpper();
        if (!code.isEmpty() && code != base && !quotes.contains(code)) quotes << code;
    };
    if (settings) {
        add(settings->value(QStringLiteral("secondary_currency")));
        for (const QJsonValue &v : settings->value(QStringLiteral("enabled_currencies")).toArray())
            add(v);
    }
    // One pair after another, each with its own quiet(): a currency without a rate does not keep
    // the next ones from being fetched.
    for (const QString &quote : std::as_const(quotes))
        co_await quiet(SalesServiceApi::latestFxRate(base, quote), gen);
}

QCoro::Task<QList<QJsonObject>> syncWarehouses(quint64 gen)
{
    const QUrlQuery query = pageQuery(500, {{"ordering", QStringLiteral("name")}});
    QList<QJsonObject> rows;
    // C++ allows no co_await inside a catch block, so the handler only sets this flag and the
    // second address is tried after it. The same pattern serves the invoices and customers below.
    bool fallback = false;
    try {
        rows = co_await fetchPagedMaps(QStringLiteral("inventory/"), query,
                                       QStringLiteral("warehouses/"), gen);
    } catch (const HttpFailure &) {
        fallback = true;
    }
    if (fallback)
        rows = co_await fetchPagedMaps(QStringLiteral("warehouses/"), query, QString(), gen);
    checkAlive(gen);
    // Reached only when one of the two addresses answered. An empty reply leaves the cached
    // warehouses as they were, since the store replaces them only with a non-empty list.
    SalesOfflineStore::cacheWarehouses(rows);
    co_return rows;
}

std::optional<QJsonObject> openSessionFromData(const QJsonValue &data)
{
    // Accepts a list, of which only the first row counts, or a single session object, recognised
    // by its "id". An empty list or an object without "id" means that no session is open.
    const QJsonArray rows = lenient::listOf(data);
    if (!rows.isEmpty()) {
        if (rows.first().isObject()) return rows.first().toObject();
        return std::nullopt;
    }
    if (data.isObject() && data.toObject().contains(QStringLiteral("id"))) return data.toObject();
    return std::nullopt;
}

// The open cash session, or an empty object for none.
QCoro::Task<QJsonObject> syncOpenSession(quint64 gen)
{
    const QJsonValue reply = co_await DailyCashApi::openSessionsReply();
    checkAlive(gen);
    const auto session = openSessionFromData(reply);
    // None is cached as well, so a session closed elsewhere stops being offered as open. When the
    // request fails, this line is not reached and the cached session stays.
    SalesOfflineStore::cacheOpenSession(session);
    co_return session.value_or(QJsonObject());
}

QCoro::Task<> syncSessionInvoices(qint64 sessionId, quint64 gen)
{
    const QUrlQuery query = pageQuery(200, {{"session", QString::number(sessionId)}});
    QList<QJsonObject> rows;
    bool fallback = false;
    try {
        rows = co_await fetchPagedMaps(QStringLiteral("sales/"), query, QString(), gen);
    } catch (const HttpFailure &) {
        fallback = true;
    }
    if (fallback)
        rows = co_await fetchPagedMaps(QStringLiteral("sales/sales/"), query, QString(), gen);
    checkAlive(gen);
    // Replaces all cached invoice rows, so those of an earlier session go. If both addresses fail,
    // the old rows remain.
    SalesOfflineStore::cacheSalesRows(rows, true);
}

// Gives each row the keys "name", "full_name", "phone" and "email", whatever the server sent, and
// keeps its other fields.
QJsonObject normalizeCustomer(const QJsonObject &row)
{
    QJsonObject out = row;
    QString name;
    for (const char *key : {"name", "full_name", "customer_name"}) {
        const QJsonValue v = row.value(QLatin1String(key));
        // The first key that is present and not null wins, even when its text is blank. A row with
        // only "full_name" " Ana " gets the name "Ana", and one with none of the three gets an
        // empty name.
        if (!v.isUndefined() && !v.isNull()) {
            name = lenient::toTrimmedString(v);
            break;
        }
    }
    out.insert(QStringLiteral("name"), name);
    const QJsonValue full = row.value(QStringLiteral("full_name"));
    out.insert(QStringLiteral("full_name"),
               full.isUndefined() || full.isNull() ? name : lenient::toTrimmedString(full));
    // An undefined value passed to QJsonObject::insert removes the key, so a missing phone is
    // turned into an explicit null; the same goes for the email.
    out.insert(QStringLiteral("phone"), row.value(QStringLiteral("phone")).isUndefined()
                                            ? QJsonValue()
                                            : row.value(QStringLiteral("phone")));
    out.insert(QStringLiteral("email"), row.value(QStringLiteral("email")).isUndefined()
                                            ? QJsonValue()
                                            : row.value(QStringLiteral("email")));
    return out;
}

QCoro::Task<> syncCustomers(std::optional<qint64> businessId, quint64 gen)
{
    QUrlQuery query = pageQuery(500, {{"ordering", QStringLiteral("full_name")}});
    // Without a known business the request is not narrowed, and the rows are cached under no
    // business as well.
    if (businessId) query.addQueryItem(QStringLiteral("business"), QString::number(*businessId));
    QList<QJsonObject> rows;
    bool fallback = false;
    try {
        rows = co_await fetchPagedMaps(QStringLiteral("customers/"), query, QStringLiteral("mini/"),
                                       gen);
    } catch (const HttpFailure &) {
        fallback = true;
    }
    if (fallback)
        rows = co_await fetchPagedMaps(QStringLiteral("customers/customers/"), query,
                                       QStringLiteral("mini/"), gen);
    checkAlive(gen);
    QList<QJsonObject> normalized;
    for (const QJsonObject &row : std::as_const(rows))
        normalized.push_back(normalizeCustomer(row));
    // Here an empty reply does empty the cache, unlike with warehouses: the rows are written as
    // they came, so customers deleted on the server disappear.
    SalesOfflineStore::cacheCustomers(normalized, businessId, true);
}

// The first present value, or null: a key the server left out is written as null.
QJsonValue firstPresent(const QJsonObject &row, std::initializer_list<const char *> keys)
{
    return lenient::firstPresent(row, keys, QJsonValue());
}

// Builds a new row of a fixed shape instead of copying the server's, so fields not named here are
// dropped.
QJsonObject normalizeService(const QJsonObject &row)
{
    QJsonObject out;
    out.insert(QStringLiteral("line_type"), QStringLiteral("SERVICE"));
    out.insert(QStringLiteral("service_item_id"), firstPresent(row, {"service_item_id", "id"}));
    for (const char *key : {"name", "code", "description", "category"}) {
        const QJsonValue v = firstPresent(row, {key});
        // These four fall back to an empty text, while the other fields stay null when the server
        // left them out.
        out.insert(QLatin1String(key), v.isNull() ? QJsonValue(QString()) : v);
    }
    out.insert(QStringLiteral("image_url"), firstPresent(row, {"image_url", "image", "photo"}));
    // Each currency stands in for the other: a row with only "base_currency" USD gets USD in both
    // fields, and null in both means that neither was sent.
    out.insert(QStringLiteral("price_currency"),
               firstPresent(row, {"price_currency", "base_currency"}));
    out.insert(QStringLiteral("base_currency"),
               firstPresent(row, {"base_currency", "price_currency"}));
    // The price is kept just as the server sent it, under another key, with no conversion or
    // rounding.
    out.insert(QStringLiteral("base_price_raw"), firstPresent(row, {"base_price"}));
    return out;
}

QCoro::Task<> syncServices(qint64 businessId, quint64 gen)
{
    const QUrlQuery query = pageQuery(
        500, {{"business", QString::number(businessId)}, {"ordering", QStringLiteral("name")}});
    const QList<QJsonObject> rows =
        co_await fetchPagedMaps(QString(), query, QStringLiteral("service-items/"), gen);
    QList<QJsonObject> normalized;
    for (const QJsonObject &row : rows)
        normalized.push_back(normalizeService(row));
    // Not reached when the fetch fails, so the services cached earlier stay usable.
    SalesOfflineStore::cacheServices(businessId, normalized);
}

std::optional<qint64> warehouseIdFromSession(const QJsonObject &session)
{
    // The first key that holds a value decides, even if no id can be read from it; the later keys
    // are then not tried, and the caller falls back to the first warehouse.
    for (const char *key : {"warehouse", "warehouse_id", "default_warehouse"}) {
        const QJsonValue v = session.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) continue;
        return lenient::idOf(v);
    }
    return std::nullopt;
}

std::optional<qint64> firstWarehouseId(const QList<QJsonObject> &rows)
{
    // Skips rows without a usable id: ids of null, 0 and 7 give 7. As the rows were asked for by
    // name, this is normally the first warehouse in name order.
    for (const QJsonObject &row : rows) {
        if (const auto id = positive(lenient::toInt64OrNull(row.value(QStringLiteral("id")))))
            return id;
    }
    return std::nullopt;
}

QCoro::Task<> warm(std::optional<qint64> warehouseId, bool includeAll)
{
    // A warmer set through setCatalogueWarmer() takes the place of the real catalogue download.
    const auto &warmer = state().warmer;
    if (warmer)
        co_await warmer(warehouseId, includeAll);
    else
        co_await warmSalesProductOfflineCache(warehouseId, includeAll);
}

// Declared ahead because run() and launchRun() call each other.
void launchRun(std::optional<qint64> businessId);

// The steps depend on their order: the settings give the business and the currencies, the open
// session gives the invoice list and the warehouse, and the queue is pushed before the number
// preview and the invoice rows are read, so both are asked for after the push.
QCoro::Task<> run(std::optional<qint64> givenBusiness, quint64 gen)
{
    try {
        co_await QCoro::sleepFor(std::chrono::milliseconds(state().timing.startDelayMs));
        checkAlive(gen);

        // Two layers of optional are flattened here: the outer is empty when the request failed,
        // the inner when there were no settings to give. Either way the run goes on without them.
        const auto settings =
            (co_await quiet(SalesServiceApi::currentBusinessSettings(givenBusiness), gen))
                .value_or(std::nullopt);
        // The business comes from the sign-in, else from the settings, else from a request of its
        // own. It may still be unknown; the steps that can do without it run all the same.
        std::optional<qint64> business = givenBusiness;
        if (!business) business = businessIdFromSettings(settings);
        if (!business)
            business =
                (co_await quiet(SalesServiceApi::currentBusinessId(), gen)).value_or(std::nullopt);

        co_await pause(gen);
        co_await quietVoid(syncFxRates(settings, gen), gen);
        co_await pause(gen);
        const QList<QJsonObject> warehouses =
            (co_await quiet(syncWarehouses(gen), gen)).value_or(QList<QJsonObject>());
        co_await pause(gen);
        co_await quiet(SalesServiceApi::listInvoiceMoneyAccounts(), gen);
        co_await pause(gen);
        // A failed request gives an empty object too, so the invoice rows are skipped and the
        // warehouse is taken from the list instead.
        const QJsonObject session =
            (co_await quiet(syncOpenSession(gen), gen)).value_or(QJsonObject());
        co_await pause(gen);
        co_await quiet(sales_sync::pushPending(business, false), gen);
        co_await pause(gen);
        co_await quiet(SalesServiceApi::nextInvoiceNumberPreview(business), gen);
        co_await pause(gen);
        if (const auto sessionId =
                positive(lenient::toInt64OrNull(session.value(QStringLiteral("id"))))) {
            co_await quietVoid(syncSessionInvoices(*sessionId, gen), gen);
            co_await pause(gen);
        }
        co_await quietVoid(syncCustomers(business, gen), gen);
        co_await pause(gen);
        // The whole catalogue goes first, as it needs no warehouse; the stock of one warehouse
        // follows when one is known.
        co_await quietVoid(warm(std::nullopt, true), gen);
        co_await pause(gen);
        std::optional<qint64> warehouseId = warehouseIdFromSession(session);
        if (!warehouseId) warehouseId = firstWarehouseId(warehouses);
        if (warehouseId && *warehouseId > 0) {
            co_await quietVoid(warm(warehouseId, false), gen);
            co_await pause(gen);
        }
        // Services are cached per business, so this is the one step left out when no business
        // could be found.
        if (business && *business > 0) co_await quietVoid(syncServices(*business, gen), gen);
    } catch (...) {
        // Stopped by a sign-out, or a failure outside every step: the run ends either way.
    }

    // Runs after a stop as well as after a full run; otherwise runRunning would stay true and
    // later sign-ins would only queue. The flag is cleared before the signal, so a listener that
    // asks sees no run in progress.
    auto &st = state();
    st.runRunning = false;
    Q_EMIT SalesOfflineSync::events()->runFinished();
    // A sign-in while this run was stopping asked for a run of its own.
    if (st.startQueued && st.generation != gen) {
        // For example, a run of generation 1 is stopped by a sign-out (now 2) and a sign-in queues
        // its own; when the old run gets here, 2 differs from 1 and the queued run starts under
        // generation 2.
        st.startQueued = false;
        launchRun(st.queuedBusiness);
    }
}

void launchRun(std::optional<qint64> businessId)
{
    // The caller makes sure that no other run is going. The generation is noted so that
    // startAfterLogin() can tell a run of this session from one left over by the last.
    auto &st = state();
    st.runRunning = true;
    st.runGeneration = st.generation;
    // Runs on by itself; the task object may go.
    run(businessId, st.generation);
}

QCoro::Task<> retryTick()
{
    // The callers on the timer do not await this task, so a failure ends here; the invoices stay
    // queued for a later tick.
    try {
        co_await sales_sync::pushPending(state().rememberedBusiness, true);
    } catch (...) {
    }
}

// A stalled link is asked first; the pending invoices go once it answers.
QCoro::Task<> probeThenRetry(bool pending)
{
    // The probe can take a while, so everything the tick had checked is checked again after it:
    // the session may have ended, or a run or push may have begun. With nothing pending the probe
    // is still made, but no push follows.
    const quint64 generation = state().generation;
    QCoro::Task<bool> probe = SalesLink::probe();
    const bool answered = co_await probe;
    auto &st = state();
    if (!answered || !pending || st.generation != generation || st.runRunning || st.pushRunning)
        co_return;
    co_await retryTick();
}

void ensurePendingRetryTimer()
{
    auto &st = state();
    // Called at every sign-in; a timer already running keeps its countdown.
    if (st.retryTimer && st.retryTimer->isActive()) return;
    if (!st.retryTimer) {
        st.retryTimer = new QTimer(SalesOfflineSync::events());
        QObject::connect(st.retryTimer, &QTimer::timeout, SalesOfflineSync::events(), [] {
            auto &s = state();
            // A tick during a run or a push is simply dropped, which keeps the timer from starting
            // a second push beside it.
            if (s.runRunning || s.pushRunning) return;
            const auto business = sales_sync::currentBusiness(s.rememberedBusiness);
            bool any = false;
            // Only invoices of the current business count, so a queue that waits for another one
            // causes no push at each tick.
            for (const QJsonObject &invoice : SalesOfflineStore::pendingInvoices()) {
                if (sales_sync::belongsTo(invoice, business)) {
                    any = true;
                    break;
                }
            }
            if (SalesLink::isStalled())
                probeThenRetry(any);
            else if (any)
                retryTick();
        });
    }
    st.retryTimer->setInterval(st.timing.retryIntervalMs);
    st.retryTimer->start();
}

} // namespace

SalesOfflineSyncEvents *SalesOfflineSync::events()
{
    // Created once and never deleted, so timers and coroutines can still use it while the
    // application shuts down.
    static SalesOfflineSyncEvents *instance = new SalesOfflineSyncEvents();
    return instance;
}

void SalesOfflineSync::installSessionHooks()
{
    auto &st = state();
    // Hooks are added, not replaced, so a second call would make each sign-in and sign-out act
    // twice.
    if (st.hooksInstalled) return;
    st.hooksInstalled = true;
    // Keeps the queue entries of earlier versions through the session wipe, as they may hold
    // invoices not yet moved or sent.
    AuthService::registerKeptPrefix(SalesOfflineStore::pendingKeyPrefix());
    SessionHooks::addSignedInListener(
        [](std::optional<qint64> businessId) { startAfterLogin(businessId); });
    // The generation moves before the store drops its mirror. A plain sign-out keeps lastStart, so
    // signing in again soon afterwards does not repeat the whole download.
    SessionHooks::addSignedOutListener([] {
        stopAfterLogout();
        SalesOfflineStore::onSessionEnded();
    });
    SessionHooks::addWipeListener([] {
        stopAfterLogout();
        SalesOfflineStore::onSessionEnded();
        // The caches the last run warmed are gone: the next sign-in warms them again.
        state().lastStart.reset();
    });
}

void SalesOfflineSync::startAfterLogin(std::optional<qint64> businessId)
{
    SalesLink::forget();
    auto &st = state();
    if (businessId) st.rememberedBusiness = businessId;
    // Comes before the early returns: pending invoices are retried even when this sign-in starts
    // no run.
    ensurePendingRetryTimer();
    if (st.runRunning && st.runGeneration == st.generation) return;
    const QDateTime at = sales_sync::now();
    // Measured from start to start, whatever became of the last run. With a spacing of 60000 ms, a
    // sign-in 20 seconds after the last start launches nothing.
    if (st.lastStart && st.lastStart->msecsTo(at) < st.timing.minRunSpacingMs) return;
    st.lastStart = at;
    if (st.runRunning) {
        // The last session's run is still stopping; this one starts when it has.
        st.startQueued = true;
        st.queuedBusiness = businessId;
        return;
    }
    launchRun(businessId);
}

void SalesOfflineSync::stopAfterLogout()
{
    SalesLink::forget();
    auto &st = state();
    if (st.retryTimer) {
        st.retryTimer->stop();
        // Deleted by the event loop and not at once, so the timer is still there if the sign-out
        // came from its own timeout.
        st.retryTimer->deleteLater();
        st.retryTimer = nullptr;
    }
    st.rememberedBusiness.reset();
    st.startQueued = false;
    // This is what stops a running task, at its next checkAlive(). runRunning is left alone,
    // because the old run is still winding down and clears it itself.
    ++st.generation;
}

bool SalesOfflineSync::isPushRunning()
{
    return state().pushRunning;
}

bool SalesOfflineSync::isRunInProgress()
{
    // Also true for a run of an ended session that has not yet stopped.
    return state().runRunning;
}

bool SalesOfflineSync::isRetryTimerActive()
{
    return state().retryTimer && state().retryTimer->isActive();
}

std::optional<qint64> SalesOfflineSync::rememberedBusinessId()
{
    // None after a sign-out, and until a sign-in names a business.
    return state().rememberedBusiness;
}

void SalesOfflineSync::setTiming(const Timing &timing)
{
    state().timing = timing;
    // On an active timer this restarts the countdown with the new interval.
    if (state().retryTimer) state().retryTimer->setInterval(timing.retryIntervalMs);
}

SalesOfflineSync::Timing SalesOfflineSync::timing()
{
    return state().timing;
}

void SalesOfflineSync::setClock(Clock clock)
{
    // An empty clock goes back to the system time.
    state().clock = std::move(clock);
}

void SalesOfflineSync::setCatalogueWarmer(CatalogueWarmer warmer)
{
    state().warmer = std::move(warmer);
}

void SalesOfflineSync::resetForTests()
{
    SalesLink::resetForTests();
    stopAfterLogout();
    auto &st = state();
    const bool pushing = st.pushRunning;
    st.pushRunning = false;
    // Sent only when a push was under way, so whatever waits for its end is released though the
    // flag was cleared from outside.
    if (pushing) Q_EMIT SalesOfflineSync::events()->pushEnded();
    st.runRunning = false;
    st.lastStart.reset();
    st.timing = Timing{};
    st.clock = nullptr;
    st.warmer = nullptr;
    st.hooksInstalled = false;
}

} // namespace mirvanto
