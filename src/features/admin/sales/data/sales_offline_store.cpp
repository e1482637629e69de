#include "features/admin/sales/data/sales_offline_store.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "platform/preferences_store.h"
#include "platform/record_journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace mirvanto {

Q_LOGGING_CATEGORY(lcSalesOffline, "mirvanto.sales.offline", QtInfoMsg)

namespace {

const QString kPrefix = QStringLiteral("sales:offline:");
const QString kSuffix = QStringLiteral(":v1");

const QString kFxKey = QStringLiteral("sales:offline:fx_rates:v1");
const QString kCustomersKey = QStringLiteral("sales:offline:customers:v1");
const QString kWarehousesKey = QStringLiteral("sales:offline:warehouses:v1");
const QString kSalesListKey = QStringLiteral("sales:offline:sales_list:v1");
const QString kNextNumberKey = QStringLiteral("sales:offline:next_invoice_no:v1");
const QString kOpenSessionKey = QStringLiteral("sales:offline:open_session:v1");
const QString kPaymentAccountsKey = QStringLiteral("sales:offline:payment_accounts:v1");
const QString kBusinessSettingsKey = QStringLiteral("sales:offline:business_settings:v1");

// The queue as earlier versions kept it in the preferences (an index of client ids and one key
// per invoice; before that one list under "pending_invoices"), read once and moved into the
// queue's journal. The session wipe keeps every key under the prefix until then.
const QString kPendingPrefix = QStringLiteral("sales:offline:pending_");
const QString kPendingIndexKey = QStringLiteral("sales:offline:pending_index:v1");
const QString kPendingListKey = QStringLiteral("sales:offline:pending_invoices:v1");
const QString kPendingRecordPrefix = QStringLiteral("sales:offline:pending_invoice:");
// What the server holds for invoices that left the queue (kept in the journal now): a copy of
// one written again later (an editor that still held it) updates that sale instead of making a
// second one.
const QString kPushedKey = QStringLiteral("sales:offline:pending_pushed:v1");
constexpr int kPushedKept = 500;
// A product list past this size is no catalogue this client can use offline (about 100,000
// products): it is not cached.
constexpr qsizetype kMaxProductCacheChars = 48 * 1024 * 1024;

const QString kClientId = QStringLiteral("offline_client_id");
const QString kUpdatedAt = QStringLiteral("offline_updated_at");
const QString kServerSaleId = QStringLiteral("offline_server_sale_id");
const QString kItemServerIds = QStringLiteral("offline_item_server_ids");
const QString kServerItemId = QStringLiteral("offline_server_item_id");
const QString kBusinessStamp = QStringLiteral("offline_business_id");
const QString kUserStamp = QStringLiteral("offline_user_id");

// Fields the sync owns: a copy of the invoice written without them keeps the stored ones.
const QStringList kStickyFields = {
    QStringLiteral("offline_sync_error"),
    QStringLiteral("offline_sync_attempts"),
    QStringLiteral("offline_last_attempt_at"),
    QStringLiteral("offline_sync_fatal"),
    QStringLiteral("offline_pending_create"),
    QStringLiteral("offline_pending_item_add"),
    kBusinessStamp,
    kUserStamp,
};

// ---- JSON entries -------------------------------------------------------------------------

QJsonValue readJson(const QString &key)
{
    const auto text = PreferencesStore::getString(key);
    if (!text || text->trimmed().isEmpty()) return {};
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return {};
    if (doc.isObject()) return doc.object();
    if (doc.isArray()) return doc.array();
    return {};
}

std::optional<QJsonObject> getMap(const QString &key)
{
    const QJsonValue v = readJson(key);
    if (!v.isObject()) return std::nullopt;
    return v.toObject();
}

QList<QJsonObject> objectsOf(const QJsonArray &array)
{
    QList<QJsonObject> out;
    out.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (v.isObject()) out.push_back(v.toObject());
    }
    return out;
}

QList<QJsonObject> getList(const QString &key)
{
    const QJsonValue v = readJson(key);
    if (!v.isArray()) return {};
    return objectsOf(v.toArray());
}

QString encode(const QJsonValue &value)
{
    const QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

QJsonArray arrayOf(const QList<QJsonObject> &rows)
{
    QJsonArray out;
    for (const QJsonObject &row : rows)
        out.push_back(row);
    return out;
}

// The product caches (catalogue lists and product details) written but not stored yet, by key.
// Every barcode scan and picker search caches what it fetched, and storing means writing a
// whole list out and rewriting the preferences file (a list is a file of its own, flushed to
// disk): done on each reply, that is most of a scan's own time. So the latest of each key waits
// here and all of them are stored together a moment after the first write, or when the
// application quits; reads of these keys look here first. A session's end drops them: its wipe
// removes these keys.
constexpr int kProductCacheStoreDelayMs = 2000;

struct PendingCacheWrite
{
    // The text to store. A product list merged since it last had one gets it when it is stored.
    std::optional<QString> text;
    QList<QJsonObject> rows; // a product list's rows
    qsizetype textSizeBound = 0;
};

struct PendingCacheWrites
{
    QHash<QString, PendingCacheWrite> entries;
    QPointer<QTimer> timer;
    int delayMs = kProductCacheStoreDelayMs;
};

PendingCacheWrites &pendingCacheWrites()
{
    static PendingCacheWrites pending;
    return pending;
}

PendingCacheWrite *pendingCacheWrite(const QString &key)
{
    auto &entries = pendingCacheWrites().entries;
    const auto it = entries.find(key);
    return it == entries.end() ? nullptr : &*it;
}

QString textOf(PendingCacheWrite &write)
{
    if (!write.text) write.text = encode(arrayOf(write.rows));
    return *write.text;
}

void dropPendingCacheWrites()
{
    PendingCacheWrites &pending = pendingCacheWrites();
    if (pending.timer) pending.timer->stop();
    pending.entries.clear();
}

void writeCacheLater(const QString &key, PendingCacheWrite write)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        // No event loop to store it later: now, as it comes.
        PreferencesStore::setString(key, textOf(write));
        return;
    }
    PendingCacheWrites &pending = pendingCacheWrites();
    pending.entries.insert(key, std::move(write));
    if (!pending.timer) {
        pending.timer = new QTimer(app);
        pending.timer->setSingleShot(true);
        QObject::connect(pending.timer, &QTimer::timeout, app,
                         [] { SalesOfflineStore::storeCachedProducts(); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, pending.timer,
                         [] { SalesOfflineStore::storeCachedProducts(); });
    }
    if (!pending.timer->isActive()) pending.timer->start(pending.delayMs);
}

