/*
 * Reads the business settings record into typed values, keeps the currency choices consistent
 * while they are edited, and builds a separate JSON body for each group of settings. The
 * settings_readers helpers and the small text and flag readers decide what a missing or malformed
 * value means, and hydrate applies them to every field. The currency options have to be filled
 * before hydrate runs, because stored codes are checked against them. The currency editing methods
 * share the enabled list, base, secondary and symbol texts, and end by recomputing what depends on
 * their change.
 */
#include "features/admin/settings/models/settings_values.h"

#include "core/utils/lenient.h"

#include <QJsonArray>
#include <QSet>
#include <QUrl>

namespace mirvanto {

namespace settings_readers {

// Accepts both a paged reply, an object with a "results" array, and a bare array. Any other shape
// gives an empty list, so callers cannot tell it from a reply without rows.
QList<QJsonObject> listOf(const QJsonValue &value)
{
    if (value.isObject() && value.toObject().value(QStringLiteral("results")).isArray())
        return lenient::objectsOf(value.toObject().value(QStringLiteral("results")).toArray());
    if (value.isArray()) return lenient::objectsOf(value.toArray());
    return {};
}

std::optional<qint64> idOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The round trip through an integer accepts only whole numbers: 7.0 gives 7, while 7.5
        // gives none instead of being cut to another record's id.
        if (d == double(qint64(d))) return qint64(d);
        return std::nullopt;
    }
    const auto text = lenient::textFormOrNull(value);
    if (!text) return std::nullopt;
    bool ok = false;
    // An id sent as text is accepted too, so " 12 " gives 12; text that is not a whole number
    // gives none.
    const qint64 n = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Keys are trimmed and raised to capitals to match the currency codes used elsewhere. Entries with
// a blank key or blank text are dropped, and when two keys become equal the one visited later
// wins.
QMap<QString, QString> stringMap(const QJsonValue &value)
{
    QMap<QString, QString> out;
    if (!value.isObject()) return out;
    const QJsonObject map = value.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = it.key().trimmed().toUpper();
        const QString text = lenient::textForm(it.value()).trimmed();
        if (!key.isEmpty() && !text.isEmpty()) out.insert(key, text);
    }
    return out;
}

QString absoluteMediaUrl(const QJsonValue &value, const QUrl &apiBase)
{
    const QString text = lenient::textForm(value).trimmed();
    if (text.isEmpty()) return text;
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://")))
        return text;
    // Only scheme and authority are taken, so a path in the API base is left out: with a base path
    // of "/api", "media/a.png" becomes the origin followed by "/media/a.png".
    const QString origin = apiBase.scheme() + QStringLiteral("://") + apiBase.authority();
    return origin + (text.startsWith(QLatin1Char('/')) ? text : QLatin1Char('/') + text);
}

QList<SettingsOption> optionsOf(const QJsonValue &reply)
{
    QList<SettingsOption> out;
    for (const QJsonObject &row : listOf(reply)) {
        SettingsOption option;
        option.id = idOf(row.value(QStringLiteral("id"))).value_or(0);
        // A missing or unreadable id was turned into 0 above, so this one test skips it together
        // with zero and negative ids.
        if (option.id <= 0) continue;
        option.name = lenient::textForm(row.value(QStringLiteral("name")), QStringLiteral("-"));
        option.branchId = idOf(row.value(QStringLiteral("branch")));
        out.append(option);
    }
    return out;
}

} // namespace settings_readers

const QList<QPair<QString, QString>> &settingsLanguages()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("somali"), QStringLiteral("Somali")},
        {QStringLiteral("arabic"), QStringLiteral("Arabic")},
        {QStringLiteral("english"), QStringLiteral("English")},
    };
    return list;
}

// The match is exact, without trimming or case folding, so "English" is not recognised and reads
// as "somali". branchDefaultsBody uses a different fallback, "english", when writing.
QString settingsLanguageOrDefault(const QJsonValue &value)
{
    const QString text = lenient::textForm(value);
    for (const auto &language : settingsLanguages())
        if (language.first == text) return text;
    return QStringLiteral("somali");
}

