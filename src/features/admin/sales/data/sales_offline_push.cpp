// Pushing pending invoices: the draft is created (or found), its lines added or updated, its
// header patched, its invoice-level draft payment lines replaced, and the invoice leaves the
// queue. Every server id is saved into the stored invoice the moment it is known, and a request
// whose reply may be lost (a create) leaves a marker first, so the next attempt looks for what
// the server may already hold instead of creating it again.

#include "core/money/decimal.h"
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/data/sales_link.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/data/sales_offline_sync_p.h"
#include "features/admin/sales/sales_service_api.h"
#include "features/auth/auth_service.h"
#include "platform/process_lock.h"
#include "shared/data/tillora_currencies.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <vector>

namespace mirvanto {

using sales_sync::checkAlive;
using sales_sync::state;
using sales_sync::Stopped;

namespace sales_sync {

// The lock one program holds while it pushes the queue, beside the queue's file: two copies of
// the client under one user never send the same invoice at once.
QString pushLockPath()
{
    return SalesOfflineStore::queueFilePath() + QStringLiteral(".push.lock");
}

std::optional<qint64> invoiceBusiness(const QJsonObject &invoice)
{
    for (const QJsonValue &v : {invoice.value(QStringLiteral("offline_business_id")),
                                invoice.value(QStringLiteral("business")),
                                invoice.value(QStringLiteral("offline_create_payload"))
                                    .toObject()
                                    .value(QStringLiteral("business"))}) {
        const auto id = lenient::idOf(v);
        if (id && *id > 0) return id;
    }
    return std::nullopt;
}

std::optional<qint64> currentBusiness(std::optional<qint64> given)
{
    if (given && *given > 0) return given;
    if (state().rememberedBusiness && *state().rememberedBusiness > 0)
        return state().rememberedBusiness;
    return ApiClient::currentBusinessId();
}

bool belongsTo(const QJsonObject &invoice, std::optional<qint64> business)
{
    if (!SalesOfflineStore::isForThisServer(invoice)) return false;
    const auto own = invoiceBusiness(invoice);
    if (!own) return true;
    return business && *business == *own;
}

} // namespace sales_sync

namespace {

const QString kClientId = QStringLiteral("offline_client_id");
const QString kServerSaleId = QStringLiteral("offline_server_sale_id");
const QString kItemServerIds = QStringLiteral("offline_item_server_ids");
const QString kServerItemId = QStringLiteral("offline_server_item_id");
const QString kPendingCreate = QStringLiteral("offline_pending_create");
const QString kItems = QStringLiteral("items");

// The lenient number of a stored figure ("," dropped), exact; 0 for what is not a number.
Decimal amountOf(const QJsonValue &value)
{
    return lenient::toDecimalStrippingCommas(value);
}

// The business's base currency as the device last heard it (the sales settings it keeps, else
// the shared currency settings); blank when it never did.
QString baseCurrencyCode()
{
    const auto settings = SalesOfflineStore::loadBusinessSettings();
    const QString code =
        settings
            ? lenient::toTrimmedString(settings->value(QStringLiteral("base_currency"))).toUpper()
            : QString();
    return code.isEmpty() ? TilloraCurrencies::cachedBaseCurrency() : code;
}

bool isService(const QJsonObject &line)
{
    return lenient::toTrimmedString(line.value(QStringLiteral("line_type"))).toUpper() ==
           QStringLiteral("SERVICE");
}

QString targetKey(const QJsonObject &line)
{
    return isService(line) ? QStringLiteral("service_item") : QStringLiteral("product");
}

// ---- Payloads ---------------------------------------------------------------------------------

QJsonObject createPayload(const QJsonObject &invoice)
{
    const QJsonValue given = invoice.value(QStringLiteral("offline_create_payload"));
    if (given.isObject()) return given.toObject();
    QJsonObject payload;
    for (const char *key : {"warehouse", "business", "customer"}) {
        const auto id = lenient::toInt64OrNull(invoice.value(QLatin1String(key)));
        payload.insert(QLatin1String(key), id ? QJsonValue(*id) : QJsonValue());
    }
    for (const char *key : {"currency", "issue_date", "due_date", "note"})
        payload.insert(QLatin1String(key),
                       lenient::toTrimmedString(invoice.value(QLatin1String(key))));
    return payload;
}

QJsonObject linePayloadForItem(const QJsonObject &item)
{
    const QJsonValue given = item.value(QStringLiteral("offline_line_payload"));
    if (given.isObject()) return given.toObject();

    QJsonObject line;
    const bool service = isService(item);
    const QString lineType = service ? QStringLiteral("SERVICE") : QStringLiteral("PRODUCT");
    line.insert(QStringLiteral("line_type"), lineType);
    QString currency = lenient::toTrimmedString(item.value(QStringLiteral("unit_currency")));
    if (currency.isEmpty())
        currency = lenient::toTrimmedString(item.value(QStringLiteral("currency")));
    const QString base = baseCurrencyCode();
    line.insert(QStringLiteral("unit_currency"), currency.isEmpty() ? base : currency);
    const QString qty = lenient::toTrimmedString(item.value(QStringLiteral("qty")));
    line.insert(QStringLiteral("qty"), qty.isEmpty() ? QStringLiteral("1.000") : qty);
    if (!service) {
        for (const char *key : {"unit_code", "unit_name", "unit_factor_to_base", "base_qty"}) {
            const QJsonValue v = item.value(QLatin1String(key));
            line.insert(QLatin1String(key), v.isUndefined() ? QJsonValue() : v);
        }
    }
    for (const char *key : {"discount_percent", "tax_percent"}) {
        const QString v = lenient::toTrimmedString(item.value(QLatin1String(key)));
        line.insert(QLatin1String(key), v.isEmpty() ? QStringLiteral("0") : v);
    }
    const auto product = lenient::toInt64OrNull(item.value(QStringLiteral("product")));
    const auto serviceItem = lenient::toInt64OrNull(item.value(QStringLiteral("service_item")));
    line.insert(QStringLiteral("product"),
                !service && product ? QJsonValue(*product) : QJsonValue());
    line.insert(QStringLiteral("service_item"),
                service && serviceItem ? QJsonValue(*serviceItem) : QJsonValue());
    const QString note = lenient::toTrimmedString(item.value(QStringLiteral("note")));
    line.insert(QStringLiteral("note"),
                !note.isEmpty()      ? note
                : currency.isEmpty() ? QStringLiteral("Cash sale")
                                     : QStringLiteral("Cash sale (") + currency + QLatin1Char(')'));

    const Decimal usd = amountOf(item.value(QStringLiteral("unit_price_usd")));
    const Decimal native = item.contains(QStringLiteral("unit_price_slsh"))
                               ? amountOf(item.value(QStringLiteral("unit_price_slsh")))
                               : amountOf(item.value(QStringLiteral("unit_price")));
    if (usd.isPositive() && (currency.isEmpty() || currency.toUpper() == base))
        line.insert(QStringLiteral("unit_price_usd"), usd.fixed(4));
    else
        line.insert(QStringLiteral("unit_price"), native.fixed(2));
    return line;
}

std::optional<qint64> lineTarget(const QJsonObject &line)
{
    const auto id = lenient::toInt64OrNull(line.value(targetKey(line)));
    if (id && *id > 0) return id;
    return std::nullopt;
}

QJsonObject headerPayload(const QJsonObject &invoice)
{
    QJsonObject header;
    const QJsonValue given = invoice.value(QStringLiteral("offline_header_payload"));
    if (given.isObject()) {
        header = given.toObject();
    } else {
        const auto customer = lenient::toInt64OrNull(invoice.value(QStringLiteral("customer")));
        header.insert(QStringLiteral("customer"), customer ? QJsonValue(*customer) : QJsonValue());
        for (const char *key : {"issue_date", "due_date", "note"})
            header.insert(QLatin1String(key),
                          lenient::toTrimmedString(invoice.value(QLatin1String(key))));
        const QString number =
            lenient::toTrimmedString(invoice.value(QStringLiteral("invoice_no")));
        if (!number.isEmpty()) header.insert(QStringLiteral("invoice_no"), number);
        header.insert(QStringLiteral("draft_amount_paid_usd"), QStringLiteral("0.00"));
        header.insert(
            QStringLiteral("draft_payment_note"),
            lenient::toTrimmedString(invoice.value(QStringLiteral("draft_payment_note"))));
    }
    for (auto it = header.begin(); it != header.end();) {
        if (it.value().isNull() || it.value().isUndefined())
            it = header.erase(it);
        else
            ++it;
    }
    return header;
}

// ---- Lines on the server ------------------------------------------------------------------------

QList<QJsonObject> objectElements(const QJsonValue &list)
{
    QList<QJsonObject> out;
    if (!list.isArray()) return out;
    for (const QJsonValue &v : list.toArray()) {
        if (v.isObject()) out.push_back(v.toObject());
    }
    return out;
}

QSet<qint64> saleItemIds(const QJsonObject &sale)
{
    QSet<qint64> ids;
    for (const QJsonObject &row : objectElements(sale.value(kItems))) {
        if (const auto id = lenient::serverIdOf(row.value(QStringLiteral("id")))) ids.insert(*id);
    }
    return ids;
}

bool sameTarget(const QJsonObject &row, const QString &key, qint64 target)
{
    return lenient::idOf(row.value(key)) == target;
}

// The line an add created: the newest row that is new and has the line's target, else the
// newest new row, else the newest row with the target; rows that other local lines already
// stand for never count.
std::optional<qint64> findCreatedItemId(const QJsonObject &reply, const QSet<qint64> &known,
                                        const QString &key, std::optional<qint64> target,
                                        const QSet<qint64> &taken, bool newWithTargetOnly)
{
    const QList<QJsonObject> rows = objectElements(reply.value(kItems));
    auto scan = [&](bool needNew, bool needTarget) -> std::optional<qint64> {
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            const auto id = lenient::toInt64OrNull(rows[i].value(QStringLiteral("id")));
            if (!id || *id < 1 || taken.contains(*id)) continue;
            if (needNew && known.contains(*id)) continue;
            if (needTarget && (!target || !sameTarget(rows[i], key, *target))) continue;
            return id;
        }
        return std::nullopt;
    };
    if (auto id = scan(true, true)) return id;
    if (newWithTargetOnly) return std::nullopt;
    if (auto id = scan(true, false)) return id;
    return scan(false, true);
}

// The HTTP stack may send a request again by itself when a connection drops before the reply,
// so one add can leave several equal new lines. Keeps `keep` (0: none) and removes the other
// lines that are new since `known`, have the same target (and quantity, when given), and that
// no local line stands for.
QCoro::Task<> removeDuplicateAdds(QJsonObject sale, QSet<qint64> known, QString key, qint64 target,
                                  QString qty, qint64 keep, QSet<qint64> taken, quint64 gen)
{
    for (const QJsonObject &row : objectElements(sale.value(kItems))) {
        const auto id = lenient::serverIdOf(row.value(QStringLiteral("id")));
        if (!id || *id == keep || known.contains(*id) || taken.contains(*id)) continue;
        if (!sameTarget(row, key, target)) continue;
        if (!qty.isEmpty() && lenient::toTrimmedString(row.value(QStringLiteral("qty"))) != qty)
            continue;
        try {
            co_await SalesServiceApi::deleteItem(*id);
        } catch (const HttpFailure &failure) {
            if (failure.status() != 404) throw;
        }
        checkAlive(gen);
    }
}

QString itemKey(const QJsonObject &item, qsizetype position)
{
    const QString id = lenient::toTrimmedString(item.value(QStringLiteral("id")));
    return id.isEmpty() ? QStringLiteral("pos:") + QString::number(position) : id;
}

std::optional<qint64> serverItemIdForLocalItem(const QJsonObject &invoice, const QJsonObject &item)
{
    if (const auto own = lenient::toInt64OrNull(item.value(kServerItemId)); own && *own > 0)
        return own;
    const auto localId = lenient::toInt64OrNull(item.value(QStringLiteral("id")));
    if (localId && invoice.value(kItemServerIds).isObject()) {
        const auto mapped = lenient::toInt64OrNull(
            invoice.value(kItemServerIds).toObject().value(QString::number(*localId)));
        if (mapped && *mapped > 0) return mapped;
    }
    if (localId && *localId > 0 && lenient::toInt64OrNull(invoice.value(kServerSaleId)))
        return localId;
    return std::nullopt;
}

// Every server line id that a local line of the invoice stands for.
QSet<qint64> mappedServerIds(const QJsonObject &invoice)
{
    QSet<qint64> out;
    for (const QJsonObject &item : objectElements(invoice.value(kItems))) {
        if (const auto id = serverItemIdForLocalItem(invoice, item)) out.insert(*id);
    }
    return out;
}

// Writes a line's server id into the working copy and into the stored invoice (found by its
// local id, else by its position when neither has an id).
void rememberItemServerId(QJsonObject &copy, const QString &clientId, qsizetype position,
                          const QJsonObject &item, qint64 serverItemId)
{
    auto apply = [&](QJsonObject &invoice) {
        QJsonArray items = invoice.value(kItems).toArray();
        const QString id = lenient::toTrimmedString(item.value(QStringLiteral("id")));
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!items.at(i).isObject()) continue;
            QJsonObject candidate = items.at(i).toObject();
            const QString candidateId =
                lenient::toTrimmedString(candidate.value(QStringLiteral("id")));
            const bool match =
                id.isEmpty() ? (candidateId.isEmpty() && i == position) : candidateId == id;
            if (!match) continue;
            candidate.insert(kServerItemId, serverItemId);
            items.replace(i, candidate);
            break;
        }
        invoice.insert(kItems, items);
        if (const auto localId = lenient::toInt64OrNull(item.value(QStringLiteral("id")))) {
            QJsonObject map = invoice.value(kItemServerIds).toObject();
            map.insert(QString::number(*localId), serverItemId);
            invoice.insert(kItemServerIds, map);
        }
        // The marker of this line's add, once its id is known; another line's stays.
        SalesOfflineStore::dropPendingItemAdd(invoice, itemKey(item, position));
    };
    apply(copy);
    SalesOfflineStore::patchPendingInvoice(clientId, apply);
}

