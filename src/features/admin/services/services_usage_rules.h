#pragma once

// The pure rules of the product expense document and its line dialog: the rows as the editor
// holds them, their figures and checks, the unit label, the cost taken from a picked product,
// the keypad and the line bodies. Unit costs ("unit_cost_usd") are amounts in the base currency.

#include "core/money/decimal.h"
#include "features/admin/services/api/service_records.h"
#include "shared/widgets/document_editor/tillora_document_status.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace mirvanto {

// One line of a product expense as the editor holds it.
struct UsageRow
{
    int key = 0; // the editor's own handle of the row
    std::optional<QJsonObject> product;
    std::optional<QJsonObject> service;
    bool saved = false;
    // Its post got no answer: the server may hold it already.
    bool unconfirmed = false;
    std::optional<qint64> lineId;
    QString currency; // the display currency of the line; empty: the base currency
    QString qty = QStringLiteral("1");
    QString unitCost; // per unit, in the base currency
    QString note;

    bool hasInput() const;
    bool pending() const { return !saved && hasInput(); }
};

// The parts of a row the line dialog puts back when an edit is not kept.
struct UsageRowSnapshot
{
    std::optional<QJsonObject> product;
    std::optional<QJsonObject> service;
    QString qty;
    QString unitCost;
    QString note;
    QString currency;

    static UsageRowSnapshot of(const UsageRow &row);
    void restore(UsageRow &row) const;
};

enum class UsageField { qty, unit, total };

namespace services_usage_rules {

// The text with every "," removed, trimmed, as a number; none when it is not one.
std::optional<Decimal> parseAmount(const QString &text);
Decimal rowQty(const UsageRow &row);
Decimal rowUnit(const UsageRow &row);
Decimal rowTotal(const UsageRow &row);
Decimal totalOf(const QList<UsageRow> &rows);
// Input, and: no product, a service required and missing, or quantity or cost not above 0.
bool rowInvalid(const UsageRow &row, bool requiresService);

// A usage's "status" upper-cased, "DRAFT" when missing.
QString statusText(const std::optional<QJsonObject> &usage);
// "APPROVED" inside gives approved, else "COMPLETE", "CANCEL", "PENDING", else draft.
TilloraDocumentStatus documentStatus(const QString &status);

// A saved row from a usage line record.
UsageRow rowFromLine(const QJsonObject &line);
// The store of a usage read back: the first line naming a warehouse, with its name or
// "Store #<id>".
std::optional<QJsonObject> storeOfLines(const QList<QJsonObject> &lines);

// The unit of a product: its base (else first active) unit's name or code, else "base_unit",
// "uom", "unit_code", "unit_name", upper-cased; "Unit" when none.
QString unitLabel(const std::optional<QJsonObject> &product);
// "#,##0" for a whole quantity, else "#,##0.####".
QString quantityText(Decimal value);
// "#,##0.00".
QString fixedGrouped(Decimal value, int decimals);

// The unit cost in the base currency a picked product offers: its first positive cost or price,
// as it stands when its price base is the base (or none is given), else turned into the base from
// its price base by `toBase`, else times its "fx_rate" when its display currency is the base; none
// when none can be had.
std::optional<Decimal>
unitCostFromPicked(const QJsonObject &picked, const QString &baseCurrency,
                   const std::function<std::optional<Decimal>(Decimal, const QString &)> &toBase);
// The product map of a picked product record; none when it does not resolve to a product.
std::optional<QJsonObject> productFromPicked(const QJsonObject &picked);
// The service map of a picked service record; none when it is no service answer.
std::optional<QJsonObject> serviceFromPicked(const QJsonObject &picked);

// The keypad of the line dialog.
struct Keypad
{
    UsageField field = UsageField::qty;
    bool fresh = true;
    int decimals = 4; // 4 for the quantity, 2 or 0 for the money fields

    // The active field's new text after `key` ("0".."9", "00", ".", "back", "clear", "+1").
    QString apply(const QString &text, const QString &key);
    // The text as the active field shows it while typing.
    QString format(const QString &text) const;
};

// The body of one line; `withUsage`/`warehouse` as known.
ServiceUsageLineDraft lineDraft(const UsageRow &row, qint64 business, std::optional<qint64> usage,
                                std::optional<qint64> warehouse, bool forUpdate);

// The first check a pending row fails before a save, or none.
std::optional<QString> pendingRowProblem(const UsageRow &row, bool requiresService);

} // namespace services_usage_rules

} // namespace mirvanto
