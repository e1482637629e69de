/*
 * Turns an invoice's draft payments into editable entries, weighs them in the base currency
 * against the balance still open, and writes them back as payment lines. syncFromSale loads the
 * entries together with the clean figures that hasUnsavedChanges compares against. openDialog
 * edits a copy; its submit puts the result into the state, saves it online or on the device, and
 * restores the earlier values if neither works. A rate is the amount of foreign currency per unit
 * of base, so foreign amounts are divided by it. The conversions report a missing rate as no
 * value, which keeps an unknown amount apart from zero.
 */
#include "features/admin/sales/editor/sale_editor_payment_notes.h"

#include "core/money/decimal.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_header_pickers.h"
#include "features/admin/sales/editor/sale_editor_loader.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"

#include <QJsonArray>

#include <algorithm>
#include <vector>

namespace mirvanto {

namespace {

const QString kLines = QStringLiteral("payment_lines");
const QString kDefaultNote = QStringLiteral("Invoice payment note");
const QString kReferencePrefix = QStringLiteral("Reference: ");
// A payment this close to the balance pays it in full.
const Decimal kSnap = Decimal::fromMinorUnits(5, 2);
// The places of the rate a payment line carries.
constexpr int kWireRateDecimals = 6;
// Below half a cent an amount is no amount.
const Decimal kHalfCent = Decimal::fromMinorUnits(5, 3);

Decimal num(const QJsonValue &v)
{
    return SaleEditorText::toDecimal(v);
}

// The order of the keys is the order of preference. A zero or an empty text counts as present and
// ends the search; absent and null values are passed over.
QJsonValue firstPresent(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull()) return v;
    }
    return QJsonValue();
}

// The presence of the key decides, not its value: amount_paid_usd is read when the sale has no
// paid_usd key at all.
Decimal paidOf(const QJsonObject &sale)
{
    return num(sale.contains(QStringLiteral("paid_usd"))
                   ? sale.value(QStringLiteral("paid_usd"))
                   : sale.value(QStringLiteral("amount_paid_usd")));
}

// What the sale's payment lines already pay in the base currency, the invoice-level drafts
// (the notes the dialog edits) left out: payments made, and the payments of single lines. None
// when the sale carries no list of payment lines.
std::optional<Decimal> heldPaymentsUsd(const QJsonObject &sale, const QString &baseCurrency)
{
    const QJsonValue lines = sale.value(kLines);
    // No list and an empty list differ: an empty one means zero is held, while no list makes
    // coveredUsd fall back to the sale's paid figure.
    if (!lines.isArray()) return std::nullopt;
    Decimal held;
    for (const QJsonValue &v : lines.toArray()) {
        const QJsonObject line = v.toObject();
        if (!v.isObject() || SaleEditorPaymentNotes::isInvoiceDraftLine(line)) continue;
        // A readable amount_usd wins, even a zero, so the line counts at the worth recorded on it
        // and not at a newly computed one.
        if (const auto usd =
                lenient::toDecimalStrippingCommasOrNull(line.value(QStringLiteral("amount_usd")))) {
            held += *usd;
            continue;
        }
        const Decimal native =
            lenient::toDecimalStrippingCommas(line.value(QStringLiteral("amount_native")));
        const QString currency =
            lenient::toString(line.value(QStringLiteral("currency"))).trimmed().toUpper();
        // A line that names no currency is taken to be in the base currency, so its native amount
        // is added as it is.
        if (currency.isEmpty() || currency == baseCurrency.trimmed().toUpper()) {
            held += native;
            continue;
        }
        const Decimal rate =
            lenient::toDecimalStrippingCommas(line.value(QStringLiteral("fx_rate_used")));
        // The check keeps a zero rate out of the division; a foreign line with neither amount_usd
        // nor a usable rate adds nothing. With a rate, 3000 at 1500 adds 2.
        if (rate.isPositive())
            held += Decimal::convert(native, rate, Decimal::RateDirection::Divide);
    }
    // A sum that is no longer a valid number is reported as none, and coveredUsd then uses the
    // paid figure.
    return held.isValid() ? std::optional<Decimal>(held) : std::nullopt;
}

// The part of the grand total the invoice's payments already cover: every payment the server
// holds (per-line payments too) except the notes being edited; the sale's paid figure when
// it lists no payment lines.
Decimal coveredUsd(const QJsonObject &sale, const QString &baseCurrency)
{
    if (const auto held = heldPaymentsUsd(sale, baseCurrency)) return *held;
    return paidOf(sale);
}

QVariant accountVariant(const std::optional<QJsonObject> &bucket)
{
    return bucket ? QVariant::fromValue(*bucket) : QVariant();
}

// Reverses accountVariant for values coming back from the dialog. An empty object counts as no
// account, the same as an invalid variant.
std::optional<QJsonObject> accountOf(const QVariant &v)
{
    if (!v.isValid() || !v.canConvert<QJsonObject>()) return std::nullopt;
    const QJsonObject o = v.value<QJsonObject>();
    if (o.isEmpty()) return std::nullopt;
    return o;
}

} // namespace

// ---- Rates and conversions ----------------------------------------------------------------

namespace {

bool positive(const std::optional<Decimal> &v)
{
    return v && v->isPositive();
}

} // namespace

// Looks in three places: the base currency (or a blank code) is 1, then comes the currency table,
// then the rate stored on a draft payment in that currency. Without a positive rate in any of them
// there is no value, and callers must handle that.
std::optional<Decimal> SaleEditorPaymentNotes::fxRateForCurrency(const SaleEditorState &s,
                                                                 const QString &code)
{
    const QString c = SaleEditorCurrencies::normalize(code);
    if (c.isEmpty() || s.currencies.isBaseCurrency(c)) return Decimal::fromInt(1);
    if (const auto known = s.currencies.fxRateForCurrency(c); positive(known)) return known;
    // The last resort lets a saved payment still be converted when the table has no rate for its
    // currency. The first entry with a positive rate decides.
    for (const DraftPaymentEntry &e : s.draftPaymentEntries)
        if (entryCurrency(s, e) == c && positive(e.fxRateUsed)) return e.fxRateUsed;
    return std::nullopt;
}