void saveField(QJsonObject &copy, const QString &clientId, const QString &key,
               const QJsonValue &value)
{
    auto apply = [&](QJsonObject &invoice) {
        if (value.isUndefined())
            invoice.remove(key);
        else
            invoice.insert(key, value);
    };
    apply(copy);
    SalesOfflineStore::patchPendingInvoice(clientId, apply);
}

// ---- Steps
// ----------------------------------------------------------------------------------------

QCoro::Task<QJsonObject> ensureServerSale(QJsonObject &copy, QString clientId, quint64 gen)
{
    if (const auto saved = lenient::toInt64OrNull(copy.value(kServerSaleId)); saved && *saved > 0) {
        auto sale = co_await SalesServiceApi::getSale(*saved);
        checkAlive(gen);
        co_return sale;
    }
    if (const auto known = lenient::toInt64OrNull(copy.value(QStringLiteral("id")));
        known && *known > 0) {
        saveField(copy, clientId, kServerSaleId, *known);
        auto sale = co_await SalesServiceApi::getSale(*known);
        checkAlive(gen);
        co_return sale;
    }

    const QJsonObject payload = createPayload(copy);
    const auto warehouse = lenient::toInt64OrNull(payload.value(QStringLiteral("warehouse")));
    if (!warehouse || *warehouse <= 0)
        throw UserFacingError(QStringLiteral("Warehouse is required before syncing."));

    // An earlier create may have reached the server without its reply reaching us.
    if (copy.contains(kPendingCreate)) {
        std::optional<QJsonObject> found;
        try {
            found = co_await SalesServiceApi::findSaleByClientId(clientId);
        } catch (const HttpFailure &failure) {
            // A server that cannot be asked this way leaves nothing to find; one that is down
            // or failing may still hold the draft, so try again later.
            if (!failure.hasResponse() || failure.status() >= 500) throw;
        }
        checkAlive(gen);
        if (found) {
            const auto id = lenient::toInt64OrNull(found->value(QStringLiteral("id")));
            if (id && *id > 0) {
                saveField(copy, clientId, kServerSaleId, *id);
                saveField(copy, clientId, kPendingCreate, QJsonValue::Undefined);
                auto sale = co_await SalesServiceApi::getSale(*id);
                checkAlive(gen);
                co_return sale;
            }
        }
    }

    SalesDraftRequest request;
    request.business = lenient::toInt64OrNull(payload.value(QStringLiteral("business")));
    request.customer = lenient::toInt64OrNull(payload.value(QStringLiteral("customer")));
    request.currency = lenient::toTrimmedString(payload.value(QStringLiteral("currency")));
    if (request.currency.isEmpty())
        request.currency = lenient::toTrimmedString(copy.value(QStringLiteral("currency")));
    auto optionalText = [&payload](const char *key) -> std::optional<QString> {
        const QString v = lenient::toTrimmedString(payload.value(QLatin1String(key)));
        if (v.isEmpty()) return std::nullopt;
        return v;
    };
    request.issueDate = optionalText("issue_date");
    request.dueDate = optionalText("due_date");
    request.note = optionalText("note");
    request.warehouse = *warehouse;
    request.clientId = clientId;

    saveField(copy, clientId, kPendingCreate, sales_sync::now().toString(Qt::ISODateWithMs));
    const QJsonObject reply = co_await SalesServiceApi::createDraft(request);
    checkAlive(gen);
    const auto id = lenient::serverIdOf(reply.value(QStringLiteral("id")));
    if (!id) throw UserFacingError(QStringLiteral("Server did not return an invoice id."));
    saveField(copy, clientId, kServerSaleId, *id);
    saveField(copy, clientId, kPendingCreate, QJsonValue::Undefined);
    co_return reply;
}

