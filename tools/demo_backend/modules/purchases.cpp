/*
 * Registers the demo server's purchase endpoints and fills their tables with sample documents. The
 * work is done on plain JSON rows: a typical handler authenticates, looks a row up within the
 * user's business, changes a copy and stores it with putRow. A document's total is built from its
 * lines by recount, its balance and payment status by settle, and baseFigures then derives the
 * base-currency copies, so settle has to run before baseFigures. Status steers the flow: a draft
 * is edited and approved, an approved invoice takes payments and receipts, and the return to draft
 * undoes both. Payables are computed from invoice rows on request.
 */
#include "../demo_server.h"
#include "books.h"
#include "inventory_stock.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

// Purchases: purchase orders and invoices ("purchases/", shared with the supplier statement's
// list in the suppliers module), their lines ("purchase-items/"), the supplier payables made
// from approved invoices ("purchase-payables/") and the cash payments of an invoice, which are
// saved unapproved and lower what is owed at once.
//
// The workflow: approval, the conversion of an order, goods receipts that put stock into the
// invoice's warehouse when applied, mark-received for documents without stock lines, the credit
// calls (payables follow the approved invoices), and the return to draft, which voids or
// refunds the payments and takes received stock back out.
//
// Tables: purchases, purchase_items, purchase_payments, goods_receipts, goods_receipt_items,
// purchase_refunds. Figures named "_base" are in the business's base currency; a document
// or a payable in another currency converts through the business's "fx_rates".

using mirvanto::Decimal;
using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

// Reads a JSON figure as a Decimal, so document sums and comparisons avoid binary floating point;
// results go back into the rows as text through money().
Decimal amount(const QJsonValue &v)
{
    return mirvanto::demo::decimalOf(v);
}

// A number, null or a missing key gives an empty string, so callers can compare the result without
// checking the value's type first.
QString text(const QJsonValue &v)
{
    return v.isString() ? v.toString() : QString();
}

QString money(Decimal v)
{
    return mirvanto::demo::decimalText(v);
}

// The seed's generated figures.
QString money(double v)
{
    // fromDouble may return nothing for a value it cannot convert; the seed then gets the default
    // Decimal instead of stopping.
    return money(Decimal::fromDouble(v).value_or(Decimal()));
}

// The threshold below which an amount counts as nothing. Balances are rounded to 2 places and
// compared with it, so a leftover of 0.004 from a currency conversion rounds to 0.00 and leaves
// the document paid.
Decimal cent()
{
    return Decimal::fromMinorUnits(1, 2);
}

// Codes, document types and statuses are compared in this form, so " approved " matches
// "APPROVED". A value that is not a string gives an empty string, which callers treat as "not
// given".
QString upper(const QJsonValue &v)
{
    return text(v).trimmed().toUpper();
}

// Units of `code` per one unit of the business's base currency (1 for the base; 0 when the
// business has no rate).
Decimal unitsPerBase(DemoServer &server, qint64 business, const QString &code)
{
    // An empty code means the base currency, hence 1. Callers that divide by the result have to
    // test isPositive() first, because a missing rate comes back as 0.
    if (code.isEmpty()) return Decimal::fromInt(1);
    return mirvanto::demo::unitsPer(server, business,
                                    mirvanto::demo::baseCurrencyOf(server, business), code);
}

// Depends on the row's "business" key, so it has to be called before publicPurchase() removes that
// key.
QString baseOf(DemoServer &server, const QJsonObject &row)
{
    return mirvanto::demo::baseCurrencyOf(server, idOf(row.value(QStringLiteral("business"))));
}

// The document's currency; the business's base when it names none.
QString currencyOf(DemoServer &server, const QJsonObject &purchase)
{
    // The code is normalised here, so a document saved with "slsh" is reported, and stored again
    // by applyHeader(), as "SLSH".
    const QString c = upper(purchase.value(QStringLiteral("currency")));
    return c.isEmpty() ? baseOf(server, purchase) : c;
}

// A stored "created_at" wins. Seeded rows carry "days_ago" instead, so their dates move with the
// current day: on 20 March a row with 5 days shows 15 March at 09:30. A row with neither key
// counts as created today. The result starts with yyyy-MM-dd in both cases, which the list's date
// filter relies on when it takes the first 10 characters.
QString createdAt(const QJsonObject &purchase)
{
    const QString given = text(purchase.value(QStringLiteral("created_at")));
    if (!given.isEmpty()) return given;
    const int daysAgo = int(purchase.value(QStringLiteral("days_ago")).toDouble());
    const QDate day = QDate::currentDate().addDays(-daysAgo);
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T09:30:00Z");
}

// The lookup that keeps businesses apart: a row of another business gives the same empty result as
// a missing one, so the caller's answer does not reveal that the id exists. Handlers that take a
// purchase id from the request go through it before they read or change the document.
std::optional<QJsonObject> purchaseOf(DemoServer &server, qint64 business, qint64 id)
{
    const auto row = server.row(QStringLiteral("purchases"), id);
    if (!row || idOf(row->value(QStringLiteral("business"))) != business) return std::nullopt;
    return row;
}

// Works on its own copy of the row, so the stored one keeps its internal keys. The order matters:
// createdAt() reads "days_ago" and currencyOf() may need "business" to find the base currency, so
// both values are filled in before those keys are removed. Pass the result to a client, not back
// to putRow, or the document would lose its business.
QJsonObject publicPurchase(DemoServer &server, QJsonObject row)
{
    row.insert(QStringLiteral("created_at"), createdAt(row));
    row.insert(QStringLiteral("currency"), currencyOf(server, row));
    row.remove(QStringLiteral("days_ago"));
    row.remove(QStringLiteral("business"));
    return row;
}

// Decides whether a document can be paid, received, listed as a payable or returned to draft.
// Orders are ruled out first, whatever their status, so an order marked APPROVED is still not
// open. Payment plays no part: a fully paid invoice stays open in this sense.
bool isOpenInvoice(const QJsonObject &p)
{
    if (upper(p.value(QStringLiteral("document_type"))) == QStringLiteral("ORDER")) return false;
    const QString status = upper(p.value(QStringLiteral("status")));
    return status == QStringLiteral("APPROVED") || status == QStringLiteral("RECEIVED") ||
           status == QStringLiteral("PARTIAL");
}

// The payment status and balance of a document after its paid amount changed.
void settle(QJsonObject &p)
{
    const Decimal total = amount(p.value(QStringLiteral("grand_total")));
    const Decimal paid = amount(p.value(QStringLiteral("paid_amount")));
    // The balance stops at zero: with a total of 100.00 and 120.00 paid it is 0.00, not -20.00,
    // while "paid_amount" keeps the full 120.00.
    const Decimal balance = std::max(Decimal(), total - paid);
    p.insert(QStringLiteral("balance_amount"), money(balance));
    // The balance is tested before the paid amount, so full payment wins over partial. A total of
    // 2125000 with 425000 paid leaves 1700000 and gives PARTIAL; with nothing paid it gives
    // UNPAID. A document whose total is 0.00 has no balance and therefore comes out as PAID, which
    // is what a new document without lines shows.
    p.insert(QStringLiteral("payment_status"),
             balance.rounded(2) < cent() ? QStringLiteral("PAID")
                                         : (paid.rounded(2) >= cent() ? QStringLiteral("PARTIAL")
                                                                      : QStringLiteral("UNPAID")));
}

// The document's figures in the business's base currency, beside its own ones.
void baseFigures(DemoServer &server, QJsonObject &p)
{
    // Needs "business" on the row for the rate, and a balance that settle() has already refreshed,
    // since it converts the stored figures as they stand.
    const Decimal rate =
        unitsPerBase(server, idOf(p.value(QStringLiteral("business"))), currencyOf(server, p));
    // Each figure is divided by the units per base: at 8500 units, a "grand_total" of 1275000.00
    // gives a "grand_total_base" of 150. Without a rate the base figures become zero rather than
    // repeating the foreign amount, which would be far too large in a base-currency sum.
    for (const char *key : {"grand_total", "paid_amount", "balance_amount"}) {
        const QString k = QString::fromLatin1(key);
        p.insert(k + QStringLiteral("_base"),
                 money(rate.isPositive() ? amount(p.value(k)) / rate : Decimal()));
    }
}