// The text of a product cache key: the one waiting to be stored, or the stored one.
std::optional<QString> cachedText(const QString &key)
{
    if (PendingCacheWrite *write = pendingCacheWrite(key)) return textOf(*write);
    return PreferencesStore::getString(key);
}

// The last product list read or written under each key, with the stored text it stands for: the
// picker reads a catalogue of thousands of rows each time it opens, and comparing the text is
// far cheaper than parsing it again. The text decides, so a change by anyone is seen.
struct ProductListMemo
{
    QString text;
    QList<QJsonObject> rows;
};

QHash<QString, ProductListMemo> &productListMemo()
{
    static QHash<QString, ProductListMemo> memo;
    return memo;
}

QList<QJsonObject> getProductList(const QString &key)
{
    if (const PendingCacheWrite *write = pendingCacheWrite(key)) return write->rows;
    const auto text = PreferencesStore::getString(key);
    auto &memo = productListMemo();
    if (!text || text->trimmed().isEmpty()) {
        memo.remove(key);
        return {};
    }
    const auto found = memo.constFind(key);
    if (found != memo.constEnd() && found->text == *text) return found->rows;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    QList<QJsonObject> rows;
    if (error.error == QJsonParseError::NoError && doc.isArray()) rows = objectsOf(doc.array());
    memo.insert(key, ProductListMemo{*text, rows});
    return rows;
}

void setJson(const QString &key, const QJsonValue &value)
{
    PreferencesStore::setString(key, encode(value));
}

// ---- Readers ------------------------------------------------------------------------------

QString normCode(const QString &code)
{
    return code.trimmed().toUpper();
}

QString nowStamp()
{
    // Strictly later than the last stamp this run gave, so two writes in one millisecond are
    // still told apart.
    static qint64 lastMs = 0;
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms <= lastMs) ms = lastMs + 1;
    lastMs = ms;
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs);
}

// ---- Keys ---------------------------------------------------------------------------------

QString fxPairKey(const QString &base, const QString &quote)
{
    return normCode(base) + QLatin1Char(':') + normCode(quote);
}

QString productsKey(std::optional<qint64> warehouseId, bool includeAll)
{
    const QString warehouse = warehouseId ? QString::number(*warehouseId) : QStringLiteral("all");
    const QString scope = includeAll ? QStringLiteral("all") : QStringLiteral("warehouse");
    return kPrefix + QStringLiteral("products:") + warehouse + QLatin1Char(':') + scope + kSuffix;
}

QString productDetailKey(qint64 productId)
{
    return kPrefix + QStringLiteral("product_detail:") + QString::number(productId) + kSuffix;
}

QString servicesKey(qint64 businessId)
{
    return kPrefix + QStringLiteral("services:") + QString::number(businessId) + kSuffix;
}

QString customersKeyForBusiness(std::optional<qint64> businessId)
{
    if (!businessId || *businessId < 1) return kCustomersKey;
    return kPrefix + QStringLiteral("customers:business:") + QString::number(*businessId) + kSuffix;
}

QString businessSerialKey(std::optional<qint64> businessId)
{
    if (businessId && *businessId >= 1)
        return QStringLiteral("business:") + QString::number(*businessId);
    return QStringLiteral("default");
}

// A client id is free text: keep it readable but safe as one part of a key.
QString pendingRecordKey(const QString &clientId)
{
    QString safe;
    const QByteArray utf8 = clientId.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '_' || u == '.')
            safe += QLatin1Char(c);
        else
            safe += QStringLiteral("~%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return kPendingRecordPrefix + safe + kSuffix;
}

// ---- Rows ---------------------------------------------------------------------------------

QList<QJsonObject> filterRows(const QList<QJsonObject> &rows, const QString &query,
                              const QStringList &fields)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return rows;
    QList<QJsonObject> out;
    for (const QJsonObject &row : rows) {
        for (const QString &field : fields) {
            if (lenient::toString(row.value(field)).trimmed().toLower().contains(q)) {
                out.push_back(row);
                break;
            }
        }
    }
    return out;
}

QList<QJsonObject> mergeRows(const QList<QJsonObject> &cached, const QList<QJsonObject> &incoming)
{
    static const QStringList keyFields = {
        QStringLiteral("product_id"), QStringLiteral("id"),  QStringLiteral("service_item_id"),
        QStringLiteral("barcode"),    QStringLiteral("sku"), QStringLiteral("code"),
    };
    int counter = 0;
    auto keyOf = [&counter](const QJsonObject &row) {
        for (const QString &field : keyFields) {
            const QString value = lenient::toString(row.value(field)).trimmed();
            if (!value.isEmpty()) return field + QLatin1Char(':') + value;
        }
        return QStringLiteral("row:") + QString::number(++counter);
    };

    QList<QJsonObject> values;
    QHash<QString, qsizetype> positions;
    values.reserve(cached.size() + incoming.size());
    for (const QJsonObject &row : cached) {
        const QString key = keyOf(row);
        const auto it = positions.constFind(key);
        if (it != positions.constEnd()) {
            values[*it] = row;
        } else {
            positions.insert(key, values.size());
            values.push_back(row);
        }
    }
    for (const QJsonObject &row : incoming) {
        const QString key = keyOf(row);
        const auto it = positions.constFind(key);
        if (it != positions.constEnd()) {
            QJsonObject merged = values[*it];
            for (auto f = row.begin(); f != row.end(); ++f)
                merged.insert(f.key(), f.value());
            values[*it] = merged;
        } else {
            positions.insert(key, values.size());
            values.push_back(row);
        }
    }
    return values;
}

// ---- The pending queue --------------------------------------------------------------------
//
// The queue lives in a journal file of its own beside the preferences (see RecordJournal): one
// entry per invoice ("invoice:" and its client id; the record's JSON) and one per invoice that
// left the queue after reaching the server ("pushed:" and its client id). A change of one
// invoice is one record appended to that file and flushed; a start reads that one file.

const QByteArray kInvoiceEntry = QByteArrayLiteral("invoice:");
const QByteArray kPushedEntry = QByteArrayLiteral("pushed:");

struct PendingMirror
{
    bool loaded = false;
    quint64 generation = 0; // the journal's read these entries come from
    QStringList order;
    QHash<QString, QJsonObject> records;
    // Stored records that could not be read: shown by a stand-in, never written over, never
    // pushed, and kept as they are until a user removes them.
    QSet<QString> damaged;
    // What the server holds for invoices that left the queue, the oldest first.
    QHash<QString, QJsonObject> pushed;
    QStringList pushedOrder;
};

PendingMirror &mirror()
{
    static PendingMirror m;
    return m;
}

std::unique_ptr<RecordJournal> &journalHolder()
{
    static std::unique_ptr<RecordJournal> journal;
    return journal;
}

