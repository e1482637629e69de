/*
 * Turns the item objects of a stored stock document into typed lines, and typed lines back into
 * the JSON array the server takes. read() fills StockDocumentLine values, withLine() puts one new
 * line among them, and items() chains withLine() and payload() to give the whole list. The only
 * state is the quantity key given to the constructor, and withLine() works on its own copies, so
 * items() leaves the caller's list as it was.
 */
#include "features/admin/inventory/documents/stock_document_lines.h"

#include "core/utils/lenient.h"

namespace mirvanto {

namespace {

// Every digit a Decimal keeps: the client rounds nothing it sends back.
constexpr int kWireDecimals = 12;

bool present(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

} // namespace

StockDocumentLines::StockDocumentLines(QString qtyKey)
    : m_qtyKey(std::move(qtyKey))
{}

QList<StockDocumentLine> StockDocumentLines::read(const QList<QJsonObject> &items) const
{
    QList<StockDocumentLine> out;
    out.reserve(items.size());
    for (const QJsonObject &item : items) {
        StockDocumentLine line;
        line.product = lenient::toInt64OrNull(item.value(QStringLiteral("product")));
        QJsonValue qty = item.value(m_qtyKey);
        // Only a missing or null value falls through to "quantity"; a stored 0 counts as present
        // and is kept.
        if (!present(qty)) qty = item.value(QStringLiteral("quantity"));
        line.qty = Decimal::fromJson(qty).value_or(Decimal());
        const QJsonValue cost = item.value(QStringLiteral("unit_cost_override"));
        // A null override stays undefined in the line, so payload() leaves the key out instead of
        // sending null.
        if (present(cost)) line.costOverride = cost;
        const QJsonValue note = item.value(QStringLiteral("note"));
        line.note = present(note) ? lenient::textForm(note) : QString();
        out.push_back(std::move(line));
    }
    return out;
}

QList<StockDocumentLine> StockDocumentLines::withLine(QList<StockDocumentLine> lines,
                                                      StockDocumentLine line)
{
    QList<StockDocumentLine> out;
    out.reserve(lines.size() + 1);
    for (StockDocumentLine &kept : lines) {
        // With products 4, 7, 9 and a new line for 7, the result is 4, 9, 7.
        if (kept.product != line.product) out.push_back(std::move(kept));
    }
    out.push_back(std::move(line));
    return out;
}

QJsonObject StockDocumentLines::payload(const StockDocumentLine &line) const
{
    QJsonObject out;
    out.insert(QStringLiteral("product"),
               line.product ? QJsonValue(*line.product) : QJsonValue(QJsonValue::Null));
    out.insert(m_qtyKey, line.qty.toJsonNumber(kWireDecimals));
    if (!line.costOverride.isUndefined())
        out.insert(QStringLiteral("unit_cost_override"), line.costOverride);
    const QString note = line.note.trimmed();
    if (!note.isEmpty()) out.insert(QStringLiteral("note"), note);
    return out;
}

QJsonArray StockDocumentLines::items(const QList<StockDocumentLine> &kept,
                                     const StockDocumentLine &added) const
{
    QJsonArray out;
    for (const StockDocumentLine &line : withLine(kept, added))
        out.append(payload(line));
    return out;
}

} // namespace mirvanto