std::optional<Decimal> SaleEditorPaymentNotes::nativeToBase(const SaleEditorState &s,
                                                            Decimal amount, const QString &code)
{
    // An amount of zero or less becomes zero before a rate is looked up, so an empty row does not
    // report a missing rate.
    if (!amount.isPositive()) return Decimal();
    const auto rate = fxRateForCurrency(s, code);
    if (!positive(rate)) return std::nullopt;
    if (s.currencies.isBaseCurrency(code)) return amount;
    // Dividing gives the base amount: 3000 at a rate of 1500 is 2.
    return Decimal::convert(amount, *rate, Decimal::RateDirection::Divide);
}

std::optional<Decimal> SaleEditorPaymentNotes::baseToNative(const SaleEditorState &s,
                                                            Decimal amount, const QString &code)
{
    if (!amount.isPositive()) return Decimal();
    const auto rate = fxRateForCurrency(s, code);
    if (!positive(rate)) return std::nullopt;
    if (s.currencies.isBaseCurrency(code)) return amount;
    // The reverse of nativeToBase: 2 in the base currency at a rate of 1500 is 3000.
    return Decimal::convert(amount, *rate, Decimal::RateDirection::Multiply);
}

// ---- One entry ----------------------------------------------------------------------------

std::optional<QJsonObject> SaleEditorPaymentNotes::entryBucket(const SaleEditorState &s,
                                                               const DraftPaymentEntry &e)
{
    // The account carried by the entry wins over the lookup by id, so the entry keeps its account
    // even when the bucket list does not hold it.
    if (e.bucketMap) return e.bucketMap;
    if (e.bucket.isUndefined() || e.bucket.isNull()) return std::nullopt;
    return s.payments.bucketById(e.bucket);
}

QString SaleEditorPaymentNotes::entryCurrency(const SaleEditorState &s, const DraftPaymentEntry &e)
{
    // The entry's own currency comes first, then that of its account. With no account found,
    // bucketCurrency answers with the base currency.
    const QString c = e.currency.trimmed().toUpper();
    if (!c.isEmpty()) return c;
    return SaleEditorPaymentBuckets::bucketCurrency(entryBucket(s, e), s.currencies.baseCurrency);
}

std::optional<Decimal> SaleEditorPaymentNotes::entryUsd(const SaleEditorState &s,
                                                        const DraftPaymentEntry &e)
{
    if (!e.amountNative.isPositive()) return Decimal();
    const QString c = entryCurrency(s, e);
    if (s.currencies.isBaseCurrency(c)) return e.amountNative;
    // The rate stored on the payment comes before the current one, so a saved payment keeps its
    // worth: 3000 stored at 1500 stays 2 even if the current rate is 1600.
    if (positive(e.fxRateUsed))
        return Decimal::convert(e.amountNative, *e.fxRateUsed, Decimal::RateDirection::Divide);
    return nativeToBase(s, e.amountNative, c);
}

std::optional<Decimal> SaleEditorPaymentNotes::entriesUsd(const SaleEditorState &s,
                                                          const Entries &entries)
{
    Decimal sum;
    for (const DraftPaymentEntry &e : entries) {
        const auto usd = entryUsd(s, e);
        // One payment without a rate leaves the whole sum unknown. A partial sum would look like a
        // smaller payment and could pass the balance check in save.
        if (!usd) return std::nullopt;
        sum += *usd;
    }
    return sum;
}

std::optional<Decimal> SaleEditorPaymentNotes::entriesUsd(const SaleEditorState &s)
{
    return entriesUsd(s, s.draftPaymentEntries);
}

// Unlike entriesUsd this gives a figure even when a rate is missing, so it suits display and not a
// check against the balance.
Decimal SaleEditorPaymentNotes::convertibleEntriesUsd(const SaleEditorState &s)
{
    Decimal sum;
    for (const DraftPaymentEntry &e : s.draftPaymentEntries)
        sum += entryUsd(s, e).value_or(Decimal());
    return sum;
}

// The id inside the carried account is preferred; the bare bucket value serves when there is no
// account map or its id cannot be read.
std::optional<qint64> SaleEditorPaymentNotes::entryAccountId(const DraftPaymentEntry &e)
{
    if (e.bucketMap)
        if (const auto id = lenient::toInt64OrNull(e.bucketMap->value(QStringLiteral("id"))))
            return id;
    return lenient::toInt64OrNull(e.bucket);
}

// ---- From the invoice ---------------------------------------------------------------------

bool SaleEditorPaymentNotes::isInvoiceDraftLine(const QJsonObject &line)
{
    // The draft status is not enough: a draft line tied to a sale item is a payment of that item.
    // Such a line counts as held money in heldPaymentsUsd and is not edited, deleted or replaced
    // here.
    const QJsonValue item = line.value(QStringLiteral("sale_item"));
    return lenient::toString(line.value(QStringLiteral("status"))).toUpper() ==
               QStringLiteral("DRAFT") &&
           (item.isNull() || item.isUndefined());
}

QList<QJsonObject> SaleEditorPaymentNotes::invoiceDraftLines(const SaleEditorState &s)
{
    QList<QJsonObject> out;
    if (!s.sale) return out;
    for (const QJsonValue &v : s.sale->value(kLines).toArray())
        if (v.isObject() && isInvoiceDraftLine(v.toObject())) out.append(v.toObject());
    return out;
}

