/*
 * Turns the editor's current state into the JSON kept for an invoice that is still pending
 * offline. writeHeaderAndPayments updates an existing record in place: top-level keys, the
 * creation body, a freshly built header body, then payments and totals. paymentEntries condenses
 * the draft payments, and paymentLinesFromEntries expands that same array into draft payment
 * lines, so both carry the same native amounts. itemFromRow works apart from these, on one invoice
 * line at a time. Item prices and invoice totals are stored as fixed-digit strings, while payment
 * amounts and rates are JSON numbers.
 */
#include "features/admin/sales/editor/sale_editor_offline_record.h"

#include "core/money/decimal.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/sale_editor_payment_notes.h"
#include "features/admin/sales/editor/sale_editor_state.h"

#include <QDateTime>
#include <QJsonArray>

namespace mirvanto {

namespace {

// Gives no id both when no customer is chosen and when the stored id cannot be read as an integer.
std::optional<qint64> customerId(const SaleEditorState &state)
{
    if (!state.customer) return std::nullopt;
    return lenient::toInt64OrNull(state.customer->value(QStringLiteral("id")));
}

// The first key with text left after trimming wins, so a blank name falls through to full_name and
// then customer_name.
QString customerName(const QJsonObject &customer)
{
    for (const char *key : {"name", "full_name", "customer_name"}) {
        const QString name = lenient::toTrimmedString(customer.value(QLatin1String(key)));
        if (!name.isEmpty()) return name;
    }
    return {};
}

} // namespace

QString SaleEditorOfflineRecord::plain(int decimals, Decimal value)
{
    return value.fixed(decimals);
}

// Starts from the add body and writes over it, so keys of the body that are not set here survive.
// A base currency price of 2.5 gives unit_price "2.5000", unit_price_slsh "0.0000" and
// unit_price_usd "2.5000"; in another currency unit_price and unit_price_slsh both hold upSlsh.
QJsonObject SaleEditorOfflineRecord::itemFromRow(const SaleEditorState &state,
                                                 const CombinedRow &row, const QJsonObject &addBody)
{
    const bool base = state.currencies.isBaseCurrency(row.currency);
    const Decimal nativePrice = base ? row.upUsd() : row.upSlsh();
    const Decimal nativeTotal = state.lineNativeTotal(row);

    QJsonObject item = addBody;
    if (row.itemId) item.insert(QStringLiteral("id"), *row.itemId);
    item.insert(QStringLiteral("line_type"), row.lineType);
    const QJsonValue name = row.name ? QJsonValue(*row.name) : QJsonValue();
    item.insert(QStringLiteral("name"), name);
    // The name goes under just one of product_name and service_item_name. The other is set to
    // null, so a value from the add body cannot linger there.
    item.insert(QStringLiteral("product_name"), row.isService() ? QJsonValue() : name);
    item.insert(QStringLiteral("service_item_name"), row.isService() ? name : QJsonValue());
    item.insert(QStringLiteral("product_sku"), row.sku ? QJsonValue(*row.sku) : QJsonValue());
    item.insert(QStringLiteral("product_description"),
                row.description ? QJsonValue(*row.description) : QJsonValue());
    QJsonArray units;
    for (const CombinedRow::Unit &unit : row.units)
        units.append(unit);
    item.insert(QStringLiteral("product_units"), units);
    item.insert(QStringLiteral("product_base_unit"), row.unitCode);
    if (!row.unitName.isEmpty()) item.insert(QStringLiteral("unit_name"), row.unitName);
    // The prices below are the line's own, after any discount: the add body sends the
    // registered price with its discount, but a reader of the item takes these as they stand.
    item.insert(QStringLiteral("discount_percent"), QStringLiteral("0"));
    // Unit prices keep four digits and totals two. The totals come from the state's own line
    // figures, not from the rounded prices written here.
    item.insert(QStringLiteral("unit_price"), plain(4, nativePrice));
    item.insert(QStringLiteral("unit_price_slsh"), plain(4, base ? Decimal() : row.upSlsh()));
    item.insert(QStringLiteral("unit_price_usd"), plain(4, row.upUsd()));
    item.insert(QStringLiteral("line_total"), plain(2, nativeTotal));
    item.insert(QStringLiteral("line_total_slsh"), plain(2, base ? Decimal() : nativeTotal));
    item.insert(QStringLiteral("line_total_usd"), plain(2, state.lineUsdTotal(row)));
    // Stores the body as it came in, not the item, so the price and discount it was given are
    // still there after the keys above replaced them.
    item.insert(QStringLiteral("offline_line_payload"), addBody);
    return item;
}

// Built from nothing on each call: a missing customer or blank number is simply absent, while the
// dates and notes are written even when empty.
QJsonObject SaleEditorOfflineRecord::headerPayload(const SaleEditorState &state)
{
    QJsonObject header;
    if (const auto id = customerId(state)) header.insert(QStringLiteral("customer"), *id);
    header.insert(QStringLiteral("issue_date"), state.issueDate.trimmed());
    header.insert(QStringLiteral("due_date"), state.dueDate.trimmed());
    header.insert(QStringLiteral("note"), state.noteText().trimmed());
    const QString number = state.invoiceNo.trimmed();
    if (!number.isEmpty()) header.insert(QStringLiteral("invoice_no"), number);
    // The header body carries a fixed zero; writeHeaderAndPayments puts the paid sum under the
    // same key at the top level of the record.
    header.insert(QStringLiteral("draft_amount_paid_usd"), QStringLiteral("0.00"));
    header.insert(QStringLiteral("draft_payment_note"), state.draftPaymentReference.trimmed());
    return header;
}

QJsonArray SaleEditorOfflineRecord::paymentEntries(const SaleEditorState &state)
{
    QJsonArray out;
    for (const DraftPaymentEntry &e : state.draftPaymentEntries) {
        // Zero and negative amounts are dropped, so the result can be shorter than the draft list
        // and its indexes need not match.
        if (!e.amountNative.isPositive()) continue;
        QJsonObject entry;
        const auto account = SaleEditorPaymentNotes::entryAccountId(e);
        entry.insert(QStringLiteral("bucket"), account ? QJsonValue(*account) : QJsonValue());
        const auto bucket = SaleEditorPaymentNotes::entryBucket(state, e);
        entry.insert(QStringLiteral("bucket_map"), bucket ? QJsonValue(*bucket) : QJsonValue());
        const QString currency = SaleEditorPaymentNotes::entryCurrency(state, e);
        entry.insert(QStringLiteral("currency"), currency);
        // The stored entry keeps its numbers as JSON numbers, as it always did.
        entry.insert(QStringLiteral("amount_native"),
                     e.amountNative.toJsonNumber(Decimal::kDecimals));
        // The state's rate is preferred, then the one remembered on the entry. Without a positive
        // rate the key is left out, and a base currency entry gets none.
        if (!state.currencies.isBaseCurrency(currency)) {
            std::optional<Decimal> rate =
                SaleEditorPaymentNotes::fxRateForCurrency(state, currency);
            if (!rate || !rate->isPositive()) rate = e.fxRateUsed;
            if (rate && rate->isPositive())
                entry.insert(QStringLiteral("fx_rate_used"),
                             rate->toJsonNumber(Decimal::kDecimals));
        }
        out.append(entry);
    }
    return out;
}

QJsonArray SaleEditorOfflineRecord::paymentLinesFromEntries(const SaleEditorState &state,
                                                            const QJsonArray &entries)
{
    QJsonArray lines;
    // Scaling milliseconds by 1000 leaves room for 1000 distinct ids before the next millisecond's
    // range begins. At 1700000000000 ms the first two lines get -1700000000000000 and
    // -1700000000000001; the minus sign keeps them apart from positive ids. The ids are new on
    // each call, so they cannot serve as lasting references.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    const QString reference = state.draftPaymentReference.trimmed();
    const QString base = state.currencies.baseCurrency.trimmed().toUpper();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        const QString currency = lenient::toTrimmedString(entry, QStringLiteral("currency"));
        // Rebuilds a draft entry from its stored form, because entryUsd works on that type. The
        // rate is set only when positive, so a missing one stays unset instead of becoming zero.
        DraftPaymentEntry e;
        e.bucket = entry.value(QStringLiteral("bucket"));
        e.currency = currency.toUpper();
        e.amountNative =
            lenient::toDecimalStrippingCommas(entry.value(QStringLiteral("amount_native")));
        const Decimal rate =
            lenient::toDecimalStrippingCommas(entry.value(QStringLiteral("fx_rate_used")));
        if (rate.isPositive()) e.fxRateUsed = rate;
        // A payment whose USD value cannot be worked out gets an amount_usd of 0, while its native
        // amount is copied as stored.
        QJsonObject line{
            {QStringLiteral("id"), -now - i},
            {QStringLiteral("sale_item"), QJsonValue()},
            {QStringLiteral("account"), entry.value(QStringLiteral("bucket"))},
            {QStringLiteral("bucket"), entry.value(QStringLiteral("bucket"))},
            {QStringLiteral("currency"), currency},
            {QStringLiteral("amount_native"), entry.value(QStringLiteral("amount_native"))},
            {QStringLiteral("amount_usd"),
             SaleEditorPaymentNotes::entryUsd(state, e).value_or(Decimal()).toJsonNumber(
                 Decimal::kDecimals)},
            {QStringLiteral("status"), QStringLiteral("DRAFT")}};
        // Both sides are in upper case here, so a difference in letter case alone does not make an
        // entry count as foreign.
        if (currency.toUpper() != base && rate.isPositive())
            line.insert(QStringLiteral("fx_rate_used"),
                        entry.value(QStringLiteral("fx_rate_used")));
        if (!reference.isEmpty())
            line.insert(QStringLiteral("note"), QStringLiteral("Reference: ") + reference);
        lines.append(line);
    }
    return lines;
}

