#include "features/admin/sales/editor/sale_editor_state.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_text.h"

#include <QJsonArray>
#include <QTextDocument>

namespace mirvanto {

SaleEditorState::SaleEditorState(QObject *parent)
    : QObject(parent)
    , note(new QTextDocument(this))
{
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
    if (!sale) return false;
    return lenient::toString(sale->value(QStringLiteral("status")))
        .trimmed()
        .toUpper()
        .contains(QStringLiteral("APPROVED"));
}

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
    if (!row.isComplete()) return false;
    if (!(row.qty() > 0)) return true;
    const double price = currencies.isBaseCurrency(row.currency) ? row.upUsd() : row.upSlsh();
    return !(price > 0);
}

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
    if (!sale) return false;
    const std::optional<qint64> customerId =
        customer ? lenient::idOf(customer->value(QStringLiteral("id"))) : std::nullopt;
    return customerId != cleanCustomerId || issueDate.trimmed() != cleanIssueDate ||
           dueDate.trimmed() != cleanDueDate || noteText().trimmed() != cleanNote ||
           invoiceNo.trimmed() != cleanInvoiceNo;
}

bool SaleEditorState::hasUnsavedItems() const
{
    if (hasUnsavedHeaderChanges()) return true;
    for (const auto &row : rows) {
        if (!row.itemId && row.isComplete()) return true;
        if (row.isChanged()) return true;
    }
    if (!dirtyItemIds.isEmpty()) return true;
    return SaleEditorPaymentNotes::hasUnsavedChanges(*this);
}

double SaleEditorState::lineNativeTotal(const CombinedRow &row) const
{
    const double price = currencies.isBaseCurrency(row.currency) ? row.upUsd() : row.upSlsh();
    return row.qty() * price;
}

double SaleEditorState::lineUsdTotal(const CombinedRow &row) const
{
    const double native = lineNativeTotal(row);
    if (currencies.isBaseCurrency(row.currency)) return native;
    const double rate = currencies.fxRateForCurrency(row.currency).value_or(0);
    return rate > 0 ? native / rate : 0.0;
}

double SaleEditorState::editorGrandUsd() const
{
    double sum = 0;
    for (const auto &row : rows)
        sum += lineUsdTotal(row);
    return sum;
}

double SaleEditorState::editorDiscountUsd() const
{
    double sum = 0;
    for (const auto &row : rows) {
        const std::optional<double> rate = currencies.fxRateForCurrency(row.currency);
        const double discount = row.automaticDiscountTotal(rate.value_or(0));
        if (currencies.isBaseCurrency(row.currency))
            sum += discount;
        else if (rate.value_or(0) > 0)
            sum += discount / *rate;
    }
    return sum;
}

double SaleEditorState::editorSubtotalUsd() const
{
    return editorGrandUsd() + editorDiscountUsd();
}

double SaleEditorState::editorDiscountPercent() const
{
    const double subtotal = editorSubtotalUsd();
    return subtotal > 0 ? editorDiscountUsd() * 100.0 / subtotal : 0.0;
}

double SaleEditorState::editorNativeTotal(const QString &code) const
{
    double sum = 0;
    for (const auto &row : rows)
        if (row.currency == code) sum += lineNativeTotal(row);
    return sum;
}

QString SaleEditorState::lineDiscountDisplay(const CombinedRow &row) const
{
    const std::optional<double> rate = currencies.fxRateForCurrency(row.currency);
    const double percent = row.automaticDiscountPercent(rate);
    if (row.automaticDiscountTotal(rate) > 0 || percent > 0)
        return SaleEditorText::fmtPercent(percent);
    return QStringLiteral("0%");
}

QString SaleEditorState::moneyText(double amount, const QString &currency) const
{
    return SaleEditorText::moneyText(amount, currency, currencies.currencySymbol(currency),
                                     compactMoney);
}

double SaleEditorState::currencyTotal(const QString &code) const
{
    if (!isApprovedInvoice()) return editorNativeTotal(code);
    double sum = 0;
    const bool base = currencies.isBaseCurrency(code);
    for (const QJsonValue &v : sale->value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = v.toObject();
        QString itemCurrency =
            lenient::toString(item.value(QStringLiteral("unit_currency"))).trimmed().toUpper();
        if (itemCurrency.isEmpty()) itemCurrency = currencies.baseCurrency;
        if (itemCurrency != code) continue;
        if (base) {
            sum += SaleEditorText::toDouble(item.value(QStringLiteral("line_total_usd")));
        } else {
            sum += SaleEditorText::toDouble(
                lenient::firstPresent(item, {"line_total_slsh", "line_total"}));
        }
    }
    return sum;
}

SaleEditorState::Figures SaleEditorState::figures() const
{
    Figures f;
    const bool approved = isApprovedInvoice();
    const QJsonObject s = sale.value_or(QJsonObject());
    const auto num = [&s](const char *key) {
        return SaleEditorText::toDouble(s.value(QString::fromLatin1(key)));
    };
    const double serverGrand = num("grand_total_usd");
    f.grand = approved && serverGrand > 0 ? serverGrand : editorGrandUsd();
    f.paid = s.contains(QStringLiteral("paid_usd")) ? num("paid_usd") : num("amount_paid_usd");
    f.draftPaid = approved ? 0.0 : SaleEditorPaymentNotes::invoiceDraftAmountPaidUsd(*this);
    if (approved) {
        f.balance =
            s.contains(QStringLiteral("balance_usd")) ? num("balance_usd") : num("amount_due_usd");
    } else {
        f.balance = f.grand - (f.paid + f.draftPaid);
    }
    if (f.balance < 0) f.balance = 0;
    const double serverSubtotal = num("subtotal_usd");
    if (approved && serverSubtotal > 0)
        f.subtotal = serverSubtotal;
    else
        f.subtotal = currencies.allowDiscount ? editorSubtotalUsd() : f.grand;
    if (!currencies.allowDiscount)
        f.discountPercent = 0;
    else if (approved && f.subtotal > 0)
        f.discountPercent = num("discount_total_usd") * 100.0 / f.subtotal;
    else
        f.discountPercent = editorDiscountPercent();

    QStringList candidates = currencies.lineCurrencies();
    for (const auto &row : rows)
        candidates.append(row.currency);
    for (const QString &c : candidates) {
        const QString code = SaleEditorCurrencies::normalize(c);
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
