#include "features/admin/sales/data/sales_offline_store.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/utils/json_text.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store_p.h"
#include "platform/preferences_store.h"
#include "platform/record_journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace mirvanto {

Q_LOGGING_CATEGORY(lcSalesOffline, "mirvanto.sales.offline", QtInfoMsg)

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

} // namespace sales_offline

namespace {

const QString kPrefix = QStringLiteral("sales:offline:");

const QString kFxKey = QStringLiteral("sales:offline:fx_rates:v1");
const QString kCustomersKey = QStringLiteral("sales:offline:customers:v1");
const QString kWarehousesKey = QStringLiteral("sales:offline:warehouses:v1");
const QString kSalesListKey = QStringLiteral("sales:offline:sales_list:v1");
const QString kNextNumberKey = QStringLiteral("sales:offline:next_invoice_no:v1");
const QString kOpenSessionKey = QStringLiteral("sales:offline:open_session:v1");
const QString kPaymentAccountsKey = QStringLiteral("sales:offline:payment_accounts:v1");
const QString kBusinessSettingsKey = QStringLiteral("sales:offline:business_settings:v1");

// A product list past this size is no catalogue this client can use offline (about 100,000
// products): it is not cached.
constexpr qsizetype kMaxProductCacheChars = 48 * 1024 * 1024;

// ---- JSON entries -------------------------------------------------------------------------

std::optional<QJsonObject> getMap(const QString &key)
{
    const QJsonValue v = readJson(key);
    if (!v.isObject()) return std::nullopt;
    return v.toObject();
}

QString encode(const QJsonValue &value)
{
    const QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// No shorter than encode(arrayOf(rows)).size(), without writing the text.
qsizetype encodedSizeBound(const QList<QJsonObject> &rows)
{
    qsizetype size = 2 + std::max<qsizetype>(rows.size() - 1, 0);
    for (const QJsonObject &row : rows)
        size += json_text::compactSizeBound(row);
    return size;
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
constexpr int kProductCacheStoreRetryMs = 100;

struct PendingCacheWrite
{
    // The text to store. A product list merged since it last had one, or a product's detail,
    // gets it when it is stored.
    std::optional<QString> text;
    QList<QJsonObject> rows; // a product list's rows
    qsizetype textSizeBound = 0;
    std::optional<QJsonObject> detail; // a product's detail, in place of rows
};

struct PendingCacheWrites
{
    QHash<QString, PendingCacheWrite> entries;
    QPointer<QTimer> timer;
    int delayMs = kProductCacheStoreDelayMs;
    // Taken out of `entries` by the timed store while another thread writes them out
    // (a catalogue of thousands takes tens of milliseconds), and read from here until stored.
    QHash<QString, PendingCacheWrite> storing;
    QFuture<QHash<QString, QString>> encoding; // the texts made for them, by key
    quint64 generation = 0;                    // a session's end drops what is being stored
};

PendingCacheWrites &pendingCacheWrites()
{
    static PendingCacheWrites pending;
    return pending;
}

PendingCacheWrite *pendingCacheWrite(const QString &key)
{
    PendingCacheWrites &pending = pendingCacheWrites();
    if (const auto it = pending.entries.find(key); it != pending.entries.end()) return &*it;
    const auto it = pending.storing.find(key);
    return it == pending.storing.end() ? nullptr : &*it;
}

QString encodeWrite(const PendingCacheWrite &write)
{
    return write.detail ? encode(*write.detail) : encode(arrayOf(write.rows));
}

QString textOf(PendingCacheWrite &write)
{
    if (!write.text) write.text = encodeWrite(write);
    return *write.text;
}

void dropPendingCacheWrites()
{
    PendingCacheWrites &pending = pendingCacheWrites();
    if (pending.timer) pending.timer->stop();
    pending.entries.clear();
    pending.storing.clear();
    // A text still being made is made for nothing: its store finds nothing to store.
    pending.encoding = {};
    ++pending.generation;
}

void storeCachedProductsInTheBackground();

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
                         [] { storeCachedProductsInTheBackground(); });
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
// far cheaper than parsing it again. The text decides, so a change by anyone is seen; while the
// key's revision stays the one the list was stored or read at, nobody wrote it meanwhile, and the
// list is taken as it is without reading its file again (a scan merges into the list it cached).
struct ProductListMemo
{
    QString text;
    QList<QJsonObject> rows;
    std::optional<quint64> revision; // none while the text is not stored yet
};

QHash<QString, ProductListMemo> &productListMemo()
{
    static QHash<QString, ProductListMemo> memo;
    return memo;
}

QList<QJsonObject> getProductList(const QString &key)
{
    if (const PendingCacheWrite *write = pendingCacheWrite(key)) return write->rows;
    auto &memo = productListMemo();
    const quint64 revision = PreferencesStore::revision(key);
    const auto found = memo.find(key);
    if (found != memo.end() && found->revision == revision) return found->rows;
    const auto text = PreferencesStore::getString(key);
    if (!text || text->trimmed().isEmpty()) {
        memo.remove(key);
        return {};
    }
    if (found != memo.end() && found->text == *text) {
        found->revision = revision;
        return found->rows;
    }
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    QList<QJsonObject> rows;
    if (error.error == QJsonParseError::NoError && doc.isArray()) rows = objectsOf(doc.array());
    memo.insert(key, ProductListMemo{*text, rows, revision});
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

// ---- Rows ---------------------------------------------------------------------------------

bool holds(const QJsonValue &value, const QString &q)
{
    return lenient::toString(value).trimmed().toLower().contains(q);
}

// The rows where one of `fields` holds the query (or `alsoHolds` says the row does).
QList<QJsonObject> filterRows(const QList<QJsonObject> &rows, const QString &query,
                              const QStringList &fields,
                              bool (*alsoHolds)(const QJsonObject &, const QString &) = nullptr)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return rows;
    QList<QJsonObject> out;
    for (const QJsonObject &row : rows) {
        const bool found = std::any_of(fields.cbegin(), fields.cend(), [&](const QString &field) {
            return holds(row.value(field), q);
        });
        if (found || (alsoHolds && alsoHolds(row, q))) out.push_back(row);
    }
    return out;
}

// A product is found by the barcode of one of its units too (a box scanned offline), as the
// server's search finds it.
bool unitBarcodeHolds(const QJsonObject &row, const QString &q)
{
    const QJsonValue units = row.value(QStringLiteral("units"));
    if (!units.isArray()) return false;
    const QJsonArray list = units.toArray();
    return std::any_of(list.cbegin(), list.cend(), [&q](const QJsonValue &unit) {
        return holds(unit.toObject().value(QStringLiteral("barcode")), q);
    });
}

// The field a row is known by in a merge, with its value: the first of the key fields it has.
// A row without any is its own (the counter numbers them).
QString mergeKeyOf(const QJsonObject &row, int &unnamed)
{
    static const QStringList keyFields = {
        QStringLiteral("product_id"), QStringLiteral("id"),  QStringLiteral("service_item_id"),
        QStringLiteral("barcode"),    QStringLiteral("sku"), QStringLiteral("code"),
    };
    for (const QString &field : keyFields) {
        const QString value = lenient::toString(row.value(field)).trimmed();
        if (!value.isEmpty()) return field + QLatin1Char(':') + value;
    }
    return QStringLiteral("row:") + QString::number(++unnamed);
}

// Merges `incoming` into `values`, whose rows' positions by key `positions` holds: a row known
// already takes the new fields over its own, a new one goes at the end. (A row is known by its
// first key field, so the fields it takes never change what it is known by.)
void mergeInto(QList<QJsonObject> &values, QHash<QString, qsizetype> &positions, int &unnamed,
               const QList<QJsonObject> &incoming)
{
    for (const QJsonObject &row : incoming) {
        const QString key = mergeKeyOf(row, unnamed);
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
}

// The cached rows, each key once (a later row takes an earlier one's place), then `incoming`
// merged in.
QList<QJsonObject> mergeRows(const QList<QJsonObject> &cached, const QList<QJsonObject> &incoming,
                             QHash<QString, qsizetype> *positionsOut = nullptr,
                             int *unnamedOut = nullptr)
{
    int unnamed = 0;
    QList<QJsonObject> values;
    QHash<QString, qsizetype> positions;
    values.reserve(cached.size() + incoming.size());
    for (const QJsonObject &row : cached) {
        const QString key = mergeKeyOf(row, unnamed);
        const auto it = positions.constFind(key);
        if (it != positions.constEnd()) {
            values[*it] = row;
        } else {
            positions.insert(key, values.size());
            values.push_back(row);
        }
    }
    mergeInto(values, positions, unnamed, incoming);
    if (positionsOut) *positionsOut = std::move(positions);
    if (unnamedOut) *unnamedOut = unnamed;
    return values;
}

// The positions by key of the last merged product list of each cache key, with the list they
// are of. A scan caches the one product it found into the warehouse's catalogue of thousands:
// with its list unchanged since, the merge looks up the new rows alone instead of keying every
// cached row again. The list is held, so its data is never another list's while it is here.
struct MergedListIndex
{
    QList<QJsonObject> rows;
    QHash<QString, qsizetype> positions;
    int unnamed = 0;
};

QHash<QString, MergedListIndex> &mergedListIndexes()
{
    static QHash<QString, MergedListIndex> indexes;
    return indexes;
}

// The index of a list written whole, unless two of its rows have one key (a merge would make
// them one row, so the list is indexed at its first merge).
void indexWholeList(const QString &key, const QList<QJsonObject> &rows)
{
    MergedListIndex index;
    index.rows = rows;
    index.positions.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString rowKey = mergeKeyOf(rows.at(i), index.unnamed);
        if (index.positions.contains(rowKey)) {
            mergedListIndexes().remove(key);
            return;
        }
        index.positions.insert(rowKey, i);
    }
    mergedListIndexes().insert(key, std::move(index));
}

QList<QJsonObject> mergeListRows(const QString &key, const QList<QJsonObject> &cached,
                                 const QList<QJsonObject> &incoming)
{
    auto &indexes = mergedListIndexes();
    auto it = indexes.find(key);
    if (it == indexes.end() || it->rows.size() != cached.size() ||
        it->rows.constData() != cached.constData()) {
        MergedListIndex fresh;
        fresh.rows = mergeRows(cached, incoming, &fresh.positions, &fresh.unnamed);
        it = indexes.insert(key, std::move(fresh));
        return it->rows;
    }
    QList<QJsonObject> values = std::exchange(it->rows, {});
    mergeInto(values, it->positions, it->unnamed, incoming);
    it->rows = values;
    return values;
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

QString SalesOfflineStore::newOfflineInvoiceNumber(const QString &shown)
{
    const QString stem = QStringLiteral("OFF-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss"));
    QSet<QString> taken;
    for (const QJsonObject &invoice : pendingInvoices())
        taken.insert(lenient::toTrimmedString(invoice.value(QStringLiteral("invoice_no"))));
    const QString kept = shown.trimmed();
    if (kept.startsWith(QStringLiteral("OFF-")) && !taken.contains(kept)) return kept;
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
    const QJsonValue flag = invoice->value(QLatin1StringView("offline_pending_sync"));
    if (flag.isBool() && flag.toBool()) return true;
    const QJsonValue status = invoice->value(QLatin1StringView("status"));
    if (!status.isString()) return false;
    const QString text = status.toString();
    return QStringView(text).trimmed().compare(u"PENDING_SYNC", Qt::CaseInsensitive) == 0;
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
        if (lenient::toDecimalStrippingCommas(rateValue).isPositive()) return entry;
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
    const QList<QJsonObject> stored = replace ? rows : mergeListRows(key, cached, rows);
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
        const qsizetype bound = before + encodedSizeBound(rows);
        if (bound <= kMaxProductCacheChars) {
            writeCacheLater(key, PendingCacheWrite{std::nullopt, stored, bound, std::nullopt});
            return;
        }
    }
    const QString text = encode(arrayOf(stored));
    if (text.size() > kMaxProductCacheChars) {
        qCWarning(lcSalesOffline) << "a product list of" << text.size()
                                  << "characters is past the cache's cap; not cached";
        return;
    }
    writeCacheLater(key, PendingCacheWrite{text, stored, text.size(), std::nullopt});
    productListMemo().insert(key, ProductListMemo{text, stored, std::nullopt});
    if (replace) indexWholeList(key, stored);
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
                       QStringLiteral("category_name")},
                      unitBarcodeHolds);
}

