#pragma once

#include "../demo_server.h"

#include <QJsonObject>
#include <QString>

namespace mirvanto::demo {

// The sale as the server shows it (GET sales/<id>/, and the reply of every action on a whole
// invoice): its lines with their totals and names, its payment lines, the warehouse and
// customer names and the invoice's figures.
QJsonObject fullSaleView(DemoServer &server, QJsonObject sale);

// "PAID" once nothing is due on an invoice with a total, "PARTIAL" while part of it is paid,
// else "UNPAID"; amounts in cents of the base.
inline QString salePaymentStatus(qint64 totalCents, qint64 paidCents)
{
    if (totalCents > 0 && paidCents >= totalCents) return QStringLiteral("PAID");
    return paidCents > 0 ? QStringLiteral("PARTIAL") : QStringLiteral("UNPAID");
}

} // namespace mirvanto::demo