RecordJournal &journal()
{
    auto &j = journalHolder();
    if (!j)
        j = std::make_unique<RecordJournal>(
            PreferencesStore::journalPath(QStringLiteral("sales-offline-queue")));
    return *j;
}

QByteArray invoiceEntry(const QString &clientId)
{
    return kInvoiceEntry + clientId.toUtf8();
}

QByteArray pushedEntry(const QString &clientId)
{
    return kPushedEntry + clientId.toUtf8();
}

QByteArray encodeObject(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

quint64 &epochCounter()
{
    static quint64 epoch = 0;
    return epoch;
}

QString clientIdOf(const QJsonObject &invoice)
{
    return lenient::toString(invoice.value(kClientId)).trimmed();
}

// What the queue shows for a stored invoice that cannot be read.
QJsonObject damagedStandIn(const QString &clientId)
{
    return QJsonObject{
        {kClientId, clientId},
        {QStringLiteral("offline_pending_sync"), true},
        {QStringLiteral("status"), QStringLiteral("PENDING_SYNC")},
        {QStringLiteral("offline_damaged"), true},
        {QStringLiteral("offline_sync_fatal"), true},
        {QStringLiteral("offline_sync_error"), SalesOfflineStore::damagedInvoiceText()},
    };
}

// The client id that a record key of the earlier layout was made from (pendingRecordKey).
QString clientIdOfRecordKey(const QString &key)
{
    const QString safe = key.mid(kPendingRecordPrefix.size(),
                                 key.size() - kPendingRecordPrefix.size() - kSuffix.size());
    QByteArray utf8;
    for (qsizetype i = 0; i < safe.size(); ++i) {
        if (safe.at(i) == u'~' && i + 2 < safe.size()) {
            bool ok = false;
            const int byte = safe.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                utf8.append(char(byte));
                i += 2;
                continue;
            }
        }
        utf8.append(safe.at(i).toLatin1());
    }
    return QString::fromUtf8(utf8);
}

// Earlier versions kept the queue in the preferences: an index of client ids and one key per
// invoice (or, before that, one list), and a list of the pushed invoices. All of it is moved
// into the journal as one record, and the old keys go only once that record is on disk; an
// invoice the journal already holds (a move cut short) keeps the journal's copy. When the move
// cannot be written, the old keys stay as they are for the next start.
void moveEarlierQueue(RecordJournal &j)
{
    QStringList oldKeys;
    for (const QString &key : PreferencesStore::keys()) {
        if (key.startsWith(kPendingPrefix)) oldKeys.push_back(key);
    }
    if (oldKeys.isEmpty()) return;

    QList<RecordJournal::Change> changes;
    QSet<QString> moved;
    const auto take = [&](const QString &id, const QByteArray &text) {
        if (id.isEmpty() || moved.contains(id) || j.contains(invoiceEntry(id))) return;
        moved.insert(id);
        changes.push_back({invoiceEntry(id), text});
    };
    QSet<QString> listed;
    for (const QJsonValue &v : readJson(kPendingIndexKey).toArray()) {
        const QString id = lenient::toString(v).trimmed();
        if (id.isEmpty()) continue;
        const QString key = pendingRecordKey(id);
        listed.insert(key);
        // Listed but gone: nothing is left to keep.
        if (const auto text = PreferencesStore::getString(key)) take(id, text->toUtf8());
    }
    // A record the index does not list: an invoice whose write stopped before the index's.
    QStringList unlisted;
    for (const QString &key : std::as_const(oldKeys)) {
        if (key.startsWith(kPendingRecordPrefix) && key.endsWith(kSuffix) && !listed.contains(key))
            unlisted.push_back(key);
    }
    unlisted.sort();
    for (const QString &key : std::as_const(unlisted)) {
        if (const auto text = PreferencesStore::getString(key))
            take(clientIdOfRecordKey(key), text->toUtf8());
    }
    int unnamed = 0;
    for (const QJsonObject &invoice : getList(kPendingListKey)) {
        QString id = clientIdOf(invoice);
        // Nothing may be lost: an invoice without a client id is kept (and never pushed) under
        // a storage id of its own.
        if (id.isEmpty()) {
            do {
                id = QStringLiteral("~unnamed-%1").arg(++unnamed);
            } while (moved.contains(id) || j.contains(invoiceEntry(id)));
        }
        take(id, encodeObject(invoice));
    }
    for (const QJsonValue &v : readJson(kPushedKey).toArray()) {
        const QJsonObject entry = v.toObject();
        const QString id = lenient::toString(entry.value(kClientId));
        if (!id.isEmpty() && !j.contains(pushedEntry(id)))
            changes.push_back({pushedEntry(id), encodeObject(entry)});
    }
    if (!changes.isEmpty() && !j.apply(changes)) {
        qCWarning(lcSalesOffline) << "the offline invoices kept by an earlier version could not "
                                     "be moved; they stay where they are until the next start";
        return;
    }
    for (const QString &key : std::as_const(oldKeys))
        PreferencesStore::remove(key);
    PreferencesStore::sync();
}