// `qty` more units of a product at `unitCost` (base) each: its average cost over the stock
// held in every warehouse of the business, and its last purchase cost.
void averageCostIn(DemoServer &server, qint64 business, qint64 productId, Decimal qty,
                   Decimal unitCost)
{
    auto product = server.row(QStringLiteral("products"), productId);
    // Stops before anything is written when the product is unknown, as for a fixed-asset line, or
    // the quantity is not above zero. The positive quantity also keeps the divisor below above
    // zero when no stock is held.
    if (!product || !qty.isPositive() || !unitCost.isValid()) return;
    Decimal held;
    for (const QJsonValue &v : server.table(QStringLiteral("warehouses"))) {
        const QJsonObject w = v.toObject();
        if (idOf(w.value(QStringLiteral("business"))) != business) continue;
        const auto stock =
            mirvanto::demo::inventoryStock(server, productId, idOf(w.value(QStringLiteral("id"))));
        // Warehouses with no stock row or with a negative quantity add nothing, so a shortage in
        // one place does not shrink the weight of the units held elsewhere.
        if (stock && *stock > 0) held += Decimal::fromDouble(*stock).value_or(Decimal());
    }
    // Weighted average of the old stock and the new units. With 10 held at 2.00 and 5 arriving at
    // 3.50 it is (20 + 17.5) / 15 = 2.5. The held quantity must not include the new units yet, so
    // this has to run before the stock is moved; afterwards the same receipt would give (30 +
    // 17.5) / 20 = 2.375.
    const Decimal before = amount(product->value(QStringLiteral("avg_cost")));
    const Decimal average = (held * before + qty * unitCost) / (held + qty);
    // Unit costs are kept to 4 places, finer than document amounts, because the cost of a single
    // piece out of a box rarely ends on a whole cent.
    product->insert(QStringLiteral("avg_cost"), mirvanto::demo::decimalText(average, 4));
    product->insert(QStringLiteral("last_purchase_cost"), mirvanto::demo::decimalText(unitCost, 4));
    server.putRow(QStringLiteral("products"), *product);
}

// The payable of an approved invoice, as "purchase-payables/" lists it.
QJsonObject payableOf(DemoServer &server, const QJsonObject &p)
{
    // Both amounts come from the invoice row, so settle() must have run after the last change to
    // it. There is one payable for an invoice and it takes the invoice's id, which lets a caller
    // use either "id" or "purchase" to get back to the document.
    const Decimal remaining = amount(p.value(QStringLiteral("balance_amount")));
    const Decimal paid = amount(p.value(QStringLiteral("paid_amount")));
    return {{QStringLiteral("id"), p.value(QStringLiteral("id"))},
            {QStringLiteral("purchase"), p.value(QStringLiteral("id"))},
            {QStringLiteral("supplier"), p.value(QStringLiteral("supplier"))},
            {QStringLiteral("supplier_name"), p.value(QStringLiteral("supplier_name"))},
            {QStringLiteral("currency"), currencyOf(server, p)},
            {QStringLiteral("original_amount"), p.value(QStringLiteral("grand_total"))},
            {QStringLiteral("remaining_amount"), money(remaining)},
            {QStringLiteral("status"), remaining.rounded(2) < cent() ? QStringLiteral("PAID")
                                       : paid.rounded(2) >= cent()   ? QStringLiteral("PARTIAL")
                                                                     : QStringLiteral("OPEN")},
            {QStringLiteral("created_at"), createdAt(p)}};
}

// The keys a client may set on a document header. Totals, paid amounts, status and business are
// absent, so they stay under the control of the handlers even when a request body contains them. A
// new editable header field has to be added here or it is silently dropped.
const QStringList &headerKeys()
{
    static const QStringList keys = {QStringLiteral("supplier"),
                                     QStringLiteral("warehouse"),
                                     QStringLiteral("document_type"),
                                     QStringLiteral("po_number"),
                                     QStringLiteral("supplier_invoice_no"),
                                     QStringLiteral("invoice_date"),
                                     QStringLiteral("due_date"),
                                     QStringLiteral("currency"),
                                     QStringLiteral("note")};
    return keys;
}

void applyHeader(DemoServer &server, QJsonObject &row, const QJsonObject &in)
{
    // Only keys present in the request are copied, so a partial body leaves the other fields as
    // they were; a key sent as null does overwrite the old value.
    for (const QString &key : headerKeys())
        if (in.contains(key)) row.insert(key, in.value(key));
    // The supplier's name is stored on the document, so lists need no lookup. It is taken again on
    // each header save; when the id matches no supplier, the name already on the row stays.
    const auto supplier = server.row(QStringLiteral("suppliers"), idOf(row.value("supplier")));
    if (supplier)
        row.insert(QStringLiteral("supplier_name"),
                   supplier->value(QStringLiteral("company_name")));
    const auto warehouse = server.row(QStringLiteral("warehouses"), idOf(row.value("warehouse")));
    if (warehouse)
        row.insert(QStringLiteral("warehouse_name"), warehouse->value(QStringLiteral("name")));
    // Runs after the copy so that a currency from the request is normalised and a missing one is
    // replaced by the base currency. From here on the row names its currency explicitly.
    row.insert(QStringLiteral("currency"), currencyOf(server, row));
}

// A few invoices in shillings, so the supplier payment has two currencies to work with.
void seedForeignInvoices(DemoServer &server)
{
    struct Seed
    {
        qint64 supplier;
        int daysAgo;
        double total;
        double paid;
    };
    // Supplier, age in days, total and paid amount. Supplier 2 gets one unpaid and one partly paid
    // invoice (2125000 with 425000 paid), supplier 3 an unpaid one, so both payment states appear
    // in the foreign currency.
    const Seed seeds[] = {{2, 12, 4250000, 0}, {2, 5, 2125000, 425000}, {3, 9, 850000, 0}};
    int n = 0;
    for (const Seed &s : seeds) {
        // The name is looked up at seeding time, so the suppliers have to be in their table before
        // this module starts; otherwise the invoice is stored with a null name.
        const auto supplier = server.row(QStringLiteral("suppliers"), s.supplier);
        QJsonObject row{
            {QStringLiteral("business"), 1},
            {QStringLiteral("supplier"), s.supplier},
            {QStringLiteral("supplier_name"),
             supplier ? supplier->value(QStringLiteral("company_name")) : QJsonValue()},
            {QStringLiteral("warehouse"), 1},
            {QStringLiteral("document_type"), QStringLiteral("INVOICE")},
            {QStringLiteral("po_number"), QStringLiteral("PO-SL-%1").arg(101 + n)},
            {QStringLiteral("supplier_invoice_no"), QStringLiteral("SL-INV-%1").arg(701 + n)},
            {QStringLiteral("days_ago"), s.daysAgo},
            {QStringLiteral("status"), QStringLiteral("APPROVED")},
            {QStringLiteral("currency"), QStringLiteral("SLSH")},
            {QStringLiteral("grand_total"), money(s.total)},
            {QStringLiteral("paid_amount"), money(s.paid)}};
        // Fills in the balance and payment status only. The base-currency figures are added for
        // all seeded documents together at the start of the module.
        settle(row);
        server.putRow(QStringLiteral("purchases"), row);
        ++n;
    }
}