namespace {

QString textOr(const QJsonObject &map, const char *key, const QString &fallback)
{
    const QJsonValue v = map.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) return fallback;
    return lenient::textForm(v, fallback);
}

// Suits settings that are off by default: only a JSON true turns them on, and missing, null, 1 or
// the text "true" read as off.
bool strictTrue(const QJsonObject &map, const char *key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

// The counterpart for settings that are on by default: only a JSON false turns them off.
bool notStrictFalse(const QJsonObject &map, const char *key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    return !(v.isBool() && !v.toBool());
}

// Keeps an absent value apart from an empty one, which the theme fallbacks in hydrate depend on.
std::optional<QString> optionalText(const QJsonObject &map, const char *key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    return lenient::textForm(v);
}

QJsonValue idValue(const std::optional<qint64> &id)
{
    return id ? QJsonValue(*id) : QJsonValue();
}

} // namespace

// The comparison is case-sensitive, so codes must be in capitals already if the options are. With
// no options loaded every code is invalid.
bool BusinessSettingsValues::isValidCode(const QString &code) const
{
    for (const TilloraCurrencyOption &o : currencyOptions)
        if (o.code == code) return true;
    return false;
}

void BusinessSettingsValues::hydrate(const QJsonObject &s)
{
    // Base: the stored code, or with none stored the one the device last read, when it is
    // offered; while no currency is offered it is kept as it is (the panel cannot be saved
    // then). Otherwise no base is chosen: never a guess such as the first option.
    QString storedBase = textOr(s, "base_currency", QString()).trimmed().toUpper();
    if (storedBase.isEmpty()) storedBase = TilloraCurrencies::cachedBaseCurrency();
    baseCurrency = currencyOptions.isEmpty() || isValidCode(storedBase) ? storedBase : QString();

    const QString storedSecondary = textOr(s, "secondary_currency", QString()).trimmed().toUpper();
    secondaryCurrency.reset();
    // The stored text was raised to capitals, so the word "null" is caught here as "NULL" and
    // means no secondary currency.
    if (!storedSecondary.isEmpty() && storedSecondary != QStringLiteral("NULL") &&
        isValidCode(storedSecondary))
        secondaryCurrency = storedSecondary;

    currencySymbols = settings_readers::stringMap(s.value(QStringLiteral("currency_symbols")));

    // Unknown and repeated codes are skipped and the first occurrence keeps its place. The
    // resulting order matters, since secondaryForSave takes the first code that is not the base.
    enabledCurrencies.clear();
    const QJsonValue enabled = s.value(QStringLiteral("enabled_currencies"));
    if (enabled.isArray()) {
        for (const QJsonValue &item : enabled.toArray()) {
            const QString code = lenient::textForm(item).trimmed().toUpper();
            if (isValidCode(code) && !enabledCurrencies.contains(code))
                enabledCurrencies.append(code);
        }
    }
    // A chosen base is always enabled; if the stored list lacks it, it goes to the front.
    if (!baseCurrency.isEmpty() && !enabledCurrencies.contains(baseCurrency))
        enabledCurrencies.prepend(baseCurrency);
    // A secondary equal to the base or not enabled is replaced. With base USD, enabled USD, SOS,
    // KES and a stored EUR, it becomes SOS. When none is stored, none is filled in here.
    if (secondaryCurrency == baseCurrency ||
        (secondaryCurrency && !enabledCurrencies.contains(*secondaryCurrency)))
        secondaryCurrency = secondaryForSave();
    // Needs the symbols and the final enabled list from above; passing true discards texts typed
    // before this refill.
    syncSymbolTexts(true);

    defaults.language = settingsLanguageOrDefault(s.value(QStringLiteral("default_language")));
    defaults.salesWarehouse =
        settings_readers::idOf(s.value(QStringLiteral("default_sales_warehouse")));
    defaults.serviceWarehouse =
        settings_readers::idOf(s.value(QStringLiteral("default_service_warehouse")));
    defaults.salesReceiptAccount =
        settings_readers::idOf(s.value(QStringLiteral("default_sales_receipt_account")));
    defaults.serviceReceiptAccount =
        settings_readers::idOf(s.value(QStringLiteral("default_service_receipt_account")));
    defaults.purchasePaymentAccount =
        settings_readers::idOf(s.value(QStringLiteral("default_purchase_payment_account")));

    servicesEnabled = strictTrue(s, "services_enabled");
    autoCurrencyExchangeEnabled = notStrictFalse(s, "auto_currency_exchange_enabled");
    inventoryAllowNegative = strictTrue(s, "inventory_allow_negative");
    productImagesEnabled = strictTrue(s, "product_images_enabled");
    salesAllowDiscount = notStrictFalse(s, "sales_allow_discount");
    requireCashSessionForPos = strictTrue(s, "require_cash_session_for_pos");
    inventoryConsumptionMode = textOr(s, "inventory_consumption_mode", QStringLiteral("log_only"));
    dailycashMode = textOr(s, "dailycash_mode", QStringLiteral("DAILY"));

    themeName = themeNameFromStorage(optionalText(s, "theme_name"));
    appearanceMode = appearanceModeFromStorage(optionalText(s, "appearance_mode"));
    const std::optional<QString> themeText = optionalText(s, "theme_name");
    const std::optional<QString> invoiceText = optionalText(s, "sales_invoice_theme_name");
    // Each document theme falls back in steps: its own value, then the sales invoice theme, then
    // the general theme. Only an absent or null value moves on to the next step; an empty text
    // counts as present.
    const std::optional<QString> invoiceOrTheme = invoiceText ? invoiceText : themeText;
    salesInvoiceTheme = themeNameFromStorage(invoiceOrTheme);
    auto documentTheme = [&](const char *key) {
        const std::optional<QString> own = optionalText(s, key);
        return themeNameFromStorage(own ? own : invoiceOrTheme);
    };
    quotationTheme = documentTheme("quotation_theme_name");
    serviceReceiptTheme = documentTheme("service_receipt_theme_name");
    purchaseOrderTheme = documentTheme("purchase_order_theme_name");

    salesDefaultTaxRate = textOr(s, "sales_default_tax_rate", QStringLiteral("0.00"));
    saleInvoicePrefix = textOr(s, "sale_invoice_prefix", QStringLiteral("INV"));
    quotationPrefix = textOr(s, "quotation_prefix", QStringLiteral("QT"));
    serviceReceiptPrefix = textOr(s, "service_receipt_prefix", QStringLiteral("SR"));
    purchaseOrderPrefix = textOr(s, "purchase_order_prefix", QStringLiteral("PO"));
    // Missing or unreadable counters start at 1. A readable number is taken as it is, without a
    // range check.
    saleInvoiceNextNo =
        settings_readers::idOf(s.value(QStringLiteral("sale_invoice_next_no"))).value_or(1);
    quotationNextNo =
        settings_readers::idOf(s.value(QStringLiteral("quotation_next_no"))).value_or(1);
    serviceReceiptNextNo =
        settings_readers::idOf(s.value(QStringLiteral("service_receipt_next_no"))).value_or(1);
    purchaseOrderNextNo =
        settings_readers::idOf(s.value(QStringLiteral("purchase_order_next_no"))).value_or(1);
    receiptFooter = textOr(s, "receipt_footer", QString());
}