QCoro::Task<QJsonObject> syncPendingItems(QJsonObject &copy, QString clientId, QJsonObject sale,
                                          quint64 gen)
{
    const auto saleId = lenient::toInt64OrNull(sale.value(QStringLiteral("id")));
    if (!saleId || *saleId <= 0)
        throw UserFacingError(QStringLiteral("Server invoice id is missing."));

    const QJsonValue itemsValue = copy.value(kItems);
    const QJsonArray items = itemsValue.toArray();
    QSet<QString> localIds;
    QHash<QString, qsizetype> positionByKey;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject()) continue;
        const QJsonObject item = items.at(i).toObject();
        const QString id = lenient::toTrimmedString(item.value(QStringLiteral("id")));
        if (!id.isEmpty()) localIds.insert(id);
        positionByKey.insert(itemKey(item, i), i);
    }

    bool touched = false;

    // Lines this push added for local lines that have since been removed. A copy without a
    // list of lines says nothing about its lines: it never removes any.
    const QJsonObject map =
        itemsValue.isArray() ? copy.value(kItemServerIds).toObject() : QJsonObject();
    const QSet<qint64> stillMapped = mappedServerIds(copy);
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (localIds.contains(it.key())) continue;
        const auto serverId = lenient::toInt64OrNull(it.value());
        if (serverId && *serverId > 0 && !stillMapped.contains(*serverId)) {
            try {
                co_await SalesServiceApi::deleteItem(*serverId);
            } catch (const HttpFailure &failure) {
                if (failure.status() != 404) throw;
            }
            checkAlive(gen);
            touched = true;
        }
        const QString key = it.key();
        const qint64 removed = serverId.value_or(0);
        // A copy written meanwhile may hold that line again: it is then added anew.
        auto drop = [&key, removed](QJsonObject &invoice) {
            QJsonObject ids = invoice.value(kItemServerIds).toObject();
            ids.remove(key);
            invoice.insert(kItemServerIds, ids);
            QJsonArray lines = invoice.value(kItems).toArray();
            for (qsizetype i = 0; i < lines.size(); ++i) {
                QJsonObject line = lines.at(i).toObject();
                if (removed > 0 && lenient::toInt64OrNull(line.value(kServerItemId)) == removed) {
                    line.remove(kServerItemId);
                    lines.replace(i, line);
                }
            }
            invoice.insert(kItems, lines);
        };
        drop(copy);
        SalesOfflineStore::patchPendingInvoice(clientId, drop);
    }

    // An add whose reply never came, for a line that is no longer there: remove what it made.
    const QList<SalesOfflineStore::PendingItemAdd> markers =
        itemsValue.isArray() ? SalesOfflineStore::pendingItemAdds(copy)
                             : QList<SalesOfflineStore::PendingItemAdd>{};
    for (const SalesOfflineStore::PendingItemAdd &marker : markers) {
        if (positionByKey.contains(marker.key)) continue;
        if (marker.target) {
            co_await removeDuplicateAdds(sale, marker.knownIds, marker.targetKey, *marker.target,
                                         marker.qty, 0, mappedServerIds(copy), gen);
            touched = true;
        }
        const QString key = marker.key;
        auto drop = [&key](QJsonObject &invoice) {
            SalesOfflineStore::dropPendingItemAdd(invoice, key);
        };
        drop(copy);
        SalesOfflineStore::patchPendingInvoice(clientId, drop);
    }

    if (!itemsValue.isArray() || items.isEmpty()) {
        if (!touched) co_return sale;
        auto fresh = co_await SalesServiceApi::getSale(*saleId);
        checkAlive(gen);
        co_return fresh;
    }

    QJsonObject current = sale;
    for (qsizetype position = 0; position < items.size(); ++position) {
        if (!items.at(position).isObject()) continue;
        // Earlier positions may have written ids into the copy: read the item from it.
        const QJsonObject item = copy.value(kItems).toArray().at(position).toObject();
        const QJsonObject line = linePayloadForItem(item);
        const QString key = targetKey(line);
        const auto target = lineTarget(line);
        if (!target) {
            throw UserFacingError(
                QStringLiteral("A line has no product or service and cannot be synced."));
        }

        std::optional<qint64> serverItemId = serverItemIdForLocalItem(copy, item);
        if (serverItemId && *serverItemId > 0) {
            bool gone = false;
            try {
                co_await SalesServiceApi::updateSaleItemBody(line, *serverItemId);
            } catch (const HttpFailure &failure) {
                // The line is no longer on the server: it is added again below.
                if (failure.status() != 404) throw;
                gone = true;
            }
            checkAlive(gen);
            if (gone) serverItemId.reset();
        }
        if (!serverItemId || *serverItemId < 1) {
            const auto pending = SalesOfflineStore::pendingItemAdd(copy, itemKey(item, position));
            std::optional<qint64> adopted;
            if (pending)
                adopted = findCreatedItemId(current, pending->knownIds, key, target,
                                            mappedServerIds(copy), true);
            if (adopted) {
                serverItemId = adopted;
                // The lost add sent the quantity of that moment, which may since have changed.
                co_await removeDuplicateAdds(current, pending->knownIds, key, *target, pending->qty,
                                             *adopted, mappedServerIds(copy), gen);
                co_await SalesServiceApi::updateSaleItemBody(line, *adopted);
                checkAlive(gen);
            } else {
                const QSet<qint64> known = saleItemIds(current);
                SalesOfflineStore::PendingItemAdd marker;
                marker.key = itemKey(item, position);
                marker.knownIds = known;
                marker.targetKey = key;
                marker.target = *target;
                marker.qty = lenient::toTrimmedString(line.value(QStringLiteral("qty")));
                auto put = [&marker](QJsonObject &invoice) {
                    SalesOfflineStore::putPendingItemAdd(invoice, marker);
                };
                put(copy);
                SalesOfflineStore::patchPendingInvoice(clientId, put);
                current = co_await SalesServiceApi::addItemFull(line, *saleId);
                checkAlive(gen);
                serverItemId =
                    findCreatedItemId(current, known, key, target, mappedServerIds(copy), false);
                if (!serverItemId || *serverItemId < 1)
                    throw UserFacingError(QStringLiteral("Item was not synced."));
                co_await removeDuplicateAdds(
                    current, known, key, *target,
                    lenient::toTrimmedString(line.value(QStringLiteral("qty"))), *serverItemId,
                    mappedServerIds(copy), gen);
            }
        }
        rememberItemServerId(copy, clientId, position, item, *serverItemId);
    }

    auto fresh = co_await SalesServiceApi::getSale(*saleId);
    checkAlive(gen);
    co_return fresh;
}

