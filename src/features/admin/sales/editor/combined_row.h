#pragma once

#include "core/money/decimal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// One line of a sale invoice while it is open in the editor: a product or a service, its unit,
// its quantity and its unit price in the line's own currency, and the registered (catalogue)
// price that the automatic discount is worked out against.
//
// A line has exactly one currency. The business's base currency makes a base line, priced in
// `usdText` (the "_usd" figures of the wire are base units); any other code makes a native line,
// priced in `slshText` in units of that currency. A native price is a base price times an FX
// rate given as native units per base unit. SLSH and SOS native prices are whole hundreds.
//
// The three texts are what the user typed; the editor's inputs edit them in place. Lines have
// identity: the editor keys its per-line maps by `key`, never by contents.
//
// Every figure is exact (`Decimal`); each payload field is rounded once, to its wire form.
class CombinedRow
{
public:
    // Native units per base unit of the line's currency, as the server gave it; none (or not
    // above 0): no rate.
    using Rate = std::optional<Decimal>;

    // A unit the line may switch to, as the server sent it plus the normalised "unit_code",
    // "unit_name" and "factor_to_base".
    using Unit = QJsonObject;

    // A picked-line record of the picker (or the barcode lookup). `fallbackCurrency` is used when
    // it names no "ui_currency"; `fx` is the rate of the line's currency.
    static CombinedRow fromPicker(const QJsonObject &picked, const QString &fallbackCurrency,
                                  const QString &baseCurrency, Rate fx);
    // One element of a server invoice's "items". A missing "unit_currency" is the base currency.
    static CombinedRow fromSaved(const QJsonObject &item, const QString &baseCurrency, Rate fx);

    quint64 key = 0; // identity of the line for the life of the process

    std::optional<qint64> itemId;
    QString lineType = QStringLiteral("PRODUCT");
    std::optional<qint64> productId;
    std::optional<qint64> serviceItemId;
    std::optional<QString> name;
    std::optional<QString> sku;
    std::optional<QString> description;
    std::optional<QDateTime> createdAt;
    QString unitCode;
    QString unitName;
    Decimal unitFactor = Decimal::fromInt(1);
    QList<Unit> units;
    Decimal registeredUsd;
    QString currency;
    QString baseCurrency; // the device's last-read base when the caller names none, or blank

    QString qtyText;
    QString usdText;
    QString slshText;

    std::optional<Decimal> originalQty;
    std::optional<Decimal> originalUsd;
    std::optional<Decimal> originalSlsh;
    QString originalCurrency;
    QString originalUnitCode;
    Decimal originalUnitFactor = Decimal::fromInt(1);
    // Set when the user changed the line while its save was on the way: the server holds an
    // older copy, whatever the originals say, until the next save lands.
    bool serverBehind = false;

    bool operator==(const CombinedRow &) const = default;

    // The business's base, once known: a line made while it was not (no currency) takes it.
    void followBase(const QString &base);
    bool isService() const { return lineType == QStringLiteral("SERVICE"); }
    // Priced in the base currency.
    bool isBaseLine() const;
    // Refers to a catalogue item: a product line with a product, a service line with a service.
    bool isComplete() const;

    // The typed figures; 0 for a text that is not a number.
    Decimal qty() const;
    Decimal upUsd() const;
    Decimal upSlsh() const;
    // The unit price in the line's own currency.
    Decimal enteredPrice() const { return isBaseLine() ? upUsd() : upSlsh(); }
    Decimal totalUsd() const;
    Decimal totalSlsh() const;
    Decimal baseQty() const;
    QString unitDisplay() const;

    std::optional<Unit> unitByCode(const QString &code) const;
    // Selects the unit and re-prices the line at its registered price (a typed price is lost).
    void applyUnitCode(const QString &code, Rate fx);

    Decimal registeredNativePrice(Rate fx) const;
    Decimal automaticDiscountUnit(Rate fx) const;
    Decimal automaticDiscountPercent(Rate fx) const;
    Decimal automaticDiscountTotal(Rate fx) const;
    Decimal payloadNativePrice(Rate fx) const;

    // Body of POST sales/{id}/add_item/ and of PATCH sale-items/{id}/. Throws UserFacingError
    // when a figure is out of range, so such a line is never sent.
    QJsonObject buildAddPayload(Rate fx) const;
    QJsonObject buildPatchPayload(Rate fx) const;

    bool isChanged() const;
    void markClean();

    // Helpers shared with the editor.
    // A typed or sent number: blanks and "," dropped, "−" read as "-"; 0 for anything else.
    static Decimal parse(const QString &text);
    static bool roundsNativeToHundreds(const QString &currency);
    static Decimal nativeFromBase(const QString &currency, Decimal usd, Rate fx);
    // The nearest whole hundred, halves away from zero; 0 for an amount not above 0.
    static Decimal roundToNearest100(Decimal amount);
    static QString fmtNative(Decimal amount, const QString &currency);
    // Wire texts: exactly two decimals for 2, else up to four without trailing zeros.
    static QString fmtPlain(int decimals, Decimal amount);
    static QList<Unit> unitList(const QJsonValue &rawUnits, const QString &baseUnitCode,
                                const QJsonValue &baseSelling);
    static Decimal unitFactorOf(const Unit &unit);
    static Decimal unitUsdPrice(const Unit &unit, Decimal baseUsd);
    static Decimal registeredUnitUsd(const QList<Unit> &units, const std::optional<Unit> &unit,
                                     Decimal fallback);

private:
    QJsonObject buildPayload(Rate fx, bool withNote) const;
};

} // namespace mirvanto
