#pragma once

#include "core/money/decimal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// One product line of a transfer or an adjustment as the client writes it back.
struct StockDocumentLine
{
    std::optional<qint64> product;
    // The quantity moved (transfers) or the signed change (adjustments).
    Decimal qty;
    // The unit cost override: for a line read from the server, its "unit_cost_override" as the
    // server stored it (undefined when it has none); for a new line, the typed cost or none.
    QJsonValue costOverride = QJsonValue(QJsonValue::Undefined);
    QString note;
};

// The line list of a transfer or an adjustment, which the server takes whole in one PATCH of
// "items". Both documents build it the same way; they differ in the quantity's key.
class StockDocumentLines
{
public:
    // "qty" for transfers, "qty_delta" for adjustments; the keys a stored quantity is read from
    // ("qty" then "quantity"; "qty_delta" then "quantity").
    explicit StockDocumentLines(QString qtyKey);

    const QString &qtyKey() const { return m_qtyKey; }

    // The lines of `items` (objects only, in their order): the product id, the quantity (0 when
    // it does not read as a number), the stored override and the note.
    QList<StockDocumentLine> read(const QList<QJsonObject> &items) const;
    // Every line of another product, in order, then `line` last: a product already on the
    // document is replaced (its quantity is not added to) and moves to the end.
    static QList<StockDocumentLine> withLine(QList<StockDocumentLine> lines,
                                             StockDocumentLine line);
    // A line on the wire: "product" (null without an id), the quantity as a JSON number, the
    // override when the line has one, and the trimmed note when it is not empty.
    QJsonObject payload(const StockDocumentLine &line) const;
    // `kept` with `added` put in by withLine(), each as payload(): the kept lines keep their
    // overrides exactly as stored, whatever the cost flag of the user.
    QJsonArray items(const QList<StockDocumentLine> &kept, const StockDocumentLine &added) const;

private:
    QString m_qtyKey;
};

} // namespace mirvanto
