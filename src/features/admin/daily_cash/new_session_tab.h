#pragma once

#include "features/admin/daily_cash/models/daily_cash_session.h"

#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace mirvanto {

class TilloraButton;

// The "New Session" view: the user's open cash session, or, when none is open, the way to open
// one on a shift with a note.
class NewSessionTab : public QWidget
{
    Q_OBJECT
public:
    explicit NewSessionTab(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isOpening() const { return m_opening; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const std::optional<QString> &actionError() const { return m_actionError; }
    const std::optional<DailyCashSession> &session() const { return m_session; }

    QCoro::Task<> fetchCurrentSession();
    QCoro::Task<> fetchShifts();
    QCoro::Task<> showShiftPickerAndOpen();
    QCoro::Task<> openSession(DailyCashShift shift, QString note);

    // "1234.50", "-3.50"; with showSign "+2.00" above 0.
    static QString formatAmount(Decimal value, bool showSign = false);
    static QString formatDateTime(const std::optional<QDateTime> &at);

private:
    QCoro::Task<> loadBaseCurrency();
    void rebuild();
    QWidget *sessionCard(const DailyCashSession &s);

    bool m_loading = false;
    bool m_opening = false;
    std::optional<QString> m_loadError;
    std::optional<DailyCashSession> m_session;
    std::optional<QString> m_actionError;
    QList<DailyCashShift> m_shifts;
    std::optional<QString> m_base;
    QVBoxLayout *m_column = nullptr;
};

} // namespace mirvanto