void SaleEditorOfflineRecord::writeHeaderAndPayments(const SaleEditorState &state,
                                                     QJsonObject &record)
{
    const auto customer = customerId(state);
    // Without a customer the record holds an explicit null, whereas the creation body further down
    // drops the key.
    record.insert(QStringLiteral("customer"), customer ? QJsonValue(*customer) : QJsonValue());
    const QJsonObject who = state.customer.value_or(QJsonObject());
    record.insert(QStringLiteral("customer_name"), state.customer ? customerName(who) : QString());
    // Inserting an undefined value into a QJsonObject removes the key, so a phone or email from an
    // earlier customer does not stay behind when the current one has none.
    record.insert(QStringLiteral("customer_phone"), who.value(QStringLiteral("phone")));
    record.insert(QStringLiteral("customer_email"), who.value(QStringLiteral("email")));
    record.insert(QStringLiteral("issue_date"), state.issueDate.trimmed());
    record.insert(QStringLiteral("due_date"), state.dueDate.trimmed());
    record.insert(QStringLiteral("note"), state.noteText().trimmed());
    const QString number = state.invoiceNo.trimmed();
    // A blank number leaves the stored one alone instead of erasing it, and the currency below is
    // treated the same way.
    if (!number.isEmpty()) record.insert(QStringLiteral("invoice_no"), number);
    if (!state.currencies.uiCurrency.trimmed().isEmpty())
        record.insert(QStringLiteral("currency"), state.currencies.uiCurrency.trimmed().toUpper());

    // The creation body keeps its warehouse, business and currency; the header fields follow
    // the editor.
    QJsonObject create = record.value(QStringLiteral("offline_create_payload")).toObject();
    if (customer)
        create.insert(QStringLiteral("customer"), *customer);
    else
        create.remove(QStringLiteral("customer"));
    create.insert(QStringLiteral("issue_date"), state.issueDate.trimmed());
    create.insert(QStringLiteral("due_date"), state.dueDate.trimmed());
    const QString note = state.noteText().trimmed();
    if (note.isEmpty())
        create.remove(QStringLiteral("note"));
    else
        create.insert(QStringLiteral("note"), note);
    // The body was edited as a copy taken out of the record, so the changes count only once it is
    // inserted again.
    record.insert(QStringLiteral("offline_create_payload"), create);
    record.insert(QStringLiteral("offline_header_payload"), headerPayload(state));

    // Collected once and passed on, since the payment lines are derived from the stored entries
    // and not from the state's draft list.
    const QJsonArray entries = paymentEntries(state);
    record.insert(QStringLiteral("offline_payment_entries"), entries);
    record.insert(QStringLiteral("payment_lines"), paymentLinesFromEntries(state, entries));
    record.insert(QStringLiteral("draft_payment_note"), state.draftPaymentReference.trimmed());

    const Decimal grand = state.editorGrandUsd();
    // When no USD sum can be given for the payments, paid is 0 and the whole total stays due.
    const Decimal paid = SaleEditorPaymentNotes::entriesUsd(state).value_or(Decimal());
    // Overpaying does not make the due amount negative: with a total of 100, paying 30 leaves
    // 70.00 and paying 120 leaves 0.00.
    const Decimal due = std::max(Decimal(), grand - paid);
    record.insert(QStringLiteral("draft_amount_paid_usd"), plain(2, paid));
    record.insert(QStringLiteral("grand_total_usd"), plain(2, grand));
    record.insert(QStringLiteral("grand_total"), plain(2, grand));
    record.insert(QStringLiteral("amount_due"), plain(2, due));
    record.insert(QStringLiteral("amount_due_usd"), plain(2, due));
}

} // namespace mirvanto
