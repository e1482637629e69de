/*
 * Reduces the raw account rows to the active ones and keeps a default account for payments. The
 * rows and the settings' receipt account may arrive in either order: each entry point stores its
 * part and then tries to match the two. A match replaces the default already held, while the other
 * choices just fill an empty one. Currency lookups go through bucketCurrency, so an account
 * without a currency counts as one in the base currency.
 */
#include "features/admin/sales/editor/sale_editor_payment_buckets.h"

#include "core/utils/lenient.h"

namespace mirvanto {

QList<QJsonObject> SaleEditorPaymentBuckets::activeBuckets(const QList<QJsonObject> &rows)
{
    QList<QJsonObject> out;
    for (const QJsonObject &row : rows) {
        const QJsonValue v = row.value(QStringLiteral("is_active"));
        bool keep = false;
        if (v.isUndefined() || v.isNull())
            keep = true;
        else if (v.isBool())
            keep = v.toBool();
        else if (v.isDouble())
            keep = v.toDouble() == 1;
        else {
            // Text is compared trimmed and in lower case: " Yes " keeps the row, "no" or an empty
            // text drops it.
            const QString t = lenient::toString(v).trimmed().toLower();
            keep = t == QStringLiteral("true") || t == QStringLiteral("1") ||
                   t == QStringLiteral("yes");
        }
        if (keep) out.append(row);
    }
    return out;
}

std::optional<qint64>
SaleEditorPaymentBuckets::receiptAccountIdFrom(const std::optional<QJsonObject> &settings)
{
    if (!settings) return std::nullopt;
    return lenient::idOf(settings->value(QStringLiteral("default_sales_receipt_account")));
}

void SaleEditorPaymentBuckets::apply(const QList<QJsonObject> &rows, const QString &uiCurrency,
                                     const QString &baseCurrency)
{
    buckets = activeBuckets(rows);
    if (auto receipt = settingsReceiptBucket()) {
        defaultBucket = receipt;
        return;
    }
    // A default already held survives a reload of the rows, so the currency match below does not
    // replace an account chosen earlier.
    if (defaultBucket) return;
    if (auto inCurrency = defaultPaymentBucket(uiCurrency, baseCurrency)) {
        defaultBucket = inCurrency;
        return;
    }
    if (!buckets.isEmpty()) defaultBucket = buckets.first();
}

void SaleEditorPaymentBuckets::applySettingsReceiptAccount(
    const std::optional<QJsonObject> &settings)
{
    settingsReceiptAccountId = receiptAccountIdFrom(settings);
    if (auto bucket = settingsReceiptBucket()) defaultBucket = bucket;
}

std::optional<QJsonObject> SaleEditorPaymentBuckets::bucketById(const QJsonValue &id) const
{
    const std::optional<qint64> wanted = lenient::idOf(id);
    // Without this exit an unreadable id would equal the equally empty id of a row that has none,
    // and that row would be returned.
    if (!wanted) return std::nullopt;
    for (const QJsonObject &b : buckets)
        if (lenient::idOf(b.value(QStringLiteral("id"))) == wanted) return b;
    return std::nullopt;
}

std::optional<QJsonObject> SaleEditorPaymentBuckets::settingsReceiptBucket() const
{
    if (!settingsReceiptAccountId) return std::nullopt;
    return bucketById(QJsonValue(*settingsReceiptAccountId));
}

QString SaleEditorPaymentBuckets::bucketCurrency(const std::optional<QJsonObject> &bucket,
                                                 const QString &baseCurrency)
{
    if (!bucket) return baseCurrency;
    const QString code =
        lenient::toString(lenient::firstPresent(*bucket, {"currency", "currency_kind",
                                                          "account_currency", "bucket_currency"}))
            .trimmed()
            .toUpper();
    return code.isEmpty() ? baseCurrency : code;
}

std::optional<QJsonObject>
SaleEditorPaymentBuckets::defaultPaymentBucket(const QString &currency,
                                               const QString &baseCurrency) const
{
    // The wanted code is normalised here, but a bucket without a currency answers with
    // baseCurrency as given, so callers must pass that in upper case and trimmed.
    const QString wanted = currency.trimmed().toUpper();
    if (defaultBucket && bucketCurrency(defaultBucket, baseCurrency) == wanted)
        return defaultBucket;
    for (const QJsonObject &b : buckets)
        if (bucketCurrency(b, baseCurrency) == wanted) return b;
    return std::nullopt;
}

} // namespace mirvanto
