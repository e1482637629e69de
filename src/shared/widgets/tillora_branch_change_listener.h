#pragma once

// Calls a screen back after every change of the selected branch (`TilloraBranchChangeListener`):
// once per move of ApiClient::branchChanges(), in a step after the change, while the listener
// lives. A change made before the listener was created never calls it.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace mirvanto {

class TilloraBranchChangeListener : public QObject
{
    Q_OBJECT
public:
    // `owner` is the screen (the listener dies with it); `onChanged` is its reload.
    TilloraBranchChangeListener(QObject *owner, std::function<void()> onChanged);

    int lastSeenValue() const { return m_lastSeen; }

    // The listener as a wrapper of a screen's content: `child` is shown unchanged inside the
    // returned widget, and `onChanged` runs after each branch change while it is shown.
    static QWidget *wrap(QWidget *child, std::function<void()> onChanged,
                         QWidget *parent = nullptr);

private:
    void onCounter(int value);

    std::function<void()> m_onChanged;
    int m_lastSeen = 0;
};

} // namespace mirvanto