// Rebuilds the editable payments from the sale, in the order of its lines. Lines without a
// positive amount are left out. It reads the state without changing it, which lets
// hasUnsavedChanges call it to compare.
SaleEditorPaymentNotes::Entries SaleEditorPaymentNotes::entriesFromSale(const SaleEditorState &s)
{
    Entries out;
    for (const QJsonObject &line : invoiceDraftLines(s)) {
        DraftPaymentEntry e;
        e.id = lenient::toInt64OrNull(line.value(QStringLiteral("id")));
        // A null account counts as absent and gives way to bucket. Either one may be a whole
        // object, which is cut down to its id below.
        e.bucket = line.contains(QStringLiteral("account")) &&
                           !line.value(QStringLiteral("account")).isNull()
                       ? line.value(QStringLiteral("account"))
                       : line.value(QStringLiteral("bucket"));
        if (e.bucket.isObject()) e.bucket = e.bucket.toObject().value(QStringLiteral("id"));
        // This stays empty if the account is not in the loaded list. The id kept in e.bucket lets
        // entryBucket find it once the list holds it.
        e.bucketMap = s.payments.bucketById(e.bucket);
        e.currency = lenient::toString(line.value(QStringLiteral("currency"))).toUpper();
        e.amountNative = num(line.value(QStringLiteral("amount_native")));
        const Decimal rate = num(line.value(QStringLiteral("fx_rate_used")));
        // A rate that is not positive is left unset, which tells entryUsd to use the current rate.
        if (rate.isPositive()) e.fxRateUsed = rate;
        if (e.amountNative.isPositive()) out.append(e);
    }
    // The sale's total is used just when no line gave an entry. save stores that total beside the
    // lines, so using both would count the same money twice.
    if (!out.isEmpty() || !s.sale) return out;
    const Decimal legacy = num(s.sale->value(QStringLiteral("draft_amount_paid_usd")));
    if (legacy.isPositive()) {
        const QString base = s.currencies.baseCurrency;
        DraftPaymentEntry e;
        // The total has no account of its own, so it gets the default one for the base currency.
        // If none is found the entry stays without an account, and save asks for one.
        e.bucketMap = s.payments.defaultPaymentBucket(base, base);
        if (e.bucketMap) e.bucket = e.bucketMap->value(QStringLiteral("id"));
        e.currency = base;
        e.amountNative = legacy;
        out.append(e);
    }
    return out;
}

std::optional<QJsonObject> SaleEditorPaymentNotes::draftLineForCurrency(const SaleEditorState &s,
                                                                        const QString &code)
{
    if (!s.sale) return std::nullopt;
    const QJsonArray lines = s.sale->value(kLines).toArray();
    // Walking from the end makes the last matching line win when several drafts share a currency.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QJsonObject line = lines.at(i).toObject();
        if (!isInvoiceDraftLine(line)) continue;
        if (lenient::toString(line.value(QStringLiteral("currency"))).toUpper() == code.toUpper())
            return line;
    }
    return std::nullopt;
}

// Undoes the note text that save writes: "Reference: 123" gives "123", the standard note gives an
// empty reference, and any other text is returned whole.
QString SaleEditorPaymentNotes::referenceFromNote(const QString &note)
{
    const QString t = note.trimmed();
    if (t.isEmpty() || t == kDefaultNote) return {};
    if (t.startsWith(kReferencePrefix)) return t.mid(kReferencePrefix.size()).trimmed();
    return t;
}

QString SaleEditorPaymentNotes::referenceFromLines(const SaleEditorState &s)
{
    // One line is enough, because save puts the same note on each line it creates. The base
    // currency is tried first, then the secondary one.
    std::optional<QJsonObject> line = draftLineForCurrency(s, s.currencies.baseCurrency);
    const QString secondary = s.currencies.effectiveSecondaryCurrency();
    if (!line && !secondary.isEmpty()) line = draftLineForCurrency(s, secondary);
    if (!line) return {};
    return referenceFromNote(lenient::toString(line->value(QStringLiteral("note"))));
}

// Adds up the base amounts recorded on the lines themselves, so no rate is needed. It stands in
// where the entries cannot be converted.
Decimal SaleEditorPaymentNotes::draftLineUsd(const SaleEditorState &s)
{
    Decimal sum;
    for (const QJsonObject &line : invoiceDraftLines(s))
        sum += num(line.value(QStringLiteral("amount_usd")));
    return sum;
}

void SaleEditorPaymentNotes::syncFromSale(SaleEditorState &s)
{
    // The entries must be set first: the total and the full-paid mark below are both worked out
    // from them.
    s.draftPaymentEntries = entriesFromSale(s);
    // If a payment has no rate, the amounts recorded on the lines give the clean figure instead.
    s.cleanDraftPaymentUsd = entriesUsd(s).value_or(draftLineUsd(s));
    const QString reference = referenceFromLines(s);
    s.cleanDraftPaymentNote = reference;
    s.draftPaymentReference = reference;
    s.draftPaymentFullPaid = isFull(s);
}

// ---- Figures ------------------------------------------------------------------------------

Decimal SaleEditorPaymentNotes::heldPaidUsd(const SaleEditorState &s)
{
    return s.sale ? coveredUsd(*s.sale, s.currencies.baseCurrency) : Decimal();
}

// A sale passed in is measured by its own stored totals; otherwise the editor's current grand
// total is used, with edits not yet saved. Listed draft notes are not deducted, since they are
// what is being fitted into this amount. A total of 100 with 30 held leaves 70; with 120 held the
// result is zero, not negative.
Decimal SaleEditorPaymentNotes::availableUsd(const SaleEditorState &s,
                                             const std::optional<QJsonObject> &sale)
{
    Decimal available;
    if (sale) {
        available = num(firstPresent(*sale, {"combined_grand_usd", "combinedGrandUsd",
                                             "grand_total_usd", "grandTotalUsd"})) -
                    coveredUsd(*sale, s.currencies.baseCurrency);
    } else {
        available = s.editorGrandUsd() - heldPaidUsd(s);
    }
    return available.isPositive() ? available : Decimal();
}

