#pragma once

#include "shared/ui/tillora_titled_dialog.h"

#include <QTime>

#include <QCoroTask>

#include <optional>

class QComboBox;

namespace mirvanto {

// The kit's time-of-day dialog: an hour (00-23) and a minute (00-59) choice, "Cancel" and
// "OK". Object names: "tilloraTimeDialog", "timePickerHour", "timePickerMinute",
// "timePickerCancel", "timePickerOk".
class TilloraTimeDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    TilloraTimeDialog(QWidget *context, const QTime &initial, const QString &title);

    QTime selectedTime() const;
    void setSelectedTime(const QTime &time);

private:
    QComboBox *m_hour = nullptr;
    QComboBox *m_minute = nullptr;
};

// Opens the time dialog over `context` on `initial` (08:00 when invalid). The chosen time (whole
// minutes), or none when cancelled or when `context` went away meanwhile.
QCoro::Task<std::optional<QTime>>
showTilloraTimePicker(QWidget *context, QTime initial,
                      QString title = QStringLiteral("Choose time"));

// "HH:mm" of a time: two-digit hour of the 24-hour clock, ":", two-digit minute.
QString tilloraTimeText(const QTime &time);

} // namespace mirvanto
