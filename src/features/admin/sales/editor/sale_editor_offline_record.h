#pragma once

#include "core/money/decimal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace mirvanto {

class CombinedRow;
class SaleEditorState;

// The header and invoice-level payments of a pending offline invoice, as the editor shows them
// now: written into the stored record on every save, so what the cashier set on the invoice
// (customer, dates, note, number, payments) is kept and is what the push sends later.
class SaleEditorOfflineRecord
{
public:
    SaleEditorOfflineRecord() = delete;

    // Sets the header keys, the create and header bodies, the payment entries and lines and the
    // invoice's figures on `record`; the lines ("items") are the line saver's.
    static void writeHeaderAndPayments(const SaleEditorState &state, QJsonObject &record);

    // The stored form of one line: its add body `addBody` (also kept whole as
    // "offline_line_payload") with what the list and a reopened editor show: names, SKU,
    // description, units and the exact unit prices and totals of the line as it is now.
    static QJsonObject itemFromRow(const SaleEditorState &state, const CombinedRow &row,
                                   const QJsonObject &addBody);

    static QJsonObject headerPayload(const SaleEditorState &state);
    static QJsonArray paymentEntries(const SaleEditorState &state);
    static QJsonArray paymentLinesFromEntries(const SaleEditorState &state,
                                              const QJsonArray &entries);
    // `value` with exactly `decimals` digits, "." as the point, no grouping.
    static QString plain(int decimals, Decimal value);
};

} // namespace mirvanto