Decimal SaleEditorPaymentNotes::snapUsd(const SaleEditorState &s, Decimal amount,
                                        std::optional<Decimal> available)
{
    const Decimal a = available ? *available : availableUsd(s);
    // With nothing left to pay there is no balance to snap to, and the amount comes back
    // unchanged.
    if (!a.isPositive()) return amount;
    // With 100.00 available, 99.96 becomes 100.00, while 99.94 is 0.06 away and stays as it is.
    return (amount - a).abs() <= kSnap ? a : amount;
}

bool SaleEditorPaymentNotes::isFull(const SaleEditorState &s)
{
    const Decimal balance = availableUsd(s);
    // An invoice with no open balance is not marked as fully paid by its notes.
    if (!balance.isPositive()) return false;
    return (entriesUsd(s).value_or(Decimal()) - balance).abs() <= kSnap;
}

// Finds the amount with the fewest decimal places that, converted back, equals the rest in the
// base currency. Take two places for both currencies, a rest of 1.01 and a rate of 0.3: the exact
// amount is 0.303. At two places 0.30 is worth 1.00 and misses, so a third place is tried, and
// 0.303 gives 1.01.
std::optional<Decimal> SaleEditorPaymentNotes::settlingNative(const SaleEditorState &s,
                                                              Decimal restBase, const QString &code)
{
    if (!restBase.isPositive()) return std::nullopt;
    const int baseDecimals = SaleEditorText::inputDecimals(s.currencies.baseCurrency);
    // The comparison below is made at the base currency's own places, so the rest has to be
    // rounded to them first.
    const Decimal target = restBase.rounded(baseDecimals);
    if (s.currencies.isBaseCurrency(code)) return target;
    const auto known = fxRateForCurrency(s, code);
    if (!positive(known)) return std::nullopt;
    // The server counts the payment at the rate the line carries, six places.
    const Decimal rate =
        known->rounded(kWireRateDecimals).isPositive() ? known->rounded(kWireRateDecimals) : *known;
    const Decimal exact = Decimal::convert(restBase, rate, Decimal::RateDirection::Multiply);
    const int own = SaleEditorText::inputDecimals(code);
    // A currency without decimal places is paid in whole units only.
    const int most = own == 0 ? 0 : std::max(own, SaleEditorText::kExactDecimals);
    for (int places = own; places <= most; ++places) {
        const Decimal native = exact.rounded(places);
        // A small rest can round to zero at few places; a further place may still show it.
        if (!native.isPositive()) continue;
        if (Decimal::convert(native, rate, Decimal::RateDirection::Divide).rounded(baseDecimals) ==
            target)
            return native;
    }
    // Some rests cannot be met. In a currency of whole units at a rate of 1.5, a rest of 1.00 has
    // no match: 1 is worth 0.67 and 2 is worth 1.33.
    return std::nullopt;
}

// Gives the most by which the payments may pass the balance: the larger of 0.05 and the worth of
// one smallest unit of a currency in use. A whole-unit currency at a rate of 10 has a unit worth
// 0.10, so 0.10 is allowed; at 1500 the unit is worth less than 0.05 and the limit stays 0.05.
Decimal SaleEditorPaymentNotes::overTolerance(const SaleEditorState &s, const Entries &entries)
{
    Decimal over = kSnap;
    for (const DraftPaymentEntry &e : entries) {
        if (!e.amountNative.isPositive()) continue;
        const QString code = entryCurrency(s, e);
        const Decimal unit = Decimal::fromMinorUnits(1, SaleEditorText::inputDecimals(code));
        // Copying the entry keeps its stored rate, so the unit is valued the same way as the
        // payment itself.
        DraftPaymentEntry one = e;
        one.amountNative = unit;
        // A unit that cannot be valued does not widen the limit.
        if (const auto base = entryUsd(s, one); base && base->isValid())
            over = std::max(over, *base);
    }
    return over;
}

// Lets the last payment with an amount absorb whatever the others leave open. With a balance of
// 100 and base payments of 40 and 50, the 40 stays and the 50 becomes 60.
void SaleEditorPaymentNotes::settleFull(SaleEditorState &s, Decimal balance)
{
    qsizetype last = -1;
    for (qsizetype i = 0; i < s.draftPaymentEntries.size(); ++i)
        if (s.draftPaymentEntries[i].amountNative.isPositive()) last = i;
    // With no amount entered yet, a single base payment takes the whole balance.
    if (last < 0) {
        replaceWithBaseAmount(s, balance);
        return;
    }
    Entries others = s.draftPaymentEntries;
    others.removeAt(last);
    const auto othersBase = entriesUsd(s, others);
    // A reference into the state's list, so the new amount is written in place; the list must not
    // change size while it is in use.
    DraftPaymentEntry &e = s.draftPaymentEntries[last];
    const QString code = entryCurrency(s, e);
    std::optional<Decimal> native;
    // If another payment has no rate, the rest is unknown and nothing is changed. The same holds
    // when the others already reach the balance.
    if (othersBase) {
        const Decimal rest = balance - *othersBase;
        if (rest.isPositive()) native = settlingNative(s, rest, code);
    }
    // A rest that cannot be worked out leaves the payments as the cashier confirmed them.
    if (!native) return;
    e.amountNative = *native;
    s.draftPaymentFullPaid = true;
}

// Gives the total that counts as paid. With a balance of 100.00, payments of 99.97 give 100.00, 60
// gives 60, and 120 gives 100.00. There is no value if a payment lacks a rate.
std::optional<Decimal> SaleEditorPaymentNotes::amountPaidUsdForSave(const SaleEditorState &s)
{
    const auto total = entriesUsd(s);
    if (!total) return std::nullopt;
    const Decimal balance = availableUsd(s);
    if (snapUsd(s, *total, balance) == balance) return balance;
    // std::clamp needs its upper bound not to be below the lower one; availableUsd ensures this by
    // not going below zero.
    return std::clamp(*total, Decimal(), balance);
}

