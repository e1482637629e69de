#pragma once

// What the standard sales document prints, derived from the server's replies: the business
// block, the invoice (or a quotation mapped onto the invoice layout) and its items. Replies stay
// maps; every value is read leniently with the key order and fallbacks the document uses.

#include "core/money/decimal.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace mirvanto {

// The options that turn the invoice layout into the quotation layout.
struct StandardInvoicePdfOptions
{
    QString documentTitle = QStringLiteral("INVOICE");
    QString documentDetailsLabel = QStringLiteral("Invoice Details");
    QString documentNumberLabel = QStringLiteral("Invoice Number");
    QString dueDateLabel = QStringLiteral("Due");
    QString paymentBlockLabel = QStringLiteral("Payment");
    // None: the payment status is shown.
    std::optional<QString> paymentBlockValue;
    bool showPaymentRows = true;
    bool showAccountingRows = true;
    bool useNativeCurrencySummary = false;
    double footerFontSize = 8.8;
    bool showBaseTotalInFooter = false;

    // The quotation's options, showing `status` in the payment block.
    static StandardInvoicePdfOptions quotation(const QString &status);
};

// An invoice as the document loads it: the business block, its logo (a null picture when there
// is none or it could not be fetched) and the sale reply.
struct LoadedInvoice
{
    QJsonObject business;
    QImage logo;
    QJsonObject sale;
};

struct LoadedQuotation
{
    QJsonObject business;
    QImage logo;
    QJsonObject quotation;
};

struct InvoiceDocumentItem
{
    QString name;
    QString unitLabel; // empty when none
    Decimal quantity;
    QString currency;
    Decimal unitPrice;
    Decimal lineTotal;
    // Where its picture is, when it has one.
    std::optional<QUrl> imageUrl;
};

// Every value the document prints.
struct InvoiceDocumentData
{
    QString documentNumber;
    QString businessName;
    QString address;
    QString phonesLine; // the non-empty phones joined with " / "
    QString email;
    QString website;
    QString issueDate;
    QString dueDate;
    QString customerName;
    QString customerPhone;
    QString customerEmail;
    QString warehouse;
    QString status;        // upper-cased, "DRAFT" when missing
    QString paymentStatus; // as sent, "-" when missing
    QString printDate;     // "yyyy-MM-dd HH:mm"
    QString baseCurrency;
    QString invoiceCurrency;
    std::optional<QString> secondaryCurrency;

    // Base-currency figures, exact as the server sent them.
    Decimal subtotal;
    Decimal discount;
    Decimal discountPercent; // of the subtotal, unrounded
    Decimal tax;
    Decimal grandTotal;
    Decimal amountPaid;
    Decimal balance;
    Decimal fxRateUsed;

    QList<InvoiceDocumentItem> items;
    // Line totals per currency: base, secondary, USD, SLSH first, then the others by code;
    // only sums above 0.
    QList<QPair<QString, Decimal>> totalsByCurrency;
    // "1 USD = 8,600 SLSH | ..." for the foreign item currencies that have a rate.
    std::optional<QString> fxReference;

    QColor accent;
    QString baseTotalText; // "Base Total (USD): 1,234.50 USD"
    QString qrText;

    static InvoiceDocumentData from(const QJsonObject &business, const QJsonObject &document,
                                    const StandardInvoicePdfOptions &options = {},
                                    const QDateTime &now = QDateTime::currentDateTime());
};

// The amount rounded once, half away from zero, to its currency's decimals (0 to 4), with the
// code: "1,234.50 USD", "25,000 SLSH"; "-" and the code for an amount past the exact range.
QString invoiceMoney(Decimal amount, const QString &currencyCode);

// A media address from the server made absolute: none for empty, "-" and "null"; an http(s)
// address unchanged; anything else is a path on the API's origin (without the API's base path).
std::optional<QUrl> resolveMediaUrl(const QJsonValue &value);
// The first picture address of an item, its own keys first, then those of its product or
// service.
std::optional<QUrl> itemImageUrl(const QJsonObject &item);
// The maps among the document's "items", in order.
QList<QJsonObject> documentItems(const QJsonObject &document);

// The business reply with the theme and currency keys of the business settings applied.
QJsonObject mergeBusinessInvoiceSettings(const QJsonObject &business,
                                         const std::optional<QJsonObject> &settings);
// The business block made of a document's own business keys ("business_name", ...).
QJsonObject businessBlockFromDocument(const QJsonObject &document, bool quotation);
// A quotation as the invoice layout reads it ("invoice_no", "due_date", totals, theme).
QJsonObject mapQuotationForInvoiceLayout(const QJsonObject &business, const QJsonObject &quotation);

} // namespace mirvanto