// The result follows the order of the enabled codes, not that of the options. A code without an
// option is left out, and the break limits each code to one entry.
QList<TilloraCurrencyOption> BusinessSettingsValues::enabledOptions() const
{
    QList<TilloraCurrencyOption> out;
    for (const QString &code : enabledCurrencies)
        for (const TilloraCurrencyOption &o : currencyOptions)
            if (o.code == code) {
                out.append(o);
                break;
            }
    return out;
}

// Offers currencies not yet enabled, plus the row's own code, so that a picker for an existing row
// still contains its current choice. Passing none suits adding a new row.
QList<TilloraCurrencyOption>
BusinessSettingsValues::availableFor(const std::optional<QString> &code) const
{
    QList<TilloraCurrencyOption> out;
    for (const TilloraCurrencyOption &o : currencyOptions)
        if (!enabledCurrencies.contains(o.code) || (code && o.code == *code)) out.append(o);
    return out;
}

// The secondary follows from list order: the first enabled code other than the base, or none when
// the base stands alone.
std::optional<QString> BusinessSettingsValues::secondaryForSave() const
{
    for (const QString &code : enabledCurrencies)
        if (code != baseCurrency) return code;
    return std::nullopt;
}

void BusinessSettingsValues::syncSymbolTexts(bool resetText)
{
    // Iterating by hand is needed because erasing invalidates the current iterator; erase returns
    // the next one to go on from.
    for (auto it = symbolTexts.begin(); it != symbolTexts.end();) {
        if (!enabledCurrencies.contains(it.key()))
            it = symbolTexts.erase(it);
        else
            ++it;
    }
    for (const QString &code : enabledCurrencies) {
        // Without a reset only newly enabled codes get their stored symbol, so text the user has
        // typed for the others survives. A code with no stored symbol starts empty.
        if (!symbolTexts.contains(code) || resetText)
            symbolTexts.insert(code, currencySymbols.value(code));
    }
}