// About three months of documents from five suppliers, some with lines, so the lists, the
// dashboard and the editor have something to show.
void seedDocuments(DemoServer &server)
{
    const QString base = mirvanto::demo::baseCurrencyOf(server, 1);
    // A copy of the product list, so the line loop can pick products by index while other tables
    // are being written.
    const QJsonArray products = server.table(QStringLiteral("products"));
    const QStringList statuses{"DRAFT",   "APPROVED", "APPROVED", "RECEIVED",
                               "PARTIAL", "RECEIVED", "APPROVED"};
    for (int n = 0; n < 80; ++n) {
        // Every eighth document is an order (n = 7, 15, up to 79), which makes 10 orders among the
        // 80. Lines are given where n divides by 4, and those two sets never meet, so the seeded
        // orders have no lines.
        const bool order = n % 8 == 7;
        const qint64 supplier = 1 + n % 5;
        const auto supplierRow = server.row(QStringLiteral("suppliers"), supplier);
        const QString status = statuses.at(n % statuses.size());
        // Figures are derived from n and not from a random source, so each start gives the same
        // totals. For n = 5 it is 150 + 185 + 0.50 = 335.50.
        const double total = 150 + (n * 37) % 900 + (n % 3) * 0.25;
        // Drafts have nothing paid. The others rotate between fully paid, 40 percent paid and
        // unpaid, which gives every payment status. Multiplying by 40 and dividing by 100 after
        // rounding keeps whole cents: for n = 1 the total 187.25 becomes 7490 and then 74.90.
        const double paid = status == QStringLiteral("DRAFT") ? 0
                            : n % 3 == 0                      ? total
                            : n % 3 == 1                      ? std::round(total * 40) / 100
                                                              : 0;
        QJsonObject row{
            {QStringLiteral("business"), 1},
            {QStringLiteral("supplier"), supplier},
            {QStringLiteral("supplier_name"),
             supplierRow ? supplierRow->value(QStringLiteral("company_name")) : QJsonValue()},
            {QStringLiteral("warehouse"), 1 + n % 2},
            {QStringLiteral("document_type"),
             order ? QStringLiteral("ORDER") : QStringLiteral("INVOICE")},
            {QStringLiteral("po_number"), QStringLiteral("PO-%1").arg(3001 + n)},
            {QStringLiteral("supplier_invoice_no"),
             order ? QString() : QStringLiteral("SUP-%1").arg(8001 + n)},
            {QStringLiteral("days_ago"), (n * 7) % 88},
            {QStringLiteral("status"), status},
            {QStringLiteral("currency"), base},
            {QStringLiteral("grand_total"), money(total)},
            {QStringLiteral("paid_amount"), money(paid)}};
        settle(row);
        // The returned row replaces the local one because it carries the id that the lines below
        // refer to; the later putRow with that id updates this document instead of adding another.
        row = server.putRow(QStringLiteral("purchases"), row);
        // Lines for every fourth document (drafts among them), summing to its total.
        if (n % 4 != 0 || products.isEmpty()) {
            row.insert(QStringLiteral("items_count"), 0);
            server.putRow(QStringLiteral("purchases"), row);
            continue;
        }
        const int lines = 2 + n % 3;
        for (int l = 0; l < lines; ++l) {
            const QJsonObject product = products.at((n + l * 13) % products.size()).toObject();
            const double qty = 1 + (n + l) % 6;
            // The total is split evenly over the lines and then over the quantity, with 4 places
            // so that the product comes back close to the line's share. For n = 0 the total of 150
            // goes to two lines of 75: 1 piece at 75.0000 and 2 pieces at 37.5000.
            const double cost = std::round(total / lines / qty * 10000) / 10000;
            server.putRow(
                QStringLiteral("purchase_items"),
                QJsonObject{{QStringLiteral("purchase"), row.value(QStringLiteral("id"))},
                            {QStringLiteral("item_kind"), QStringLiteral("PRODUCT")},
                            {QStringLiteral("product"), product.value(QStringLiteral("id"))},
                            {QStringLiteral("product_name"), product.value(QStringLiteral("name"))},
                            {QStringLiteral("qty_ordered"), QString::number(qty, 'f', 3)},
                            {QStringLiteral("qty_received"), status == QStringLiteral("RECEIVED")
                                                                 ? QString::number(qty, 'f', 3)
                                                                 : QStringLiteral("0.000")},
                            {QStringLiteral("unit_code"), QStringLiteral("pcs")},
                            {QStringLiteral("unit_name"), QStringLiteral("PCS")},
                            {QStringLiteral("unit_factor_to_base"), QStringLiteral("1.000000")},
                            {QStringLiteral("currency"), base},
                            {QStringLiteral("unit_cost"), QString::number(cost, 'f', 4)},
                            {QStringLiteral("unit_cost_native"), QString::number(cost, 'f', 4)}});
        }
        // Written after the loop because the number of lines is decided here; the document is
        // stored a second time under the same id.
        row.insert(QStringLiteral("items_count"), lines);
        server.putRow(QStringLiteral("purchases"), row);
    }
    // A draft invoice in shillings with lines in two currencies.
    QJsonObject draft{{QStringLiteral("business"), 1},
                      {QStringLiteral("supplier"), 2},
                      {QStringLiteral("supplier_name"), QStringLiteral("Berbera Port Traders")},
                      {QStringLiteral("warehouse"), 1},
                      {QStringLiteral("document_type"), QStringLiteral("INVOICE")},
                      {QStringLiteral("po_number"), QStringLiteral("PO-SL-201")},
                      {QStringLiteral("supplier_invoice_no"), QStringLiteral("SL-INV-901")},
                      {QStringLiteral("days_ago"), 1},
                      {QStringLiteral("status"), QStringLiteral("DRAFT")},
                      {QStringLiteral("currency"), QStringLiteral("SLSH")},
                      {QStringLiteral("grand_total"), QStringLiteral("1275000.00")},
                      {QStringLiteral("paid_amount"), QStringLiteral("0.00")},
                      {QStringLiteral("items_count"), 2}};
    settle(draft);
    draft = server.putRow(QStringLiteral("purchases"), draft);
    // The two lines need two different products. With fewer in the table the document is kept but
    // gets no lines.
    if (products.size() >= 2) {
        const QJsonObject a = products.at(0).toObject();
        const QJsonObject b = products.at(1).toObject();
        server.putRow(QStringLiteral("purchase_items"),
                      QJsonObject{{"purchase", draft.value("id")},
                                  {"item_kind", "PRODUCT"},
                                  {"product", a.value("id")},
                                  {"product_name", a.value("name")},
                                  {"qty_ordered", "10.000"},
                                  {"unit_code", "pcs"},
                                  {"unit_name", "PCS"},
                                  {"unit_factor_to_base", "1.000000"},
                                  {"currency", "SLSH"},
                                  {"unit_cost", "85000.0000"},
                                  {"unit_cost_native", "85000.0000"},
                                  {"fx_rate_used", "8500.000000"}});
        server.putRow(QStringLiteral("purchase_items"),
                      QJsonObject{{"purchase", draft.value("id")},
                                  {"item_kind", "PRODUCT"},
                                  {"product", b.value("id")},
                                  {"product_name", b.value("name")},
                                  {"qty_ordered", "5.000"},
                                  {"unit_code", "box"},
                                  {"unit_name", "Box of 12"},
                                  {"unit_factor_to_base", "12.000000"},
                                  {"currency", base},
                                  {"unit_cost", "50.0000"},
                                  {"unit_cost_native", "50.0000"}});
    }
}

// Returns copies of the rows, so a caller may write purchase lines back with putRow while it walks
// the list without disturbing the loop.
QList<QJsonObject> itemsOf(DemoServer &server, qint64 purchase)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : server.table(QStringLiteral("purchase_items")))
        if (idOf(v.toObject().value(QStringLiteral("purchase"))) == purchase) out << v.toObject();
    return out;
}

// A missing or unknown document type counts as an invoice, the same reading as in isOpenInvoice().
bool isOrder(const QJsonObject &p)
{
    return upper(p.value(QStringLiteral("document_type"))) == QStringLiteral("ORDER");
}

// Wider than the test used for editing: a missing status and PENDING can be approved or converted
// here, while header and line edits ask for exactly DRAFT.
bool isDraftLike(const QJsonObject &p)
{
    const QString status = upper(p.value(QStringLiteral("status")));
    return status.isEmpty() || status == QStringLiteral("DRAFT") ||
           status == QStringLiteral("PENDING");
}

// RECEIVED when every stock line came in, PARTIAL when some did, else APPROVED.
QString receivedStatus(DemoServer &server, qint64 purchase)
{
    // "all" starts as true and would stay true for a document with no stock lines, so "stock"
    // records whether any line was examined; without it a purchase of fixed assets alone would be
    // reported as RECEIVED.
    bool any = false, all = true, stock = false;
    for (const QJsonObject &line : itemsOf(server, purchase)) {
        if (upper(line.value(QStringLiteral("item_kind"))) == QStringLiteral("FIXED_ASSET"))
            continue;
        stock = true;
        // Both quantities are in the line's own unit, so they compare directly without the unit
        // factor. Ordered 10 and 5 with 10 and 0 received gives some but not all, hence PARTIAL.
        // Receiving more than was ordered also counts as complete.
        const Decimal ordered = amount(line.value(QStringLiteral("qty_ordered")));
        const Decimal received = amount(line.value(QStringLiteral("qty_received")));
        any = any || received.isPositive();
        all = all && received >= ordered;
    }
    if (!stock) return QStringLiteral("APPROVED");
    return all   ? QStringLiteral("RECEIVED")
           : any ? QStringLiteral("PARTIAL")
                 : QStringLiteral("APPROVED");
}

// Gives the currencies offered for a document. A settings row with an empty list is passed over
// like a missing one, so the result holds at least the base currency.
QJsonArray enabledCurrencies(DemoServer &server, qint64 business)
{
    for (const QJsonValue &v : server.table(QStringLiteral("business_settings"))) {
        const QJsonObject row = v.toObject();
        if (idOf(row.value(QStringLiteral("business"))) != business) continue;
        const QJsonArray list = row.value(QStringLiteral("enabled_currencies")).toArray();
        if (!list.isEmpty()) return list;
    }
    return QJsonArray{mirvanto::demo::baseCurrencyOf(server, business)};
}

} // namespace

