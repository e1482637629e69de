#include "features/admin/sales/data/sales_offline_store.h"

#include "core/network/api_client.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store_p.h"
#include "features/auth/auth_service.h"
#include "platform/preferences_store.h"
#include "platform/record_journal.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace mirvanto {

using sales_offline::epochCounter;
using sales_offline::getList;
using sales_offline::journalHolder;
using sales_offline::kPendingPrefix;
using sales_offline::kSuffix;
using sales_offline::mirror;
using sales_offline::objectsOf;
using sales_offline::PendingMirror;
using sales_offline::readJson;

namespace sales_offline {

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

quint64 &epochCounter()
{
    static quint64 epoch = 0;
    return epoch;
}

} // namespace sales_offline

namespace {

// The queue as earlier versions kept it in the preferences (an index of client ids and one key
// per invoice; before that one list under "pending_invoices"), read once and moved into the
// queue's journal. The session wipe keeps every key under the prefix until then.
const QString kPendingIndexKey = QStringLiteral("sales:offline:pending_index:v1");
const QString kPendingListKey = QStringLiteral("sales:offline:pending_invoices:v1");
const QString kPendingRecordPrefix = QStringLiteral("sales:offline:pending_invoice:");
// What the server holds for invoices that left the queue (kept in the journal now): a copy of
// one written again later (an editor that still held it) updates that sale instead of making a
// second one.
const QString kPushedKey = QStringLiteral("sales:offline:pending_pushed:v1");
constexpr int kPushedKept = 500;

const QString kClientId = QStringLiteral("offline_client_id");
const QString kUpdatedAt = QStringLiteral("offline_updated_at");
const QString kServerSaleId = QStringLiteral("offline_server_sale_id");
const QString kItemServerIds = QStringLiteral("offline_item_server_ids");
const QString kServerItemId = QStringLiteral("offline_server_item_id");
const QString kBusinessStamp = QStringLiteral("offline_business_id");
const QString kUserStamp = QStringLiteral("offline_user_id");
// The server an invoice was made for, and the name of its business then: it is pushed only
// there, and named by them while it waits elsewhere.
const QString kServerStamp = QStringLiteral("offline_server");
const QString kBusinessNameStamp = QStringLiteral("offline_business_name");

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
    kServerStamp,
    kBusinessNameStamp,
};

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

// ---- The pending queue --------------------------------------------------------------------
//
// The queue lives in a journal file of its own beside the preferences (see RecordJournal): one
// entry per invoice ("invoice:" and its client id; the record's JSON) and one per invoice that
// left the queue after reaching the server ("pushed:" and its client id). A change of one
// invoice is one record appended to that file and flushed; a start reads that one file.

const QByteArray kInvoiceEntry = QByteArrayLiteral("invoice:");
const QByteArray kPushedEntry = QByteArrayLiteral("pushed:");
// The form of the entries, as a number; a file without it is of the first form (whose invoices
// name no server). A file of a later form than this build knows is read no further, and never
// written.
const QByteArray kFormatEntry = QByteArrayLiteral("format");
constexpr int kQueueFormat = 2;
// A copy the journal kept of a file holding records it could not read ("unreadable:" and its
// path): an invoice may have been among them, and the user is told where the copy is.
const QByteArray kUnreadableEntry = QByteArrayLiteral("unreadable:");

RecordJournal &journal()
{
    auto &j = journalHolder();
    if (!j)
        j = std::make_unique<RecordJournal>(
            PreferencesStore::journalPath(QStringLiteral("sales-offline-queue")));
    return *j;
}

// Every change of the queue's file goes here: it names the form it is written in, and a file of
// a later form is never written.
bool writeQueue(RecordJournal &j, QList<RecordJournal::Change> changes)
{
    if (mirror().newer) return false;
    if (!j.contains(kFormatEntry))
        changes.prepend({kFormatEntry, QByteArray::number(kQueueFormat)});
    return j.apply(changes);
}

