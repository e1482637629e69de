#pragma once

#include "core/money/decimal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace mirvanto {

// One unit in which a product is counted, bought or sold. `factorToBase` is how many base units
// one of this unit holds (a box of 12 pieces: 12 when the base unit is "pcs").
struct ProductUnitConversion
{
    std::optional<qint64> id;
    QString unitCode;
    QString unitName;
    Decimal factorToBase = Decimal::fromInt(1);
    bool isBase = false;
    bool isDefaultSale = false;
    bool isDefaultPurchase = false;
    std::optional<QString> barcode;
    std::optional<Decimal> sellingPrice;
    std::optional<Decimal> costPrice;
    bool isActive = true;

    // Lenient: a missing or unreadable factor is 1 (a 0 stays 0); flags are true only for JSON
    // true, except "is_active", which is true when absent or null.
    static ProductUnitConversion fromJson(const QJsonObject &json);
    // "id" only when there is one, then every other key.
    QJsonObject toJson() const;

    bool operator==(const ProductUnitConversion &) const = default;
};

// The members of a product row that Product reads, each as the server sent it: a JSON string as
// its text, any other value as a QJsonValue (undefined when the key is absent). Product::fromJson
// fills one from a QJsonObject; ProductListReader fills one straight from a reply's bytes. Both
// then go through Product::fromRow, so they read every row alike.
struct ProductRow
{
    enum Key {
        Id,
        Business,
        Category,
        Name,
        Sku,
        Barcode,
        Uom,
        UnitFamily,
        BaseUnit,
        Units,
        Description,
        ImageUrl,
        Image,
        IsActive,
        SellingPrice,
        LastPurchaseCost,
        AvgCost,
        MinLevel,
        ReorderPoint,
        PriceCurrency,
        BaseCurrency,
        BaseCurrencySymbol,
        SecondaryCurrency,
        EnabledCurrencies,
        CurrencySymbols,
        CreatedAt,
        KeyCount
    };
    struct Member
    {
        QJsonValue json{QJsonValue::Undefined}; // unused for a text
        QString text;
        bool isText = false;

        // Neither null nor absent.
        bool present() const { return isText || (!json.isNull() && !json.isUndefined()); }
        QJsonValue value() const { return isText ? QJsonValue(text) : json; }
        void setText(QString t)
        {
            text = std::move(t);
            isText = true;
        }
    };

    // The JSON key of a member.
    static QLatin1StringView keyOf(Key key);

    Member &operator[](Key key) { return members[size_t(key)]; }
    const Member &operator[](Key key) const { return members[size_t(key)]; }

    std::array<Member, KeyCount> members;
    // Already read by a reader that met their usual form (a list of texts; an object of texts
    // whose keys stay apart once cleaned), as readStringList and readStringMap would read them.
    std::optional<QStringList> enabledCurrencies;
    std::optional<QMap<QString, QString>> currencySymbols;
};

// A catalogue product with its units, prices, stock levels and currency fields.
struct Product
{
    qint64 id = 0;
    std::optional<qint64> business;
    std::optional<qint64> category;
    QString name;
    std::optional<QString> sku;
    std::optional<QString> barcode;
    std::optional<QString> uom;
    QString unitFamily = QStringLiteral("count");
    QString baseUnit = QStringLiteral("pcs");
    QList<ProductUnitConversion> units;
    std::optional<QString> description;
    std::optional<QString> imageUrl;
    bool isActive = true;
    std::optional<Decimal> sellingPrice;
    std::optional<Decimal> lastPurchaseCost;
    std::optional<Decimal> avgCost;
    std::optional<Decimal> minLevel;
    std::optional<Decimal> reorderPoint;
    // Blank when neither the row nor the device names the business's base.
    QString priceCurrency;
    QString baseCurrency;
    std::optional<QString> baseCurrencySymbol;
    std::optional<QString> secondaryCurrency;
    QStringList enabledCurrencies;
    QMap<QString, QString> currencySymbols;
    std::optional<QDateTime> createdAt;

    // A new, unsaved product (the editor's starting point): every optional field empty.
    static Product newProduct(qint64 id, const QString &name, bool isActive = true);

    // Reads a server row leniently: numbers may come as texts, the category as a nested object,
    // keys may be missing. Throws UserFacingError when "units" holds something that is not an
    // object: such a product cannot be read in part.
    static Product fromJson(const QJsonObject &json);
    // The same from the members of a row.
    static Product fromRow(const ProductRow &row);
    // All 25 keys, null where there is no value.
    QJsonObject toJson() const;
    // The compact JSON text of toJson().
    QString toString() const;

    bool operator==(const Product &) const = default;
};

} // namespace mirvanto
