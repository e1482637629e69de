#pragma once

#include "core/money/decimal.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// Native amounts per upper-case currency code, in display order; never holds a 0.
using QuotationCurrencyTotals = QList<QPair<QString, Decimal>>;

struct QuotationListSummary
{
    int quotations = 0;
    QuotationCurrencyTotals totals;
    Decimal baseValue; // in the display data's base currency
    int drafts = 0;
    int sent = 0;
    int accepted = 0;
    // Currencies left out of the base value (and of a row total) for want of an exchange rate.
    QStringList missingRates;
};

// The money and count figures of the quotation list: each row's TOTAL text, its totals per
// currency and its value in the base currency, and one summary over all loaded rows. Amounts in
// another currency are converted with the display data's rates; one whose rate is missing is
// left out of the converted figures and named in `missingRates`, never added unconverted.
class QuotationListSummaries
{
public:
    QuotationListSummaries(QString baseCurrency, QStringList enabledCurrencies,
                           TilloraCurrencyDisplayData display);

    QString normalizeCurrency(const QJsonValue &value,
                              const std::optional<QString> &fallback = std::nullopt) const;
    QuotationCurrencyTotals totalsByCurrency(const QJsonObject &row) const;
    QuotationCurrencyTotals orderedTotals(const QuotationCurrencyTotals &totals) const;
    // With `missing`, the codes left out are added to it.
    QString totalText(const QJsonObject &row, QStringList *missing = nullptr) const;
    Decimal baseTotalForRow(const QJsonObject &row, QStringList *missing = nullptr) const;
    QuotationListSummary summaryForRows(const QList<QJsonObject> &rows) const;
    QuotationCurrencyTotals sortedCurrencyTotals(const QuotationCurrencyTotals &totals) const;
    QString nativeMoney(Decimal amount, const QString &code) const;
    // The amount from one currency into another through the base; none without both rates.
    std::optional<Decimal> convert(Decimal amount, const QString &from, const QString &to) const;

    const TilloraCurrencyDisplayData &display() const { return m_display; }

private:
    QString displayBase() const;

    QString m_base;
    QStringList m_enabled;
    TilloraCurrencyDisplayData m_display;
};

} // namespace mirvanto
