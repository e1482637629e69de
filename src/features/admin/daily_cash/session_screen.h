#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

namespace mirvanto {

class SessionHistoryTab;
class TilloraButton;

// The cash sessions screen: the session history, and "New Session" (for users who may open
// sessions) that opens the open-session tab in a sheet over the lower part of the window.
class SessionScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SessionScreen(QWidget *parent = nullptr);

    SessionHistoryTab *history() const { return m_history; }
    // Checks the right again; opens the sheet and returns when it closes.
    QCoro::Task<> openNewSession();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeFab();
    bool mayCreate() const;

    SessionHistoryTab *m_history = nullptr;
    QPointer<TilloraButton> m_fab;
};

} // namespace mirvanto