void SalesOfflineStore::cacheProductDetail(qint64 productId, const QJsonObject &detail)
{
    if (productId <= 0 || detail.isEmpty()) return;
    // Written out when stored, as a merged product list is.
    writeCacheLater(productDetailKey(productId), PendingCacheWrite{std::nullopt, {}, 0, detail});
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

namespace {

// Stores the entries, one without a text with the text made for it in `texts` or made here.
void storeEntries(QHash<QString, PendingCacheWrite> entries, const QHash<QString, QString> &texts)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it->text) {
            if (const auto made = texts.constFind(it.key()); made != texts.constEnd())
                it->text = *made;
        }
        const QString text = textOf(*it);
        PreferencesStore::setString(it.key(), text);
        // The next read of the list keeps these rows, without reading the text back while
        // nobody writes the key.
        if (!it->rows.isEmpty())
            productListMemo().insert(
                it.key(), ProductListMemo{text, it->rows, PreferencesStore::revision(it.key())});
    }
}

// Stores what the timed store took, once its texts are made (waiting for them when `wait`).
void finishStoring(bool wait)
{
    PendingCacheWrites &pending = pendingCacheWrites();
    if (pending.encoding.isValid() && !pending.encoding.isFinished()) {
        if (!wait) return;
        pending.encoding.waitForFinished();
    }
    const QHash<QString, QString> texts =
        pending.encoding.isValid() ? pending.encoding.result() : QHash<QString, QString>();
    pending.encoding = {};
    storeEntries(std::exchange(pending.storing, {}), texts);
}

