/*
 * Keeps a quotation's data between the server's JSON and the editor, and answers questions about
 * its currencies and totals. A loaded quotation replaces the header fields and the lines, picks
 * from the dialogs change the customer or warehouse, and payload() turns the result back into a
 * request body. Business settings can later move the base currency, which the currency lookups,
 * labels and base totals then follow. Currency codes are trimmed and upper-cased before they are
 * compared, so stored and typed codes meet in one form. Readers tolerate missing or null fields by
 * using fallbacks or empty optionals instead of failing.
 */
#include "features/admin/sales/quotations/quotation_editor_state.h"

#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonArray>

#include <atomic>
#include <cmath>

namespace mirvanto {

namespace {

const QString kProduct = QStringLiteral("PRODUCT");
const QString kManual = QStringLiteral("MANUAL");

// An invalid date gives an empty string here, not an error.
QString dateText(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Applied both when a code is stored and when it is looked up; a code that skipped it, such as "
// usd", would miss the "USD" entry in the rate and symbol maps.
QString upperTrimmed(const QString &s)
{
    return s.trimmed().toUpper();
}

} // namespace

// Keys come from one counter for the whole process, so a key stays tied to its line when others
// are removed or reordered, which a list index would not. The atomic increment keeps keys distinct
// even across threads.
quint64 QuotationLine::nextKey()
{
    static std::atomic<quint64> next{1};
    return next++;
}

QuotationEditorState::QuotationEditorState(QDate today)
    : issueDate(dateText(today))
{}

// ---- Readers -------------------------------------------------------------------------------

QString QuotationEditorState::str(const QJsonValue &value, const QString &fallback)
{
    // Missing, null and blank text all end in the fallback; anything else comes back trimmed.
    if (value.isUndefined() || value.isNull()) return fallback;
    const QString text = lenient::textForm(value).trimmed();
    return text.isEmpty() ? fallback : text;
}

std::optional<qint64> QuotationEditorState::asInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        // JSON numbers arrive as doubles, and a fraction is cut toward zero: 7.9 becomes 7 and
        // -7.9 becomes -7.
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return qint64(std::trunc(d));
    }
    if (value.isString()) {
        bool ok = false;
        // The whole string has to be an integer, so "12" is read as 12 while "12.5" gives no
        // value, unlike the number 12.5.
        const qint64 n = value.toString().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// Only undefined and null count as absent. An empty string ends the search, so an empty
// "product_sku" is taken even when "sku" holds text.
QJsonValue QuotationEditorState::firstPresent(const QJsonObject &row,
                                              std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = row.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull()) return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// An empty optional as fallback means the base currency. The fallback itself isn't checked for
// blankness, so the result is blank when both are.
QString QuotationEditorState::normalizeCurrency(const QString &code,
                                                const std::optional<QString> &fallback) const
{
    const QString c = upperTrimmed(code);
    if (!c.isEmpty()) return c;
    return upperTrimmed(fallback.value_or(baseCurrency));
}

// ---- Quotation data ------------------------------------------------------------------------

void QuotationEditorState::applyQuotation(const QJsonObject &q, QDate today)
{
    const std::optional<qint64> customer = asInt(q.value(QStringLiteral("customer")));
    // The display name wins whenever it is present, even if blank; "customer_name" is read only
    // when it is missing or null.
    const QJsonValue display = q.value(QStringLiteral("customer_name_display"));
    const QString name =
        str(display.isUndefined() || display.isNull() ? q.value(QStringLiteral("customer_name"))
                                                      : display);
    const std::optional<qint64> warehouse = asInt(q.value(QStringLiteral("warehouse")));
    const QString warehouseName = str(q.value(QStringLiteral("warehouse_name")));
    const QJsonArray items = q.value(QStringLiteral("items")).toArray();

    // The base has to be set before the lines are read, because lineFromSavedItem gives a line
    // without a currency the base in force at that moment. A reply without a base leaves both the
    // base and the working currency alone.
    const QString base = str(q.value(QStringLiteral("base_currency"))).toUpper();
    if (!base.isEmpty()) {
        baseCurrency = base;
        workingCurrency = base;
    }
    const QJsonValue enabled = q.value(QStringLiteral("enabled_currencies"));
    // A missing or empty array keeps the currencies already known.
    if (enabled.isArray() && !enabled.toArray().isEmpty()) {
        QStringList codes;
        for (const QJsonValue &v : enabled.toArray()) {
            const QString c = upperTrimmed(lenient::textForm(v));
            if (!c.isEmpty()) codes << c;
        }
        enabledCurrencies = codes;
    }
    const QJsonValue symbols = q.value(QStringLiteral("currency_symbols"));
    // An object replaces the whole symbol map, even an empty one; any other value leaves the map
    // as it is.
    if (symbols.isObject()) {
        currencySymbols.clear();
        const QJsonObject map = symbols.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            currencySymbols.insert(upperTrimmed(it.key()), lenient::textForm(it.value()));
    }
    const QString baseSymbol = str(q.value(QStringLiteral("base_currency_symbol")));
    if (!baseSymbol.isEmpty()) baseCurrencySymbol = baseSymbol;
    const QJsonValue rates = q.value(QStringLiteral("fx_rates"));
    if (rates.isObject()) {
        fxRates.clear();
        const QJsonObject map = rates.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QString c = upperTrimmed(it.key());
            const Decimal r = lenient::toDecimalStrippingCommas(it.value());
            // Zero and negative rates are dropped, so a currency with no usable rate is simply
            // absent and fxRateForCurrency can report it as unknown.
            if (!c.isEmpty() && r.isPositive()) fxRates.insert(c, r);
        }
    }

    // A reply without a readable id keeps the current one.
    if (const auto id = asInt(q.value(QStringLiteral("id")))) quotationId = id;
    quoteNumber = str(q.value(QStringLiteral("quote_no")));
    status = str(q.value(QStringLiteral("status")), QStringLiteral("DRAFT"));

    warehouseId = warehouse;
    // The id decides here: a warehouse name without an id selects nothing.
    if (warehouse) {
        selectedWarehouse =
            QJsonObject{{QStringLiteral("id"), *warehouse},
                        {QStringLiteral("name"),
                         warehouseName.isEmpty() ? QStringLiteral("Warehouse") : warehouseName}};
    } else {
        selectedWarehouse.reset();
    }

    customerId = customer;
    customerName = name;
    // For the customer the name decides. A name without an id is still a selection, which
    // payload() sends as "customer_name"; an id without a name leaves the selection empty, but
    // customerId is still sent.
    if (!name.isEmpty()) {
        QJsonObject c{{QStringLiteral("name"), name}};
        if (customer) c.insert(QStringLiteral("id"), *customer);
        selectedCustomer = c;
    } else {
        selectedCustomer.reset();
    }

    issueDate = str(q.value(QStringLiteral("issue_date")), dateText(today));
    validUntil = str(q.value(QStringLiteral("valid_until")));
    note = str(q.value(QStringLiteral("note")));

    // Lines are rebuilt with new keys, so a key taken before this call no longer finds a line.
    lines.clear();
    for (const QJsonValue &v : items) {
        if (v.isObject()) lines << lineFromSavedItem(v.toObject());
    }
}

QuotationLine QuotationEditorState::lineFromSavedItem(const QJsonObject &item) const
{
    QuotationLine line;
    line.key = QuotationLine::nextKey();
    // A missing source counts as a product, and any value other than PRODUCT, in whatever case,
    // becomes a manual line.
    const bool product = str(item.value(QStringLiteral("source")), kProduct).toUpper() == kProduct;
    line.source = product ? kProduct : kManual;
    // Tries the field specific to the source, then "item_name" if that field is missing or null,
    // then the fixed word. A blank specific name goes straight to the fixed word.
    const auto nameOf = [&item](const char *first, const QString &fallback) {
        const QJsonValue v = item.value(QLatin1String(first));
        return str(v.isUndefined() || v.isNull() ? item.value(QStringLiteral("item_name")) : v,
                   fallback);
    };
    line.name = product ? nameOf("product_name", QStringLiteral("Product"))
                        : nameOf("manual_name", QStringLiteral("Item"));
    if (product) line.productId = asInt(item.value(QStringLiteral("product")));
    line.sku = str(firstPresent(item, {"product_sku", "sku", "code"}));
    line.quantity = lenient::toDecimalStrippingCommas(item.value(QStringLiteral("qty")));
    line.unitPrice = lenient::toDecimalStrippingCommas(item.value(QStringLiteral("unit_price")));
    // The base is written into the line as its own currency, so a later change of base doesn't
    // alter what the line was priced in.
    line.currency = normalizeCurrency(str(item.value(QStringLiteral("unit_currency"))));
    line.note = str(item.value(QStringLiteral("note")));
    return line;
}

// Takes over only the identity and status, leaving the header and lines as edited. The reply is
// expected to carry the id, since quotationId is overwritten even when none can be read.
void QuotationEditorState::applySaveReply(const QJsonObject &reply)
{
    quotationId = asInt(reply.value(QStringLiteral("id")));
    quoteNumber = str(reply.value(QStringLiteral("quote_no")));
    status = str(reply.value(QStringLiteral("status")), QStringLiteral("DRAFT"));
}

// Without items the body holds the header alone and has no "items" key at all, which differs from
// sending an empty list.
QJsonObject QuotationEditorState::payload(bool includeItems) const
{
    QJsonObject body;
    if (warehouseId) body.insert(QStringLiteral("warehouse"), *warehouseId);
    // Either the id or the typed name is sent, never both.
    if (customerId)
        body.insert(QStringLiteral("customer"), *customerId);
    else
        body.insert(QStringLiteral("customer_name"), customerName.trimmed());
    body.insert(QStringLiteral("issue_date"), issueDate.trimmed());
    // A blank end date is left out, while the note below is sent even when empty, so a cleared
    // note still reaches the server.
    if (!validUntil.trimmed().isEmpty())
        body.insert(QStringLiteral("valid_until"), validUntil.trimmed());
    body.insert(QStringLiteral("note"), note.trimmed());
    if (!includeItems) return body;
    QJsonArray items;
    for (const QuotationLine &line : lines) {
        QJsonObject item{{QStringLiteral("source"), line.source}};
        if (line.isProduct()) {
            item.insert(QStringLiteral("product"), line.productId ? QJsonValue(*line.productId)
                                                                  : QJsonValue(QJsonValue::Null));
        } else {
            item.insert(QStringLiteral("manual_name"), line.name);
        }
        // Quantities go out with three decimals and prices with four: 2.5 at 10 is sent as 2.500
        // and 10.0000.
        item.insert(QStringLiteral("qty"), line.quantity.fixed(3));
        item.insert(QStringLiteral("unit_currency"), normalizeCurrency(line.currency));
        item.insert(QStringLiteral("unit_price"), line.unitPrice.fixed(4));
        if (!line.note.trimmed().isEmpty())
            item.insert(QStringLiteral("note"), line.note.trimmed());
        items.append(item);
    }
    body.insert(QStringLiteral("items"), items);
    return body;
}

// Keeps the whole picked row but overwrites "name" with the resolved one, so a row that only has
// "full_name" can still be read through "name". A row without a readable id clears customerId, and
// payload() then falls back to the name.
void QuotationEditorState::setCustomer(const QJsonObject &row)
{
    const QString name =
        str(firstPresent(row, {"name", "full_name", "customer_name"}), QStringLiteral("Customer"));
    QJsonObject copy = row;
    copy.insert(QStringLiteral("name"), name);
    selectedCustomer = copy;
    customerId = asInt(row.value(QStringLiteral("id")));
    customerName = name;
}

void QuotationEditorState::setWarehouse(const QJsonObject &row)
{
    const QString name =
        str(firstPresent(row, {"name", "warehouse_name"}), QStringLiteral("Warehouse"));
    QJsonObject copy = row;
    copy.insert(QStringLiteral("name"), name);
    selectedWarehouse = copy;
    // Without a readable id the warehouse is shown as selected but left out of payload().
    warehouseId = asInt(row.value(QStringLiteral("id")));
}

// Returns the first obstacle as text for the user, or nothing when conversion may go ahead. One
// manual line, or one product line without a product id, is enough to refuse the whole quotation.
std::optional<QString> QuotationEditorState::conversionRefusal() const
{
    if (!quotationId) return QStringLiteral("Create the quotation first.");
    if (!isDraft()) return QStringLiteral("Only draft quotations can be converted.");
    if (lines.isEmpty()) return QStringLiteral("Add at least one quotation item first.");
    for (const QuotationLine &line : lines) {
        if (!line.isProduct() || !line.productId)
            return QStringLiteral("Only product quotation items can be converted to invoice.");
    }
    return std::nullopt;
}

TilloraDocumentStatus QuotationEditorState::documentStatus() const
{
    const QString s = status.trimmed().toUpper();
    if (s == QStringLiteral("SENT")) return TilloraDocumentStatus::pending;
    if (s == QStringLiteral("ACCEPTED")) return TilloraDocumentStatus::completed;
    if (s == QStringLiteral("CANCELLED") || s == QStringLiteral("EXPIRED"))
        return TilloraDocumentStatus::cancelled;
    // Unlisted statuses also land here, so this result doesn't prove that the status is DRAFT.
    return TilloraDocumentStatus::draft;
}

// ---- Currency context ----------------------------------------------------------------------

std::optional<QString> QuotationEditorState::applyBusinessContext(
    std::optional<qint64> business, const std::optional<TilloraBusinessCurrencySettings> &settings)
{
    if (business) businessId = business;
    // Without settings only the business id is taken; currencies and symbols stay as they were.
    if (!settings) return std::nullopt;
    // The base the editor assumed until now (its default, or the loaded quotation's).
    const QString previousBase = upperTrimmed(baseCurrency);
    const QString base = upperTrimmed(settings->baseCurrency);
    if (!base.isEmpty()) baseCurrency = base;
    QStringList enabled;
    for (const QString &code : settings->enabledCurrencies) {
        const QString c = upperTrimmed(code);
        if (!c.isEmpty()) enabled << c;
    }
    if (enabled.isEmpty()) enabled << baseCurrency;
    // The base must be in the list, because the check on the working currency below looks there.
    // With base USD and only EUR enabled the list becomes USD, EUR.
    if (!enabled.contains(baseCurrency)) enabled.prepend(baseCurrency);
    enabledCurrencies = enabled;
    currencySymbols.clear();
    for (auto it = settings->currencySymbols.cbegin(); it != settings->currencySymbols.cend();
         ++it) {
        const QString code = upperTrimmed(it.key());
        const QString symbol = it.value().trimmed();
        if (!code.isEmpty() && !symbol.isEmpty()) currencySymbols.insert(code, symbol);
    }
    const QString baseSymbol = settings->baseCurrencySymbol.trimmed();
    baseCurrencySymbol =
        baseSymbol.isEmpty() ? TilloraCurrencies::defaultSymbolFor(baseCurrency) : baseSymbol;
    const QString working = upperTrimmed(workingCurrency);
    // A working currency that only followed the assumed base follows the business's base, unless
    // lines were already written in it.
    const bool keep = !working.isEmpty() && enabledCurrencies.contains(working) &&
                      (working != previousBase || baseCurrency == previousBase || !lines.isEmpty());
    // Say the base moves from USD to EUR. A working USD becomes EUR when there are no lines, but
    // stays when lines exist and USD is enabled. A working GBP stays as long as it is enabled.
    workingCurrency = keep ? working : baseCurrency;
    // The base always converts at 1. A rate left from when this code was foreign would come back
    // into use if the base changed again.
    fxRates.remove(baseCurrency);
    for (const QString &code : enabledCurrencies) {
        // The first enabled currency besides the base is handed to the caller; nothing is returned
        // when the base stands alone.
        if (code != baseCurrency) return code;
    }
    return std::nullopt;
}

// Looks in order at the base (rate 1), the stored rates and the rate remembered with the working
// currency. An empty result means unknown and must not be treated as 1. A blank code counts as the
// base.
std::optional<Decimal> QuotationEditorState::fxRateForCurrency(const QString &code) const
{
    const QString c = upperTrimmed(code);
    if (c.isEmpty() || c == upperTrimmed(baseCurrency)) return Decimal::fromInt(1);
    const Decimal stored = fxRates.value(c);
    if (stored.isPositive()) return stored;
    if (c == upperTrimmed(workingCurrency) && workingFxRate && workingFxRate->isPositive())
        return workingFxRate;
    return std::nullopt;
}

// Besides storing the rate, this makes the code the working currency. The working currency and its
// rate are set together because fxRateForCurrency trusts the pair. Blank codes, the base and rates
// that aren't positive change nothing.
void QuotationEditorState::rememberFxRate(const QString &code, Decimal rate)
{
    const QString c = upperTrimmed(code);
    if (c.isEmpty() || c == upperTrimmed(baseCurrency) || !rate.isPositive()) return;
    fxRates.insert(c, rate);
    workingCurrency = c;
    workingFxRate = rate;
}

QStringList QuotationEditorState::lineCurrencies() const
{
    QStringList out{upperTrimmed(baseCurrency)};
    for (const QuotationLine &line : lines) {
        const QString c = upperTrimmed(line.currency);
        if (!c.isEmpty() && !out.contains(c)) out << c;
    }
    return out;
}

// Each code appears once, in order of first mention. Base USD, enabled EUR and USD, a line in GBP
// and working EUR give USD, EUR, GBP. Line currencies are included so that a line keeps its choice
// after its currency is disabled.
QStringList QuotationEditorState::availableCurrencies() const
{
    QStringList out;
    const auto add = [&out](const QString &code) {
        const QString c = upperTrimmed(code);
        if (!c.isEmpty() && !out.contains(c)) out << c;
    };
    add(baseCurrency);
    for (const QString &c : enabledCurrencies)
        add(c);
    for (const QString &c : lineCurrencies())
        add(c);
    add(workingCurrency);
    return out;
}

QString QuotationEditorState::currencySymbol(const QString &code) const
{
    const QString c = normalizeCurrency(code);
    // The base has its own symbol field, which outranks the map; the built-in default comes last.
    if (c == upperTrimmed(baseCurrency) && !baseCurrencySymbol.trimmed().isEmpty())
        return baseCurrencySymbol.trimmed();
    const QString own = currencySymbols.value(c).trimmed();
    if (!own.isEmpty()) return own;
    return TilloraCurrencies::defaultSymbolFor(c);
}

int QuotationEditorState::currencyDecimals(const QString &code) const
{
    return TilloraCurrencies::decimalPlacesFor(normalizeCurrency(code));
}

QString QuotationEditorState::moneyPattern(int decimals)
{
    return NumberFormat::fixedPattern(qBound(0, decimals, 4));
}

QString QuotationEditorState::money(Decimal amount, const QString &code, bool compact) const
{
    const QString c = normalizeCurrency(code);
    const QString symbol = currencySymbol(c).trimmed();
    QString number;
    // The short form ("1.2K") only abbreviates; the amount itself stays exact.
    if (compact) {
        // When no short form is available, number stays empty and the full amount is written
        // below.
        if (const auto shortened = NumberFormat::compact(amount)) number = *shortened;
    }
    if (number.isEmpty()) number = amount.groupedFixed(qBound(0, currencyDecimals(c), 4));
    // The symbol follows the number without a space, and the code stands in when there is no
    // symbol.
    return number + (symbol.isEmpty() ? c : symbol);
}

QString QuotationEditorState::currencyLabel(const QString &code) const
{
    const QString c = normalizeCurrency(code);
    const QString symbol = currencySymbol(c).trimmed();
    if (symbol.isEmpty() || symbol == c) return c;
    return c + QLatin1Char(' ') + symbol;
}

// The rate reads as units of the given currency for one unit of base: at 0.92, with the symbols $
// and €, the text is "1 $ = € 0.92".
QString QuotationEditorState::rateSentence(const QString &code) const
{
    const auto rate = fxRateForCurrency(code);
    if (!rate || !rate->isPositive()) return QStringLiteral("Not available");
    // Shown only: at most four decimals of the rate.
    return QStringLiteral("1 ") + currencySymbol(baseCurrency) + QStringLiteral(" = ") +
           currencySymbol(code) + QLatin1Char(' ') + rate->groupedUpTo(4);
}

// ---- Totals --------------------------------------------------------------------------------

std::optional<Decimal> QuotationEditorState::lineTotalInBase(const QuotationLine &line) const
{
    const QString c = upperTrimmed(line.currency);
    if (c == upperTrimmed(baseCurrency)) return line.total();
    const auto rate = fxRateForCurrency(c);
    if (!rate || !rate->isPositive()) return std::nullopt;
    return sales_amounts::toBase(line.total(), *rate);
}

Decimal QuotationEditorState::subtotalBase() const
{
    Decimal sum;
    for (const QuotationLine &line : lines)
        sum += lineTotalInBase(line).value_or(Decimal());
    return sum;
}

// Adds up the lines in their own currency, so no rate is involved and the sum exists even where
// lineTotalInBase has no value.
Decimal QuotationEditorState::totalForCurrency(const QString &code) const
{
    const QString c = upperTrimmed(code);
    Decimal sum;
    for (const QuotationLine &line : lines) {
        if (upperTrimmed(line.currency) == c) sum += line.total();
    }
    return sum;
}

QString QuotationEditorState::qtyText(Decimal quantity)
{
    return quantity.groupedUpTo(4);
}

} // namespace mirvanto
