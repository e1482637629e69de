#pragma once

#include "core/theme/tillora_theme_palette.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// One warehouse or money-account choice of the settings page.
struct SettingsOption
{
    qint64 id = 0;
    QString name;
    std::optional<qint64> branchId;
};

// A list of choices that could not be loaded: why, and whether it is being loaded again.
struct OptionsFailure
{
    QString message;
    bool retrying = false;
};

// The business-wide defaults the branches section shows and saves.
struct BranchDefaultsValue
{
    QString language = QStringLiteral("somali");
    std::optional<qint64> salesWarehouse;
    std::optional<qint64> serviceWarehouse;
    std::optional<qint64> salesReceiptAccount;
    std::optional<qint64> serviceReceiptAccount;
    std::optional<qint64> purchasePaymentAccount;

    bool operator==(const BranchDefaultsValue &) const = default;
};

namespace settings_readers {
// Rows of a list reply ("results" of a page object, or a bare list); objects only.
QList<QJsonObject> listOf(const QJsonValue &value);
// An integer, or an integer parsed from the value's text form.
std::optional<qint64> idOf(const QJsonValue &value);
// Upper-cased trimmed codes to trimmed texts; empty keys or values dropped.
QMap<QString, QString> stringMap(const QJsonValue &value);
// A media address on the API's origin (scheme and authority of `apiBase`), or as given when it
// already carries http(s).
QString absoluteMediaUrl(const QJsonValue &value, const QUrl &apiBase);
QList<SettingsOption> optionsOf(const QJsonValue &reply);
} // namespace settings_readers

// The languages the business can keep. The server stores only these three.
const QList<QPair<QString, QString>> &settingsLanguages();
QString settingsLanguageOrDefault(const QJsonValue &value);

// Every value the settings panels edit, read from the server's business settings object by
// the page's rules, and the bodies each panel sends.
struct BusinessSettingsValues
{
    // Money.
    QList<TilloraCurrencyOption> currencyOptions;
    QString baseCurrency; // blank while none is known or chosen
    std::optional<QString> secondaryCurrency;
    QStringList enabledCurrencies;
    QMap<QString, QString> currencySymbols; // as last read
    QMap<QString, QString> symbolTexts;     // the symbol being edited, one per enabled code

    // General.
    BranchDefaultsValue defaults;

    // Operations.
    bool servicesEnabled = false;
    bool autoCurrencyExchangeEnabled = true;
    QString inventoryConsumptionMode = QStringLiteral("log_only");
    bool inventoryAllowNegative = false;
    bool productImagesEnabled = false;
    QString salesDefaultTaxRate = QStringLiteral("0.00");
    QString dailycashMode = QStringLiteral("DAILY");
    bool salesAllowDiscount = true;
    bool requireCashSessionForPos = false;

    // Appearance and documents.
    TilloraThemeName themeName = TilloraThemeName::tilloraPurple;
    TilloraAppearanceMode appearanceMode = TilloraAppearanceMode::light;
    TilloraThemeName salesInvoiceTheme = TilloraThemeName::tilloraPurple;
    TilloraThemeName quotationTheme = TilloraThemeName::tilloraPurple;
    TilloraThemeName serviceReceiptTheme = TilloraThemeName::tilloraPurple;
    TilloraThemeName purchaseOrderTheme = TilloraThemeName::tilloraPurple;
    QString saleInvoicePrefix = QStringLiteral("INV");
    qint64 saleInvoiceNextNo = 1;
    QString quotationPrefix = QStringLiteral("QT");
    qint64 quotationNextNo = 1;
    QString serviceReceiptPrefix = QStringLiteral("SR");
    qint64 serviceReceiptNextNo = 1;
    QString purchaseOrderPrefix = QStringLiteral("PO");
    qint64 purchaseOrderNextNo = 1;
    QString receiptFooter;

    // Replaces every value from the server's settings object (edits not saved are dropped).
    void hydrate(const QJsonObject &settings);

    // Currencies.
    bool isValidCode(const QString &code) const;
    QList<TilloraCurrencyOption> enabledOptions() const;
    QList<TilloraCurrencyOption> availableFor(const std::optional<QString> &code) const;
    std::optional<QString> secondaryForSave() const;
    void addCurrency(const QString &code);
    void changeCurrency(const QString &oldCode, const QString &picked);
    void setBaseCurrency(const QString &code);
    void removeCurrency(const QString &code);
    void syncSymbolTexts(bool resetText);

    // The body each panel sends: exactly its own keys.
    QJsonObject currenciesBody() const;
    QJsonObject modulesBody() const;
    QJsonObject inventoryBody() const;
    QJsonObject salesRulesBody() const;
    QJsonObject appearanceBody() const;
    QJsonObject documentsBody() const;
    static QJsonObject branchDefaultsBody(const BranchDefaultsValue &value);
};

} // namespace mirvanto