// Blank and already enabled codes are ignored. An existing secondary is kept; otherwise the added
// code takes that place. With only USD enabled as base, adding "sos " appends SOS and makes it the
// secondary.
void BusinessSettingsValues::addCurrency(const QString &code)
{
    const QString picked = code.trimmed().toUpper();
    if (picked.isEmpty() || enabledCurrencies.contains(picked)) return;
    enabledCurrencies.append(picked);
    if (!secondaryCurrency)
        secondaryCurrency = picked == baseCurrency ? std::nullopt : std::optional<QString>(picked);
    syncSymbolTexts(false);
}

void BusinessSettingsValues::changeCurrency(const QString &oldCode, const QString &pickedCode)
{
    const QString picked = pickedCode.trimmed().toUpper();
    if (picked.isEmpty() || picked == oldCode || enabledCurrencies.contains(picked)) return;
    const int index = int(enabledCurrencies.indexOf(oldCode));
    if (index < 0) return;
    // Replacing in place keeps the row's position, and with it the order from which the secondary
    // is derived.
    enabledCurrencies[index] = picked;
    // The old code's stored and typed symbols both go, so they cannot return if that code is added
    // again before the next hydrate.
    currencySymbols.remove(oldCode);
    symbolTexts.remove(oldCode);
    // The base has to move to the new code before the secondary is recomputed, since
    // secondaryForSave compares against it. Changing USD to EUR in USD, SOS gives base EUR and
    // secondary SOS.
    if (baseCurrency == oldCode) baseCurrency = picked;
    if (secondaryCurrency == oldCode) secondaryCurrency = picked;
    secondaryCurrency = secondaryForSave();
    syncSymbolTexts(false);
}

// The code is used as given, neither raised to capitals nor added to the enabled list, so pass one
// that is already enabled.
void BusinessSettingsValues::setBaseCurrency(const QString &code)
{
    baseCurrency = code;
    secondaryCurrency = secondaryForSave();
}

void BusinessSettingsValues::removeCurrency(const QString &code)
{
    // The last enabled currency cannot be removed, which also guarantees that first() below has an
    // element.
    if (enabledCurrencies.size() <= 1 || !enabledCurrencies.contains(code)) return;
    enabledCurrencies.removeAll(code);
    // Removing the base hands its role to the first code left: from USD, SOS, KES with base USD,
    // the base becomes SOS and the secondary KES. The stored symbol stays, so adding the code
    // again restores it.
    if (baseCurrency == code) baseCurrency = enabledCurrencies.first();
    secondaryCurrency = secondaryForSave();
    syncSymbolTexts(false);
}

QJsonObject BusinessSettingsValues::currenciesBody() const
{
    QJsonObject symbols;
    // Only enabled currencies with a non-blank symbol are sent; clearing a text therefore leaves
    // its key out of the object.
    for (const QString &code : enabledCurrencies) {
        const QString text = symbolTexts.value(code).trimmed();
        if (!text.isEmpty()) symbols.insert(code, text);
    }
    QJsonObject body{
        {QStringLiteral("enabled_currencies"), QJsonArray::fromStringList(enabledCurrencies)},
        {QStringLiteral("currency_symbols"), symbols}};
    // With no base chosen the server keeps the base (and the secondary that follows from it)
    // it has.
    if (baseCurrency.isEmpty()) return body;
    // The secondary sent is derived from the list order and not read from secondaryCurrency; it is
    // null when the base is the only currency.
    const auto secondary = secondaryForSave();
    body.insert(QStringLiteral("base_currency"), baseCurrency);
    body.insert(QStringLiteral("secondary_currency"),
                secondary ? QJsonValue(*secondary) : QJsonValue());
    return body;
}

