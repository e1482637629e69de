#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

namespace mirvanto {

class Navigator;

// Wraps the root navigator and, once per life of the gate, 650 ms after it is first shown,
// asks for the latest release; a release with a build number above the client's own opens the
// update dialog over the window.
class AppUpdateGate : public QWidget
{
    Q_OBJECT
public:
    AppUpdateGate(QWidget *child, Navigator *rootNavigator, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool isCheckScheduled() const { return m_scheduled; }
    // The check has ended: the offer is open, or there was nothing to offer.
    bool isCheckDone() const { return m_checkDone; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> checkForUpdate();

    QWidget *m_child = nullptr;
    QPointer<Navigator> m_navigator;
    bool m_scheduled = false;
    bool m_checkDone = false;
};

} // namespace mirvanto
