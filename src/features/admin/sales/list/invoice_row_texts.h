#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>

namespace mirvanto {

// The texts the invoice table and the mobile list show for a row: date, customer, creator and
// the status display.
class InvoiceRowTexts
{
public:
    InvoiceRowTexts() = delete;

    static QString invoiceNumber(const QJsonObject &row);
    static QString pickDate(const QJsonObject &row);
    static QString customerName(const QJsonObject &row);
    static QString customerPhone(const QJsonObject &row);
    static QString customerInitials(const QString &name);
    static QString customerAvatarUrl(const QJsonObject &row);
    static QString createdUser(const QJsonObject &row);

    static QString statusLabel(const QString &status);
    // The tone of a status; the accent colour stands for DRAFT.
    static QColor statusTone(const QString &status, const QColor &accent);
    static QString statusIcon(const QString &status);
};

} // namespace mirvanto