std::optional<qint64> paymentAccountId(const QJsonObject &entry)
{
    for (const char *key : {"account", "bucket"}) {
        const auto id = lenient::toInt64OrNull(entry.value(QLatin1String(key)));
        if (id && *id > 0) return id;
    }
    const QJsonValue bucket = entry.value(QStringLiteral("bucket_map"));
    if (bucket.isObject()) {
        const QJsonObject map = bucket.toObject();
        const QJsonValue v = map.contains(QStringLiteral("account")) &&
                                     !map.value(QStringLiteral("account")).isNull()
                                 ? map.value(QStringLiteral("account"))
                                 : map.value(QStringLiteral("id"));
        return lenient::toInt64OrNull(v);
    }
    return std::nullopt;
}

QString paymentCurrency(const QJsonObject &entry, const QJsonObject &invoice)
{
    const QString own = lenient::toTrimmedString(entry.value(QStringLiteral("currency"))).toUpper();
    if (!own.isEmpty()) return own;
    const QJsonValue bucket = entry.value(QStringLiteral("bucket_map"));
    if (bucket.isObject()) {
        const QJsonObject map = bucket.toObject();
        for (const char *key :
             {"currency", "currency_kind", "account_currency", "bucket_currency"}) {
            const QJsonValue v = map.value(QLatin1String(key));
            if (v.isUndefined() || v.isNull()) continue;
            const QString code = lenient::toTrimmedString(v).toUpper();
            if (!code.isEmpty()) return code;
            break;
        }
    }
    const QString fallback =
        lenient::toTrimmedString(invoice.value(QStringLiteral("currency"))).toUpper();
    return fallback.isEmpty() ? baseCurrencyCode() : fallback;
}

