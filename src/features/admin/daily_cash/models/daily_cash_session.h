#pragma once

#include "core/money/decimal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace mirvanto {

// One shift a cash session can be opened on.
struct DailyCashShift
{
    qint64 id = 0;
    QString name;
    int order = 0;
    bool isActive = true;
    std::optional<QString> startTime; // "HH:mm"
    std::optional<QString> endTime;

    // Throws UserFacingError when "id" is missing or not a whole number, or when "name",
    // "order" or "is_active" has the wrong type.
    static DailyCashShift fromJson(const QJsonObject &json);
};

// A cashier's cash session, as the server reports it. Figures ending in "Usd" are in the
// business's base currency, held as the server's decimal text read to two decimals.
struct DailyCashSession
{
    qint64 id = 0;
    std::optional<int> sessionCount;
    std::optional<QString> sessionLabelText;
    std::optional<QString> sessionDate;
    int countsCount = 0;
    qint64 business = 0;
    std::optional<QString> businessName;
    qint64 user = 0;
    std::optional<QString> userName;
    QString status = QStringLiteral("OPEN");
    QDateTime openedAt;
    std::optional<QDateTime> closedAt;
    std::optional<QString> openingNote;
    std::optional<QString> closingNote;
    Decimal openingExpectedUsd;
    Decimal closingCountedUsd;
    Decimal closingExpectedUsd;
    Decimal closingDifferenceUsd;
    std::optional<qint64> shift;
    std::optional<QString> shiftName;
    std::optional<QString> shiftStartTime;
    std::optional<QString> shiftEndTime;

    bool isOpen() const { return status.toUpper() == QStringLiteral("OPEN"); }
    // The trimmed label, else "Session " and the session count (or the id).
    QString sessionLabel() const;

    // Throws UserFacingError when a required whole number is missing or of another type, or a
    // text field holds another type.
    static DailyCashSession fromJson(const QJsonObject &json);

    // A shift time: none for a missing or empty value, else its text cut to 5 characters.
    static std::optional<QString> readShiftTime(const QJsonValue &value);
    // "08:00–16:00", "... → 16:00", "08:00 → ...", or empty.
    static QString shiftTimeRange(const std::optional<QString> &start,
                                  const std::optional<QString> &end);
};

} // namespace mirvanto