std::optional<QJsonObject> parseObject(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// Parses every text, on the calling thread and on idle threads of the pool alike. The calling
// thread never waits for a pool thread (on a busy machine one may not run for a while): a text
// that a pool thread took but has not finished is parsed here as well, and whichever copy is
// done first counts.
QList<std::optional<QJsonObject>> parseAll(const QList<QByteArray> &texts)
{
    constexpr qsizetype kPerThread = 32;
    const qsizetype count = texts.size();
    QThreadPool *pool = QThreadPool::globalInstance();
    const qsizetype helpers =
        std::min<qsizetype>(pool->maxThreadCount() - 1, count / kPerThread - 1);
    if (helpers < 1) {
        QList<std::optional<QJsonObject>> out;
        out.reserve(count);
        for (const QByteArray &text : texts)
            out.push_back(parseObject(text));
        return out;
    }

    enum : int { Free, Writing, Done };
    struct Work
    {
        explicit Work(const QList<QByteArray> &t)
            : texts(t)
            , results(size_t(t.size()))
            , states(size_t(t.size()))
        {}
        const QList<QByteArray> texts;
        std::vector<std::optional<QJsonObject>> results;
        std::vector<std::atomic<int>> states;
        std::atomic<qsizetype> next{0};

        // Keeps a parsed copy unless another one is there first.
        void publish(qsizetype i, std::optional<QJsonObject> &&parsed)
        {
            int expected = Free;
            if (!states[size_t(i)].compare_exchange_strong(expected, Writing)) return;
            results[size_t(i)] = std::move(parsed);
            states[size_t(i)].store(Done, std::memory_order_release);
        }
        void run()
        {
            const qsizetype count = texts.size();
            for (qsizetype i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                publish(i, parseObject(texts[i]));
        }
    };
    const auto work = std::make_shared<Work>(texts);
    for (qsizetype h = 0; h < helpers; ++h) {
        if (!pool->tryStart([work] { work->run(); })) break;
    }
    work->run();
    QList<std::optional<QJsonObject>> out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        std::atomic<int> &state = work->states[size_t(i)];
        if (state.load(std::memory_order_acquire) != Done) work->publish(i, parseObject(texts[i]));
        // Another copy being stored: that takes a moment, not a parse.
        while (state.load(std::memory_order_acquire) != Done)
            QThread::yieldCurrentThread();
        out.push_back(work->results[size_t(i)]);
    }
    return out;
}

PendingMirror &loadedMirror()
{
    auto &m = mirror();
    RecordJournal &j = journal();
    // The journal reads the file again by itself before a write when another program changed it.
    if (m.loaded && m.generation == j.generation() && !j.changedOnDisk()) return m;

    m = PendingMirror{};
    m.loaded = true;
    if (!j.load())
        qCWarning(lcSalesOffline) << "the offline invoices cannot be read from" << j.path();
    moveEarlierQueue(j);
    m.generation = j.generation();

    QStringList ids;
    QList<QByteArray> texts;
    ids.reserve(j.count());
    texts.reserve(j.count());
    for (const auto &[key, value] : j.entries()) {
        if (key.startsWith(kInvoiceEntry)) {
            ids.push_back(QString::fromUtf8(key.sliced(kInvoiceEntry.size())));
            texts.push_back(value);
        } else if (key.startsWith(kPushedEntry)) {
            const QString id = QString::fromUtf8(key.sliced(kPushedEntry.size()));
            m.pushed.insert(id, parseObject(value).value_or(QJsonObject()));
            m.pushedOrder.push_back(id);
        }
    }
    // Parsing the records is the bulk of a first read of a long queue.
    const QList<std::optional<QJsonObject>> parsed = parseAll(texts);
    m.records.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        m.order.push_back(ids[i]);
        if (parsed[i]) {
            m.records.insert(ids[i], *parsed[i]);
            continue;
        }
        qCWarning(lcSalesOffline) << "stored offline invoice" << ids[i]
                                  << "cannot be read; it is kept as it is";
        m.damaged.insert(ids[i]);
        m.records.insert(ids[i], damagedStandIn(ids[i]));
    }
    return m;
}

bool positive(const QJsonValue &v)
{
    const auto n = lenient::toInt64OrNull(v);
    return n && *n > 0;
}

// The stored record's sync state carried over to a newly written copy that lacks it.
QJsonObject keepSyncState(const QJsonObject &stored, QJsonObject incoming)
{
    // The sync's own fields are the stored ones: a copy read earlier may hold older values.
    for (const QString &field : kStickyFields) {
        if (stored.contains(field))
            incoming.insert(field, stored.value(field));
        else
            incoming.remove(field);
    }
    if (positive(stored.value(kServerSaleId)))
        incoming.insert(kServerSaleId, stored.value(kServerSaleId));

    const QJsonObject storedIds = stored.value(kItemServerIds).toObject();
    if (!storedIds.isEmpty()) {
        QJsonObject ids = incoming.value(kItemServerIds).toObject();
        for (auto it = storedIds.begin(); it != storedIds.end(); ++it) {
            if (positive(it.value())) ids.insert(it.key(), it.value());
        }
        incoming.insert(kItemServerIds, ids);
    }

    const QJsonValue storedItems = stored.value(QStringLiteral("items"));
    // A copy without a list of lines leaves the stored lines as they are.
    if (storedItems.isArray() && !incoming.contains(QStringLiteral("items")))
        incoming.insert(QStringLiteral("items"), storedItems);
    const QJsonValue incomingItems = incoming.value(QStringLiteral("items"));
    if (storedItems.isArray() && incomingItems.isArray()) {
        QHash<QString, QJsonValue> serverIdByItem;
        for (const QJsonValue &v : storedItems.toArray()) {
            const QJsonObject item = v.toObject();
            const QString id = lenient::toString(item.value(QStringLiteral("id"))).trimmed();
            if (!id.isEmpty() && positive(item.value(kServerItemId)))
                serverIdByItem.insert(id, item.value(kServerItemId));
        }
        if (!serverIdByItem.isEmpty()) {
            QJsonArray items = incomingItems.toArray();
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (!items.at(i).isObject()) continue;
                QJsonObject item = items.at(i).toObject();
                const QString id = lenient::toString(item.value(QStringLiteral("id"))).trimmed();
                if (id.isEmpty()) continue;
                const auto it = serverIdByItem.constFind(id);
                if (it == serverIdByItem.constEnd()) continue;
                item.insert(kServerItemId, *it);
                items.replace(i, item);
            }
            incoming.insert(QStringLiteral("items"), items);
        }
    }
    return incoming;
}

void stampOrigin(QJsonObject &record)
{
    if (!positive(record.value(kBusinessStamp))) {
        std::optional<qint64> business = ApiClient::currentBusinessId();
        if (!business) {
            business = lenient::toInt64OrNull(record.value(QStringLiteral("business")));
            if (!business || *business < 1)
                business =
                    lenient::toInt64OrNull(record.value(QStringLiteral("offline_create_payload"))
                                               .toObject()
                                               .value(QStringLiteral("business")));
        }
        if (business && *business > 0) record.insert(kBusinessStamp, *business);
    }
    if (!record.contains(kUserStamp)) {
        const auto user = PreferencesStore::getString(QStringLiteral("user_id"));
        if (user && !user->trimmed().isEmpty()) {
            bool ok = false;
            const qint64 n = user->trimmed().toLongLong(&ok);
            record.insert(kUserStamp, ok ? QJsonValue(n) : QJsonValue(user->trimmed()));
        }
    }
}

QJsonObject pushedIdsOf(const QJsonObject &record)
{
    QJsonObject ids = record.value(kItemServerIds).toObject();
    for (const QJsonValue &v : record.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = v.toObject();
        const QString id = lenient::toString(item.value(QStringLiteral("id"))).trimmed();
        if (!id.isEmpty() && positive(item.value(kServerItemId)))
            ids.insert(id, item.value(kServerItemId));
    }
    return ids;
}

