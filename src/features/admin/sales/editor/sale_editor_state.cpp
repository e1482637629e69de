/*
 * Answers questions about the open invoice: what status it has, whether it holds unsaved work and
 * what it adds up to. Line amounts start in the line's own currency, are divided by the rate into
 * base units and are then summed over the rows. figures() and currencyTotal() choose between those
 * sums and the server's own fields, depending on whether the invoice is approved. No result is
 * kept between calls, so a change to the rows or the rates shows at the next read. The header
 * check compares against the snapshot taken by markHeaderClean(), which has to run once the header
 * matches what is stored.
 */
#include "features/admin/sales/editor/sale_editor_state.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_text.h"

#include <QJsonArray>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace mirvanto {

SaleEditorState::SaleEditorState(QObject *parent)
    : QObject(parent)
    , note(new QTextDocument(this))
{
    // Both dates are kept as ISO text, and a new invoice starts out due on its issue date.
    issueDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    dueDate = issueDate;
}

SaleEditorState::~SaleEditorState() = default;

bool SaleEditorState::isOfflineDraft() const
{
    return SalesOfflineStore::isOfflineSale(sale);
}

bool SaleEditorState::isApprovedInvoice() const
{
    // A new invoice has no sale object yet and counts as not approved.
    if (!sale) return false;
    // Read in place, without copies: the editor asks at every key a scanner types. A status
    // that is no text (a number, a flag) never reads as approved.
    const QJsonValue status = sale->value(QLatin1StringView("status"));
    // The view looks into a temporary string that lives until the end of this statement, so the
    // two must not be split into separate statements. The match is on a part of the text and
    // ignores case.
    return status.isString() &&
           QStringView(status.toString()).contains(u"APPROVED", Qt::CaseInsensitive);
}

// Maps the status text by the words it contains, in a fixed order: a text holding two of the words
// takes the one tested first. " partly_completed " is trimmed and raised to capitals, then reads
// as completed. An unknown or empty status reads as a draft, as does an invoice without a sale.
TilloraDocumentStatus SaleEditorState::documentStatus() const
{
    if (!sale) return TilloraDocumentStatus::draft;
    const QString s = lenient::toString(sale->value(QStringLiteral("status"))).trimmed().toUpper();
    if (s.contains(QStringLiteral("APPROVED"))) return TilloraDocumentStatus::approved;
    if (s.contains(QStringLiteral("COMPLETE"))) return TilloraDocumentStatus::completed;
    if (s.contains(QStringLiteral("CANCEL"))) return TilloraDocumentStatus::cancelled;
    if (s.contains(QStringLiteral("PENDING"))) return TilloraDocumentStatus::pending;
    return TilloraDocumentStatus::draft;
}

bool SaleEditorState::rowInvalid(const CombinedRow &row) const
{
    // An incomplete line is not reported as invalid, so a line still being filled in raises no
    // notice. A complete line with quantity 2 and price 0 does.
    if (!row.isComplete()) return false;
    if (!row.qty().isPositive()) return true;
    // A line carries one price for the base currency and one for the others; the line's currency
    // decides which one counts.
    const Decimal price = currencies.isBaseCurrency(row.currency) ? row.upUsd() : row.upSlsh();
    return !price.isPositive();
}

// The pointer leads into `rows`, so adding or removing lines can leave it dangling. Hold on to the
// key and look the line up again instead of keeping the pointer. An unknown key gives null, which
// callers have to test.
CombinedRow *SaleEditorState::rowByKey(quint64 key)
{
    for (auto &row : rows)
        if (row.key == key) return &row;
    return nullptr;
}

QString SaleEditorState::noteText() const
{
    return note->toPlainText();
}

// Stores the header as the saved state. The texts are trimmed here because
// hasUnsavedHeaderChanges() trims them too; a field added to one of the two methods has to be
// added to the other.
void SaleEditorState::markHeaderClean()
{
    cleanCustomerId =
        customer ? lenient::idOf(customer->value(QStringLiteral("id"))) : std::nullopt;
    cleanIssueDate = issueDate.trimmed();
    cleanDueDate = dueDate.trimmed();
    cleanNote = noteText().trimmed();
    cleanInvoiceNo = invoiceNo.trimmed();
}

bool SaleEditorState::hasUnsavedHeaderChanges() const
{
    // Without a sale there is no saved header to differ from, so a new invoice reports no header
    // changes.
    if (!sale) return false;
    const std::optional<qint64> customerId =
        customer ? lenient::idOf(customer->value(QStringLiteral("id"))) : std::nullopt;
    // Two absent customers compare as equal, and choosing or clearing a customer counts as a
    // change.
    return customerId != cleanCustomerId || issueDate.trimmed() != cleanIssueDate ||
           dueDate.trimmed() != cleanDueDate || noteText().trimmed() != cleanNote ||
           invoiceNo.trimmed() != cleanInvoiceNo;
}

