#pragma once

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
class CombinedRow
{
public:
    // A unit the line may switch to, as the server sent it plus the normalised "unit_code",
    // "unit_name" and "factor_to_base".
    using Unit = QJsonObject;

    // A picked-line record of the picker (or the barcode lookup). `fallbackCurrency` is used when
    // it names no "ui_currency"; `fx` is native units per base unit of the line's currency (none
    // or not above 0: no rate).
    static CombinedRow fromPicker(const QJsonObject &picked, const QString &fallbackCurrency,
                                  const QString &baseCurrency, std::optional<double> fx);
    // One element of a server invoice's "items". A missing "unit_currency" is the base currency.
    static CombinedRow fromSaved(const QJsonObject &item, const QString &baseCurrency,
                                 std::optional<double> fx);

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
    double unitFactor = 1.0;
    QList<Unit> units;
    double registeredUsd = 0.0;
    QString currency;
    QString baseCurrency = QStringLiteral("USD");

    QString qtyText;
    QString usdText;
    QString slshText;

    std::optional<double> originalQty;
    std::optional<double> originalUsd;
    std::optional<double> originalSlsh;
    QString originalCurrency;
    QString originalUnitCode;
    double originalUnitFactor = 1.0;
    // Set when the user changed the line while its save was on the way: the server holds an
    // older copy, whatever the originals say, until the next save lands.
    bool serverBehind = false;

    bool isService() const { return lineType == QStringLiteral("SERVICE"); }
    // Priced in the base currency.
    bool isBaseLine() const;
    // Refers to a catalogue item: a product line with a product, a service line with a service.
    bool isComplete() const;

    double qty() const;
    double upUsd() const;
    double upSlsh() const;
    // The unit price in the line's own currency.
    double enteredPrice() const { return isBaseLine() ? upUsd() : upSlsh(); }
    double totalUsd() const;
    double totalSlsh() const;
    double baseQty() const;
    QString unitDisplay() const;

    std::optional<Unit> unitByCode(const QString &code) const;
    // Selects the unit and re-prices the line at its registered price (a typed price is lost).
    void applyUnitCode(const QString &code, std::optional<double> fx);

    double registeredNativePrice(std::optional<double> fx) const;
    double automaticDiscountUnit(std::optional<double> fx) const;
    double automaticDiscountPercent(std::optional<double> fx) const;
    double automaticDiscountTotal(std::optional<double> fx) const;
    double payloadNativePrice(std::optional<double> fx) const;

    // Body of POST sales/{id}/add_item/ and of PATCH sale-items/{id}/.
    QJsonObject buildAddPayload(std::optional<double> fx) const;
    QJsonObject buildPatchPayload(std::optional<double> fx) const;

    bool isChanged() const;
    void markClean();

    // Helpers shared with the editor.
    static double parse(const QString &text);
    static bool roundsNativeToHundreds(const QString &currency);
    static double nativeFromBase(const QString &currency, double usd, std::optional<double> fx);
    static double roundToNearest100(double amount);
    static QString fmtNative(double amount, const QString &currency);
    static QString fmtPlain(int decimals, double amount);
    static QList<Unit> unitList(const QJsonValue &rawUnits, const QString &baseUnitCode,
                                const QJsonValue &baseSelling);
    static double unitFactorOf(const Unit &unit);
    static double unitUsdPrice(const Unit &unit, double baseUsd);
    static double registeredUnitUsd(const QList<Unit> &units, const std::optional<Unit> &unit,
                                    double fallback);

private:
    QJsonObject buildPayload(std::optional<double> fx, bool withNote) const;
};

} // namespace mirvanto
