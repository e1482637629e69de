#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace mirvanto::movement_text {

// The tag of a move type (compared trimmed and upper-cased): "Purchase In", "Sale Return", ...;
// an unknown code as received with each "_" as a blank.
QString typeLabel(const QString &moveType);
// Its colour; an invalid colour for an unknown code (the muted text colour).
QColor typeColor(const QString &moveType);
// The "Move Type" choices and the value each sends (empty for "All Types").
const QList<QPair<QString, QString>> &typeChoices();

// When the move took effect ("effective_at", else "created_at"), local; invalid when neither
// parses.
QDateTime effectiveAt(const QJsonObject &row);
// "2025-03-07", or "-".
QString dateText(const QJsonObject &row);
// "12:05 AM", "1:05 PM", or "-".
QString timeText(const QJsonObject &row);
// The product's name and code ("Cola | SKU-1"), one of them, or "Product #7" ("-" without an id).
QString productLabel(const QJsonObject &row);
// "Yes" for true, the text "true" or the number 1; else "No".
QString appliedText(const QJsonObject &row);

} // namespace mirvanto::movement_text