Decimal SaleEditorPaymentNotes::invoiceDraftAmountPaidUsd(const SaleEditorState &s)
{
    // The figure shown as paid is the one the draft save writes, once the notes can be saved.
    if (const auto saved = amountPaidUsdForSave(s); saved && saved->isPositive()) return *saved;
    // Reached when a rate is missing or the figure for the save is zero. The sources are tried
    // from the entries being edited to the sale's stored total, and the first positive one is
    // taken.
    Decimal chosen;
    // A payment without a usable rate adds nothing; the others keep their amounts.
    if (const Decimal total = convertibleEntriesUsd(s); total.isPositive())
        chosen = total;
    else if (const Decimal lines = draftLineUsd(s); lines.isPositive())
        chosen = lines;
    else if (s.sale)
        chosen = num(s.sale->value(QStringLiteral("draft_amount_paid_usd")));
    // Snapping makes this figure follow the same rule as the saved one near the balance.
    return chosen.isPositive() ? snapUsd(s, chosen) : Decimal();
}

Decimal SaleEditorPaymentNotes::customerPreviousBalanceUsd(const SaleEditorState &s)
{
    Decimal balance;
    // The presence of the key decides, so a customer balance of zero is used and does not fall
    // through to the sale's copy.
    if (s.customer && s.customer->contains(QStringLiteral("balance_usd")))
        balance = num(s.customer->value(QStringLiteral("balance_usd")));
    else if (s.sale)
        balance = num(s.sale->value(QStringLiteral("customer_balance_usd")));
    // An approved invoice is treated as part of the customer's balance, so its own due amount is
    // taken out to leave what was owed before: 150 in all with 50 due here gives 100. Other
    // invoices take nothing out.
    if (s.sale && lenient::toString(s.sale->value(QStringLiteral("status"))).toUpper() ==
                      QStringLiteral("APPROVED"))
        balance -= num(firstPresent(*s.sale, {"balance_usd", "amount_due_usd"}));
    // A customer in credit is shown as owing nothing from before.
    return balance.isPositive() ? balance : Decimal();
}

QString SaleEditorPaymentNotes::otherCurrencyText(const SaleEditorState &s)
{
    Decimal sum;
    for (const DraftPaymentEntry &e : s.draftPaymentEntries)
        if (!s.currencies.isBaseCurrency(entryCurrency(s, e))) sum += e.amountNative;
    return sum.isPositive() ? sum.fixed(2) : QString();
}

// ---- Changes ------------------------------------------------------------------------------

void SaleEditorPaymentNotes::replaceWithBaseAmount(SaleEditorState &s, Decimal amount)
{
    // Half a cent or less counts as nothing and leaves the list empty: 0.005 clears the payments,
    // 0.01 is kept.
    if (!(amount > kHalfCent)) amount = Decimal();
    s.draftPaymentFullPaid = amount.isPositive();
    // All earlier payments go, those in foreign currencies included; the single base payment
    // replaces them.
    s.draftPaymentEntries.clear();
    if (amount.isPositive()) {
        const QString base = s.currencies.baseCurrency;
        DraftPaymentEntry e;
        e.bucketMap = s.payments.defaultPaymentBucket(base, base);
        if (e.bucketMap) e.bucket = e.bucketMap->value(QStringLiteral("id"));
        e.currency = base;
        e.amountNative = amount;
        s.draftPaymentEntries.append(e);
    }
}

// Builds a text to compare two lists of payments, with currency, account id and amount for each,
// such as "USD:7:50.00|EUR:3:20.00". Order matters, so the same payments in another order give a
// different text. Entries without a positive amount are skipped, so an empty row is not a change.
QString SaleEditorPaymentNotes::signature(const SaleEditorState &s, const Entries &entries)
{
    QStringList parts;
    for (const DraftPaymentEntry &e : entries) {
        if (!e.amountNative.isPositive()) continue;
        const auto id = entryAccountId(e);
        parts << entryCurrency(s, e) + QStringLiteral(":") +
                     (id ? QString::number(*id) : QString()) + QStringLiteral(":") +
                     e.amountNative.fixed(2);
    }
    return parts.join(QStringLiteral("|"));
}

bool SaleEditorPaymentNotes::hasUnsavedChanges(const SaleEditorState &s)
{
    // Without a sale there is nothing to compare with, and an approved invoice's notes are not
    // edited here.
    if (!s.sale || s.isApprovedInvoice()) return false;
    const auto amount = amountPaidUsdForSave(s);
    // The total is unknown because a rate is missing, so it cannot be compared. Any foreign amount
    // then counts as unsaved.
    if (!amount) return !otherCurrencyText(s).trimmed().isEmpty();
    if ((*amount - s.cleanDraftPaymentUsd).abs() >= kHalfCent) return true;
    // The reference travels on the payment lines, so a changed one matters when there is an amount
    // now or there was one at the last save.
    if ((*amount > kHalfCent || s.cleanDraftPaymentUsd > kHalfCent) &&
        s.draftPaymentReference.trimmed() != s.cleanDraftPaymentNote)
        return true;
    // Catches changes that leave the total alone, such as 50 moved from one account to another.
    return signature(s, s.draftPaymentEntries) != signature(s, entriesFromSale(s));
}

