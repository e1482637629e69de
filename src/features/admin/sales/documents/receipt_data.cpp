/*
 * Builds a till receipt in two steps: from() derives the values from the business and sale maps,
 * and sheet() lays them out as titled rows and sections of text. The invoice figures come from
 * InvoiceDocumentData; what is added here is the branch, cashier, time and payment lines, and a
 * paid, change and balance worked out together in the base currency. Values missing from the maps
 * fall back to the caller's Context or to fixed wording. from() does not set the logo, so it has
 * to be filled in before sheet() for a picture to appear.
 */
#include "features/admin/sales/documents/receipt_data.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"

#include <QJsonArray>

#include <algorithm>

namespace mirvanto {

namespace {

// A lone "-" is treated as no value, so callers can test for an empty string alone before moving
// to their own fallback.
QString text(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    const QString value = lenient::textForm(lenient::firstPresent(o, keys)).trimmed();
    return value == QStringLiteral("-") ? QString() : value;
}

// "2024-06-30 10:15" for a moment, the date alone for a day without a time.
QString momentText(const QString &value)
{
    if (value.isEmpty()) return {};
    QDateTime moment = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!moment.isValid()) moment = QDateTime::fromString(value, Qt::ISODate);
    // A plain date such as "2024-06-30" is exactly 10 characters and parses as midnight, so the
    // length test keeps a made-up "00:00" off the receipt. Longer values are shown in local time:
    // "2024-06-30T07:15:00Z" prints as "2024-06-30 10:15" three hours east of UTC.
    if (moment.isValid() && value.size() > 10)
        return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Also reached by text that does not parse, which is cut to its first ten characters.
    return value.left(10);
}

QString quantityText(const InvoiceDocumentItem &item)
{
    const QString quantity = item.quantity.groupedUpTo(4);
    return item.unitLabel.isEmpty() ? quantity : quantity + QLatin1Char(' ') + item.unitLabel;
}

// Collects the payment lines that can be printed, in the sale's order. `base` is the currency the
// receipt totals in, and `names` maps account ids to names for lines that carry just an id.
QList<ReceiptPayment> paymentsOf(const QJsonObject &sale, const QString &base,
                                 const QHash<qint64, QString> &names)
{
    QList<ReceiptPayment> out;
    const QJsonValue lines = sale.value(QStringLiteral("payment_lines"));
    if (!lines.isArray()) return out;
    for (const QJsonValue &entry : lines.toArray()) {
        if (!entry.isObject()) continue;
        const QJsonObject line = entry.toObject();
        ReceiptPayment p;
        p.amount = lenient::toDecimalStrippingCommas(
            lenient::firstPresent(line, {"amount_native", "amount"}));
        // Lines of zero or less are dropped here, so they neither print nor count towards the paid
        // sum in from().
        if (!p.amount.isPositive()) continue;
        p.currency = text(line, {"currency", "currency_code"}).toUpper();
        if (p.currency.isEmpty()) p.currency = base;
        // The account may be a nested object or a bare id. The name is looked for on the line,
        // then inside the object, then in `names` by id.
        const QJsonValue account = lenient::firstPresent(line, {"account", "bucket"});
        p.account = text(line, {"account_name", "bucket_name"});
        if (p.account.isEmpty() && account.isObject())
            p.account = text(account.toObject(), {"name", "display_name"});
        if (p.account.isEmpty()) {
            if (const auto id = lenient::idOf(
                    account.isObject() ? account.toObject().value(QStringLiteral("id")) : account))
                p.account = names.value(*id);
        }
        // An id that is not in `names` yields an empty string, so this last step still gives the
        // row a label, such as "USD Account".
        if (p.account.isEmpty()) p.account = p.currency + QStringLiteral(" Account");
        const std::optional<Decimal> own =
            lenient::toDecimalStrippingCommasOrNull(line.value(QStringLiteral("amount_usd")));
        const Decimal rate =
            lenient::toDecimalStrippingCommas(line.value(QStringLiteral("fx_rate_used")));
        // The rate counts units of the payment currency for one unit of base, hence the division:
        // 86,000 SLSH at 8,600 gives 10 USD. When no branch applies, baseAmount stays empty, and
        // from() takes that as a payment of unknown worth.
        if (own && own->isValid())
            p.baseAmount = *own;
        else if (p.currency == base)
            p.baseAmount = p.amount;
        else if (rate.isPositive())
            p.baseAmount = Decimal::convert(p.amount, rate, Decimal::RateDirection::Divide);
        out.push_back(p);
    }
    return out;
}

} // namespace

