/*
 * Turns the loosely shaped JSON of an invoice or quotation, and of its business, into the display
 * values of one printed document. The merge and mapping functions prepare that JSON: they lay
 * settings over the business, rebuild a business block from the document, or give a quotation the
 * keys of an invoice. InvoiceDocumentData::from then reads both objects through ordered key lists,
 * where the first value that is not null wins. It builds the items before the currency totals and
 * the FX text, because both are worked out from the items, and composes the QR text last from the
 * finished fields.
 */
#include "features/admin/sales/documents/invoice_document_data.h"

#include "core/money/decimal.h"
#include "core/network/api_client.h"
#include "core/theme/tillora_theme_palette.h"
#include "core/utils/lenient.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <initializer_list>

namespace mirvanto {

namespace {

using Source = std::pair<const QJsonObject *, const char *>;

// QJsonObject::value gives Undefined for a missing key, so a missing key and an explicit null are
// treated alike. The mapping functions rely on this: a null they write still lets a later source
// supply the value.
bool isAbsent(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined();
}

// The first value that is not null (a present but empty text counts: it is taken).
QJsonValue firstPresent(std::initializer_list<Source> sources)
{
    // The order of the list is the order of precedence. Undefined at the end tells the caller that
    // no source had a value, which str, date and currencyCode turn into their own fallbacks.
    for (const auto &[object, key] : sources) {
        const QJsonValue v = object->value(QLatin1String(key));
        if (!isAbsent(v)) return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue firstPresentIn(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (!isAbsent(v)) return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QString valueText(const QJsonValue &v)
{
    return lenient::toString(v);
}

// The text rules of the document.
QString str(const QJsonValue &v, const QString &fallback = QStringLiteral("-"))
{
    // Blank text is replaced here, after the source was chosen. A business name of "  " therefore
    // wins over the document's name in firstPresent and then becomes the fallback, not the
    // document's name.
    if (isAbsent(v)) return fallback;
    const QString text = valueText(v).trimmed();
    return text.isEmpty() ? fallback : text;
}

// An amount as the server wrote it; 0 when it does not read.
Decimal amountOf(const QJsonValue &v)
{
    return lenient::toDecimalStrippingCommas(v);
}

// Normalises a code so that codes can be compared by plain equality: " usd " becomes "USD". Blank
// text and the "-" placeholder count as no currency, which leaves the choice of a default to the
// caller.
std::optional<QString> currencyCode(const QJsonValue &v)
{
    if (isAbsent(v)) return std::nullopt;
    const QString code = valueText(v).trimmed().toUpper();
    if (code.isEmpty() || code == QStringLiteral("-")) return std::nullopt;
    return code;
}

QString date(const QJsonValue &v)
{
    if (isAbsent(v)) return QStringLiteral("-");
    const QString text = valueText(v);
    if (text.isEmpty()) return QStringLiteral("-");
    // Keeps the date part of a timestamp without any time zone conversion: "2024-05-01T23:30:00Z"
    // gives "2024-05-01". The text is not checked, so anything of ten or more characters is simply
    // cut.
    if (text.size() >= 10) return text.left(10);
    // Shorter texts: an ISO 8601 date, dashes optional ("20240501").
    static const QRegularExpression isoDate(
        QStringLiteral("^\\s*([+-]?\\d{4})-?(\\d\\d)-?(\\d\\d)\\s*$"));
    const QRegularExpressionMatch m = isoDate.match(text);
    if (m.hasMatch()) {
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // The pattern checks only the digits, so QDate decides whether the day exists. "20240501"
        // becomes "2024-05-01", while "20241301" has no such month and is returned as it came.
        if (day.isValid()) return day.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return text;
}

// Decides the currency of one line. A code named on the item wins, and blank or "-" entries are
// passed over so that a later key can still answer, unlike in firstPresent. Without a code the
// filled columns decide: with base USD and secondary SHL, a line_total_slsh of 85000 gives SHL,
// and a line with neither slsh figure above 0 gives USD.
QString itemCurrency(const QJsonObject &item, const QString &base,
                     const std::optional<QString> &secondary)
{
    for (const char *key : {"unit_currency", "unitCurrency", "price_currency", "priceCurrency",
                            "currency", "currency_kind", "currencyKind"}) {
        const QJsonValue v = item.value(QLatin1String(key));
        if (isAbsent(v)) continue;
        const QString code = valueText(v).trimmed().toUpper();
        if (!code.isEmpty() && code != QStringLiteral("-")) return code;
    }
    // With no second currency, or one equal to the base, the secondary columns cannot change the
    // answer.
    if (!secondary || *secondary == base) return base;
    if (amountOf(item.value(QStringLiteral("line_total_slsh"))).isPositive()) return *secondary;
    if (amountOf(item.value(QStringLiteral("unit_price_slsh"))).isPositive()) return *secondary;
    return base;
}

// A line figure in the item's currency: the base or secondary column when above 0, else the
// plain value.
Decimal itemFigure(const QJsonObject &item, const QString &base, const QString &currency,
                   const char *plainKey, const char *baseKey, const char *secondaryKey)
{
    const QJsonValue plainValue = item.value(QLatin1String(plainKey));
    // A blank plain value counts as 0 here, so the amount parser only sees text with something in
    // it.
    const Decimal plain = !isAbsent(plainValue) && !valueText(plainValue).trimmed().isEmpty()
                              ? amountOf(plainValue)
                              : Decimal();
    const Decimal column =
        amountOf(item.value(QLatin1String(currency.toUpper() == base ? baseKey : secondaryKey)));
    // A column at 0 is taken as not filled in. With unit_price 12 and a column of 0 the result is
    // 12; with a column of 10 it is 10.
    return column.isPositive() ? column : plain;
}

// Adds up the line totals per currency and fixes the order in which they are printed: base,
// secondary, USD, SLSH, then the rest by code. With base KES and no secondary, lines of 5 EUR, 10
// USD and 300 KES give KES 300, USD 10, EUR 5. Sums of 0 or below are left out.
QList<QPair<QString, Decimal>> nativeTotalsByCurrency(const QList<InvoiceDocumentItem> &items,
                                                      const QString &base,
                                                      const std::optional<QString> &secondary)
{
    QMap<QString, Decimal> sums;
    for (const InvoiceDocumentItem &item : items)
        sums[item.currency] += item.lineTotal;
    QList<QPair<QString, Decimal>> out;
    QStringList first{base};
    if (secondary) first << *secondary;
    first << QStringLiteral("USD") << QStringLiteral("SLSH");
    for (const QString &code : first) {
        if (!sums.contains(code)) continue;
        // Taking the sum out of the map keeps a currency from being listed twice, for instance
        // when the base is itself USD, and leaves just the other currencies for the loop below.
        const Decimal sum = sums.take(code);
        if (sum.isPositive()) out.push_back({code, sum});
    }
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) // QMap: ascending codes
        if (it.value().isPositive()) out.push_back({it.key(), it.value()});
    return out;
}

// Builds the line of exchange rates for the foreign currencies that the items really use, in the
// form "1 USD = rate SLSH", joined by " | ". Gives nothing when no item is foreign or no rate
// above 0 is known, and the QR text then shows the payment status instead.
std::optional<QString> fxReferenceText(const QList<InvoiceDocumentItem> &items, const QString &base,
                                       const QJsonObject &document, const Decimal &fxRateUsed)
{
    if (base.isEmpty()) return std::nullopt; // no base to quote the rates against
    QSet<QString> foreignSet;
    for (const InvoiceDocumentItem &item : items)
        if (item.currency != base) foreignSet.insert(item.currency);
    // A QSet has no fixed order, so the codes are sorted to print the same document the same way
    // each time.
    QStringList foreign(foreignSet.begin(), foreignSet.end());
    std::sort(foreign.begin(), foreign.end());

    QMap<QString, Decimal> rates;
    const QJsonValue fxRates = document.value(QStringLiteral("fx_rates"));
    if (fxRates.isObject()) {
        const QJsonObject map = fxRates.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            // Item currencies are in upper case, so the keys of the rate map must be too, or the
            // lookup below would miss them.
            const QString code = it.key().trimmed().toUpper();
            const Decimal rate = amountOf(it.value());
            if (!code.isEmpty() && rate.isPositive()) rates.insert(code, rate);
        }
    }

    QStringList lines;
    for (const QString &code : foreign) {
        // A rate from the map comes first. The document's single rate does not say which currency
        // it is for, so it is used only when there is exactly one foreign currency; with two, a
        // currency missing from the map gets no line.
        std::optional<Decimal> rate;
        if (rates.contains(code))
            rate = rates.value(code);
        else if (foreign.size() == 1 && fxRateUsed.isPositive())
            rate = fxRateUsed;
        if (rate && rate->isPositive())
            lines << QStringLiteral("1 %1 = %2 %3").arg(base, rate->groupedUpTo(6), code);
    }
    if (lines.isEmpty()) return std::nullopt;
    return lines.join(QStringLiteral(" | "));
}

// Picks the accent colour from the first theme name found. The document's own document_theme_name
// leads, which is how the theme chosen by mapQuotationForInvoiceLayout beats the sales invoice
// theme of the business. General theme names follow the sales invoice ones, and quotation themes
// come last.
QColor documentAccent(const QJsonObject &b, const QJsonObject &d)
{
    const QJsonValue name = firstPresent({{&d, "document_theme_name"},
                                          {&b, "sales_invoice_theme_name"},
                                          {&d, "business_sales_invoice_theme_name"},
                                          {&d, "sales_invoice_theme_name"},
                                          {&b, "theme_name"},
                                          {&d, "business_theme_name"},
                                          {&b, "quotation_theme_name"},
                                          {&d, "quotation_theme_name"}});
    // No name at all is passed on as an empty optional, which leaves the default to
    // themeNameFromStorage.
    const std::optional<QString> stored =
        isAbsent(name) ? std::nullopt : std::optional<QString>(valueText(name));
    return AppColors::palette(themeNameFromStorage(stored)).primary;
}

} // namespace

// The preset for quotations. It puts the given status where the payment block would be and
// switches off the payment and accounting rows. The native currency summary also changes the data:
// it lets InvoiceDocumentData::from fall back to the document's totals when the lines add up to
// none.
StandardInvoicePdfOptions StandardInvoicePdfOptions::quotation(const QString &status)
{
    StandardInvoicePdfOptions o;
    o.documentTitle = QStringLiteral("QUOTATION");
    o.documentDetailsLabel = QStringLiteral("Quotation Details");
    o.documentNumberLabel = QStringLiteral("Quotation Number");
    o.dueDateLabel = QStringLiteral("Valid Until");
    o.paymentBlockLabel = QStringLiteral("Status");
    o.paymentBlockValue = status;
    o.showPaymentRows = false;
    o.showAccountingRows = false;
    o.useNativeCurrencySummary = true;
    o.footerFontSize = 10.2;
    o.showBaseTotalInFooter = true;
    return o;
}

QString invoiceMoney(Decimal amount, const QString &currencyCode)
{
    const QString code = currencyCode.trimmed().toUpper();
    // The clamp keeps the number of decimals between 0 and 4, whatever the currency table answers.
    const int decimals = std::clamp(TilloraCurrencies::decimalPlacesFor(code), 0, 4);
    // An amount that is not valid still prints with its code, as "- USD", so the place on the page
    // is not left blank.
    const QString number = amount.isValid() ? amount.groupedFixed(decimals) : QStringLiteral("-");
    return number + QLatin1Char(' ') + code;
}

// Turns a stored media value into an absolute URL. Empty text, "-" and the word "null" in any case
// mean that there is no image.
std::optional<QUrl> resolveMediaUrl(const QJsonValue &value)
{
    const QString text = valueText(value).trimmed();
    if (text.isEmpty() || text == QStringLiteral("-") ||
        text.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    QUrl url;
    if (text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        url = QUrl(text);
    } else {
        // A relative path is attached to the scheme, host and port of the API, without the API's
        // own path. If the base path is /api/, "media/a.png" becomes /media/a.png on that host,
        // not /api/media/a.png.
        const QUrl base = ApiClient::baseUrl();
        const QString origin = base.scheme() + QStringLiteral("://") + base.authority();
        url = QUrl(origin + (text.startsWith(QLatin1Char('/')) ? text : QLatin1Char('/') + text));
    }
    if (!url.isValid()) return std::nullopt;
    return url;
}

// Tries the item's own keys first and then the product or service nested in it. Each value has to
// resolve before it is accepted, so an image_url of "-" does not hide a usable thumbnail further
// down the list.
std::optional<QUrl> itemImageUrl(const QJsonObject &item)
{
    for (const char *key :
         {"image_url", "product_image_url", "service_image_url", "item_image_url",
          "productImageUrl", "imageUrl", "image", "photo", "thumbnail", "thumbnail_url"}) {
        if (auto url = resolveMediaUrl(item.value(QLatin1String(key)))) return url;
    }
    for (const char *nested : {"product", "service_item", "serviceItem"}) {
        const QJsonValue v = item.value(QLatin1String(nested));
        // The nested entry may be something other than an object, such as a bare id, which has no
        // image to offer.
        if (!v.isObject()) continue;
        const QJsonObject map = v.toObject();
        for (const char *key : {"image_url", "product_image_url", "imageUrl", "image", "photo",
                                "thumbnail", "thumbnail_url"}) {
            if (auto url = resolveMediaUrl(map.value(QLatin1String(key)))) return url;
        }
    }
    return std::nullopt;
}

// Gives the item objects in document order. A missing or non-array "items" yields an empty list,
// and entries that are not objects are skipped, so callers need no type checks.
QList<QJsonObject> documentItems(const QJsonObject &document)
{
    QList<QJsonObject> items;
    const QJsonValue v = document.value(QStringLiteral("items"));
    if (!v.isArray()) return items;
    for (const QJsonValue &entry : v.toArray())
        if (entry.isObject()) items.push_back(entry.toObject());
    return items;
}

// Lays the invoice settings over the business for the theme and currency keys; all other business
// fields, such as name and address, stay as they are. Without settings the business is returned
// unchanged.
QJsonObject mergeBusinessInvoiceSettings(const QJsonObject &business,
                                         const std::optional<QJsonObject> &settings)
{
    if (!settings) return business;
    const QJsonObject &s = *settings;
    const QJsonObject &b = business;
    QJsonObject merged = business;
    // A key found in neither object is written as null, which the readers treat as absent, so they
    // move on to the document's value. The sources are read from the untouched inputs, not from
    // the merged copy. For the sales invoice theme a general theme in the settings outranks the
    // specific one of the business: settings theme_name "A" against business
    // sales_invoice_theme_name "B" gives "A".
    const auto set = [&merged](const char *key, const QJsonValue &v) {
        merged.insert(QLatin1String(key), isAbsent(v) ? QJsonValue(QJsonValue::Null) : v);
    };
    set("theme_name", firstPresent({{&s, "theme_name"}, {&b, "theme_name"}}));
    set("sales_invoice_theme_name", firstPresent({{&s, "sales_invoice_theme_name"},
                                                  {&s, "theme_name"},
                                                  {&b, "sales_invoice_theme_name"}}));
    set("quotation_theme_name", firstPresent({{&s, "quotation_theme_name"},
                                              {&s, "sales_invoice_theme_name"},
                                              {&b, "quotation_theme_name"}}));
    for (const char *key : {"base_currency", "secondary_currency", "enabled_currencies",
                            "currency_symbols", "base_currency_symbol"})
        set(key, firstPresent({{&s, key}, {&b, key}}));
    return merged;
}

// Rebuilds a business object from the copies of its fields that the document carries, under the
// key names that InvoiceDocumentData::from and documentAccent look up in a business.
QJsonObject businessBlockFromDocument(const QJsonObject &d, bool quotation)
{
    QJsonObject block;
    // Absent fields are left out of the block, and the snake_case key is preferred over the
    // camelCase one.
    const auto take = [&](const char *key, std::initializer_list<const char *> from) {
        const QJsonValue v = firstPresentIn(d, from);
        if (!isAbsent(v)) block.insert(QLatin1String(key), v);
    };
    take("name", {"business_name", "businessName"});
    take("address", {"business_address", "businessAddress"});
    take("phone1", {"business_phone1", "businessPhone1"});
    take("phone2", {"business_phone2", "businessPhone2"});
    take("phone3", {"business_phone3", "businessPhone3"});
    take("phone4", {"business_phone4", "businessPhone4"});
    take("email", {"business_email", "businessEmail"});
    take("website", {"business_website", "businessWebsite"});
    take("logo", {"business_logo", "businessLogo"});
    take("theme_name", {"business_theme_name"});
    take("sales_invoice_theme_name", {"business_sales_invoice_theme_name"});
    if (quotation) take("quotation_theme_name", {"quotation_theme_name"});
    return block;
}

// Gives a quotation the keys of an invoice so that both go through the same layout. It works on a
// copy, so the items, the customer and other fields carry over, while the inserts below overwrite
// any values already there.
QJsonObject mapQuotationForInvoiceLayout(const QJsonObject &business, const QJsonObject &q)
{
    const QString status =
        str(q.value(QStringLiteral("status")), QStringLiteral("DRAFT")).toUpper();
    const QString number = str(q.value(QStringLiteral("quote_no")),
                               QStringLiteral("QT#") + valueText(q.value(QStringLiteral("id"))));
    const auto orNull = [](const QJsonValue &v) {
        return isAbsent(v) ? QJsonValue(QJsonValue::Null) : v;
    };
    // A quotation has this one total, and it serves as grand total, subtotal and balance. If it is
    // missing, the three become null and the reader tries its other keys.
    const QJsonValue total = orNull(q.value(QStringLiteral("total_usd")));
    QJsonObject mapped = q;
    mapped.insert(QStringLiteral("invoice_no"), number);
    mapped.insert(QStringLiteral("due_date"), orNull(q.value(QStringLiteral("valid_until"))));
    mapped.insert(QStringLiteral("payment_status"), status);
    mapped.insert(QStringLiteral("grand_total_usd"), total);
    mapped.insert(QStringLiteral("subtotal_usd"), total);
    mapped.insert(QStringLiteral("balance_usd"), total);
    // Discount, tax and paid amount are set to 0 to agree with a subtotal and balance equal to the
    // grand total.
    mapped.insert(QStringLiteral("discount_total_usd"), 0);
    mapped.insert(QStringLiteral("tax_total_usd"), 0);
    mapped.insert(QStringLiteral("paid_usd"), 0);
    mapped.insert(QStringLiteral("base_currency"),
                  orNull(firstPresent({{&business, "base_currency"}, {&q, "base_currency"}})));
    mapped.insert(
        QStringLiteral("secondary_currency"),
        orNull(firstPresent({{&business, "secondary_currency"}, {&q, "secondary_currency"}})));
    mapped.insert(QStringLiteral("fx_rates"), orNull(q.value(QStringLiteral("fx_rates"))));
    // documentAccent looks at this key before any other, so the quotation theme wins over the
    // sales invoice themes. A null here lets it go on to them.
    mapped.insert(QStringLiteral("document_theme_name"),
                  orNull(firstPresent({{&business, "quotation_theme_name"},
                                       {&q, "quotation_theme_name"},
                                       {&q, "business_quotation_theme_name"}})));
    return mapped;
}

// Reads the business b and the document d into display values. Most business details prefer b and
// fall back to the copies in d. The order matters: the currencies are needed to read the items,
// and the items to work out the totals and the FX text.
InvoiceDocumentData InvoiceDocumentData::from(const QJsonObject &b, const QJsonObject &d,
                                              const StandardInvoicePdfOptions &options,
                                              const QDateTime &now)
{
    InvoiceDocumentData v;
    v.documentNumber = str(firstPresent({{&d, "invoice_no"}, {&d, "quote_no"}}),
                           QStringLiteral("INV#") + valueText(d.value(QStringLiteral("id"))));
    v.businessName = str(firstPresent({{&b, "name"}, {&d, "business_name"}, {&d, "businessName"}}),
                         QStringLiteral("Business"));
    v.address =
        str(firstPresent({{&b, "address"}, {&d, "business_address"}, {&d, "businessAddress"}}), {});
    // An empty fallback is used instead of the dash, so that missing numbers can be dropped and
    // the joined line has no stray separators.
    const QString phones[] = {
        str(firstPresent({{&b, "phone1"},
                          {&b, "phone"},
                          {&b, "phone_1"},
                          {&d, "business_phone1"},
                          {&d, "businessPhone1"}}),
            {}),
        str(firstPresent({{&b, "phone2"}, {&d, "business_phone2"}}), {}),
        str(firstPresent({{&b, "phone3"}, {&d, "business_phone3"}}), {}),
        str(firstPresent({{&b, "phone4"}, {&d, "business_phone4"}}), {}),
    };
    QStringList phoneParts;
    for (const QString &phone : phones)
        if (!phone.isEmpty()) phoneParts << phone;
    v.phonesLine = phoneParts.join(QStringLiteral(" / "));
    v.email = str(firstPresent({{&b, "email"}, {&d, "business_email"}, {&d, "businessEmail"}}), {});
    v.website =
        str(firstPresent({{&b, "website"}, {&d, "business_website"}, {&d, "businessWebsite"}}), {});
    v.issueDate = date(firstPresent({{&d, "issue_date"}, {&d, "created_at"}}));
    v.dueDate = date(firstPresent({{&d, "due_date"}, {&d, "valid_until"}}));
    v.customerName = str(
        firstPresent({{&d, "customer_name_display"}, {&d, "customer_name"}, {&d, "customerName"}}));
    v.customerPhone = str(firstPresent({{&d, "customer_phone"}, {&d, "customerPhone"}}), {});
    v.customerEmail = str(firstPresent({{&d, "customer_email"}, {&d, "customerEmail"}}), {});
    v.warehouse = str(firstPresent({{&d, "warehouse_name"}, {&d, "warehouseName"}}), {});
    v.status = str(d.value(QStringLiteral("status")), QStringLiteral("DRAFT")).toUpper();
    v.paymentStatus = str(firstPresent({{&d, "payment_status"}, {&d, "paymentStatus"}}));
    v.printDate = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Put in upper case because itemCurrency, itemFigure and the totals compare it with upper-case
    // codes by equality. If neither object names a base, the cached one is used.
    v.baseCurrency = str(firstPresent({{&b, "base_currency"}, {&d, "base_currency"}}),
                         TilloraCurrencies::cachedBaseCurrency())
                         .toUpper();
    // An unusable code, blank or "-", also falls back to the base currency.
    v.invoiceCurrency = currencyCode(firstPresent({{&d, "currency"},
                                                   {&d, "currency_kind"},
                                                   {&d, "currencyKind"},
                                                   {&d, "invoice_currency"},
                                                   {&d, "invoiceCurrency"}}))
                            .value_or(v.baseCurrency);
    v.secondaryCurrency =
        currencyCode(firstPresent({{&b, "secondary_currency"}, {&d, "secondary_currency"}}));

    v.subtotal = amountOf(firstPresent({{&d, "subtotal_usd"}, {&d, "combined_grand_usd"}}));
    v.discount = amountOf(d.value(QStringLiteral("discount_total_usd")));
    v.tax = amountOf(d.value(QStringLiteral("tax_total_usd")));
    v.grandTotal = amountOf(firstPresent(
        {{&d, "grand_total_usd"}, {&d, "combined_grand_usd"}, {&d, "amount_due_usd"}}));
    // Without a subtotal of its own the invoice's is its total before discounts: the two
    // figures never disagree on the page.
    if (!v.subtotal.isPositive() && v.grandTotal.isPositive())
        v.subtotal = v.grandTotal + v.discount;
    // The discount as a percentage of the subtotal, worked out after the subtotal may have been
    // filled in above. A grand total of 90 with a discount of 10 and no subtotal gives a subtotal
    // of 100 and 10 percent. The check for a positive subtotal also prevents a division by 0.
    v.discountPercent =
        v.subtotal.isPositive() ? v.discount * Decimal::fromInt(100) / v.subtotal : Decimal();
    // An invalid result of the division is shown as 0 percent.
    if (!v.discountPercent.isValid()) v.discountPercent = Decimal();
    v.amountPaid = amountOf(firstPresent({{&d, "amount_paid_usd"}, {&d, "paid_usd"}}));
    v.balance = amountOf(firstPresent({{&d, "balance_usd"}, {&d, "amount_due_usd"}}));
    v.fxRateUsed = amountOf(
        firstPresent({{&d, "fx_rate_used"}, {&d, "fxRateUsed"}, {&d, "fx_rate"}, {&d, "fxRate"}}));

    for (const QJsonObject &i : documentItems(d)) {
        InvoiceDocumentItem item;
        item.name = str(
            firstPresent(
                {{&i, "product_name"}, {&i, "service_item_name"}, {&i, "name"}, {&i, "item_name"}}),
            QStringLiteral("Item"));
        item.unitLabel = str(firstPresent({{&i, "unit_name"},
                                           {&i, "unit_code"},
                                           {&i, "product_base_unit"},
                                           {&i, "base_unit"}}),
                             {});
        // str replaces blank text only, so a "-" sent by the server as the unit comes through and
        // is cleared here.
        if (item.unitLabel == QStringLiteral("-")) item.unitLabel.clear();
        item.quantity = amountOf(i.value(QStringLiteral("qty")));
        // Must be set before the two figures below, since the currency decides which price column
        // they read.
        item.currency = itemCurrency(i, v.baseCurrency, v.secondaryCurrency);
        item.unitPrice = itemFigure(i, v.baseCurrency, item.currency, "unit_price",
                                    "unit_price_usd", "unit_price_slsh");
        item.lineTotal = itemFigure(i, v.baseCurrency, item.currency, "line_total",
                                    "line_total_usd", "line_total_slsh");
        item.imageUrl = itemImageUrl(i);
        v.items.push_back(std::move(item));
    }

    v.totalsByCurrency = nativeTotalsByCurrency(v.items, v.baseCurrency, v.secondaryCurrency);
    // Only for the native currency summary, when no line total is above 0. The document's own
    // totals then stand in, and both the base and the secondary amount may be listed.
    if (options.useNativeCurrencySummary && v.totalsByCurrency.isEmpty()) {
        const Decimal total = amountOf(firstPresent({{&d, "total_usd"}, {&d, "grand_total_usd"}}));
        if (total.isPositive()) v.totalsByCurrency.push_back({v.baseCurrency, total});
        // This total carries no code of its own, so it takes the secondary currency, or SLSH when
        // none is set.
        const Decimal secondaryTotal = amountOf(d.value(QStringLiteral("total_slsh")));
        if (secondaryTotal.isPositive())
            v.totalsByCurrency.push_back(
                {v.secondaryCurrency.value_or(QStringLiteral("SLSH")), secondaryTotal});
    }
    v.fxReference = fxReferenceText(v.items, v.baseCurrency, d, v.fxRateUsed);

    v.accent = documentAccent(b, d);
    v.baseTotalText = QStringLiteral("Base Total (%1): %2")
                          .arg(v.baseCurrency, invoiceMoney(v.grandTotal, v.baseCurrency));
    QStringList totals;
    for (const auto &[code, amount] : v.totalsByCurrency)
        totals << invoiceMoney(amount, code);
    // Falls back to the grand total in the base currency when there are no totals per currency, so
    // the QR text has an amount in either case.
    const QString totalText = totals.isEmpty() ? invoiceMoney(v.grandTotal, v.baseCurrency)
                                               : totals.join(QStringLiteral(" | "));
    // Five lines of plain text. The fourth holds the exchange rates if there are any, otherwise
    // the payment status, so the number of entries stays the same.
    v.qrText =
        QStringList{
            v.businessName,
            options.documentNumberLabel + QStringLiteral(": ") + v.documentNumber,
            QStringLiteral("Total: ") + totalText,
            v.fxReference ? QStringLiteral("FX Rate: ") + *v.fxReference
                          : QStringLiteral("Status: ") + v.paymentStatus,
            QStringLiteral("Print Date: ") + v.printDate,
        }
            .join(QLatin1Char('\n'));
    return v;
}

} // namespace mirvanto