// The invoice-level draft payment lines: what the replacement deletes and then makes anew.
QList<qint64> invoiceDraftPaymentLineIds(const QJsonObject &sale)
{
    QList<qint64> ids;
    for (const QJsonObject &line : objectElements(sale.value(QStringLiteral("payment_lines")))) {
        if (lenient::toTrimmedString(line.value(QStringLiteral("status"))).toUpper() !=
            QStringLiteral("DRAFT"))
            continue;
        const QJsonValue saleItem = line.value(QStringLiteral("sale_item"));
        if (!saleItem.isUndefined() && !saleItem.isNull()) continue;
        const auto id = lenient::toInt64OrNull(line.value(QStringLiteral("id")));
        if (id && !ids.contains(*id)) ids.push_back(*id);
    }
    return ids;
}

// Deletes the lines at the same time; a line already gone counts as deleted.
QCoro::Task<> deletePaymentLines(QList<qint64> ids, quint64 gen)
{
    if (ids.isEmpty()) co_return;
    std::vector<QCoro::Task<>> deletes;
    deletes.reserve(ids.size());
    for (const qint64 id : ids)
        deletes.push_back(SalesServiceApi::deleteSalePaymentLine(id));
    std::exception_ptr first;
    for (auto &task : deletes) {
        try {
            co_await std::move(task);
        } catch (const HttpFailure &failure) {
            if (failure.status() != 404 && !first) first = std::current_exception();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    checkAlive(gen);
    if (first) std::rethrow_exception(first);
}

// Gives the ids of the payment lines it made; none when a reply carried no id.
QCoro::Task<std::optional<QSet<qint64>>>
replaceInvoicePaymentLines(const QJsonObject &copy, QJsonObject sale, qint64 saleId, quint64 gen)
{
    QSet<qint64> made;
    bool allKnown = true;
    co_await deletePaymentLines(invoiceDraftPaymentLineIds(sale), gen);

    const QString reference =
        lenient::toTrimmedString(copy.value(QStringLiteral("draft_payment_note")));
    for (const QJsonObject &entry :
         objectElements(copy.value(QStringLiteral("offline_payment_entries")))) {
        const Decimal amount = amountOf(entry.value(QStringLiteral("amount_native")));
        if (!amount.isPositive()) continue;
        const auto account = paymentAccountId(entry);
        if (!account || *account < 1)
            throw UserFacingError(QStringLiteral("Select a payment account before syncing."));
        const Decimal rate = amountOf(entry.value(QStringLiteral("fx_rate_used")));
        // A payment in another currency keeps its places past the cent: it may need them to pay
        // the balance to the base's cent (0.5279 USD on a shilling invoice).
        const QString currency = paymentCurrency(entry, copy);
        const int own = TilloraCurrencies::decimalPlacesFor(currency);
        const Decimal exact = amount.rounded(6);
        const QString amountText =
            own == 0 || currency == baseCurrencyCode() || exact.rounded(std::max(2, own)) == exact
                ? amount.fixed(std::max(2, own))
                : exact.toText();
        QJsonObject body{{QStringLiteral("sale"), saleId},
                         {QStringLiteral("sale_item"), QJsonValue()},
                         {QStringLiteral("account"), *account},
                         {QStringLiteral("currency"), currency},
                         {QStringLiteral("amount_native"), amountText}};
        if (rate.isPositive()) body.insert(QStringLiteral("fx_rate_used"), rate.fixed(6));
        if (!reference.isEmpty())
            body.insert(QStringLiteral("note"), QStringLiteral("Reference: ") + reference);
        const QJsonObject created = co_await SalesServiceApi::createSalePaymentLine(body);
        checkAlive(gen);
        if (const auto id = lenient::toInt64OrNull(created.value(QStringLiteral("id"))))
            made.insert(*id);
        else
            allKnown = false;
    }
    if (!allKnown) co_return std::nullopt;
    co_return made;
}

// One push of the invoice as stored now; the server's copy of the sale.
QCoro::Task<QJsonObject> syncPendingInvoice(QJsonObject copy, quint64 gen)
{
    const QString clientId = lenient::toTrimmedString(copy.value(kClientId));
    if (clientId.isEmpty())
        throw UserFacingError(QStringLiteral("Offline invoice client id is missing."));

    QJsonObject sale = co_await ensureServerSale(copy, clientId, gen);
    const auto saleId = lenient::toInt64OrNull(sale.value(QStringLiteral("id")));
    if (!saleId || *saleId <= 0)
        throw UserFacingError(QStringLiteral("Server did not return an invoice id."));
    saveField(copy, clientId, kServerSaleId, *saleId);

    co_await syncPendingItems(copy, clientId, sale, gen);

    const QJsonObject header = headerPayload(copy);
    if (!header.isEmpty()) {
        co_await SalesServiceApi::updateSaleHeader(header, *saleId);
        checkAlive(gen);
    }
    const QJsonObject withLines = co_await SalesServiceApi::getSale(*saleId);
    checkAlive(gen);
    const auto made = co_await replaceInvoicePaymentLines(copy, withLines, *saleId, gen);
    QJsonObject final = co_await SalesServiceApi::getSale(*saleId);
    checkAlive(gen);
    // A create the network stack sent twice leaves a line this push did not make: after the
    // replacement only the lines it made may stand.
    QList<qint64> extra;
    if (made) {
        for (const qint64 id : invoiceDraftPaymentLineIds(final)) {
            if (!made->contains(id)) extra.push_back(id);
        }
    }
    if (!extra.isEmpty()) {
        co_await deletePaymentLines(extra, gen);
        final = co_await SalesServiceApi::getSale(*saleId);
        checkAlive(gen);
    }
    co_return final;
}

// The invoice's default account and currency, kept under its local id while it was offline,
// follow it to the server's id, where the editor looks for them once it is a server invoice.
void carryInvoiceDefaults(const QJsonObject &record, const QJsonObject &sale)
{
    const auto localId = lenient::toInt64OrNull(record.value(QStringLiteral("id")));
    const auto serverId = lenient::serverIdOf(sale.value(QStringLiteral("id")));
    if (!localId || *localId >= 0 || !serverId) return;
    const auto account = RowViewStore::getInvoiceDefaultAccountId(*localId);
    const auto currency = RowViewStore::getInvoiceDefaultCurrency(*localId);
    if (!account && !currency) return;
    RowViewStore::setInvoiceDefault(*serverId, account, currency.value_or(QString()));
}

struct PushOutcome
{
    QJsonObject sale;
    bool removed = false;
};

// Pushes the stored invoice, and again (a few times) when it was changed while being pushed;
// it leaves the queue only when what was pushed is what is stored.
QCoro::Task<PushOutcome> pushOne(QString clientId, quint64 gen)
{
    PushOutcome outcome;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto stored = SalesOfflineStore::pendingInvoice(clientId);
        if (!stored) {
            if (attempt == 0)
                throw UserFacingError(QStringLiteral("Offline invoice was not found."));
            outcome.removed = true;
            co_return outcome;
        }
        const QString stamp =
            lenient::toString(stored->value(QStringLiteral("offline_updated_at")));
        outcome.sale = co_await syncPendingInvoice(*stored, gen);
        checkAlive(gen);
        carryInvoiceDefaults(*stored, outcome.sale);
        if (SalesOfflineStore::removePendingInvoiceIfUnchanged(clientId, stamp)) {
            SalesOfflineStore::cacheSalesRows({outcome.sale});
            outcome.removed = true;
            Q_EMIT SalesOfflineSync::events()->invoicePushed(clientId, outcome.sale);
            co_return outcome;
        }
        // Changed meanwhile: the last push went through, so its error no longer holds.
        SalesOfflineStore::patchPendingInvoice(clientId, [](QJsonObject &invoice) {
            for (const char *key : {"offline_sync_error", "offline_sync_attempts",
                                    "offline_last_attempt_at", "offline_sync_fatal"})
                invoice.remove(QLatin1String(key));
        });
    }
    co_return outcome;
}

// The server refused the session's token (it ran out during the push): no fault of the invoice.
bool refusedTheToken(const std::exception_ptr &error)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return failure.kind() == HttpFailure::Kind::BadResponse && failure.status() == 401;
    } catch (...) {
    }
    return false;
}