// The journal's changes that keep what the server holds for an invoice that leaves the queue
// (in `entry`), the oldest entries past the cap dropped; none when it never reached the server.
QList<RecordJournal::Change> pushedChanges(const PendingMirror &m, const QString &clientId,
                                           const QJsonObject &record, QJsonObject &entry)
{
    if (!positive(record.value(kServerSaleId))) return {};
    entry = QJsonObject{{kClientId, clientId},
                        {kServerSaleId, record.value(kServerSaleId)},
                        {kItemServerIds, pushedIdsOf(record)},
                        {kBusinessStamp, record.value(kBusinessStamp)}};
    const bool known = m.pushed.contains(clientId);
    QList<RecordJournal::Change> changes;
    // Removed and put again, so that it counts as the newest.
    if (known) changes.push_back({pushedEntry(clientId), std::nullopt});
    changes.push_back({pushedEntry(clientId), encodeObject(entry)});
    qsizetype count = m.pushed.size() + (known ? 0 : 1);
    for (qsizetype i = 0; count > kPushedKept && i < m.pushedOrder.size(); ++i) {
        if (m.pushedOrder.at(i) == clientId) continue;
        changes.push_back({pushedEntry(m.pushedOrder.at(i)), std::nullopt});
        --count;
    }
    return changes;
}

// The mirror of what pushedChanges() wrote.
void notePushed(PendingMirror &m, const QString &clientId, const QJsonObject &entry)
{
    m.pushedOrder.removeAll(clientId);
    m.pushedOrder.push_back(clientId);
    m.pushed.insert(clientId, entry);
    for (qsizetype i = 0; m.pushedOrder.size() > kPushedKept && i < m.pushedOrder.size();) {
        if (m.pushedOrder.at(i) == clientId) {
            ++i;
            continue;
        }
        m.pushed.remove(m.pushedOrder.takeAt(i));
    }
}

std::optional<QJsonObject> pushedRecord(const PendingMirror &m, const QString &clientId)
{
    const auto it = m.pushed.constFind(clientId);
    if (it == m.pushed.constEnd()) return std::nullopt;
    return *it;
}

} // namespace

// ---- Ids and tests ------------------------------------------------------------------------

namespace {
qint64 &lastMicros()
{
    static qint64 last = 0;
    return last;
}

qint64 nextMicros()
{
    using namespace std::chrono;
    qint64 now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    auto &last = lastMicros();
    if (now <= last) now = last + 1;
    last = now;
    return now;
}
} // namespace

qint64 SalesOfflineStore::newLocalId()
{
    return -nextMicros();
}

QString SalesOfflineStore::newClientId()
{
    return QStringLiteral("offline-") + QString::number(nextMicros());
}

QString SalesOfflineStore::newOfflineInvoiceNumber()
{
    const QString stem = QStringLiteral("OFF-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss"));
    QSet<QString> taken;
    for (const QJsonObject &invoice : pendingInvoices())
        taken.insert(lenient::toTrimmedString(invoice.value(QStringLiteral("invoice_no"))));
    QString number = stem;
    for (int n = 2; taken.contains(number); ++n)
        number = stem + QLatin1Char('-') + QString::number(n);
    return number;
}

bool SalesOfflineStore::isLocalId(const QJsonValue &value)
{
    if (value.isDouble()) return value.toDouble() < 0;
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok && n < 0;
    }
    return false;
}

bool SalesOfflineStore::isOfflineSale(const std::optional<QJsonObject> &invoice)
{
    if (!invoice) return false;
    const QJsonValue flag = invoice->value(QStringLiteral("offline_pending_sync"));
    if (flag.isBool() && flag.toBool()) return true;
    return lenient::toString(invoice->value(QStringLiteral("status"))).trimmed().toUpper() ==
           QStringLiteral("PENDING_SYNC");
}

bool SalesOfflineStore::isNetworkError(const std::exception &error)
{
    const auto *failure = dynamic_cast<const HttpFailure *>(&error);
    return failure && !failure->hasResponse() && failure->isNetworkError();
}

bool SalesOfflineStore::isNetworkError(const std::exception_ptr &error)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isNetworkError(e);
    } catch (...) {
        return false;
    }
}

QString SalesOfflineStore::failureText(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const HttpFailure *>(&error)) return failure->toString();
    if (const auto *user = dynamic_cast<const UserFacingError *>(&error))
        return QStringLiteral("Exception: ") + user->message();
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}

QString SalesOfflineStore::failureText(const std::exception_ptr &error)
{
    if (!error) return QStringLiteral("Exception: unknown failure");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return failureText(e);
    } catch (...) {
        return QStringLiteral("Exception: unknown failure");
    }
}

// ---- FX rates -----------------------------------------------------------------------------