ReceiptData ReceiptData::from(const QJsonObject &business, const QJsonObject &sale,
                              const Context &context)
{
    ReceiptData r;
    // The same `now` serves the invoice data and the date fallback below, so both refer to one
    // moment.
    r.invoice = InvoiceDocumentData::from(business, sale, {}, context.now);
    const QString base = r.invoice.baseCurrency;
    r.branch = text(sale, {"branch_name", "branchName"});
    if (r.branch.isEmpty()) r.branch = context.branch.trimmed();
    r.taxId = text(business, {"tax_id", "tax_number", "vat_number", "tin"});
    if (r.taxId.isEmpty()) r.taxId = text(sale, {"business_tax_id"});
    // The approval time is preferred to the creation time, and the issue date comes last.
    r.dateTime = momentText(text(sale, {"approved_at", "created_at", "issue_date"}));
    if (r.dateTime.isEmpty()) r.dateTime = context.now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    r.cashier = text(
        sale, {"cashier_name", "created_by_name", "created_by_username", "created_by_full_name"});
    if (r.cashier.isEmpty()) r.cashier = context.cashier.trimmed();
    r.customer = r.invoice.customerName == QStringLiteral("-") ? QStringLiteral("Walk-in Customer")
                                                               : r.invoice.customerName;
    r.payments = paymentsOf(sale, base, context.accountNames);
    // Starts false for a sale without usable payment lines, so that an empty sum is not mistaken
    // for nothing paid.
    bool everyPaymentKnown = !r.payments.isEmpty();
    Decimal paid;
    for (const ReceiptPayment &p : std::as_const(r.payments)) {
        if (p.baseAmount)
            paid += *p.baseAmount;
        else
            everyPaymentKnown = false;
    }
    // A single payment without a base amount discards the whole sum, since a partial one would
    // understate what was paid; the invoice's own amountPaid is used instead.
    r.paid = everyPaymentKnown ? paid : r.invoice.amountPaid;
    const Decimal total = r.invoice.grandTotal;
    // Change and balance come from the same `paid` and are floored at zero, so at most one of them
    // is positive. A total of 45 with 50 paid gives change 5 and balance 0; with 30 paid it gives
    // change 0 and balance 15.
    r.change = std::max(Decimal(), r.paid - total);
    r.balance = std::max(Decimal(), total - r.paid);
    r.notSynced = SalesOfflineStore::isOfflineSale(sale);
    r.footer = context.footer.trimmed();
    return r;
}

// Reads the fields without changing them, so adjustments such as setting the logo must be made
// before the call.
ReceiptSheet ReceiptData::sheet() const
{
    const InvoiceDocumentData &v = invoice;
    const QString base = v.baseCurrency;
    // Captures `base` by reference, which is fine as long as the lambda stays inside this
    // function.
    const auto money = [&base](Decimal amount) { return invoiceMoney(amount, base); };
    ReceiptSheet s;
    s.logo = logo;
    s.title = v.businessName;
    if (!branch.isEmpty()) s.headerLines << branch;
    if (!v.address.isEmpty()) s.headerLines << v.address;
    if (!v.phonesLine.isEmpty()) s.headerLines << QStringLiteral("Tel: ") + v.phonesLine;
    if (!taxId.isEmpty()) s.headerLines << QStringLiteral("Tax ID: ") + taxId;
    if (notSynced) s.notice = QStringLiteral("OFFLINE INVOICE \u2013 NOT YET SYNCED");
    s.details = {{QStringLiteral("Invoice"), v.documentNumber, true},
                 {QStringLiteral("Date"), dateTime}};
    if (!cashier.isEmpty()) s.details.push_back({QStringLiteral("Cashier"), cashier});
    s.details.push_back({QStringLiteral("Customer"), customer});

    // Items print in their own currency, which may differ from the base used for the totals below.
    for (const InvoiceDocumentItem &item : v.items)
        s.items.push_back({item.name,
                           quantityText(item) + QStringLiteral(" \u00d7 ") +
                               invoiceMoney(item.unitPrice, item.currency),
                           invoiceMoney(item.lineTotal, item.currency)});

    QList<ReceiptRow> totals;
    totals.push_back({QStringLiteral("Subtotal"), money(v.subtotal)});
    // The discount is held as a positive amount, so the minus sign is added in the text: 5 prints
    // as "-5.00 USD".
    if (v.discount.isPositive())
        totals.push_back({QStringLiteral("Discount"), QStringLiteral("-") + money(v.discount)});
    if (v.tax.isPositive()) totals.push_back({QStringLiteral("Tax"), money(v.tax)});
    totals.push_back({QStringLiteral("TOTAL"), money(v.grandTotal), true});
    // Lines in other currencies are totalled in theirs too, as the customer paid them.
    if (v.totalsByCurrency.size() > 1 ||
        (v.totalsByCurrency.size() == 1 && v.totalsByCurrency.first().first != base)) {
        // Skipped when the base is the sole currency, because the row would add nothing to the
        // totals above.
        for (const auto &[code, amount] : v.totalsByCurrency)
            totals.push_back({QStringLiteral("Items in ") + code, invoiceMoney(amount, code)});
    }
    s.sections.push_back(totals);

    QList<ReceiptRow> paidRows;
    for (const ReceiptPayment &p : payments) {
        ReceiptRow row{p.account + QStringLiteral(" (") + p.currency + QLatin1Char(')'),
                       invoiceMoney(p.amount, p.currency)};
        // A foreign payment also shows its worth in base, such as "= 10.00 USD" under 86,000 SLSH.
        // The note is left out when that worth is unknown.
        if (p.currency != base && p.baseAmount)
            row.note = QStringLiteral("= ") + money(*p.baseAmount);
        paidRows.push_back(row);
    }
    // This can differ from the sum of the rows above when from() fell back to the invoice's
    // amountPaid.
    paidRows.push_back({QStringLiteral("Paid"), money(paid)});
    if (change.isPositive()) paidRows.push_back({QStringLiteral("Change"), money(change), true});
    // Printed even at zero, unlike the change, and flagged in the same way as TOTAL while
    // something is still owed.
    paidRows.push_back({QStringLiteral("Balance due"), money(balance), balance.isPositive()});
    s.sections.push_back(paidRows);

    s.footer = footer;
    s.documentTitle = QStringLiteral("Receipt ") + v.documentNumber;
    return s;
}

} // namespace mirvanto