QString SaleEditorPaymentNotes::summaryText(const SaleEditorState &s)
{
    // The list keeps the currencies in the order they first appear, since a QHash has no fixed
    // order and the text would otherwise vary.
    QStringList currencies;
    QHash<QString, Decimal> sums;
    int count = 0;
    for (const DraftPaymentEntry &e : s.draftPaymentEntries) {
        if (!e.amountNative.isPositive()) continue;
        const QString c = entryCurrency(s, e);
        if (!currencies.contains(c)) currencies.append(c);
        sums[c] += e.amountNative;
        ++count;
    }
    const QString reference = s.draftPaymentReference.trimmed();
    if (count == 0 && reference.isEmpty()) {
        // Payments already on the invoice (its lines' own) show here too.
        const auto held =
            s.sale ? heldPaymentsUsd(*s.sale, s.currencies.baseCurrency) : std::optional<Decimal>();
        if (held && held->isPositive())
            return QStringLiteral("Paid: ") + s.moneyText(*held, s.currencies.baseCurrency) +
                   QStringLiteral("  |  Add payment");
        return QStringLiteral("Add payment");
    }
    QStringList parts;
    // The number of payments is given when there is more than one, for example "Payment: 2
    // payments", followed by one sum for each currency and the reference.
    if (count > 1) parts << QString::number(count) + QStringLiteral(" payments");
    for (const QString &c : std::as_const(currencies))
        parts << s.moneyText(sums.value(c), c);
    if (!reference.isEmpty()) parts << QStringLiteral("Ref: ") + reference;
    return QStringLiteral("Payment: ") + parts.join(QStringLiteral("  |  "));
}

// ---- Dialog and server --------------------------------------------------------------------