// The timed store: the texts not made yet are made on another thread, then all is stored here.
void storeCachedProductsInTheBackground()
{
    PendingCacheWrites &pending = pendingCacheWrites();
    if (pending.entries.isEmpty()) return;
    if (!pending.storing.isEmpty()) {
        // The last store is still under way: this one follows it.
        pending.timer->start(kProductCacheStoreRetryMs);
        return;
    }
    pending.storing = std::exchange(pending.entries, {});
    QList<std::pair<QString, PendingCacheWrite>> unwritten;
    for (auto it = pending.storing.cbegin(); it != pending.storing.cend(); ++it) {
        if (!it->text) unwritten.push_back({it.key(), *it});
    }
    if (unwritten.isEmpty()) {
        finishStoring(true);
        return;
    }
    pending.encoding = QtConcurrent::run([unwritten] {
        QHash<QString, QString> texts;
        for (const auto &[key, write] : unwritten)
            texts.insert(key, encodeWrite(write));
        return texts;
    });
    auto *watcher = new QFutureWatcher<QHash<QString, QString>>(pending.timer);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, generation = pending.generation] {
                         watcher->deleteLater();
                         if (pendingCacheWrites().generation == generation) finishStoring(false);
                     });
    watcher->setFuture(pending.encoding);
}

} // namespace

void SalesOfflineStore::storeCachedProducts()
{
    PendingCacheWrites &pending = pendingCacheWrites();
    if (pending.timer) pending.timer->stop();
    // What a timed store took is older than what is waiting: stored first.
    finishStoring(true);
    storeEntries(std::exchange(pending.entries, {}), {});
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
    mergedListIndexes().clear();
}

void SalesOfflineStore::resetForTests()
{
    mirror() = PendingMirror{};
    journalHolder().reset();
    dropPendingCacheWrites();
    pendingCacheWrites().delayMs = kProductCacheStoreDelayMs;
    productListMemo().clear();
    mergedListIndexes().clear();
    lastMicros() = 0;
}

} // namespace mirvanto
