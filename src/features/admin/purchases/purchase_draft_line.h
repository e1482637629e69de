#pragma once

#include "core/money/decimal.h"
#include "features/admin/purchases/purchases_api.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// Readers and formats of the purchase editor's amounts.
namespace purchase_amounts {
// A typed amount: every "," removed, trimmed; 0 when it is not a number.
Decimal moneyValue(const QString &text);
// A server value: a number, or a text with "," removed; 0 otherwise.
Decimal asDecimal(const QJsonValue &v);
// A whole number: a number truncated, a whole-number text; 0 otherwise ("3.5" gives 0).
qint64 asInt(const QJsonValue &v);
// asInt, none below 1.
std::optional<qint64> asNullableInt(const QJsonValue &v);
// The currency's decimals (0 to 4), grouped: "1,234.50".
QString formatMoney(const Decimal &value, const QString &currency);
// Empty for 0 or less; "#,##0" for a whole-number currency, else "#,##0.####".
QString formatUnitCost(const QString &currency, const Decimal &value);
// "#,##0.###".
QString formatQty(const Decimal &value);
} // namespace purchase_amounts

// A purchase date the user or the server wrote: trimmed; empty gives none; only what comes
// before a "T"; "yyyy-MM-dd" strictly, else any ISO date-time reduced to its local day; none
// when neither reads.
std::optional<QDate> parsePurchaseDate(const QString &text);

// The purchase units of a product, as the editor offers them.
namespace purchase_units {
// The active units with a code (first of a code wins), each factor above 0 (else 1); a
// synthetic base unit first when no unit has the base code.
QList<QJsonObject> purchaseUnitList(const QJsonValue &units, const QString &baseUnitCode,
                                    const Decimal &baseCost);
// The first unit with "is_default_purchase" true, else "is_base" true, else the first.
std::optional<QJsonObject> defaultPurchaseUnit(const QList<QJsonObject> &units);
Decimal purchaseUnitFactor(const std::optional<QJsonObject> &unit);
// The cost of one such unit in the base currency.
Decimal purchaseUnitCostUsd(const std::optional<QJsonObject> &unit, const Decimal &baseCost);
} // namespace purchase_units

// One line of a purchase document while the editor is open: its product or fixed asset, its
// purchase unit, and the quantity, unit cost and total texts that follow each other: typing a
// quantity or unit cost rewrites the total, typing a total rewrites the unit cost.
class PurchaseDraftLine
{
public:
    // A new (pending) line.
    PurchaseDraftLine(QString name, qint64 productId, QString currency, Decimal unitCost,
                      std::optional<Decimal> fxRate, Decimal qty = Decimal::fromInt(1));
    // A line read from a saved purchase item; `fallbackCurrency` when the item has none.
    static PurchaseDraftLine fromItem(const QJsonObject &item, const QString &name,
                                      const QString &fallbackCurrency);

    std::optional<qint64> itemId;
    qint64 productId = 0;
    QString itemKind = QStringLiteral("PRODUCT");
    QString name;
    QString currency;
    QString unitCode;
    QString unitName;
    Decimal unitFactorToBase = Decimal::fromInt(1);
    QList<QJsonObject> unitOptions;
    Decimal baseCostUsd;
    std::optional<qint64> assetCategoryId;
    QString assetCategoryName;
    QString assetDescription;
    std::optional<int> assetUsefulLifeMonths;
    std::optional<Decimal> assetResidualValue;
    QString assetDepreciationMethod = QStringLiteral("STRAIGHT_LINE");
    QString assetAvailableForUseDate;
    QString batchText;
    QString expiryText;
    QString fxRateText;

    bool isFixedAsset() const;
    bool isPending() const { return !itemId.has_value(); }
    QString qtyText() const { return m_qty; }
    QString unitCostText() const { return m_unitCost; }
    QString totalText() const { return m_total; }
    Decimal qty() const { return purchase_amounts::moneyValue(m_qty); }
    Decimal unitCost() const { return purchase_amounts::moneyValue(m_unitCost); }
    // Quantity times unit cost (never the typed total).
    Decimal lineAmount() const { return qty() * unitCost(); }
    QString unitDisplay() const;

    // The user's edits of the three texts.
    void setQtyText(const QString &text);
    void setUnitCostText(const QString &text);
    void setTotalText(const QString &text);
    // The cost of one purchase unit, optionally in another currency; the total follows.
    void setUnitCost(const Decimal &cost, std::optional<QString> newCurrency = std::nullopt);
    // The same amount written in another currency's format (no conversion).
    void formatForCurrency(const QString &newCurrency);
    // Switches to another of the line's units and re-prices it (rate: base to line currency).
    void applyUnitCode(const QString &code, std::optional<Decimal> rate = std::nullopt);
    std::optional<QJsonObject> unitByCode(const QString &code) const;

    // The body of this line's save; the rate is sent only when the line currency differs from
    // the document's.
    PurchaseLineBody toBody(qint64 purchaseId, const QString &documentCurrency) const;
    // The body the server last took for this line (a saved line); a line whose body differs
    // from it has changes to save.
    QJsonObject savedBody;

private:
    PurchaseDraftLine() = default;
    void syncTotalFromUnit();
    void syncUnitFromTotal();

    QString m_qty;
    QString m_unitCost;
    QString m_total;
};

} // namespace mirvanto
