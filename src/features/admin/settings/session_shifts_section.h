#pragma once

#include "features/admin/settings/settings_ui.h"

#include "features/admin/settings/models/session_shift.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;

namespace mirvanto {

class TilloraSwitch;
class TilloraTextField;

// "New Session Shift" / "Edit Session Shift": name, optional start and end times and the
// active switch; gives a ShiftDraft, sends nothing. Object name "shiftFormDialog".
class ShiftFormDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    ShiftFormDialog(QWidget *context, const std::optional<SessionShift> &shift);

    ShiftDraft draft() const;
    std::optional<QTime> startTime() const { return m_start; }
    std::optional<QTime> endTime() const { return m_end; }
    void setTimes(std::optional<QTime> start, std::optional<QTime> end);
    bool showsNextDayNote() const;
    // Validates the name; accepts the dialog when it is given.
    void submit();
    QCoro::Task<> pickTime(bool start);

    static QString timeText(const std::optional<QTime> &time);

    // The form's width; the start and end times stand side by side from 420 px of it.
    static constexpr int kFormWidth = 520;
    bool timesSideBySide() const;

private:
    void rebuildTimes();

    TilloraTextField *m_name = nullptr;
    TilloraSwitch *m_active = nullptr;
    QLabel *m_activeSubtitle = nullptr;
    QWidget *m_timesHolder = nullptr;
    std::optional<QTime> m_start;
    std::optional<QTime> m_end;
    bool m_editing = false;
    bool m_sideBySide = true;
};

// "Session Shifts": the business's shifts, active or not, with their create, edit and on/off
// switch. Every change is written at once and followed by a quiet reload of the list.
class SessionShiftsSettingsSection : public settings_ui::RebuiltSection
{
    Q_OBJECT
public:
    explicit SessionShiftsSettingsSection(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_creating || m_savingShiftId.has_value(); }
    std::optional<QString> error() const { return m_error; }
    const QList<SessionShift> &shifts() const { return m_shifts; }

    QCoro::Task<> loadShifts(bool showLoading = true);
    QCoro::Task<> openShiftForm(std::optional<SessionShift> shift = std::nullopt);
    QCoro::Task<bool> saveShift(ShiftDraft draft, std::optional<SessionShift> shift,
                                bool showSuccess = true);
    QCoro::Task<> toggleShift(SessionShift shift, bool active);

private:
    void rebuild() override;

    bool m_loading = true;
    bool m_creating = false;
    // A create went unanswered: the next try looks first.
    bool m_createUnsure = false;
    std::optional<qint64> m_savingShiftId;
    std::optional<QString> m_error;
    QList<SessionShift> m_shifts;
};

} // namespace mirvanto