DEMO_MODULE(purchases)
{
    // Seeding comes before the routes and reads suppliers and products, so the tables behind those
    // have to be filled by the time this module runs.
    seedForeignInvoices(server);
    seedDocuments(server);
    // The seed functions store rows without base figures, so they are added here in one pass over
    // all documents. Assigning to the reference replaces the element in the array being walked,
    // with no putRow per row.
    for (QJsonValueRef v : server.table(QStringLiteral("purchases"))) {
        QJsonObject row = v.toObject();
        baseFigures(server, row);
        v = row;
    }

    // The documents: "document_type", "supplier", "date_from" and "date_to" (by
    // "created_at"), newest first, paged by "page" and "page_size", with a "summary" of every
    // matching document in the base currency.
    server.get("/api/purchases/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QUrlQuery q = DemoServer::query(req);
        const qint64 supplier = q.queryItemValue(QStringLiteral("supplier")).toLongLong();
        // A missing or malformed date gives an invalid QDate, which switches that bound off
        // instead of causing an error.
        const QDate from = QDate::fromString(q.queryItemValue(QStringLiteral("date_from")),
                                             QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(q.queryItemValue(QStringLiteral("date_to")),
                                           QStringLiteral("yyyy-MM-dd"));
        const QString type = q.queryItemValue(QStringLiteral("document_type")).trimmed().toUpper();
        QList<QJsonObject> rows;
        for (const QJsonValue &v : server.table(QStringLiteral("purchases"))) {
            const QJsonObject p = v.toObject();
            if (idOf(p.value(QStringLiteral("business"))) != businessOf(*user)) continue;
            if (supplier > 0 && idOf(p.value(QStringLiteral("supplier"))) != supplier) continue;
            if (!type.isEmpty() && upper(p.value(QStringLiteral("document_type"))) != type)
                continue;
            const QString created = createdAt(p);
            const QDate day = QDate::fromString(created.left(10), QStringLiteral("yyyy-MM-dd"));
            // Both bounds are inclusive: with "date_to" 2024-03-15 a document created at any hour
            // of that day is still listed, because only the day part is compared.
            if (from.isValid() && day < from) continue;
            if (to.isValid() && day > to) continue;
            // The rows lose "business" here, which is why the summary below passes the business id
            // to the base-currency helper separately.
            rows << publicPurchase(server, p);
        }
        // Comparing text is enough because the timestamps are written year first, so a later date
        // is also the greater string. The stable sort keeps documents with the same timestamp in
        // table order, so pages do not shuffle between requests.
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return text(a.value(QStringLiteral("created_at"))) >
                   text(b.value(QStringLiteral("created_at")));
        });
        // The figures count the approved invoices only (drafts are listed, not counted), as the
        // reports and the owner's dashboard count them.
        Decimal total, paid, balance;
        int paidCount = 0, partial = 0, unpaid = 0, drafts = 0, approved = 0, received = 0;
        QHash<qint64, QPair<QString, Decimal>> bySupplier;
        QJsonArray out;
        const qint64 business = businessOf(*user);
        for (const QJsonObject &row : rows) {
            out.push_back(row);
            const QString st = upper(row.value(QStringLiteral("status")));
            // The status counters come before the filter below, so drafts are counted here
            // although their amounts never reach the totals.
            drafts += st == QStringLiteral("DRAFT");
            approved += st == QStringLiteral("APPROVED");
            received += st == QStringLiteral("RECEIVED");
            if (!mirvanto::demo::books::purchaseCounts(row)) continue;
            const Decimal t =
                mirvanto::demo::books::purchaseBase(server, business, row, "grand_total");
            total += t;
            paid += mirvanto::demo::books::purchaseBase(server, business, row, "paid_amount");
            balance += mirvanto::demo::books::purchaseBase(server, business, row, "balance_amount");
            const QString ps = upper(row.value(QStringLiteral("payment_status")));
            paidCount += ps == QStringLiteral("PAID");
            partial += ps == QStringLiteral("PARTIAL");
            unpaid += ps == QStringLiteral("UNPAID");
            // Grouped by supplier id and not by name, so two suppliers with the same name keep
            // separate totals. The name shown is the one on the last document seen.
            auto &entry = bySupplier[idOf(row.value(QStringLiteral("supplier")))];
            entry.first = text(row.value(QStringLiteral("supplier_name")));
            entry.second += t;
        }
        QList<QPair<QString, Decimal>> top = bySupplier.values();
        std::sort(top.begin(), top.end(),
                  [](const auto &a, const auto &b) { return a.second > b.second; });
        QJsonArray topRows;
        for (const auto &t : top)
            topRows.append(QJsonObject{{QStringLiteral("name"), t.first},
                                       {QStringLiteral("total_base"), money(t.second)}});
        const int size = q.queryItemValue(QStringLiteral("page_size")).toInt();
        // The page is built in a scratch response because the summary has to be added to the same
        // JSON object. It is parsed again below, extended and sent through the real response; a
        // failure from the paging helper is passed on unchanged with its status and body.
        httplib::Response page;
        DemoServer::replyPage(req, page, out, size > 0 ? size : 20);
        if (page.status != 200) {
            res.status = page.status;
            res.set_content(page.body, "application/json");
            return;
        }
        QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(page.body)).object();
        body.insert(
            QStringLiteral("summary"),
            QJsonObject{
                {QStringLiteral("base_currency"),
                 mirvanto::demo::baseCurrencyOf(server, businessOf(*user))},
                {QStringLiteral("total_base"), money(total)},
                {QStringLiteral("paid_base"), money(paid)},
                {QStringLiteral("balance_base"), money(balance)},
                {QStringLiteral("paid_count"), paidCount},
                {QStringLiteral("partial_count"), partial},
                {QStringLiteral("unpaid_count"), unpaid},
                {QStringLiteral("draft_count"), drafts},
                {QStringLiteral("approved_count"), approved},
                {QStringLiteral("received_count"), received},
                {QStringLiteral("counted_count"), paidCount + partial + unpaid},
                {QStringLiteral("counted_statuses"),
                 QJsonArray::fromStringList(mirvanto::demo::books::countedPurchaseStates())},
                {QStringLiteral("counted"), mirvanto::demo::books::countedPurchaseText()},
                {QStringLiteral("not_received_count"), approved},
                {QStringLiteral("top_suppliers"), topRows}});
        DemoServer::reply(res, 200, body);
    });

    server.get(
        "/api/purchase-items/", [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            const qint64 purchase =
                DemoServer::query(req).queryItemValue(QStringLiteral("purchase")).toLongLong();
            // An unknown purchase, or one of another business, gives an empty list with 200 rather
            // than a 404, so a client can ask before the document exists.
            if (!purchaseOf(server, businessOf(*user), purchase))
                return DemoServer::reply(res, 200, QJsonArray());
            QJsonArray rows;
            for (const QJsonValue &v : server.table(QStringLiteral("purchase_items")))
                if (idOf(v.toObject().value(QStringLiteral("purchase"))) == purchase)
                    rows.append(v);
            DemoServer::reply(res, 200, rows);
        });

    // Lines: a new line (product or fixed asset) of a draft, a changed line, a removed line. The
    // document's total and line count follow.
    const auto recount = [&server](qint64 purchase) {
        auto doc = server.row(QStringLiteral("purchases"), purchase);
        if (!doc) return;
        Decimal total;
        int count = 0;
        const Decimal docRate = unitsPerBase(server, idOf(doc->value(QStringLiteral("business"))),
                                             currencyOf(server, *doc));
        for (const QJsonValue &v : server.table(QStringLiteral("purchase_items"))) {
            const QJsonObject line = v.toObject();
            if (idOf(line.value(QStringLiteral("purchase"))) != purchase) continue;
            ++count;
            // Quantity times the cost in the line's own currency, which may differ from the
            // document's; the conversion follows below.
            const Decimal amountNative = amount(line.value(QStringLiteral("qty_ordered"))) *
                                         amount(line.value(QStringLiteral("unit_cost_native")));
            const QString lineCurrency = upper(line.value(QStringLiteral("currency")));
            const Decimal lineRate =
                unitsPerBase(server, idOf(doc->value(QStringLiteral("business"))),
                             lineCurrency.isEmpty() ? currencyOf(server, *doc) : lineCurrency);
            // The line amount goes to the base and from there to the document's currency. With a
            // document at 8500 units per base, 5 units at 50.0000 in the base currency give 250 /
            // 1 * 8500 = 2125000.00. Each line is rounded before it is added, so the total equals
            // the sum of the amounts as shown per line. A line without a rate is still in the
            // count but adds nothing to the total.
            if (lineRate.isPositive() && docRate.isPositive())
                total += (amountNative / lineRate * docRate).rounded(2);
        }
        doc->insert(QStringLiteral("grand_total"), money(total));
        doc->insert(QStringLiteral("items_count"), count);
        // The balance must follow the new total before the base figures are taken from it.
        settle(*doc);
        baseFigures(server, *doc);
        server.putRow(QStringLiteral("purchases"), *doc);
    };
    // Lays the request's keys over the line, so a new line and a partial change share the same
    // code, and then refreshes the names and units copied from the product or category. The merged
    // line decides the kind, so a change that does not send "item_kind" keeps the old one.
    const auto writeLine = [&server](QJsonObject &line, const QJsonObject &in) {
        for (auto it = in.begin(); it != in.end(); ++it)
            line.insert(it.key(), it.value());
        if (upper(line.value(QStringLiteral("item_kind"))) == QStringLiteral("FIXED_ASSET")) {
            // A fixed asset must not point at a stock product: the return to draft moves stock for
            // lines that have a product id.
            line.remove(QStringLiteral("product"));
            const auto category =
                server.row(QStringLiteral("asset_categories"), idOf(line.value("asset_category")));
            if (category)
                line.insert(QStringLiteral("asset_category_name"), category->value("name"));
        } else {
            const auto product =
                server.row(QStringLiteral("products"), idOf(line.value("product")));
            // An unknown product leaves the merged line as it is, without refreshed name or units;
            // the request is not rejected.
            if (product) {
                line.insert(QStringLiteral("product_name"), product->value(QStringLiteral("name")));
                line.insert(QStringLiteral("product_units"),
                            product->value(QStringLiteral("units")));
                line.insert(QStringLiteral("product_base_unit"),
                            product->value(QStringLiteral("base_unit")));
            }
        }
    };
    server.post("/api/purchase-items/", [&server, recount, writeLine](const httplib::Request &req,
                                                                      httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        const qint64 purchase = idOf(in.value(QStringLiteral("purchase")));
        const auto doc = purchaseOf(server, businessOf(*user), purchase);
        if (!doc) return DemoServer::replyDetail(res, 400, QStringLiteral("Unknown purchase."));
        // Lines determine the total, so adding one to an approved invoice would change what is
        // owed behind the payable. The invoice has to go back to draft first.
        if (upper(doc->value(QStringLiteral("status"))) != QStringLiteral("DRAFT"))
            return DemoServer::replyDetail(res, 400, QStringLiteral("Only a draft can be edited."));
        if (!amount(in.value(QStringLiteral("qty_ordered"))).isPositive())
            return DemoServer::reply(
                res, 400,
                QJsonObject{{QStringLiteral("qty_ordered"),
                             QJsonArray{QStringLiteral("Enter a quantity.")}}});
        // The received quantity starts at zero, so receipts have a figure to add to and
        // receivedStatus() can compare it with the ordered one.
        QJsonObject line{{QStringLiteral("qty_received"), QStringLiteral("0.000")}};
        writeLine(line, in);
        line = server.putRow(QStringLiteral("purchase_items"), line);
        // Comes after the putRow above because the recount reads the lines from the table.
        recount(purchase);
        DemoServer::reply(res, 201, line);
    });
    server.patch(
        "/api/purchase-items/(\\d+)/",
        [&server, recount, writeLine](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            auto line = server.row(QStringLiteral("purchase_items"), captured(req));
            if (!line) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            // The line itself has no business key, so ownership is checked through its document. A
            // line of another business gives the same 404 as a missing one.
            const qint64 purchase = idOf(line->value(QStringLiteral("purchase")));
            if (!purchaseOf(server, businessOf(*user), purchase))
                return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            writeLine(*line, body->toObject());
            server.putRow(QStringLiteral("purchase_items"), *line);
            recount(purchase);
            DemoServer::reply(res, 200, *line);
        });
    server.del("/api/purchase-items/(\\d+)/",
               [&server, recount](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const auto line = server.row(QStringLiteral("purchase_items"), captured(req));
                   if (!line)
                       return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                   // The document's id is read before the row is removed, since the recount still
                   // needs it afterwards. Removing the last line brings the total down to zero and
                   // the count to 0.
                   const qint64 purchase = idOf(line->value(QStringLiteral("purchase")));
                   if (!purchaseOf(server, businessOf(*user), purchase))
                       return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                   server.removeRow(QStringLiteral("purchase_items"), captured(req));
                   recount(purchase);
                   res.status = 204;
               });

    // The fixed-asset categories; "active" true leaves out the inactive ones.
    server.get("/api/asset-categories/", [&server](const httplib::Request &req,
                                                   httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const bool activeOnly = DemoServer::query(req).queryItemValue(QStringLiteral("active")) ==
                                QStringLiteral("true");
        QJsonArray rows;
        for (const QJsonValue &v : server.table(QStringLiteral("asset_categories"))) {
            const QJsonObject c = v.toObject();
            // A category with no "active" key counts as active, so only an explicit false hides
            // it.
            if (activeOnly && !c.value(QStringLiteral("active")).toBool(true)) continue;
            rows.append(c);
        }
        DemoServer::reply(
            res, 200,
            QJsonObject{{QStringLiteral("count"), rows.size()}, {QStringLiteral("results"), rows}});
    });

    server.post("/api/purchases/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        // Missing fields are collected before answering, so a request without supplier and
        // warehouse gets both messages at once, keyed by field. The ids are tested for being above
        // zero, not for naming an existing row.
        QJsonObject errors;
        if (idOf(in.value(QStringLiteral("supplier"))) <= 0)
            errors.insert(QStringLiteral("supplier"),
                          QJsonArray{QStringLiteral("This field is required.")});
        if (idOf(in.value(QStringLiteral("warehouse"))) <= 0)
            errors.insert(QStringLiteral("warehouse"),
                          QJsonArray{QStringLiteral("This field is required.")});
        if (!errors.isEmpty()) return DemoServer::reply(res, 400, errors);
        // The defaults go in first so that applyHeader() can replace the document type. Status and
        // amounts are not among the header keys, so every new document starts as an unpaid-for
        // draft with a zero total whatever the body says.
        QJsonObject row{
            {QStringLiteral("business"), businessOf(*user)},
            {QStringLiteral("status"), QStringLiteral("DRAFT")},
            {QStringLiteral("document_type"), QStringLiteral("INVOICE")},
            {QStringLiteral("grand_total"), QStringLiteral("0.00")},
            {QStringLiteral("paid_amount"), QStringLiteral("0.00")},
            {QStringLiteral("items_count"), 0},
            {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
        applyHeader(server, row, in);
        // Anything other than ORDER is stored as INVOICE, so an unknown type in the request cannot
        // create a third kind of document.
        row.insert(QStringLiteral("document_type"),
                   upper(row.value("document_type")) == QStringLiteral("ORDER")
                       ? QStringLiteral("ORDER")
                       : QStringLiteral("INVOICE"));
        settle(row);
        baseFigures(server, row);
        row = server.putRow(QStringLiteral("purchases"), row);
        DemoServer::reply(res, 201, publicPurchase(server, row));
    });

    server.get("/api/purchases/(\\d+)/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const auto row = purchaseOf(server, businessOf(*user), captured(req));
                   if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                   QJsonObject out = publicPurchase(server, *row);
                   // Sent with the single document only, so the editor can offer currencies
                   // without a second request; the list leaves it out.
                   out.insert(QStringLiteral("enabled_currencies"),
                              enabledCurrencies(server, businessOf(*user)));
                   DemoServer::reply(res, 200, out);
               });

    server.put("/api/purchases/(\\d+)/", [&server](const httplib::Request &req,
                                                   httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto row = purchaseOf(server, businessOf(*user), captured(req));
        if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        // The header carries the currency and supplier that payments and payables are based on, so
        // it is fixed once the invoice leaves the draft state.
        if (upper(row->value(QStringLiteral("status"))) != QStringLiteral("DRAFT"))
            return DemoServer::replyDetail(res, 400, QStringLiteral("Only a draft can be edited."));
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        // Fields outside headerKeys() in the body are ignored, so a client can send the whole
        // document back without overwriting its totals or status.
        applyHeader(server, *row, body->toObject());
        DemoServer::reply(res, 200,
                          publicPurchase(server, server.putRow(QStringLiteral("purchases"), *row)));
    });

    server.del(
        "/api/purchases/(\\d+)/", [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            const qint64 id = captured(req);
            const auto row = purchaseOf(server, businessOf(*user), id);
            if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            // Refusing a document that still has lines keeps purchase lines from pointing at an id
            // that is gone; the client has to delete the lines first.
            bool hasItems = false;
            for (const QJsonValue &v : server.table(QStringLiteral("purchase_items")))
                hasItems = hasItems || idOf(v.toObject().value(QStringLiteral("purchase"))) == id;
            if (upper(row->value(QStringLiteral("status"))) != QStringLiteral("DRAFT") || hasItems)
                return DemoServer::replyDetail(
                    res, 400, QStringLiteral("Only a draft with no items can be deleted."));
            server.removeRow(QStringLiteral("purchases"), id);
            res.status = 204;
        });

    // Payables of approved invoices that still owe something: "supplier", "purchase", "status"
    // (a comma list), "ordering" created_at,id (the default) or -id, "limit".
    server.get("/api/purchase-payables/", [&server](const httplib::Request &req,
                                                    httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QUrlQuery q = DemoServer::query(req);
        const qint64 supplier = q.queryItemValue(QStringLiteral("supplier")).toLongLong();
        const qint64 purchase = q.queryItemValue(QStringLiteral("purchase")).toLongLong();
        // Split on commas without trimming, so "open,partial" works in any letter case but a space
        // after the comma would keep the second status from matching.
        const QStringList statuses =
            q.queryItemValue(QStringLiteral("status")).toUpper().split(',', Qt::SkipEmptyParts);
        QList<QJsonObject> rows;
        for (const QJsonValue &v : server.table(QStringLiteral("purchases"))) {
            const QJsonObject p = v.toObject();
            if (idOf(p.value(QStringLiteral("business"))) != businessOf(*user)) continue;
            if (!isOpenInvoice(p)) continue;
            if (supplier > 0 && idOf(p.value(QStringLiteral("supplier"))) != supplier) continue;
            if (purchase > 0 && idOf(p.value(QStringLiteral("id"))) != purchase) continue;
            const QJsonObject payable = payableOf(server, p);
            // Filtering is done on the payable's status (OPEN, PARTIAL or PAID), which differs
            // from the status of the invoice. With no filter, invoices that are already paid are
            // listed too, as PAID with a remaining amount of zero.
            if (!statuses.isEmpty() && !statuses.contains(text(payable.value("status")))) continue;
            rows << payable;
        }
        // Only the exact value "-id" selects newest first; any other ordering falls back to the
        // oldest first, which suits settling the oldest debts before newer ones.
        const bool newest = q.queryItemValue(QStringLiteral("ordering")) == QStringLiteral("-id");
        std::stable_sort(
            rows.begin(), rows.end(), [newest](const QJsonObject &a, const QJsonObject &b) {
                if (newest) return idOf(a.value("id")) > idOf(b.value("id"));
                const QString ca = text(a.value("created_at")), cb = text(b.value("created_at"));
                // The id breaks ties between equal timestamps, which the seeded documents produce
                // because they all carry the same time of day.
                return ca == cb ? idOf(a.value("id")) < idOf(b.value("id")) : ca < cb;
            });
        const int limit = q.queryItemValue(QStringLiteral("limit")).toInt();
        QJsonArray out;
        for (const QJsonObject &row : rows) {
            if (limit > 0 && out.size() >= limit) break;
            out.append(row);
        }
        // "count" is the number of matches before the limit, so a client that asked for 10 can see
        // that more exist.
        DemoServer::reply(res, 200,
                          QJsonObject{{QStringLiteral("count"), int(rows.size())},
                                      {QStringLiteral("results"), out}});
    });

    // A cash payment from a money account: saved for approval; what the invoice owes goes down
    // by the amount converted into the invoice's currency.
    server.post("/api/purchases/(\\d+)/cash_payment/", [&server](const httplib::Request &req,
                                                                 httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = businessOf(*user);
        auto row = purchaseOf(server, business, captured(req));
        if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        // A draft order is excluded on purpose here, so an order can be neither paid nor given a
        // payment note; it has to be converted first.
        const bool draft = !isOrder(*row) && isDraftLike(*row);
        if (!isOpenInvoice(*row) && !draft)
            return DemoServer::replyDetail(res, 400,
                                           QStringLiteral("Only an invoice can be paid."));
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        const auto account =
            server.row(QStringLiteral("money_accounts"), idOf(in.value("money_account")));
        // The account must belong to the same business; one of another business gets the same
        // message as an unknown id.
        if (!account || idOf(account->value(QStringLiteral("business"))) != business)
            return DemoServer::reply(
                res, 400,
                QJsonObject{{QStringLiteral("money_account"),
                             QJsonArray{QStringLiteral("Select a valid money account.")}}});
        const Decimal paid = amount(in.value(QStringLiteral("amount")));
        if (!paid.isPositive())
            return DemoServer::reply(
                res, 400,
                QJsonObject{{QStringLiteral("amount"),
                             QJsonArray{QStringLiteral("Enter an amount above 0.")}}});
        const QString from = upper(account->value(QStringLiteral("currency")));
        const QString to = currencyOf(server, *row);
        const Decimal fromRate = unitsPerBase(server, business, from);
        const Decimal toRate = unitsPerBase(server, business, to);
        // Checked before the division below. A rate of 0 on either side would otherwise divide by
        // zero or turn the payment into nothing.
        if (!fromRate.isPositive() || !toRate.isPositive())
            return DemoServer::replyDetail(
                res, 400, QStringLiteral("No exchange rate for %1/%2.").arg(from, to));
        // From the account's currency through the base into the document's: 50.00 paid from a
        // base-currency account towards an invoice at 8500 units per base lowers it by 425000.00.
        const Decimal inDocument = (paid / fromRate * toRate).rounded(2);
        // On a draft the payment is a note on the invoice: it counts once the invoice is
        // approved.
        if (draft)
            row->insert(
                QStringLiteral("draft_amount_paid"),
                money(amount(row->value(QStringLiteral("draft_amount_paid"))) + paid / fromRate));
        else
            row->insert(QStringLiteral("paid_amount"),
                        money(amount(row->value(QStringLiteral("paid_amount"))) + inDocument));
        settle(*row);
        baseFigures(server, *row);
        server.putRow(QStringLiteral("purchases"), *row);
        // Keeps the amount as entered, in the account's currency, beside the amount in the
        // document's currency. The second is fixed at the rate of this moment, so approving the
        // invoice later counts the same figure even if the rate has changed. NOTE marks a payment
        // taken on a draft; it cannot be approved until the invoice is, which turns it into DRAFT.
        QJsonObject payment{
            {QStringLiteral("business"), business},
            {QStringLiteral("purchase"), row->value(QStringLiteral("id"))},
            {QStringLiteral("money_account"), account->value(QStringLiteral("id"))},
            {QStringLiteral("money_account_name"), account->value(QStringLiteral("name"))},
            {QStringLiteral("currency"), from},
            {QStringLiteral("amount"), in.value(QStringLiteral("amount"))},
            {QStringLiteral("amount_in_document"), money(inDocument)},
            {QStringLiteral("reference"), in.value(QStringLiteral("reference"))},
            {QStringLiteral("note"), in.value(QStringLiteral("note"))},
            {QStringLiteral("status"), draft ? QStringLiteral("NOTE") : QStringLiteral("DRAFT")},
            {QStringLiteral("full_paid"), in.value(QStringLiteral("full_paid"))},
            {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
        payment = server.putRow(QStringLiteral("purchase_payments"), payment);
        payment.remove(QStringLiteral("business"));
        DemoServer::reply(res, 201, payment);
    });

    // Approving a payment pays it: its amount leaves its money account, which shows it in its
    // history.
    server.post("/api/purchase-payments/(\\d+)/approve/", [&server](const httplib::Request &req,
                                                                    httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = businessOf(*user);
        auto payment = server.row(QStringLiteral("purchase_payments"), captured(req));
        if (!payment || idOf(payment->value(QStringLiteral("business"))) != business)
            return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        // Also keeps a payment from being made twice: after the first approval the status is
        // APPROVED, and a repeated request stops here before any money moves. Payments in status
        // NOTE, VOID or DETACHED are refused as well.
        if (text(payment->value(QStringLiteral("status"))) != QStringLiteral("DRAFT"))
            return DemoServer::replyDetail(res, 400,
                                           QStringLiteral("Only a payment awaiting approval can "
                                                          "be approved."));
        // Used only for the wording of the account's history. If the document is not found, the
        // payment goes through with an empty number and no supplier name.
        const auto doc = server.row(QStringLiteral("purchases"),
                                    idOf(payment->value(QStringLiteral("purchase"))));
        // The money moves before the status changes, so when the account cannot be found the
        // payment stays in DRAFT and can be approved later. The invoice is not touched: its paid
        // amount already went up when the payment was saved.
        if (!mirvanto::demo::books::moveMoney(
                server, business, idOf(payment->value(QStringLiteral("money_account"))),
                mirvanto::demo::books::Flow::Out, amount(payment->value(QStringLiteral("amount"))),
                QStringLiteral("Supplier payment: ") +
                    (doc ? text(doc->value(QStringLiteral("po_number"))) : QString()),
                doc ? doc->value(QStringLiteral("supplier_name")) : QJsonValue(),
                payment->value(QStringLiteral("reference"))))
            return DemoServer::replyDetail(res, 400, QStringLiteral("The account was not found."));
        payment->insert(QStringLiteral("status"), QStringLiteral("APPROVED"));
        payment->insert(QStringLiteral("approved_at"),
                        QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        QJsonObject shown = server.putRow(QStringLiteral("purchase_payments"), *payment);
        shown.remove(QStringLiteral("business"));
        DemoServer::reply(res, 200, shown);
    });

    server.get("/api/purchases/(\\d+)/payments/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const qint64 id = captured(req);
                   if (!purchaseOf(server, businessOf(*user), id))
                       return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                   QJsonArray rows;
                   // Payments of a document that went back to draft no longer show up here,
                   // because the return clears their "purchase" and keeps the id in
                   // "former_purchase".
                   for (const QJsonValue &v : server.table(QStringLiteral("purchase_payments"))) {
                       QJsonObject p = v.toObject();
                       if (idOf(p.value(QStringLiteral("purchase"))) != id) continue;
                       p.remove(QStringLiteral("business"));
                       rows.append(p);
                   }
                   DemoServer::reply(res, 200, rows);
               });

    // ---- The workflow ---------------------------------------------------------------------

    // A draft or pending invoice with lines becomes APPROVED; a payment note taken on the draft
    // now counts as paid (its payments wait for approval like any other).
    server.post("/api/purchases/(\\d+)/approve/", [&server](const httplib::Request &req,
                                                            httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto row = purchaseOf(server, businessOf(*user), captured(req));
        if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        // This and the checks below come before the first write, so a refused approval leaves both
        // the payments and the invoice as they were.
        if (isOrder(*row))
            return DemoServer::replyDetail(
                res, 400, QStringLiteral("Convert the order to an invoice before approving."));
        if (!isDraftLike(*row))
            return DemoServer::replyDetail(res, 400,
                                           QStringLiteral("Only a draft invoice can be approved."));
        const qint64 id = captured(req);
        if (itemsOf(server, id).isEmpty())
            return DemoServer::replyDetail(res, 400,
                                           QStringLiteral("Add at least one item to approve."));
        // Collects the payments noted on the draft, already converted into the document's
        // currency, and moves them from NOTE to DRAFT. That change makes them eligible for their
        // own approval and also keeps them from being added a second time.
        Decimal noted;
        for (QJsonValueRef v : server.table(QStringLiteral("purchase_payments"))) {
            QJsonObject p = v.toObject();
            if (idOf(p.value(QStringLiteral("purchase"))) != id ||
                text(p.value(QStringLiteral("status"))) != QStringLiteral("NOTE"))
                continue;
            noted += amount(p.value(QStringLiteral("amount_in_document")));
            p.insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
            v = p;
        }
        row->insert(QStringLiteral("status"), QStringLiteral("APPROVED"));
        // With a total of 2125000 and notes worth 425000, the approved invoice starts with a
        // balance of 1700000 and status PARTIAL. The draft figure is cleared because its payments
        // are now part of the paid amount.
        row->insert(QStringLiteral("paid_amount"),
                    money(amount(row->value(QStringLiteral("paid_amount"))) + noted));
        row->insert(QStringLiteral("draft_amount_paid"), QStringLiteral("0.00"));
        row->insert(QStringLiteral("approved_at"),
                    QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        settle(*row);
        baseFigures(server, *row);
        DemoServer::reply(res, 200,
                          publicPurchase(server, server.putRow(QStringLiteral("purchases"), *row)));
    });

    // An order in draft becomes a draft invoice with the same id and lines.
    server.post("/api/purchases/(\\d+)/convert-to-invoice/", [&server](const httplib::Request &req,
                                                                       httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto row = purchaseOf(server, businessOf(*user), captured(req));
        if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        if (!isOrder(*row) || !isDraftLike(*row))
            return DemoServer::replyDetail(res, 400,
                                           QStringLiteral("Only a draft order can be converted."));
        if (itemsOf(server, captured(req)).isEmpty())
            return DemoServer::replyDetail(res, 400, QStringLiteral("The order has no items."));
        // The row keeps its id, so its lines need no change to follow it. The status is written as
        // DRAFT explicitly because a PENDING order gets through the check above, while editing the
        // new invoice requires exactly DRAFT.
        row->insert(QStringLiteral("document_type"), QStringLiteral("INVOICE"));
        row->insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
        DemoServer::reply(res, 200,
                          publicPurchase(server, server.putRow(QStringLiteral("purchases"), *row)));
    });

    // An approved document without stock left to receive (fixed assets) is marked received.
    server.post("/api/purchases/(\\d+)/mark_received/", [&server](const httplib::Request &req,
                                                                  httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto row = purchaseOf(server, businessOf(*user), captured(req));
        if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        if (!isOpenInvoice(*row))
            return DemoServer::replyDetail(res, 400,
                                           QStringLiteral("Only an approved invoice is received."));
        // Only the status is written: no stock moves, and the received quantities on the lines
        // stay as they are. Goods that belong in a warehouse go through a goods receipt instead.
        row->insert(QStringLiteral("status"), QStringLiteral("RECEIVED"));
        DemoServer::reply(res, 200,
                          publicPurchase(server, server.putRow(QStringLiteral("purchases"), *row)));
    });

    // Payables are worked out from the approved invoices: the credit calls only check.
    for (const char *path :
         {"/api/purchases/(\\d+)/credit_open/", "/api/purchases/(\\d+)/credit_sync/"})
        server.post(path, [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            const auto row = purchaseOf(server, businessOf(*user), captured(req));
            if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            if (!isOpenInvoice(*row))
                return DemoServer::replyDetail(res, 400,
                                               QStringLiteral("The invoice is not approved."));
            DemoServer::reply(res, 200, payableOf(server, *row));
        });

    // Goods receipts: made for an approved invoice, filled line by line, then applied.
    server.get(
        "/api/goods-receipts/", [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            const qint64 purchase =
                DemoServer::query(req).queryItemValue(QStringLiteral("purchase")).toLongLong();
            QJsonArray rows;
            for (const QJsonValue &v : server.table(QStringLiteral("goods_receipts"))) {
                const QJsonObject r = v.toObject();
                if (idOf(r.value(QStringLiteral("business"))) != businessOf(*user)) continue;
                if (purchase > 0 && idOf(r.value(QStringLiteral("purchase"))) != purchase) continue;
                rows.append(r);
            }
            DemoServer::reply(res, 200, rows);
        });
    server.post("/api/goods-receipts/", [&server](const httplib::Request &req,
                                                  httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        const auto doc = purchaseOf(server, businessOf(*user), idOf(in.value("purchase")));
        // Goods can come in against an open invoice only. An order has to be converted and
        // approved first, because applying a receipt rewrites the document's status.
        if (!doc || !isOpenInvoice(*doc))
            return DemoServer::replyDetail(res, 400,
                                           QStringLiteral("Only an approved invoice is received."));
        if (idOf(in.value(QStringLiteral("warehouse"))) <= 0)
            return DemoServer::replyDetail(res, 400, QStringLiteral("Select a warehouse."));
        // Starts as a DRAFT with no effect on stock. The warehouse is the one chosen for this
        // receipt, and it is where applying the receipt puts the goods.
        QJsonObject receipt{
            {QStringLiteral("business"), businessOf(*user)},
            {QStringLiteral("purchase"), in.value(QStringLiteral("purchase"))},
            {QStringLiteral("warehouse"), in.value(QStringLiteral("warehouse"))},
            {QStringLiteral("note"), in.value(QStringLiteral("note"))},
            {QStringLiteral("status"), QStringLiteral("DRAFT")},
            {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
        DemoServer::reply(res, 201, server.putRow(QStringLiteral("goods_receipts"), receipt));
    });
    server.get("/api/goods-receipt-items/", [&server](const httplib::Request &req,
                                                      httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 receipt =
            DemoServer::query(req).queryItemValue(QStringLiteral("receipt")).toLongLong();
        QJsonArray rows;
        for (const QJsonValue &v : server.table(QStringLiteral("goods_receipt_items")))
            if (idOf(v.toObject().value(QStringLiteral("receipt"))) == receipt) rows.append(v);
        DemoServer::reply(res, 200, rows);
    });
    server.post("/api/goods-receipt-items/", [&server](const httplib::Request &req,
                                                       httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        const auto receipt =
            server.row(QStringLiteral("goods_receipts"), idOf(in.value("receipt")));
        if (!receipt || idOf(receipt->value(QStringLiteral("business"))) != businessOf(*user))
            return DemoServer::replyDetail(res, 400, QStringLiteral("Unknown receipt."));
        // An applied receipt has already moved its stock, so an item added now would never reach
        // the warehouse.
        if (text(receipt->value(QStringLiteral("status"))) != QStringLiteral("DRAFT"))
            return DemoServer::replyDetail(res, 400, QStringLiteral("The receipt is applied."));
        const auto line =
            server.row(QStringLiteral("purchase_items"), idOf(in.value("purchase_item")));
        // Ties the item to a line of the document the receipt was made for; otherwise a receipt
        // could raise the received quantity of another purchase.
        if (!line || idOf(line->value(QStringLiteral("purchase"))) !=
                         idOf(receipt->value(QStringLiteral("purchase"))))
            return DemoServer::replyDetail(res, 400, QStringLiteral("Unknown purchase line."));
        if (!amount(in.value(QStringLiteral("qty"))).isPositive())
            return DemoServer::replyDetail(res, 400, QStringLiteral("Enter a quantity."));
        // The quantity is in the line's unit, so 5 on a line sold by the box means 5 boxes;
        // applying converts it to base units. The product is copied from the line and not taken
        // from the request.
        QJsonObject item{{QStringLiteral("receipt"), receipt->value(QStringLiteral("id"))},
                         {QStringLiteral("purchase_item"), line->value(QStringLiteral("id"))},
                         {QStringLiteral("product"), line->value(QStringLiteral("product"))},
                         {QStringLiteral("qty"), in.value(QStringLiteral("qty"))}};
        DemoServer::reply(res, 201, server.putRow(QStringLiteral("goods_receipt_items"), item));
    });
    server.post("/api/goods-receipts/(\\d+)/apply/", [&server](const httplib::Request &req,
                                                               httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto receipt = server.row(QStringLiteral("goods_receipts"), captured(req));
        if (!receipt || idOf(receipt->value(QStringLiteral("business"))) != businessOf(*user))
            return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        // The DRAFT test lets a receipt be applied once. A second call would add the same
        // quantities to the stock and the average cost again.
        if (text(receipt->value(QStringLiteral("status"))) != QStringLiteral("DRAFT"))
            return DemoServer::replyDetail(res, 400, QStringLiteral("The receipt is applied."));
        const qint64 purchase = idOf(receipt->value(QStringLiteral("purchase")));
        const qint64 warehouse = idOf(receipt->value(QStringLiteral("warehouse")));
        // Gives the stock movements of this receipt a shared reference, so receipt 12 appears as
        // GRN-12.
        const QString reference = QStringLiteral("GRN-%1").arg(captured(req));
        const qint64 business = businessOf(*user);
        const auto doc = server.row(QStringLiteral("purchases"), purchase);
        if (!doc) return DemoServer::replyDetail(res, 400, QStringLiteral("Unknown purchase."));
        // The rows are read first: receiving writes stock rows as it goes.
        const QJsonArray receiptItems = server.table(QStringLiteral("goods_receipt_items"));
        for (const QJsonValue &v : receiptItems) {
            const QJsonObject item = v.toObject();
            if (idOf(item.value(QStringLiteral("receipt"))) != captured(req)) continue;
            // Read again for each item, so two items for the same line add up instead of the
            // second overwriting the first.
            auto line =
                server.row(QStringLiteral("purchase_items"), idOf(item.value("purchase_item")));
            if (!line) continue;
            const Decimal qty = amount(item.value(QStringLiteral("qty")));
            // Base units in one unit of the line, such as 12 for a box of 12. A missing or zero
            // factor is read as 1, which also keeps the unit cost below from dividing by zero.
            const Decimal factor = amount(line->value("unit_factor_to_base")).isPositive()
                                       ? amount(line->value("unit_factor_to_base"))
                                       : Decimal::fromInt(1);
            // Stays in the line's unit, without the factor, because receivedStatus() compares it
            // with the ordered quantity in that same unit.
            line->insert(QStringLiteral("qty_received"),
                         (amount(line->value("qty_received")) + qty).fixed(3));
            server.putRow(QStringLiteral("purchase_items"), *line);
            // The received units at their cost in the base set the product's average cost.
            const qint64 product = idOf(line->value("product"));
            const QString lineCurrency = upper(line->value(QStringLiteral("currency")));
            // The line's cost is converted to the base currency and then spread over the pieces in
            // a unit. A box of 12 at 50.0000 in the base currency gives about 4.1667 for each
            // piece. The native cost goes with the line's currency, and "unit_cost" stands in only
            // when a line has no native one.
            const Decimal unitBase =
                mirvanto::demo::books::inBase(
                    server, business,
                    amount(line->value(line->contains(QStringLiteral("unit_cost_native"))
                                           ? QStringLiteral("unit_cost_native")
                                           : QStringLiteral("unit_cost"))),
                    lineCurrency.isEmpty() ? currencyOf(server, *doc) : lineCurrency) /
                factor;
            // Has to come before the stock movement, since the average weighs the stock held until
            // now against the arriving units. Five boxes of 12 are passed as 60 units here and
            // moved as 60 units below.
            averageCostIn(server, business, product, qty * factor, unitBase);
            mirvanto::demo::moveInventoryStock(server, *user, product, warehouse,
                                               (qty * factor).toDouble(),
                                               QStringLiteral("PURCHASE_RECEIPT"), reference,
                                               mirvanto::demo::decimalText(unitBase, 4));
        }
        // Marked only after the loop, once the lines and the stock have been updated.
        receipt->insert(QStringLiteral("status"), QStringLiteral("APPLIED"));
        server.putRow(QStringLiteral("goods_receipts"), *receipt);
        // The document is read again and only its status changed. receivedStatus() looks at the
        // lines stored above, so a first delivery gives PARTIAL and the one that completes the
        // last stock line gives RECEIVED.
        if (auto updated = server.row(QStringLiteral("purchases"), purchase)) {
            updated->insert(QStringLiteral("status"), receivedStatus(server, purchase));
            server.putRow(QStringLiteral("purchases"), *updated);
        }
        DemoServer::reply(res, 200, *receipt);
    });

    // Back to draft: without refunds the payments are voided; with refunds (which must add up
    // to what was paid) the payments are detached and the refunds recorded. Received stock
    // goes back out of the warehouse.
    server.post("/api/purchases/(\\d+)/return-to-draft/", [&server](const httplib::Request &req,
                                                                    httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = businessOf(*user);
        const qint64 id = captured(req);
        auto row = purchaseOf(server, business, id);
        if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        if (!isOpenInvoice(*row))
            return DemoServer::replyDetail(
                res, 400, QStringLiteral("Only an approved invoice can go back to draft."));
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        const QJsonArray refunds = in.value(QStringLiteral("refunds")).toArray();
        // Payments and refunds may be in different currencies, so both sides are compared in the
        // base currency.
        const Decimal docRate = unitsPerBase(server, business, currencyOf(server, *row));
        const Decimal paidBase = docRate.isPositive()
                                     ? amount(row->value(QStringLiteral("paid_amount"))) / docRate
                                     : Decimal();
        Decimal refundedBase;
        // First pass over the refunds: it checks accounts and rates and adds up the amounts
        // without writing anything, so a bad entry anywhere in the list leaves the invoice
        // untouched. The rows are stored in a second pass further down.
        for (const QJsonValue &v : refunds) {
            const QJsonObject r = v.toObject();
            const auto account =
                server.row(QStringLiteral("money_accounts"), idOf(r.value("money_account")));
            if (!account || idOf(account->value(QStringLiteral("business"))) != business)
                return DemoServer::replyDetail(res, 400, QStringLiteral("Unknown refund account."));
            const Decimal rate = unitsPerBase(server, business, upper(account->value("currency")));
            if (!rate.isPositive())
                return DemoServer::replyDetail(res, 400,
                                               QStringLiteral("No exchange rate for the refund."));
            refundedBase += amount(r.value(QStringLiteral("amount"))) / rate;
        }
        // The tolerance of 0.05 absorbs rounding from the conversions. With 425000 paid at 8500
        // units per base, 50.00 is expected; 30.00 from a base account plus 170000 from a foreign
        // one makes exactly that. A sum of 49.95 would pass and 49.94 would be refused. An empty
        // list skips the test and means that the payments are voided.
        if (!refunds.isEmpty() && (refundedBase - paidBase).abs() > Decimal::fromMinorUnits(5, 2))
            return DemoServer::replyDetail(
                res, 400, QStringLiteral("Refunds must add up to the approved payments."));
        for (QJsonValueRef v : server.table(QStringLiteral("purchase_payments"))) {
            QJsonObject p = v.toObject();
            if (idOf(p.value(QStringLiteral("purchase"))) != id) continue;
            p.insert(QStringLiteral("status"),
                     refunds.isEmpty() ? QStringLiteral("VOID") : QStringLiteral("DETACHED"));
            // The link is cleared so that the payments are neither listed nor counted when the
            // invoice is approved again. The id moves to "former_purchase", which keeps the trail,
            // and the new status stops a payment that was still waiting from being approved.
            p.insert(QStringLiteral("purchase"), QJsonValue());
            p.insert(QStringLiteral("former_purchase"), id);
            v = p;
        }
        for (const QJsonValue &v : refunds) {
            // Starts from the client's entry, with its account and amount, and then sets the
            // business and document itself, so values sent for those keys do not count.
            QJsonObject r = v.toObject();
            r.insert(QStringLiteral("business"), business);
            r.insert(QStringLiteral("purchase"), id);
            r.insert(QStringLiteral("reference"), in.value(QStringLiteral("refund_reference")));
            r.insert(QStringLiteral("created_at"),
                     QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
            server.putRow(QStringLiteral("purchase_refunds"), r);
        }
        // Stock that came in goes back out.
        for (QJsonValueRef v : server.table(QStringLiteral("goods_receipts"))) {
            QJsonObject receipt = v.toObject();
            if (idOf(receipt.value(QStringLiteral("purchase"))) != id ||
                text(receipt.value(QStringLiteral("status"))) != QStringLiteral("APPLIED"))
                continue;
            // Only applied receipts have moved stock, so only they are marked as reversed. The
            // quantities that go back are taken from the lines below, not from the receipts, so
            // several receipts for one line are undone in a single movement.
            receipt.insert(QStringLiteral("status"), QStringLiteral("REVERSED"));
            v = receipt;
        }
        for (const QJsonObject &line : itemsOf(server, id)) {
            const Decimal received = amount(line.value(QStringLiteral("qty_received")));
            if (!received.isPositive()) continue;
            const Decimal factor = amount(line.value("unit_factor_to_base")).isPositive()
                                       ? amount(line.value("unit_factor_to_base"))
                                       : Decimal::fromInt(1);
            // The received quantity is turned into base units with a minus sign: 5 boxes of 12
            // take 60 pieces out. Lines without a product, such as fixed assets, have no stock to
            // move but still get their received quantity reset.
            if (idOf(line.value(QStringLiteral("product"))) > 0)
                mirvanto::demo::moveInventoryStock(
                    server, *user, idOf(line.value("product")), idOf(row->value("warehouse")),
                    (-received * factor).toDouble(), QStringLiteral("PURCHASE_REVERSAL"),
                    QStringLiteral("PO-%1").arg(id), line.value(QStringLiteral("unit_cost")));
            QJsonObject reset = line;
            // Without this reset the next receipt would add to the old quantity, and a second
            // return to draft would take the same goods out again.
            reset.insert(QStringLiteral("qty_received"), QStringLiteral("0.000"));
            server.putRow(QStringLiteral("purchase_items"), reset);
        }
        // The row was read at the start and nothing in between writes to the purchases table, so
        // storing it here loses no change. The paid amount goes back to zero before settle(),
        // which makes the full total the balance again, and baseFigures() follows with the new
        // values.
        row->insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
        row->insert(QStringLiteral("paid_amount"), QStringLiteral("0.00"));
        row->insert(QStringLiteral("draft_amount_paid"), QStringLiteral("0.00"));
        settle(*row);
        baseFigures(server, *row);
        server.putRow(QStringLiteral("purchases"), *row);
        DemoServer::reply(res, 200,
                          QJsonObject{{QStringLiteral("status"), QStringLiteral("DRAFT")}});
    });
}
