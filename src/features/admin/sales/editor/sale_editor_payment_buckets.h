#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// The money accounts that may receive the payments of the open invoice ("payment buckets") and
// the invoice's default one. The default is, in this order: the business's sales receipt
// account, the account already chosen, one in the invoice currency, the first bucket.
class SaleEditorPaymentBuckets
{
public:
    QList<QJsonObject> buckets;
    std::optional<QJsonObject> defaultBucket;
    std::optional<qint64> settingsReceiptAccountId;

    // The rows whose "is_active" is absent, null, true, 1, or the text "true", "1" or "yes".
    static QList<QJsonObject> activeBuckets(const QList<QJsonObject> &rows);
    // "default_sales_receipt_account" of the settings: an id, a numeric text or a map's "id".
    static std::optional<qint64> receiptAccountIdFrom(const std::optional<QJsonObject> &settings);

    // Keeps the active rows and chooses the default (`uiCurrency` is the invoice currency).
    void apply(const QList<QJsonObject> &rows, const QString &uiCurrency,
               const QString &baseCurrency);
    // Stores the settings' receipt account; its bucket, when listed, becomes the default.
    void applySettingsReceiptAccount(const std::optional<QJsonObject> &settings);

    std::optional<QJsonObject> bucketById(const QJsonValue &id) const;
    std::optional<QJsonObject> settingsReceiptBucket() const;
    // A bucket's currency upper-cased; the base currency for none or a bucket without one.
    static QString bucketCurrency(const std::optional<QJsonObject> &bucket,
                                  const QString &baseCurrency);
    // The default bucket when it is in `currency`, else the first bucket in it, else none.
    std::optional<QJsonObject> defaultPaymentBucket(const QString &currency,
                                                    const QString &baseCurrency) const;
};

} // namespace mirvanto