QJsonObject BusinessSettingsValues::modulesBody() const
{
    return QJsonObject{
        {QStringLiteral("services_enabled"), servicesEnabled},
        {QStringLiteral("auto_currency_exchange_enabled"), autoCurrencyExchangeEnabled}};
}

QJsonObject BusinessSettingsValues::inventoryBody() const
{
    return QJsonObject{{QStringLiteral("inventory_allow_negative"), inventoryAllowNegative},
                       {QStringLiteral("inventory_consumption_mode"), inventoryConsumptionMode},
                       {QStringLiteral("product_images_enabled"), productImagesEnabled}};
}

// The tax rate travels as trimmed text and is not parsed or checked here.
QJsonObject BusinessSettingsValues::salesRulesBody() const
{
    return QJsonObject{{QStringLiteral("sales_default_tax_rate"), salesDefaultTaxRate.trimmed()},
                       {QStringLiteral("dailycash_mode"), dailycashMode},
                       {QStringLiteral("sales_allow_discount"), salesAllowDiscount},
                       {QStringLiteral("require_cash_session_for_pos"), requireCashSessionForPos}};
}

QJsonObject BusinessSettingsValues::appearanceBody() const
{
    return QJsonObject{{QStringLiteral("theme_name"), storageKey(themeName)},
                       {QStringLiteral("appearance_mode"), storageKey(appearanceMode)}};
}

// The themes written are the ones hydrate resolved. A quotation theme that came from the fallback
// is sent as an explicit value, and once stored it no longer follows the invoice or general theme.
QJsonObject BusinessSettingsValues::documentsBody() const
{
    return QJsonObject{
        {QStringLiteral("sale_invoice_prefix"), saleInvoicePrefix.trimmed()},
        {QStringLiteral("sale_invoice_next_no"), saleInvoiceNextNo},
        {QStringLiteral("quotation_prefix"), quotationPrefix.trimmed()},
        {QStringLiteral("quotation_next_no"), quotationNextNo},
        {QStringLiteral("service_receipt_prefix"), serviceReceiptPrefix.trimmed()},
        {QStringLiteral("service_receipt_next_no"), serviceReceiptNextNo},
        {QStringLiteral("purchase_order_prefix"), purchaseOrderPrefix.trimmed()},
        {QStringLiteral("purchase_order_next_no"), purchaseOrderNextNo},
        {QStringLiteral("sales_invoice_theme_name"), storageKey(salesInvoiceTheme)},
        {QStringLiteral("quotation_theme_name"), storageKey(quotationTheme)},
        {QStringLiteral("service_receipt_theme_name"), storageKey(serviceReceiptTheme)},
        {QStringLiteral("purchase_order_theme_name"), storageKey(purchaseOrderTheme)},
        {QStringLiteral("receipt_footer"), receiptFooter.trimmed()},
    };
}

// Works on the value passed in, not on the object's own defaults, so it can serve any branch. A
// language outside the three kept ones is sent as "english", and an unset warehouse or account as
// null.
QJsonObject BusinessSettingsValues::branchDefaultsBody(const BranchDefaultsValue &value)
{
    QString language = value.language;
    bool known = false;
    for (const auto &l : settingsLanguages())
        known = known || l.first == language;
    if (!known) language = QStringLiteral("english");
    return QJsonObject{
        {QStringLiteral("default_language"), language},
        {QStringLiteral("default_sales_warehouse"), idValue(value.salesWarehouse)},
        {QStringLiteral("default_service_warehouse"), idValue(value.serviceWarehouse)},
        {QStringLiteral("default_sales_receipt_account"), idValue(value.salesReceiptAccount)},
        {QStringLiteral("default_service_receipt_account"), idValue(value.serviceReceiptAccount)},
        {QStringLiteral("default_purchase_payment_account"),
         idValue(value.purchasePaymentAccount)}};
}

} // namespace mirvanto
