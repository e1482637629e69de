#pragma once

#include "features/admin/accounting/models/accounting_balances.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace mirvanto {

// One accounting period of the business.
struct AccountingPeriod
{
    qint64 id = 0;
    qint64 business = 0;
    QString name;
    QDate startDate;
    QDate endDate;
    QString status = QStringLiteral("OPEN");
    std::optional<QDateTime> openedAt;
    std::optional<QDateTime> closedAt;
    std::optional<QString> openedByName;
    std::optional<QString> closedByName;
    AccountingBalancesSnapshot openingSnapshot;

    static inline const QString kOpen = QStringLiteral("OPEN");
    static inline const QString kClosed = QStringLiteral("CLOSED");
    static inline const QString kLocked = QStringLiteral("LOCKED");

    bool isOpen() const { return status == kOpen; }
    bool isClosed() const { return status == kClosed; }
    // Calendar days from `today` to the end date: 0 on the end date, negative once it passed.
    int closingDaysLeft(const QDate &today = QDate::currentDate()) const;
    // Open with a week or less left (overdue included).
    bool showClosingNotice(const QDate &today = QDate::currentDate()) const;

    // Throws UserFacingError when "start_date" or "end_date" is not a date.
    static AccountingPeriod fromJson(const AccountingJson &v, const QString &base);
};

} // namespace mirvanto