bool putQueue(const QByteArray &key, const QByteArray &value)
{
    return writeQueue(journal(), {{key, value}});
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
    if (!changes.isEmpty() && !writeQueue(j, changes)) {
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

    // A read the journal made by itself before a write may have found records it could not read.
    QStringList unreadable;
    const auto noteUnreadable = [&unreadable, &j] {
        const RecordJournal::LoadReport &report = j.lastLoad();
        if (report.damagedRecords < 1) return;
        const QString kept = report.damagedCopy.isEmpty() ? j.path() : report.damagedCopy;
        if (!unreadable.contains(kept)) unreadable.push_back(kept);
    };
    if (j.isLoaded()) noteUnreadable();
    m = PendingMirror{};
    m.loaded = true;
    if (!j.load())
        qCWarning(lcSalesOffline) << "the offline invoices cannot be read from" << j.path();
    noteUnreadable();
    m.generation = j.generation();
    if (const auto format = j.value(kFormatEntry); j.lastLoad().newerFormat || format) {
        bool known = false;
        const int number = format ? format->trimmed().toInt(&known) : 0;
        if (j.lastLoad().newerFormat || !known || number > kQueueFormat) {
            qCWarning(lcSalesOffline) << "the offline invoices in" << j.path()
                                      << "were saved by a newer version; they are left as they are";
            m.newer = true;
            return m;
        }
    }
    moveEarlierQueue(j);
    for (const QString &kept : std::as_const(unreadable)) {
        const QByteArray key = kUnreadableEntry + kept.toUtf8();
        if (j.contains(key)) continue;
        qCWarning(lcSalesOffline) << "records of the offline invoices could not be read; a copy is"
                                  << kept;
        putQueue(key, QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8());
    }
    m.generation = j.generation();

    QStringList ids;
    QList<QByteArray> texts;
    ids.reserve(j.count());
    texts.reserve(j.count());
    for (const auto &[key, value] : j.entries()) {
        if (key.startsWith(kInvoiceEntry)) {
            ids.push_back(QString::fromUtf8(key.sliced(kInvoiceEntry.size())));
            texts.push_back(value);
        } else if (key.startsWith(kUnreadableEntry)) {
            m.unreadableCopies.push_back(QString::fromUtf8(key.sliced(kUnreadableEntry.size())));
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
    if (lenient::toTrimmedString(record.value(kServerStamp)).isEmpty())
        record.insert(kServerStamp,
                      SalesOfflineStore::serverIdentity(AuthService::sessionServer()));
    if (lenient::toTrimmedString(record.value(kBusinessNameStamp)).isEmpty()) {
        const QString name =
            PreferencesStore::getString(QStringLiteral("business_name")).value_or(QString());
        if (!name.trimmed().isEmpty()) record.insert(kBusinessNameStamp, name.trimmed());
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

    if (!putQueue(invoiceEntry(id), encodeObject(record))) return std::nullopt;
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
    if (!writeQueue(journal(), changes)) {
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
    if (!putQueue(invoiceEntry(id), encodeObject(record))) return;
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
    if (!putQueue(invoiceEntry(id), encodeObject(record))) return false;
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
    if (!putQueue(invoiceEntry(id), encodeObject(record))) return std::nullopt;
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

// ---- Where the queue belongs --------------------------------------------------------------

QString SalesOfflineStore::serverIdentity()
{
    return serverIdentity(ApiClient::serverAddress());
}

QString SalesOfflineStore::serverIdentity(const QString &address)
{
    QUrl url(address.trimmed());
    if (!url.isValid() || url.host().isEmpty()) return address.trimmed();
    url.setScheme(url.scheme().toLower());
    url.setHost(url.host().toLower());
    const bool https = url.scheme() == QStringLiteral("https");
    if (url.port() == (https ? 443 : 80)) url.setPort(-1);
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.endsWith(QStringLiteral("/api"))) path.chop(4);
    url.setPath(path);
    url.setUserInfo(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString();
}

QString SalesOfflineStore::invoiceServer(const QJsonObject &invoice)
{
    const QString stamped = lenient::toTrimmedString(invoice.value(kServerStamp));
    return stamped.isEmpty() ? QString() : serverIdentity(stamped);
}

bool SalesOfflineStore::isForThisServer(const QJsonObject &invoice)
{
    const QString server = invoiceServer(invoice);
    return server.isEmpty() || server == serverIdentity();
}

QStringList SalesOfflineStore::waitingElsewhereNotices(std::optional<qint64> business)
{
    struct Place
    {
        QString server;
        QString name;
        int count = 0;
    };
    QList<Place> places;
    const QString here = serverIdentity();
    for (const QJsonObject &invoice : pendingInvoices()) {
        if (isDamaged(invoice)) continue;
        const QString server = invoiceServer(invoice).isEmpty() ? here : invoiceServer(invoice);
        const auto owner = lenient::toInt64OrNull(invoice.value(kBusinessStamp));
        const bool otherBusiness = owner && *owner > 0 && (!business || *business != *owner);
        if (server == here && !otherBusiness) continue;
        QString name = lenient::toTrimmedString(invoice.value(kBusinessNameStamp));
        if (name.isEmpty())
            name = owner && *owner > 0 ? QStringLiteral("business %1").arg(*owner)
                                       : QStringLiteral("another business");
        auto it = std::find_if(places.begin(), places.end(), [&](const Place &p) {
            return p.server == server && p.name == name;
        });
        if (it == places.end()) {
            places.push_back(Place{server, name, 0});
            it = places.end() - 1;
        }
        ++it->count;
    }
    QStringList out;
    for (const Place &p : std::as_const(places)) {
        out << (p.count == 1 ? QStringLiteral("1 invoice waits for %1 at %2.").arg(p.name, p.server)
                             : QStringLiteral("%1 invoices wait for %2 at %3.")
                                   .arg(p.count)
                                   .arg(p.name, p.server));
    }
    return out;
}

QString SalesOfflineStore::unreadableNotice()
{
    const auto &m = loadedMirror();
    QStringList kept;
    for (const QString &path : m.unreadableCopies)
        if (QFileInfo::exists(path)) kept << path;
    if (kept.isEmpty()) return {};
    return QStringLiteral("An invoice saved on this device could not be read; it was not sent. "
                          "What could not be read is kept in %1.")
        .arg(kept.join(QStringLiteral(", ")));
}

bool SalesOfflineStore::isNewerFormat()
{
    return loadedMirror().newer;
}

QStringList SalesOfflineStore::queueNotices(std::optional<qint64> business)
{
    QStringList out;
    if (isNewerFormat())
        out << QStringLiteral("The offline invoices on this device were saved by a newer version "
                              "of Mirvanto. They are kept as they are in %1; this version neither "
                              "sends nor changes them.")
                   .arg(queueFilePath());
    const QString unreadable = unreadableNotice();
    if (!unreadable.isEmpty()) out << unreadable;
    out += waitingElsewhereNotices(business);
    return out;
}

} // namespace mirvanto
