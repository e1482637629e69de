#pragma once

#include "core/money/decimal.h"
#include "features/admin/sales/sales_amounts.h"
#include "shared/data/tillora_currencies.h"
#include "shared/widgets/document_editor/tillora_document_status.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

struct TilloraBusinessCurrencySettings;

// One line of a quotation: a catalogue product or a free-text item, priced in its own currency.
// `key` identifies the line for the life of the process (the line dialog replaces the line it
// was opened on, not one that merely looks the same).
struct QuotationLine
{
    quint64 key = 0;
    QString source = QStringLiteral("PRODUCT"); // "PRODUCT" or "MANUAL"
    std::optional<qint64> productId;
    QString sku;
    QString name;
    Decimal quantity;
    QString currency;
    Decimal unitPrice; // in `currency`
    QString note;

    bool isProduct() const { return source == QStringLiteral("PRODUCT"); }
    Decimal total() const { return sales_amounts::times(quantity, unitPrice); }
    // A fresh key for a new line.
    static quint64 nextKey();
};

// What the quotation editor holds: the header fields, the lines, the server's id, number and
// status, and the business's currencies with the FX rates learnt so far (units of a currency
// per one base unit). No widgets and no requests: the screen loads, this applies.
class QuotationEditorState
{
public:
    // Header.
    QString customerName;
    QString issueDate;
    QString validUntil;
    QString note;
    QList<QuotationLine> lines;
    std::optional<QJsonObject> selectedCustomer;
    std::optional<qint64> customerId;
    std::optional<qint64> businessId;
    std::optional<qint64> quotationId;
    QString quoteNumber;
    QString status = QStringLiteral("DRAFT");

    // Currencies.
    // Until the business's settings arrive: the base the device last read, else none.
    QString workingCurrency = TilloraCurrencies::cachedBaseCurrency();
    QString baseCurrency = workingCurrency;
    QStringList enabledCurrencies;
    QHash<QString, QString> currencySymbols;
    QString baseCurrencySymbol; // blank: the built-in symbol of the base
    std::optional<Decimal> workingFxRate;
    QHash<QString, Decimal> fxRates;

    std::optional<QJsonObject> selectedWarehouse;
    std::optional<qint64> warehouseId;

    explicit QuotationEditorState(QDate today = QDate::currentDate());

    // ---- Readers of server values ------------------------------------------------------------
    // The text trimmed; none or an empty result gives the fallback.
    static QString str(const QJsonValue &value, const QString &fallback = {});
    // None stays none; a number truncated; a text parsed as a whole number (none otherwise).
    static std::optional<qint64> asInt(const QJsonValue &value);
    // The value of the first key that is present and not null (undefined when none is).
    static QJsonValue firstPresent(const QJsonObject &row,
                                   std::initializer_list<const char *> keys);
    // Trimmed and upper-cased; empty gives the fallback (the base currency when none).
    QString normalizeCurrency(const QString &code,
                              const std::optional<QString> &fallback = std::nullopt) const;

    // ---- Quotation data ----------------------------------------------------------------------
    bool exists() const { return quotationId.has_value(); }
    void applyQuotation(const QJsonObject &quotation, QDate today = QDate::currentDate());
    QuotationLine lineFromSavedItem(const QJsonObject &item) const;
    // "id", "quote_no" and "status" of a create or update reply.
    void applySaveReply(const QJsonObject &reply);
    QJsonObject payload(bool includeItems = true) const;
    // The customer row chosen in the picker or made by the add-customer dialog.
    void setCustomer(const QJsonObject &row);
    void setWarehouse(const QJsonObject &row);
    // The warning that refuses a conversion, tested in order; none when it may go ahead.
    std::optional<QString> conversionRefusal() const;
    TilloraDocumentStatus documentStatus() const;
    bool isDraft() const { return status.trimmed().toUpper() == QStringLiteral("DRAFT"); }

    // ---- Currency context --------------------------------------------------------------------
    // The business's settings; none leaves the currencies as they are. Gives the first enabled
    // currency other than the base, whose rate the screen loads next.
    std::optional<QString>
    applyBusinessContext(std::optional<qint64> business,
                         const std::optional<TilloraBusinessCurrencySettings> &settings);
    std::optional<Decimal> fxRateForCurrency(const QString &code) const;
    void rememberFxRate(const QString &code, Decimal rate);
    QStringList lineCurrencies() const;
    QStringList availableCurrencies() const;
    QString currencySymbol(const QString &code) const;
    int currencyDecimals(const QString &code) const;
    static QString moneyPattern(int decimals);
    // "1,250.00$": the amount in the currency's decimals and its symbol (the code when it has
    // none); with `compact`, amounts from 1,000 shortened to K, M or B.
    QString money(Decimal amount, const QString &code, bool compact = false) const;
    // "USD $": the code and, when it differs, the symbol.
    QString currencyLabel(const QString &code) const;
    // "1 $ = SLSH 8,500" for a currency with a rate; "Not available" otherwise.
    QString rateSentence(const QString &code) const;

    // ---- Totals ------------------------------------------------------------------------------
    // The line in the base currency; none when its currency has no rate.
    std::optional<Decimal> lineTotalInBase(const QuotationLine &line) const;
    // Lines without a rate count 0.
    Decimal subtotalBase() const;
    Decimal totalForCurrency(const QString &code) const;
    static QString qtyText(Decimal quantity);
};

} // namespace mirvanto