// Covers more than the lines: a changed header or changed payment notes also give true.
bool SaleEditorState::hasUnsavedItems() const
{
    if (hasUnsavedHeaderChanges()) return true;
    for (const auto &row : rows) {
        // A complete line without an item id has not been stored yet. An incomplete one does not
        // count here.
        if (!row.itemId && row.isComplete()) return true;
        if (row.isChanged()) return true;
    }
    // Catches saved lines marked as changed elsewhere in the editor, even when the row itself
    // reports no change.
    if (!dirtyItemIds.isEmpty()) return true;
    return SaleEditorPaymentNotes::hasUnsavedChanges(*this);
}

Decimal SaleEditorState::lineNativeTotal(const CombinedRow &row) const
{
    const Decimal price = currencies.isBaseCurrency(row.currency) ? row.upUsd() : row.upSlsh();
    return row.qty() * price;
}

// Converts the line's total by dividing by its currency's rate: 17,200 at a rate of 8,600 gives 2.
// A missing or non-positive rate gives 0, which also keeps the division away from zero.
Decimal SaleEditorState::lineUsdTotal(const CombinedRow &row) const
{
    const Decimal native = lineNativeTotal(row);
    if (currencies.isBaseCurrency(row.currency)) return native;
    const Decimal rate = currencies.fxRateForCurrency(row.currency).value_or(Decimal());
    return rate.isPositive() ? Decimal::convert(native, rate, Decimal::RateDirection::Divide)
                             : Decimal();
}

Decimal SaleEditorState::editorGrandUsd() const
{
    Decimal sum;
    for (const auto &row : rows)
        sum += lineUsdTotal(row);
    return sum;
}

Decimal SaleEditorState::editorDiscountUsd() const
{
    Decimal sum;
    for (const auto &row : rows) {
        // The discount is worked out in the line's currency and then converted like the line's
        // total, so a line without a rate adds nothing to either sum.
        const std::optional<Decimal> rate = currencies.fxRateForCurrency(row.currency);
        const Decimal discount = row.automaticDiscountTotal(rate);
        if (currencies.isBaseCurrency(row.currency))
            sum += discount;
        else if (rate && rate->isPositive())
            sum += Decimal::convert(discount, *rate, Decimal::RateDirection::Divide);
    }
    return sum;
}

Decimal SaleEditorState::editorSubtotalUsd() const
{
    return editorGrandUsd() + editorDiscountUsd();
}

Decimal SaleEditorState::editorDiscountPercent() const
{
    // The lines' totals already have the discount taken off, so the subtotal adds it back: 90 to
    // pay with 10 off is a subtotal of 100 and a discount of 10%. An invoice without a positive
    // subtotal gives 0.
    const Decimal subtotal = editorSubtotalUsd();
    return subtotal.isPositive() ? editorDiscountUsd() * Decimal::fromInt(100) / subtotal
                                 : Decimal();
}

Decimal SaleEditorState::editorNativeTotal(const QString &code) const
{
    Decimal sum;
    // The code is compared exactly as given, so it has to be written the way the rows hold it.
    for (const auto &row : rows)
        if (row.currency == code) sum += lineNativeTotal(row);
    return sum;
}

QString SaleEditorState::lineDiscountDisplay(const CombinedRow &row) const
{
    const std::optional<Decimal> rate = currencies.fxRateForCurrency(row.currency);
    const Decimal percent = row.automaticDiscountPercent(rate);
    if (row.automaticDiscountTotal(rate).isPositive() || percent.isPositive())
        return SaleEditorText::fmtPercent(percent);
    return QStringLiteral("0%");
}

QString SaleEditorState::moneyText(Decimal amount, const QString &currency) const
{
    return SaleEditorText::moneyText(amount, currency, currencies.currencySymbol(currency),
                                     compactMoney);
}

QString SaleEditorState::wholeMoneyText(Decimal amount, const QString &currency) const
{
    return SaleEditorText::moneyText(amount, currency, currencies.currencySymbol(currency), false);
}

Decimal SaleEditorState::currencyTotal(const QString &code) const
{
    // Until approval the rows on screen are the truth; afterwards the saved items are.
    if (!isApprovedInvoice()) return editorNativeTotal(code);
    Decimal sum;
    const bool base = currencies.isBaseCurrency(code);
    for (const QJsonValue &v : sale->value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = v.toObject();
        QString itemCurrency =
            lenient::toString(item.value(QStringLiteral("unit_currency"))).trimmed().toUpper();
        // A saved item that names no currency counts as one in the base currency.
        if (itemCurrency.isEmpty()) itemCurrency = currencies.baseCurrency;
        if (itemCurrency != code) continue;
        if (base) {
            sum += SaleEditorText::toDecimal(item.value(QStringLiteral("line_total_usd")));
        } else {
            const QJsonValue total = lenient::firstPresent(item, {"line_total_slsh", "line_total"});
            // A total of 0 is a real total and is used as it is. Just a missing or null one leads
            // to the calculation below.
            if (!total.isUndefined() && !total.isNull()) {
                sum += SaleEditorText::toDecimal(total);
                continue;
            }
            // A server that sends no total in the line's currency: its quantity times its price,
            // less its discount.
            const Decimal price = SaleEditorText::toDecimal(
                lenient::firstPresent(item, {"unit_price_slsh", "unit_price"}));
            // The share of the price that is left: a discount of 15 gives 0.85. Clamping holds it
            // between 0 and 1, so 120 gives 0 instead of a negative line and a negative discount
            // does not raise the price.
            const Decimal keep =
                Decimal::fromInt(1) -
                SaleEditorText::toDecimal(item.value(QStringLiteral("discount_percent"))) /
                    Decimal::fromInt(100);
            // Quantity 2 at 50,000 with 0.85 left adds 85,000.
            sum += SaleEditorText::toDecimal(item.value(QStringLiteral("qty"))) * price *
                   std::clamp(keep, Decimal(), Decimal::fromInt(1));
        }
    }
    return sum;
}