// pushOne, and once more after a renewal of the token when the server refused it on the way: the
// push goes on from where it stopped (every server id it learnt is stored).
QCoro::Task<PushOutcome> pushRenewingToken(QString clientId, quint64 gen)
{
    std::exception_ptr refused;
    try {
        QCoro::Task<PushOutcome> pushed = pushOne(clientId, gen);
        co_return co_await std::move(pushed);
    } catch (const Stopped &) {
        throw;
    } catch (...) {
        if (!refusedTheToken(std::current_exception())) throw;
        refused = std::current_exception();
    }
    const RefreshResult renewed =
        co_await AuthService().refreshToken(HttpClient::defaultDeadlineMs());
    checkAlive(gen);
    if (!renewed.refreshed()) std::rethrow_exception(refused);
    QCoro::Task<PushOutcome> again = pushOne(clientId, gen);
    co_return co_await std::move(again);
}

void recordFailure(const QString &clientId, const std::exception_ptr &error)
{
    SalesOfflineStore::markSyncError(clientId, SalesOfflineStore::failureText(error));
    // A refused token holds the invoice back no more than a lost connection does.
    const bool transient = SalesOfflineStore::isNetworkError(error) || refusedTheToken(error);
    const QString at = sales_sync::now().toString(Qt::ISODateWithMs);
    SalesOfflineStore::patchPendingInvoice(clientId, [&](QJsonObject &invoice) {
        invoice.insert(QStringLiteral("offline_sync_attempts"),
                       lenient::toInt(invoice, QStringLiteral("offline_sync_attempts")) + 1);
        invoice.insert(QStringLiteral("offline_last_attempt_at"), at);
        invoice.insert(QStringLiteral("offline_sync_fatal"), !transient);
    });
}

