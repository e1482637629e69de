#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace mirvanto {

class SalesListState;

// The texts of the session and date fields of the sales list and of its session picker.
class SalesSessionTexts
{
public:
    SalesSessionTexts() = delete;

    static QString noteLabel(const QJsonObject &session);
    static QString fallbackLabel(const QJsonObject &session);
    static QString subtitle(const QJsonObject &session);
    // The picker's line under each note: the subtitle's date, shift and status, then which
    // session it is (number, branch, opened by), so two alike sessions can be told apart.
    static QString pickerSubtitle(const QJsonObject &session);
    static QString selectedDateLabel(std::optional<QDate> start, std::optional<QDate> end);
    static QString sessionFilterLabel(const SalesListState &state);
    static QString selectedSessionSubtitle(const SalesListState &state);
};

} // namespace mirvanto
