#pragma once

#include "core/money/decimal.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

namespace mirvanto {

struct TilloraCurrencyDisplayData;

// One currency's total.
struct CurrencyTotal
{
    QString code;
    Decimal amount;
    bool operator==(const CurrencyTotal &) const = default;
};

// Totals per currency code in the order the codes were first met.
using CurrencyTotals = QList<CurrencyTotal>;

// The summary of a list of invoice rows.
struct InvoiceListSummary
{
    int count = 0;
    CurrencyTotals nativeTotals; // codes whose contribution is 0 never enter
    Decimal totalUsd;
    Decimal paidUsd;
    Decimal balanceUsd;
};

// What the figures of one row need besides the row: the business's base and second currency,
// the list's last rate between them, and the draft customer payments per sale.
struct InvoiceFigureContext
{
    std::optional<Decimal> latestRate; // units of the second currency per base unit
    QHash<qint64, Decimal> draftPaymentUsdBySale;
    QHash<qint64, QList<qint64>> draftPaymentIdsBySale;
    QString baseCurrency = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    QString secondaryCurrency; // empty: not known
};

// The money figures the sales list derives from an invoice row as the server sends it: the total,
// the amount paid and the balance in the base currency ("_usd" keys), the draft customer payments
// linked to it, its item count and its totals per native currency.
class SalesListFigures
{
public:
    SalesListFigures() = delete;

    // The first key whose value reads as a number.
    static std::optional<Decimal> firstReadable(const QJsonObject &row,
                                                std::initializer_list<const char *> keys);
    // "status" as text (absent gives "DRAFT"), upper-cased.
    static QString statusOf(const QJsonObject &row);
    static bool isApproved(const QJsonObject &row);
    // "id" read leniently: numbers truncate, text is parsed, anything else gives 0.
    static qint64 idOf(const QJsonObject &row);

    static Decimal saleFxRate(const QJsonObject &row, std::optional<Decimal> latestRate);
    // The sale's other currency, converted at the sale's rate: its "secondary_currency", else
    // the business's, else its own currency when that is not the base; empty otherwise.
    static QString secondaryCurrencyOf(const QJsonObject &row, const InvoiceFigureContext &context);
    static Decimal itemLineTotalUsd(const QJsonObject &item, Decimal rate, const QString &base,
                                    const QString &secondary);
    static Decimal itemsTotalUsd(const QJsonObject &row, const InvoiceFigureContext &context);
    static Decimal totalUsd(const QJsonObject &row, const InvoiceFigureContext &context);
    static Decimal paidUsd(const QJsonObject &row);
    static Decimal draftCustomerPaymentUsd(const QJsonObject &row,
                                           const InvoiceFigureContext &context);
    static bool hasDraftCustomerPayment(const QJsonObject &row,
                                        const InvoiceFigureContext &context);
    static Decimal balanceUsd(const QJsonObject &row, const InvoiceFigureContext &context);
    static int itemsCount(const QJsonObject &row);

    static QString currencyCode(const QJsonValue &value, const QString &fallback);
    static Decimal itemNativeLineTotal(const QJsonObject &item, const QString &unit,
                                       const QString &base);
    static void addCurrencyTotal(CurrencyTotals &totals, const QString &code, Decimal amount);
    static CurrencyTotals nativeTotalsByCurrency(const QJsonObject &row,
                                                 const InvoiceFigureContext &context);
    static InvoiceListSummary summaryForRows(const QList<QJsonObject> &rows,
                                             const InvoiceFigureContext &context);
    // The base currency first, the others by code.
    static CurrencyTotals sortedCurrencyTotals(CurrencyTotals totals, const QString &baseCurrency);
    // `display`, or, when it names no base (its settings could not be read: offline), with the
    // base and the symbols of the business settings kept on the device, so amounts still name
    // their currency.
    static TilloraCurrencyDisplayData withKeptBase(TilloraCurrencyDisplayData display);

    // The amount in its own currency with its decimals and symbol, no space: "12,500SLSH". An
    // amount past the exact type's range (the invalid value) reads as a dash, never a number.
    static QString nativeMoney(Decimal amount, const QString &code,
                               const TilloraCurrencyDisplayData &display);
    // A base amount in the display currency, compact when the user asked for it; a dash for the
    // invalid value.
    static QString baseMoney(Decimal amount, const TilloraCurrencyDisplayData &display);
    // The display data's base currency, trimmed and upper-cased; blank while none is known.
    static QString baseCurrencyCode(const TilloraCurrencyDisplayData &display);
};

} // namespace mirvanto