// A server that refused the invoice is asked again after 1, 2, 4, ... retry periods (at most
// 16); an invoice that failed for want of a connection is tried at every tick.
bool inBackoff(const QJsonObject &invoice)
{
    if (!lenient::toBoolStrict(invoice, "offline_sync_fatal")) return false;
    const int attempts = lenient::toInt(invoice, QStringLiteral("offline_sync_attempts"));
    const QDateTime last = lenient::toDateTime(invoice, QStringLiteral("offline_last_attempt_at"));
    if (attempts < 1 || !last.isValid()) return false;
    const qint64 periods = qint64(1) << std::min(attempts - 1, 4);
    const qint64 waitMs = periods * state().timing.retryIntervalMs;
    return last.msecsTo(sales_sync::now()) < waitMs;
}

} // namespace

namespace sales_sync {

QCoro::Task<SalesOfflineSyncResult> pushPending(std::optional<qint64> businessId,
                                                bool respectBackoff)
{
    auto &st = state();
    if (st.pushRunning) co_return SalesOfflineSyncResult{};
    // Over a link found stalled every request would be refused: the server is asked first.
    if (SalesLink::isStalled()) {
        QCoro::Task<bool> probe = SalesLink::probe();
        co_await probe;
        if (state().pushRunning) co_return SalesOfflineSyncResult{};
    }
    // Another copy of the client pushing this queue: it sends them; this round is skipped.
    const std::unique_ptr<ProcessLock> pushLock = ProcessLock::tryTake(pushLockPath());
    if (!pushLock) co_return SalesOfflineSyncResult{};
    st.pushRunning = true;
    const quint64 gen = st.generation;
    if (businessId) st.rememberedBusiness = businessId;
    const auto business = currentBusiness(businessId);

    SalesOfflineSyncResult result;
    std::exception_ptr unexpected;
    try {
        QStringList clientIds;
        for (const QJsonObject &invoice : SalesOfflineStore::pendingInvoices()) {
            if (!belongsTo(invoice, business)) continue;
            ++result.total;
            const QString clientId = lenient::toTrimmedString(invoice.value(kClientId));
            if (clientId.isEmpty()) continue;
            // One that cannot be read stays in the queue, unsent, and counts as failed.
            if (SalesOfflineStore::isDamaged(invoice)) {
                ++result.failed;
                continue;
            }
            if (respectBackoff && inBackoff(invoice)) continue;
            clientIds.push_back(clientId);
        }
        for (const QString &clientId : std::as_const(clientIds)) {
            std::exception_ptr failure;
            try {
                const PushOutcome outcome = co_await pushRenewingToken(clientId, gen);
                if (outcome.removed) ++result.synced;
            } catch (const Stopped &) {
                throw;
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                checkAlive(gen);
                recordFailure(clientId, failure);
                ++result.failed;
            }
        }
    } catch (const Stopped &) {
    } catch (...) {
        unexpected = std::current_exception();
    }
    st.pushRunning = false;
    Q_EMIT SalesOfflineSync::events()->pushFinished(result.total, result.synced, result.failed);
    Q_EMIT SalesOfflineSync::events()->pushEnded();
    if (unexpected) std::rethrow_exception(unexpected);
    co_return result;
}

} // namespace sales_sync

