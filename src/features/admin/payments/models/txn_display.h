#pragma once

// How a money transaction reads in the transactions list: where it comes from, the accounts it
// moves between and its amounts in their own currencies.

#include "core/money/decimal.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QPainter;
class QRect;

namespace mirvanto::txn_display {

// "Transfer", "Service Expense", "Purchase Order", "Expense", "Customer Payment" or
// "Transaction", from the type and keywords of the reference and note.
QString originLabel(const QJsonObject &row);
// "-" for none; the account's "name" when the list holds it; else "#" and the id.
QString accountName(const QList<QJsonObject> &accounts, const QJsonValue &id);
// "Source: … • To: …", "From: … • Destination: …" or "From: … → To: …".
QString pathLine(const QList<QJsonObject> &accounts, const QJsonObject &row);
// The decimals of a code in the built-in table (2 for one it lacks).
int currencyDecimals(const QString &code);
// An amount in its currency's decimals from the built-in table (2 for a code it lacks); grouped.
QString fmtByCcy(const QJsonValue &amount, const QString &code);
QString fmtByCcy(Decimal amount, const QString &code);

// One coloured run of the amount line.
struct Run
{
    QString text;
    QColor color; // invalid: the muted text colour
    int weight = 700;
};
// "+ 1,234.50 USD" in green, "- 10.00 USD" in red, or both for a transfer with " -> ".
QList<Run> amountRuns(const QJsonObject &row);
// The runs as one text.
QString amountText(const QJsonObject &row);
// The type size, from 12 px down to 9, at which `runs` fit in `width` on one line (9 when they
// do not fit even then).
int runsPixelSize(const QList<Run> &runs, int width);
// Paints `runs` on one line 18 px high at `top`, from `left`, in each run's colour, at
// runsPixelSize(): a transfer's received amount stays in view in a narrow row. What passes
// `left` + `width` even at 9 px is cut with an ellipsis.
void paintRuns(QPainter *p, const QList<Run> &runs, int left, int top, int width);
// A list row's ground: the surface colour with the border colour's rule along its bottom.
void paintRowGround(QPainter *p, const QRect &row);
// "<origin>  •  <type>  •  Ref: <reference or ->".
QString titleLine(const QJsonObject &row);
// "<path>  •  Created: <created_at or ->".
QString detailLine(const QList<QJsonObject> &accounts, const QJsonObject &row);
// Only the exact text "APPROVED" is approved.
bool isApproved(const QJsonObject &row);

} // namespace mirvanto::txn_display