QCoro::Task<> SaleEditorPaymentNotes::openDialog(QPointer<QWidget> screen, State state,
                                                 KeepOffline keepOffline)
{
    if (!screen || !state) co_return;
    // The dialog needs the right to create sales, a loaded sale that is not approved, and no other
    // work in progress.
    if (!SalesAccessScope::of(screen)->can(QStringLiteral("sales.create")) ||
        state->isApprovedInvoice() || !state->sale || state->busy)
        co_return;
    // An offline draft takes the accounts stored on the device, so opening the dialog does not
    // wait for the server.
    if (state->isOfflineDraft())
        SaleEditorLoader::loadCachedPaymentBuckets(state);
    else
        co_await SaleEditorLoader::loadPaymentBuckets(state);
    // The screen can close while the accounts load, so both pointers are checked again before use.
    if (!screen || !state) co_return;

    const QString base = state->currencies.baseCurrency;
    // The account for rows without one is sought in this order: the default, one in the invoice
    // currency, one in the base currency, the first in the list. It may still be empty if there
    // are no accounts.
    std::optional<QJsonObject> fallback = state->payments.defaultBucket;
    if (!fallback)
        fallback = state->payments.defaultPaymentBucket(state->currencies.uiCurrency, base);
    if (!fallback) fallback = state->payments.defaultPaymentBucket(base, base);
    if (!fallback && !state->payments.buckets.isEmpty()) fallback = state->payments.buckets.first();

    QList<PaymentNoteDraftEntry> rows;
    for (const DraftPaymentEntry &e : std::as_const(state->draftPaymentEntries)) {
        PaymentNoteDraftEntry row;
        const auto bucket = entryBucket(*state, e);
        // The fallback fills in the account alone; the row's currency still comes from the entry.
        row.account = accountVariant(bucket ? bucket : fallback);
        row.currency = entryCurrency(*state, e);
        row.amount = e.amountNative;
        rows.append(row);
    }

    const bool offline = state->isOfflineDraft();
    PaymentNoteEditorOptions o;
    // The callbacks run later, while the dialog is open, so each checks the state again. The copy
    // of the base currency gives an answer even if the state is gone.
    o.accountCurrency = [state, base](const QVariant &account) {
        return SaleEditorPaymentBuckets::bucketCurrency(
            accountOf(account), state ? state->currencies.baseCurrency : base);
    };
    // An account without a readable id gives an invalid variant, the same as no account.
    o.accountId = [](const QVariant &account) -> QVariant {
        const auto bucket = accountOf(account);
        if (!bucket) return {};
        const auto id = lenient::toInt64OrNull(bucket->value(QStringLiteral("id")));
        return id ? QVariant(*id) : QVariant();
    };
    o.accountLabel = [state, base](const QVariant &account) {
        const auto bucket = accountOf(account);
        if (!bucket) return QStringLiteral("Select account");
        const QString name = lenient::toString(bucket->value(QStringLiteral("name"))).trimmed();
        if (!name.isEmpty()) return name;
        return SaleEditorPaymentBuckets::bucketCurrency(
                   bucket, state ? state->currencies.baseCurrency : base) +
               QStringLiteral(" Account");
    };
    // A typed 0.5279 stays 0.5279: a payment in another currency may need the places to pay
    // the balance to the base's cent.
    o.amountInputText = [state](const Decimal &amount, const QString &currency) {
        if (state && state->currencies.isBaseCurrency(currency))
            return SaleEditorText::moneyInputText(amount, currency);
        return SaleEditorText::exactInputText(amount, currency);
    };
    o.baseCurrency = base;
    // Rounded to the places the base currency is entered in, so the balance can be matched by an
    // amount the user types.
    o.availableBase = availableUsd(*state).rounded(SaleEditorText::inputDecimals(base));
    // A payment in a currency whose smallest unit is worth more than 0.05 of the base may pass
    // the balance by that unit; "Full paid" fills the amount that pays the balance exactly.
    o.remainderCovers = true;
    o.remainderNative = [state](const Decimal &rest,
                                const QString &currency) -> std::optional<Decimal> {
        if (!state) return std::nullopt;
        return settlingNative(*state, rest, currency);
    };
    o.baseToNative = [state](const Decimal &amount,
                             const QString &currency) -> std::optional<Decimal> {
        if (!state) return std::nullopt;
        return baseToNative(*state, amount, currency);
    };
    // The currency is taken by value because the task outlives the call; a reference could dangle
    // once it is suspended. Offline the rates already held are used.
    o.ensureFxRate = [state, offline](QString currency) -> QCoro::Task<> {
        if (offline || !state) co_return;
        co_await SaleEditorLoader::reloadFxRateForCurrency(state, currency);
    };
    o.fallbackAccount = accountVariant(fallback);
    o.initialFullPaid = isFull(*state);
    o.initialEntries = rows;
    o.moneyText = [state](const Decimal &amount, const QString &currency) {
        return state ? state->wholeMoneyText(amount, currency) : amount.fixed(2);
    };
    o.nativeToBase = [state](const Decimal &amount,
                             const QString &currency) -> std::optional<Decimal> {
        if (!state) return std::nullopt;
        return nativeToBase(*state, amount, currency);
    };
    // The captures live in the closure and not in the coroutine, so the closure has to stay alive
    // until its task has ended. The same goes for the other callbacks that return a task.
    o.chooseAccount = [screen, state]() -> QCoro::Task<QVariant> {
        if (!screen || !state) co_return QVariant();
        auto choose = SaleEditorHeaderPickers::chooseAnyPaymentBucket(screen, state);
        const auto picked = co_await choose;
        co_return accountVariant(picked);
    };
    o.initialReference = state->draftPaymentReference;
    o.zeroDecimalCurrency = [](const QString &currency) {
        return TilloraCurrencies::decimalPlacesFor(currency) == 0;
    };

    // Checks the rows, places them in the state, saves them and reports whether they were kept. A
    // failed save brings back the earlier entries, mark and reference.
    o.submit = [screen, state, keepOffline](PaymentNoteEditorResult result) -> QCoro::Task<bool> {
        if (!screen || !state) co_return false;
        Entries entries;
        for (const PaymentNoteDraftEntry &row : result.entries) {
            const auto bucket = accountOf(row.account);
            const auto id =
                bucket ? lenient::toInt64OrNull(bucket->value(QStringLiteral("id"))) : std::nullopt;
            // Refused before the state is touched, so there is nothing to restore at this point.
            if (!id) {
                showTilloraWarning(screen, QStringLiteral("Select an account for each payment."));
                co_return false;
            }
            // The new entry carries no rate of its own, so it is valued at the current one, which
            // save reloads before it checks the total.
            DraftPaymentEntry e;
            e.bucket = *id;
            e.bucketMap = bucket;
            e.currency = row.currency.trimmed().toUpper();
            e.amountNative = row.amount;
            entries.append(e);
        }
        // save reads the payments from the state, so they must be in place before it is known to
        // succeed. These copies are what a failure goes back to.
        const Entries before = state->draftPaymentEntries;
        const bool fullBefore = state->draftPaymentFullPaid;
        const QString referenceBefore = state->draftPaymentReference;
        state->draftPaymentEntries = entries;
        state->draftPaymentFullPaid = result.fullPaid;
        state->draftPaymentReference = result.reference;
        bool kept = false;
        std::exception_ptr failure;
        // Asked again instead of using the value taken when the dialog opened, because the invoice
        // may have become an offline draft since then, for example through an earlier submit.
        if (state->isOfflineDraft()) {
            if (keepOffline) {
                auto keeping = keepOffline();
                kept = co_await keeping;
            }
            if (!kept && screen)
                showTilloraWarning(
                    screen, QStringLiteral("The payment could not be saved on this device."));
        } else {
            try {
                auto saving = save(state, availableUsd(*state));
                co_await saving;
                kept = true;
            } catch (...) {
                // The exception is stored because co_await is not allowed inside a catch block,
                // and the offline attempt below has to wait.
                failure = std::current_exception();
            }
            // Without the server the invoice goes on on the device, the payment with it.
            if (failure && state && keepOffline && SalesOfflineStore::isNetworkError(failure)) {
                auto keeping = keepOffline();
                const bool stored = co_await keeping;
                // Storing alone is not enough: the invoice must now be an offline draft too,
                // otherwise the payment counts as not kept and the network error is shown.
                kept = stored && state && state->isOfflineDraft();
                if (kept) failure = nullptr;
            }
        }
        // With the state gone there is nothing to restore or redraw.
        if (!state) co_return false;
        if (!kept) {
            state->draftPaymentEntries = before;
            state->draftPaymentFullPaid = fullBefore;
            state->draftPaymentReference = referenceBefore;
            if (failure && screen)
                showTilloraError(screen, QStringLiteral("Save error: ") +
                                             SaleEditorText::apiErrorText(failure));
        }
        // Drawn after both outcomes, so the screen shows either the new payments or the restored
        // ones.
        state->redraw();
        co_return kept;
    };

    auto dialog = showPaymentNoteEditorDialog(screen, std::move(o));
    co_await dialog;
}

// Deletes the invoice-level draft lines on the server first and then drops them from the sale held
// in the state. Payments made and payments of single items stay.
QCoro::Task<> SaleEditorPaymentNotes::deleteDraftLines(State state)
{
    if (!state || !state->sale) co_return;
    // QCoro tasks start when they are created, so the deletions run side by side and are collected
    // here to be awaited.
    std::vector<QCoro::Task<>> deletions;
    for (const QJsonObject &line : invoiceDraftLines(*state))
        if (const auto id = lenient::toInt64OrNull(line.value(QStringLiteral("id"))))
            deletions.push_back(SalesServiceApi::deleteSalePaymentLine(*id));
    std::exception_ptr failure;
    for (auto &task : deletions) {
        try {
            co_await std::move(task);
        } catch (...) {
            // The first failure is kept while the remaining deletions are still awaited, so none
            // is left running when the error is thrown.
            if (!failure) failure = std::current_exception();
        }
    }
    // Thrown before the sale in the state is changed, so after a failure its lines are still
    // listed.
    if (failure) std::rethrow_exception(failure);
    if (!state || !state->sale) co_return;
    // Built from the sale as it is now, since it may have been replaced during the waits.
    QJsonArray kept;
    for (const QJsonValue &v : state->sale->value(kLines).toArray())
        if (!isInvoiceDraftLine(v.toObject())) kept.append(v);
    QJsonObject sale = *state->sale;
    sale.insert(kLines, kept);
    state->sale = sale;
}