SaleEditorState::Figures SaleEditorState::figures() const
{
    Figures f;
    const bool approved = isApprovedInvoice();
    // Without a sale this is an empty object, so every num() below reads 0.
    const QJsonObject s = sale.value_or(QJsonObject());
    const auto num = [&s](const char *key) {
        return SaleEditorText::toDecimal(s.value(QString::fromLatin1(key)));
    };
    // The editor's sums go over every line (each figure parsed from its text): once each.
    std::optional<Decimal> editorGrand;
    // Filled at first use, so a figure that comes from the server costs no walk over the rows.
    std::optional<Decimal> editorDiscount;
    const auto grandOfLines = [&] {
        if (!editorGrand) editorGrand = editorGrandUsd();
        return *editorGrand;
    };
    const auto discountOfLines = [&] {
        if (!editorDiscount) editorDiscount = editorDiscountUsd();
        return *editorDiscount;
    };
    const auto subtotalOfLines = [&] { return grandOfLines() + discountOfLines(); };
    const Decimal serverGrand = num("grand_total_usd");
    // An approved invoice whose server total is missing or 0 falls back to the sum of its lines.
    f.grand = approved && serverGrand.isPositive() ? serverGrand : grandOfLines();
    // A draft's paid figure is the one the payment notes are saved against: the server's paid
    // figure counts the saved notes, which the draft paid figure below holds as edited.
    if (approved)
        f.paid = s.contains(QStringLiteral("paid_usd")) ? num("paid_usd") : num("amount_paid_usd");
    else
        f.paid = SaleEditorPaymentNotes::heldPaidUsd(*this);
    // The notes count as the draft save writes them: each at its own amount.
    if (!approved) f.draftPaid = SaleEditorPaymentNotes::invoiceDraftAmountPaidUsd(*this);
    if (approved) {
        f.balance =
            s.contains(QStringLiteral("balance_usd")) ? num("balance_usd") : num("amount_due_usd");
    } else {
        // For a draft, a total of 100 with 30 paid and 20 in payment notes leaves 50.
        f.balance = f.grand - (f.paid + f.draftPaid);
    }
    // An overpaid invoice shows nothing due, not a negative balance.
    if (f.balance.isNegative()) f.balance = Decimal();
    const Decimal serverSubtotal = num("subtotal_usd");
    if (approved && serverSubtotal.isPositive())
        f.subtotal = serverSubtotal;
    else
        f.subtotal = currencies.allowDiscount ? subtotalOfLines() : f.grand;
    // With discounts switched off the percentage is 0 even if the server sent a discount.
    if (!currencies.allowDiscount) {
        f.discountPercent = Decimal();
    } else if (approved && f.subtotal.isPositive()) {
        // A server discount of 5 on a subtotal of 50 reads as 10%.
        f.discountPercent = num("discount_total_usd") * Decimal::fromInt(100) / f.subtotal;
    } else {
        // As editorDiscountPercent() gives it.
        const Decimal subtotal = subtotalOfLines();
        f.discountPercent = subtotal.isPositive()
                                ? discountOfLines() * Decimal::fromInt(100) / subtotal
                                : Decimal();
    }

    // The offered currencies come first and set the order. The rows' currencies follow, so a line
    // in a currency that is no longer offered still gets its total.
    QStringList candidates = currencies.lineCurrencies();
    for (const auto &row : rows)
        candidates.append(row.currency);
    for (const QString &c : candidates) {
        const QString code = SaleEditorCurrencies::normalize(c);
        // Skips blanks and codes already listed, so several lines in one currency give one entry.
        if (code.isEmpty() || f.currencies.contains(code)) continue;
        bool used = false;
        if (approved) {
            for (const QJsonValue &v : s.value(QStringLiteral("items")).toArray()) {
                QString itemCurrency =
                    lenient::toString(v.toObject().value(QStringLiteral("unit_currency")))
                        .trimmed()
                        .toUpper();
                if (itemCurrency.isEmpty()) itemCurrency = currencies.baseCurrency;
                if (itemCurrency == code) used = true;
            }
        } else {
            for (const auto &row : rows)
                if (row.currency == code) used = true;
        }
        if (used) f.currencies.append(code);
    }
    return f;
}

} // namespace mirvanto
