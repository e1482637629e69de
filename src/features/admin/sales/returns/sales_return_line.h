#pragma once

#include "core/money/decimal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// One invoice line offered for return, with what the user typed for it. Quantities and prices
// are exact decimals; the return quantity travels as text with three decimals.
struct SalesReturnLine
{
    qint64 saleItemId = 0;
    QString name = QStringLiteral("Item");
    QString lineType = QStringLiteral("PRODUCT");
    QString unitCurrency; // blank: the base
    Decimal sold;
    Decimal returned;
    // The most this return may take. A server that reports 0 left means nothing is left; only a
    // line without the figure counts its whole sold quantity.
    Decimal remaining;
    Decimal unitPriceUsd;
    Decimal unitPriceSlsh;
    QString qtyText;
    QString noteText;
    bool selected = false;

    // The returnable lines of an invoice ("items" with "id", "qty", "remaining_returnable_qty"
    // ...), lines with nothing sold left out. Throws when a line has no readable id.
    static QList<SalesReturnLine> fromInvoice(const QJsonObject &invoice);
    // The lines of a saved return ("items" with "sale_item", "sale_item_qty" ...); a line with
    // a return quantity above 0 is selected. Throws when a line has no readable "sale_item".
    static QList<SalesReturnLine> fromReturn(const QJsonObject &ret);

    // The line is priced in the base currency (a blank currency is the base).
    bool inBaseCurrency(const QString &base) const;
    // Whether anything is left to return.
    bool returnable() const { return remaining.isPositive(); }
    // Ticks or unticks the line; a newly ticked line with no quantity gets 1, or all that is
    // left when less than 1 is left. A line with nothing left cannot be ticked.
    void setSelected(bool on);
    // The typed quantity: "," dropped, trimmed, read as a decimal; 0 when it does not read.
    Decimal typedQty() const;

    // "#,##0.###".
    static QString formatQty(Decimal value);
    // "#,##0.00".
    static QString formatPrice(Decimal value);
};

// The "items" of a return request built from the selected lines with a quantity above 0, or the
// first line whose quantity is above what is left.
struct SalesReturnItems
{
    QJsonArray items;
    std::optional<qsizetype> tooHigh; // index of the offending line
};
SalesReturnItems salesReturnItems(const QList<SalesReturnLine> &lines);

// Base-currency refund of the selected lines at their USD price.
Decimal salesReturnTotalUsd(const QList<SalesReturnLine> &lines);
// The editor's preview in the base currency: the base price where there is one, else the line's
// own price at `fxText` (units of its currency per base unit); a line without a base price adds
// nothing without a rate above 0.
Decimal salesReturnPreviewUsd(const QList<SalesReturnLine> &lines, const QString &fxText,
                              const QString &baseCurrency);

} // namespace mirvanto