QCoro::Task<SalesOfflineSyncResult>
SalesOfflineSync::syncPendingInvoices(std::optional<qint64> businessId)
{
    co_return co_await sales_sync::pushPending(businessId, false);
}

namespace {

// Pushes one invoice by its client id; none, at once, while another push holds the queue.
QCoro::Task<std::optional<QJsonObject>> pushByClientIdUnlessBusy(QString id)
{
    if (id.isEmpty())
        throw UserFacingError(QStringLiteral("Offline invoice client id is missing."));
    const auto stored = SalesOfflineStore::pendingInvoice(id);
    if (!stored) throw UserFacingError(QStringLiteral("Offline invoice was not found."));
    if (SalesOfflineStore::isDamaged(*stored))
        throw UserFacingError(SalesOfflineStore::damagedInvoiceText());
    auto &st = state();
    if (st.pushRunning) co_return std::nullopt;
    if (SalesLink::isStalled()) {
        QCoro::Task<bool> probe = SalesLink::probe();
        co_await probe;
        if (state().pushRunning) co_return std::nullopt;
    }
    if (!SalesOfflineStore::isForThisServer(*stored))
        throw UserFacingError(QStringLiteral("This offline invoice was made for the server at %1.")
                                  .arg(SalesOfflineStore::invoiceServer(*stored)));
    if (!sales_sync::belongsTo(*stored, sales_sync::currentBusiness(std::nullopt)))
        throw UserFacingError(QStringLiteral("This offline invoice was made in another business."));
    const std::unique_ptr<ProcessLock> pushLock = ProcessLock::tryTake(sales_sync::pushLockPath());
    if (!pushLock)
        throw UserFacingError(QStringLiteral("Another Mirvanto window is sending offline "
                                             "invoices. Try again in a moment."));
    // Read again under the lock: the other window may have sent it meanwhile.
    if (!SalesOfflineStore::pendingInvoice(id))
        throw UserFacingError(QStringLiteral("Offline invoice was not found."));

    st.pushRunning = true;
    const quint64 gen = st.generation;
    std::exception_ptr failure;
    bool stopped = false;
    PushOutcome outcome;
    try {
        outcome = co_await pushRenewingToken(id, gen);
    } catch (const Stopped &) {
        stopped = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && gen == st.generation) recordFailure(id, failure);
    st.pushRunning = false;
    Q_EMIT SalesOfflineSync::events()->pushEnded();
    if (stopped || (failure && gen != st.generation))
        throw UserFacingError(QStringLiteral("Offline sync stopped: the session ended."));
    if (failure) std::rethrow_exception(failure);
    co_return outcome.sale;
}

} // namespace

QCoro::Task<QJsonObject> SalesOfflineSync::syncPendingInvoiceByClientId(QString clientId)
{
    const auto sale = co_await pushByClientIdUnlessBusy(clientId.trimmed());
    if (!sale) throw UserFacingError(QStringLiteral("Offline sync is already running."));
    co_return *sale;
}

QCoro::Task<QJsonObject> SalesOfflineSync::joinOrSyncPendingInvoice(QString clientId)
{
    const QString id = clientId.trimmed();
    if (id.isEmpty())
        throw UserFacingError(QStringLiteral("Offline invoice client id is missing."));
    const quint64 gen = state().generation;
    // The server copy a push already running gives the invoice, when it sends it.
    const auto sent = std::make_shared<std::optional<QJsonObject>>();
    const QMetaObject::Connection watch =
        QObject::connect(events(), &SalesOfflineSyncEvents::invoicePushed, events(),
                         [sent, id](const QString &pushed, const QJsonObject &sale) {
                             if (pushed.trimmed() == id) *sent = sale;
                         });
    const auto unwatch = qScopeGuard([watch] { QObject::disconnect(watch); });
    for (;;) {
        while (state().pushRunning) {
            co_await qCoro(events(), &SalesOfflineSyncEvents::pushEnded);
            if (state().generation != gen)
                throw UserFacingError(QStringLiteral("Offline sync stopped: the session ended."));
        }
        if (*sent && !SalesOfflineStore::pendingInvoice(id)) co_return **sent;
        const auto sale = co_await pushByClientIdUnlessBusy(id);
        if (sale) co_return *sale;
        // Another push took the queue while this one asked the stalled link: wait for it too.
    }
}

} // namespace mirvanto
