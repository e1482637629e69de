#pragma once

// The four kinds of money account with their labels, default names and codes and icons (a new
// account's currency is the business's base, not the type's)
// (`AccountTypeVisual`), the type mark painted for them, and the readers of an account row that
// the accounts tab and the account dialog share.

#include "core/money/decimal.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace mirvanto {

struct AccountTypeVisual
{
    QString key;
    QString label;
    QString defaultName;
    QString typeCode;
    QString defaultCode;
    QString icon; // glyph name of the icon font
};

// The four rows in tile order: cash drawer, safe, mobile money, bank.
const QList<AccountTypeVisual> &accountTypeVisuals();
// The row whose type code equals `type` trimmed and upper-cased; the cash drawer otherwise.
const AccountTypeVisual &visualForAccountType(const QString &type);

// A rounded square of `rect` tinted with the accent colour, the type's icon at 0.46 of its
// size in the accent colour (the on-surface colour on a dark theme).
void paintAccountTypeMark(QPainter &painter, const QRectF &rect, const AccountTypeVisual &visual);

// "branch_name" trimmed when it is not empty and not "null"; else a "branch" object's
// "display_name" (or "name"), with the same rules; else empty.
QString branchNameFromRow(const QJsonObject &row);

// The balance of an account row, exactly: "balance", "amount", "current_balance" or
// "available_balance" as a number or a text with "," allowed; 0 when none reads.
Decimal accountBalance(const QJsonObject &row);

} // namespace mirvanto