void SalesOfflineStore::cacheFxRate(const QString &base, const QString &quote, Decimal rate,
                                    const QJsonObject &data)
{
    const QString b = normCode(base);
    const QString q = normCode(quote);
    if (b.isEmpty() || q.isEmpty() || b == q || !rate.isPositive()) return;
    QJsonObject entry = data;
    entry.insert(QStringLiteral("base"), b);
    entry.insert(QStringLiteral("quote"), q);
    entry.insert(QStringLiteral("rate"), rate.toJsonNumber(Decimal::kDecimals));
    entry.insert(QStringLiteral("cached_at"),
                 QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    QJsonObject all = getMap(kFxKey).value_or(QJsonObject());
    all.insert(fxPairKey(b, q), entry);
    setJson(kFxKey, all);
}

std::optional<QJsonObject> SalesOfflineStore::loadFxRate(const QString &base, const QString &quote)
{
    const QString b = normCode(base);
    const QString q = normCode(quote);
    if (b.isEmpty() || q.isEmpty()) return std::nullopt;
    if (b == q)
        return QJsonObject{{QStringLiteral("base"), b},
                           {QStringLiteral("quote"), q},
                           {QStringLiteral("rate"), 1.0}};
    const auto all = getMap(kFxKey);
    if (!all) return std::nullopt;
    const QJsonValue cached = all->value(fxPairKey(b, q));
    if (cached.isObject()) {
        const QJsonObject entry = cached.toObject();
        const QJsonValue rateValue =
            entry.contains(QStringLiteral("rate")) && !entry.value(QStringLiteral("rate")).isNull()
                ? entry.value(QStringLiteral("rate"))
                : entry.value(QStringLiteral("fx_rate"));
        if (lenient::toDoubleStrippingCommas(rateValue) > 0) return entry;
        return std::nullopt;
    }
    if (cached.isDouble() && cached.toDouble() > 0)
        return QJsonObject{{QStringLiteral("base"), b},
                           {QStringLiteral("quote"), q},
                           {QStringLiteral("rate"), cached.toDouble()}};
    return std::nullopt;
}

// ---- Catalogue ----------------------------------------------------------------------------

void SalesOfflineStore::cacheProducts(bool includeAll, bool replace,
                                      const QList<QJsonObject> &given,
                                      std::optional<qint64> warehouseId)
{
    // Only rows that name a product go in (a merge may bring a part of one): a junk reply
    // never replaces a good cache.
    QList<QJsonObject> rows;
    rows.reserve(given.size());
    for (const QJsonObject &row : given) {
        if (lenient::serverIdOf(lenient::firstPresent(row, {"product_id", "id"})))
            rows.push_back(row);
    }
    if (rows.size() < given.size())
        qCWarning(lcSalesOffline) << "left" << given.size() - rows.size()
                                  << "rows that are not products out of the product cache";
    if (rows.isEmpty()) return;
    const QString key = productsKey(warehouseId, includeAll);
    const QList<QJsonObject> cached = replace ? QList<QJsonObject>() : getProductList(key);
    const QList<QJsonObject> stored = replace ? rows : mergeRows(cached, rows);
    if (!replace) {
        // A merged row is never longer than the two it comes from, so the merged list's text is
        // at most the cached text and the new rows' together: below the cap, it is written out
        // only when stored.
        qsizetype before = 0;
        if (const PendingCacheWrite *write = pendingCacheWrite(key))
            before = write->text ? write->text->size() : write->textSizeBound;
        else if (const auto memo = productListMemo().constFind(key);
                 memo != productListMemo().constEnd())
            before = memo->text.size();
        const qsizetype bound = before + encode(arrayOf(rows)).size();
        if (bound <= kMaxProductCacheChars) {
            writeCacheLater(key, PendingCacheWrite{std::nullopt, stored, bound});
            return;
        }
    }
    const QString text = encode(arrayOf(stored));
    if (text.size() > kMaxProductCacheChars) {
        qCWarning(lcSalesOffline) << "a product list of" << text.size()
                                  << "characters is past the cache's cap; not cached";
        return;
    }
    writeCacheLater(key, PendingCacheWrite{text, stored, text.size()});
    productListMemo().insert(key, ProductListMemo{text, stored});
}

QList<QJsonObject> SalesOfflineStore::loadProducts(bool includeAll, const QString &query,
                                                   std::optional<qint64> warehouseId)
{
    QList<QJsonObject> rows = getProductList(productsKey(warehouseId, includeAll));
    if (rows.isEmpty() && !includeAll) rows = getProductList(productsKey(warehouseId, true));
    if (rows.isEmpty() && warehouseId) rows = getProductList(productsKey(std::nullopt, true));
    if (rows.isEmpty()) rows = getProductList(productsKey(std::nullopt, includeAll));
    return filterRows(rows, query,
                      {QStringLiteral("name"), QStringLiteral("sku"), QStringLiteral("code"),
                       QStringLiteral("barcode"), QStringLiteral("category"),
                       QStringLiteral("category_name")});
}

void SalesOfflineStore::cacheProductDetail(qint64 productId, const QJsonObject &detail)
{
    if (productId <= 0 || detail.isEmpty()) return;
    const QString text = encode(detail);
    writeCacheLater(productDetailKey(productId), PendingCacheWrite{text, {}, text.size()});
}

std::optional<QJsonObject> SalesOfflineStore::loadProductDetail(qint64 productId)
{
    const auto text = cachedText(productDetailKey(productId));
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

void SalesOfflineStore::storeCachedProducts()
{
    PendingCacheWrites &pending = pendingCacheWrites();
    if (pending.timer) pending.timer->stop();
    QHash<QString, PendingCacheWrite> entries = std::exchange(pending.entries, {});
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QString text = textOf(*it);
        PreferencesStore::setString(it.key(), text);
        // The next read of the list compares the text and keeps these rows.
        if (!it->rows.isEmpty())
            productListMemo().insert(it.key(), ProductListMemo{text, it->rows});
    }
}

void SalesOfflineStore::setProductCacheStoreDelayForTests(int ms)
{
    pendingCacheWrites().delayMs = ms < 0 ? kProductCacheStoreDelayMs : ms;
}

void SalesOfflineStore::cacheServices(qint64 businessId, const QList<QJsonObject> &rows)
{
    if (businessId <= 0 || rows.isEmpty()) return;
    setJson(servicesKey(businessId), arrayOf(rows));
}

QList<QJsonObject> SalesOfflineStore::loadServices(qint64 businessId, const QString &query)
{
    if (businessId <= 0) return {};
    return filterRows(getList(servicesKey(businessId)), query,
                      {QStringLiteral("name"), QStringLiteral("code"), QStringLiteral("category")});
}

// ---- Customers and warehouses --------------------------------------------------------------

void SalesOfflineStore::cacheCustomers(const QList<QJsonObject> &rows,
                                       std::optional<qint64> businessId, bool replace)
{
    if (rows.isEmpty() && !replace) return;
    const QString key = customersKeyForBusiness(businessId);
    setJson(key, arrayOf(replace ? rows : mergeRows(getList(key), rows)));
}

QList<QJsonObject> SalesOfflineStore::loadCustomers(std::optional<qint64> businessId,
                                                    const QString &query)
{
    return filterRows(getList(customersKeyForBusiness(businessId)), query,
                      {QStringLiteral("name"), QStringLiteral("full_name"),
                       QStringLiteral("customer_name"), QStringLiteral("phone"),
                       QStringLiteral("email"), QStringLiteral("code"),
                       QStringLiteral("customer_code")});
}

void SalesOfflineStore::cacheWarehouses(const QList<QJsonObject> &rows, bool replace)
{
    if (rows.isEmpty()) return;
    setJson(kWarehousesKey, arrayOf(replace ? rows : mergeRows(getList(kWarehousesKey), rows)));
}

QList<QJsonObject> SalesOfflineStore::loadWarehouses(const QString &query)
{
    return filterRows(
        getList(kWarehousesKey), query,
        {QStringLiteral("name"), QStringLiteral("code"), QStringLiteral("warehouse_code")});
}

std::optional<QJsonObject> SalesOfflineStore::loadWarehouse(qint64 warehouseId)
{
    for (const QJsonObject &row : getList(kWarehousesKey)) {
        if (lenient::toInt64OrNull(row.value(QStringLiteral("id"))) == warehouseId) return row;
    }
    return std::nullopt;
}

// ---- Invoice rows, numbers, session, accounts, settings ------------------------------------

void SalesOfflineStore::cacheSalesRows(const QList<QJsonObject> &rows, bool replace)
{
    if (rows.isEmpty() && !replace) return;
    setJson(kSalesListKey, arrayOf(replace ? rows : mergeRows(getList(kSalesListKey), rows)));
}

QList<QJsonObject> SalesOfflineStore::loadSalesRows(qint64 sessionId)
{
    const QList<QJsonObject> rows = getList(kSalesListKey);
    if (sessionId <= 0) return rows;
    static const QStringList sessionFields = {
        QStringLiteral("session"), QStringLiteral("drawer_session"), QStringLiteral("cash_session"),
        QStringLiteral("daily_cash_session")};
    QList<QJsonObject> out;
    for (const QJsonObject &row : rows) {
        std::optional<qint64> session;
        for (const QString &field : sessionFields) {
            const QJsonValue v = row.value(field);
            if (v.isUndefined() || v.isNull()) continue;
            session = lenient::idOf(v);
            break;
        }
        if (!session || *session == sessionId) out.push_back(row);
    }
    return out;
}

void SalesOfflineStore::cacheNextInvoiceNumber(std::optional<qint64> businessId,
                                               const QString &number)
{
    const QString n = number.trimmed();
    if (n.isEmpty()) return;
    QJsonObject all = getMap(kNextNumberKey).value_or(QJsonObject());
    all.insert(businessSerialKey(businessId), n);
    setJson(kNextNumberKey, all);
}

std::optional<QString> SalesOfflineStore::loadNextInvoiceNumber(std::optional<qint64> businessId)
{
    const auto all = getMap(kNextNumberKey);
    if (!all) return std::nullopt;
    const QString own = lenient::toString(all->value(businessSerialKey(businessId))).trimmed();
    if (!own.isEmpty()) return own;
    const QString fallback = lenient::toString(all->value(QStringLiteral("default"))).trimmed();
    if (!fallback.isEmpty()) return fallback;
    return std::nullopt;
}

void SalesOfflineStore::cacheOpenSession(const std::optional<QJsonObject> &session)
{
    setJson(kOpenSessionKey, session.value_or(QJsonObject()));
}

std::optional<QJsonObject> SalesOfflineStore::loadOpenSession()
{
    const auto session = getMap(kOpenSessionKey);
    if (!session || session->isEmpty()) return std::nullopt;
    return session;
}

void SalesOfflineStore::cachePaymentAccounts(const QList<QJsonObject> &buckets)
{
    if (buckets.isEmpty()) return;
    setJson(kPaymentAccountsKey, arrayOf(buckets));
}

QList<QJsonObject> SalesOfflineStore::loadPaymentAccounts()
{
    return getList(kPaymentAccountsKey);
}

void SalesOfflineStore::cacheBusinessSettings(const std::optional<QJsonObject> &settings)
{
    if (!settings || settings->isEmpty()) return;
    setJson(kBusinessSettingsKey, *settings);
}

std::optional<QJsonObject> SalesOfflineStore::loadBusinessSettings()
{
    return getMap(kBusinessSettingsKey);
}

// ---- Pending invoices ---------------------------------------------------------------------

QList<QJsonObject> SalesOfflineStore::pendingInvoices()
{
    const auto &m = loadedMirror();
    QList<QJsonObject> out;
    out.reserve(m.order.size());
    for (const QString &id : m.order)
        out.push_back(m.records.value(id));
    return out;
}

bool SalesOfflineStore::isDamaged(const QJsonObject &invoice)
{
    return lenient::toBoolStrict(invoice, "offline_damaged");
}

bool SalesOfflineStore::isHeldBack(const QJsonObject &invoice)
{
    return isDamaged(invoice) || lenient::toBoolStrict(invoice, "offline_sync_fatal");
}

QList<QJsonObject> SalesOfflineStore::heldBackInvoices()
{
    QList<QJsonObject> out;
    for (const QJsonObject &invoice : pendingInvoices())
        if (isHeldBack(invoice)) out.append(invoice);
    return out;
}

QString SalesOfflineStore::damagedInvoiceText()
{
    return QStringLiteral("This saved invoice could not be read. It is kept as it was stored "
                          "and was not sent.");
}

int SalesOfflineStore::pendingCount()
{
    return static_cast<int>(loadedMirror().order.size());
}

std::optional<QJsonObject> SalesOfflineStore::pendingInvoice(const QString &clientId)
{
    const QString id = clientId.trimmed();
    if (id.isEmpty()) return std::nullopt;
    const auto &m = loadedMirror();
    const auto it = m.records.constFind(id);
    if (it == m.records.constEnd()) return std::nullopt;
    return *it;
}

std::optional<QJsonObject> SalesOfflineStore::upsertPendingInvoice(const QJsonObject &invoice)
{
    const QString id = clientIdOf(invoice);
    if (id.isEmpty()) return std::nullopt;
    auto &m = loadedMirror();
    if (m.damaged.contains(id)) return std::nullopt;
    const auto stored = m.records.constFind(id);
    const bool isNew = stored == m.records.constEnd();

    QJsonObject record = invoice;
    if (!isNew)
        record = keepSyncState(*stored, invoice);
    else if (const auto pushed = pushedRecord(m, id))
        record = keepSyncState(*pushed, invoice);
    record.insert(kClientId, id);
    record.insert(QStringLiteral("offline_pending_sync"), true);
    record.insert(QStringLiteral("status"), QStringLiteral("PENDING_SYNC"));
    record.insert(kUpdatedAt, nowStamp());
    stampOrigin(record);

    if (!journal().put(invoiceEntry(id), encodeObject(record))) return std::nullopt;
    m.records.insert(id, record);
    if (isNew) m.order.push_back(id);
    return record;
}

void SalesOfflineStore::removePendingInvoice(const QString &clientId)
{
    const QString id = clientId.trimmed();
    if (id.isEmpty()) return;
    auto &m = loadedMirror();
    const auto it = m.records.constFind(id);
    if (it == m.records.constEnd()) return;
    QList<RecordJournal::Change> changes{{invoiceEntry(id), std::nullopt}};
    QJsonObject pushed;
    if (!m.damaged.contains(id)) changes += pushedChanges(m, id, *it, pushed);
    if (!journal().apply(changes)) {
        qCWarning(lcSalesOffline) << "offline invoice" << id << "could not be removed";
        return;
    }
    if (!pushed.isEmpty()) notePushed(m, id, pushed);
    m.damaged.remove(id);
    m.records.remove(id);
    m.order.removeAll(id);
}

bool SalesOfflineStore::removePendingInvoiceIfUnchanged(const QString &clientId,
                                                        const QString &updatedAt)
{
    const auto current = pendingInvoice(clientId);
    if (!current) return true; // already gone
    if (lenient::toString(current->value(kUpdatedAt)) != updatedAt) return false;
    removePendingInvoice(clientId);
    return !pendingInvoice(clientId);
}

void SalesOfflineStore::markSyncError(const QString &clientId, const std::exception &error)
{
    markSyncError(clientId, failureText(error));
}

void SalesOfflineStore::markSyncError(const QString &clientId, const QString &errorText)
{
    const QString id = clientId.trimmed();
    if (id.isEmpty()) return;
    auto &m = loadedMirror();
    if (m.damaged.contains(id)) return;
    const auto it = m.records.find(id);
    if (it == m.records.end()) return;
    QJsonObject record = *it;
    record.insert(QStringLiteral("offline_sync_error"), errorText);
    record.insert(kUpdatedAt, nowStamp());
    if (!journal().put(invoiceEntry(id), encodeObject(record))) return;
    *it = record;
}

bool SalesOfflineStore::patchPendingInvoice(const QString &clientId,
                                            const std::function<void(QJsonObject &)> &patch)
{
    const QString id = clientId.trimmed();
    if (id.isEmpty()) return false;
    auto &m = loadedMirror();
    if (m.damaged.contains(id)) return false;
    const auto it = m.records.find(id);
    if (it == m.records.end()) return false;
    QJsonObject record = *it;
    patch(record);
    // The key and the stamp stay the stored ones, whatever the patch did.
    record.insert(kClientId, id);
    if (it->contains(kUpdatedAt))
        record.insert(kUpdatedAt, it->value(kUpdatedAt));
    else
        record.remove(kUpdatedAt);
    if (!journal().put(invoiceEntry(id), encodeObject(record))) return false;
    *it = record;
    return true;
}

std::optional<QJsonObject>
SalesOfflineStore::changePendingInvoice(const QString &clientId,
                                        const std::function<void(QJsonObject &)> &change)
{
    const QString id = clientId.trimmed();
    if (id.isEmpty()) return std::nullopt;
    auto &m = loadedMirror();
    if (m.damaged.contains(id)) return std::nullopt;
    const auto it = m.records.find(id);
    if (it == m.records.end()) return std::nullopt;
    QJsonObject record = *it;
    change(record);
    record.insert(kClientId, id);
    record.insert(QStringLiteral("offline_pending_sync"), true);
    record.insert(QStringLiteral("status"), QStringLiteral("PENDING_SYNC"));
    for (const char *key : {"offline_sync_error", "offline_sync_attempts",
                            "offline_last_attempt_at", "offline_sync_fatal"})
        record.remove(QLatin1String(key));
    record.insert(kUpdatedAt, nowStamp());
    if (!journal().put(invoiceEntry(id), encodeObject(record))) return std::nullopt;
    *it = record;
    return record;
}

// ---- Adds whose reply may be lost -------------------------------------------------------------

namespace {

const QString kPendingAdd = QStringLiteral("offline_pending_item_add");

QJsonObject markerJson(const SalesOfflineStore::PendingItemAdd &marker)
{
    QList<qint64> known(marker.knownIds.cbegin(), marker.knownIds.cend());
    std::sort(known.begin(), known.end());
    QJsonArray knownList;
    for (const qint64 id : std::as_const(known))
        knownList.push_back(id);
    return QJsonObject{
        {QStringLiteral("key"), marker.key},
        {QStringLiteral("known_ids"), knownList},
        {QStringLiteral("target_key"), marker.targetKey},
        {QStringLiteral("target"), marker.target ? QJsonValue(*marker.target) : QJsonValue()},
        {QStringLiteral("qty"), marker.qty}};
}

void writeMarkers(QJsonObject &invoice, const QList<SalesOfflineStore::PendingItemAdd> &markers)
{
    if (markers.isEmpty()) {
        invoice.remove(kPendingAdd);
    } else if (markers.size() == 1) {
        invoice.insert(kPendingAdd, markerJson(markers.first()));
    } else {
        QJsonArray list;
        for (const auto &marker : markers)
            list.push_back(markerJson(marker));
        invoice.insert(kPendingAdd, list);
    }
}

} // namespace

QList<SalesOfflineStore::PendingItemAdd>
SalesOfflineStore::pendingItemAdds(const QJsonObject &invoice)
{
    const QJsonValue value = invoice.value(kPendingAdd);
    QList<QJsonObject> objects;
    if (value.isObject())
        objects.push_back(value.toObject());
    else if (value.isArray())
        objects = objectsOf(value.toArray());
    QList<PendingItemAdd> out;
    for (const QJsonObject &object : std::as_const(objects)) {
        PendingItemAdd marker;
        marker.key = lenient::toTrimmedString(object.value(QStringLiteral("key")));
        if (marker.key.isEmpty()) continue;
        for (const QJsonValue &v : object.value(QStringLiteral("known_ids")).toArray()) {
            if (const auto id = lenient::toInt64OrNull(v)) marker.knownIds.insert(*id);
        }
        marker.targetKey = lenient::toTrimmedString(object.value(QStringLiteral("target_key")));
        marker.target = lenient::toInt64OrNull(object.value(QStringLiteral("target")));
        marker.qty = lenient::toTrimmedString(object.value(QStringLiteral("qty")));
        out.push_back(marker);
    }
    return out;
}

std::optional<SalesOfflineStore::PendingItemAdd>
SalesOfflineStore::pendingItemAdd(const QJsonObject &invoice, const QString &key)
{
    for (const PendingItemAdd &marker : pendingItemAdds(invoice)) {
        if (marker.key == key.trimmed()) return marker;
    }
    return std::nullopt;
}

void SalesOfflineStore::putPendingItemAdd(QJsonObject &invoice, const PendingItemAdd &marker)
{
    QList<PendingItemAdd> markers = pendingItemAdds(invoice);
    markers.removeIf([&marker](const PendingItemAdd &m) { return m.key == marker.key.trimmed(); });
    PendingItemAdd put = marker;
    put.key = marker.key.trimmed();
    markers.push_back(put);
    writeMarkers(invoice, markers);
}

void SalesOfflineStore::dropPendingItemAdd(QJsonObject &invoice, const QString &key)
{
    if (!invoice.contains(kPendingAdd)) return;
    QList<PendingItemAdd> markers = pendingItemAdds(invoice);
    markers.removeIf([&key](const PendingItemAdd &m) { return m.key == key.trimmed(); });
    writeMarkers(invoice, markers);
}

QString SalesOfflineStore::queueFilePath()
{
    return journal().path();
}

// ---- Session ------------------------------------------------------------------------------

QString SalesOfflineStore::pendingKeyPrefix()
{
    return kPendingPrefix;
}

quint64 SalesOfflineStore::sessionEpoch()
{
    return epochCounter();
}

void SalesOfflineStore::onSessionEnded()
{
    ++epochCounter();
    mirror() = PendingMirror{};
    dropPendingCacheWrites();
    productListMemo().clear();
}

void SalesOfflineStore::resetForTests()
{
    mirror() = PendingMirror{};
    journalHolder().reset();
    dropPendingCacheWrites();
    pendingCacheWrites().delayMs = kProductCacheStoreDelayMs;
    productListMemo().clear();
    lastMicros() = 0;
}

} // namespace mirvanto