// Works in a fixed order: refresh the rates, check the payments, delete the old lines, create the
// new ones, then update the state. The balance must not be negative, because it is the upper bound
// of a clamp; the dialog passes availableUsd.
QCoro::Task<> SaleEditorPaymentNotes::save(State state, Decimal balance)
{
    if (!state) co_return;
    // Each foreign currency is listed once, so two payments in the same currency cause one reload
    // of the rate.
    QStringList foreign;
    for (const DraftPaymentEntry &e : std::as_const(state->draftPaymentEntries)) {
        const QString c = entryCurrency(*state, e);
        if (!state->currencies.isBaseCurrency(c) && !foreign.contains(c)) foreign.append(c);
    }
    for (const QString &c : std::as_const(foreign)) {
        co_await SaleEditorLoader::reloadFxRateForCurrency(state, c);
        if (!state) co_return;
    }
    // Worked out after the reload, so entries without a stored rate are checked at the fresh one.
    const auto total = entriesUsd(*state);
    if (!total)
        throw UserFacingError(QStringLiteral("FX rate is required for a non-base payment note."));
    // Checked before the comparison with the balance, which would mean nothing for a sum that is
    // not valid.
    if (!total->isValid())
        throw UserFacingError(QStringLiteral("The payment note's amounts are too large."));
    // A small excess passes: with a balance of 100.00 and base payments, 100.05 is accepted and
    // counted as 100.00, while 100.06 is refused.
    if (*total > balance + overTolerance(*state, state->draftPaymentEntries))
        throw UserFacingError(QStringLiteral("Payment note cannot exceed the invoice balance."));
    // The amount written is the one the editor shows as paid (amountPaidUsdForSave's rule).
    const Decimal snapped = snapUsd(*state, *total, balance) == balance
                                ? balance
                                : std::clamp(*total, Decimal(), balance);

    struct Planned
    {
        qint64 account;
        DraftPaymentEntry entry;
    };
    // Account ids are settled in this pass, before the first deletion, so a payment without an
    // account stops the save while the old lines are still there. Entries without an amount are
    // dropped.
    QList<Planned> planned;
    for (const DraftPaymentEntry &e : std::as_const(state->draftPaymentEntries)) {
        if (!e.amountNative.isPositive()) continue;
        const auto id = entryAccountId(e);
        if (!id) throw UserFacingError(QStringLiteral("Select a payment account."));
        planned.append({*id, e});
    }
    const QString reference = state->draftPaymentReference.trimmed();

    // A failed deletion throws from here, so no new line is created beside old ones that might
    // still exist.
    co_await deleteDraftLines(state);
    if (!state) co_return;

    std::vector<QCoro::Task<QJsonObject>> creations;
    const QJsonValue saleId = state->sale ? state->sale->value(QStringLiteral("id")) : QJsonValue();
    for (const Planned &p : std::as_const(planned)) {
        const QString currency = entryCurrency(*state, p.entry);
        // The null sale_item marks the line as one for the whole invoice, which is how
        // isInvoiceDraftLine tells it from an item's payment. Foreign amounts are sent in exact
        // form, as settlingNative may need extra places to meet the balance.
        QJsonObject body{{QStringLiteral("sale"), saleId},
                         {QStringLiteral("sale_item"), QJsonValue::Null},
                         {QStringLiteral("account"), p.account},
                         {QStringLiteral("currency"), currency},
                         {QStringLiteral("amount_native"),
                          state->currencies.isBaseCurrency(currency)
                              ? SaleEditorText::wireAmount(p.entry.amountNative, currency)
                              : SaleEditorText::wireExact(p.entry.amountNative, currency)}};
        if (!state->currencies.isBaseCurrency(currency)) {
            // The same preference as in entryUsd, so the line is sent with the rate its worth was
            // checked at.
            const auto rate = positive(p.entry.fxRateUsed) ? p.entry.fxRateUsed
                                                           : fxRateForCurrency(*state, currency);
            // The six places must stay equal to kWireRateDecimals: settlingNative picks its amount
            // at the rate rounded that way.
            body.insert(QStringLiteral("fx_rate_used"), rate.value_or(Decimal()).fixed(6));
        }
        // referenceFromNote reads this text back, so the prefix and the standard note must be the
        // same in both places.
        body.insert(QStringLiteral("note"),
                    reference.isEmpty() ? kDefaultNote : kReferencePrefix + reference);
        creations.push_back(SalesServiceApi::createSalePaymentLine(body));
    }
    QJsonArray created;
    std::exception_ptr failure;
    for (auto &task : creations) {
        try {
            created.append(co_await std::move(task));
        } catch (...) {
            // As with the deletions, the rest are awaited after a failure and the first error is
            // thrown once they have ended.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    if (!state) co_return;
    if (state->sale) {
        QJsonObject sale = *state->sale;
        QJsonArray lines = sale.value(kLines).toArray();
        // The server's replies are added as they came, so a later entriesFromSale or
        // deleteDraftLines reads these lines without the sale being loaded again.
        for (const QJsonValue &v : std::as_const(created))
            lines.append(v);
        sale.insert(kLines, lines);
        sale.insert(QStringLiteral("draft_amount_paid_usd"), snapped.fixed(2));
        sale.insert(QStringLiteral("draft_payment_note"), reference);
        state->sale = sale;
    }
    // The clean figures take the values just written, so hasUnsavedChanges finds no difference in
    // total or reference until the next edit.
    state->cleanDraftPaymentUsd = snapped;
    state->cleanDraftPaymentNote = reference;
}

} // namespace mirvanto
