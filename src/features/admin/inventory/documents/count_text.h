#pragma once

#include "core/money/decimal.h"

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace mirvanto::count_text {

// Whether `text` is only the server's numbered name of count `idText` ("stock count #12" or
// "count #12", any case and spacing). Never with an empty id.
bool isGeneratedTitle(const QString &text, const QString &idText);
// The first of "count_name", "name", "title", "reference", "note", "display_name" that is not
// blank and not a generated title; else "Stock Count". `fallbackId` stands in for a missing
// "id".
QString title(const QJsonObject &count, std::optional<qint64> fallbackId = {});
// "warehouse_name", else "Warehouse #7" for an id (or the name of a warehouse object), else "-".
QString warehouseText(const QJsonObject &count);
// The status, trimmed and upper-cased.
QString status(const QJsonObject &count);
// The list's pill: "status_label", else "status".
QString listLabel(const QJsonObject &count);
// The list's status colour; `secondary` for REVIEW and `muted` for anything unknown.
QColor listColor(const QString &status, const QColor &secondary, const QColor &muted);

// How the detail page shows a status: its label, the label's colour and the pill's fill.
struct StatusLook
{
    QString label;
    QColor text;
    QColor fill;
};
StatusLook detailLook(const QString &rawStatus);

// A number as the count list reads it: a number, or a text with its commas dropped; else 0.
Decimal listNumber(const QJsonValue &value);
// The value of what was counted: over the object lines, "counted_value" (else
// "qty_counted_value"), or when that is 0, the counted quantity times the unit cost.
Decimal countedValueTotal(const QJsonObject &count);

// A typed quantity (commas dropped, trimmed): a number above 0, else none.
std::optional<Decimal> parseQuantity(const QString &text);
// A quantity as the edit field starts with it: "#,##0.####"; empty when it is no number.
QString formatQuantity(const QString &text);
// The JSON number of a quantity: a whole one as an integer, else as a decimal.
QJsonValue quantityJson(const Decimal &qty);

} // namespace mirvanto::count_text
