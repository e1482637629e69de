#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace mirvanto {

// Calls `changed` when the window that holds `owner` is shown or resized (the owner itself
// when it is the window). Screens that lay out by the window's width, not their own, use it.
class TilloraWindowSizeWatch : public QObject
{
    Q_OBJECT
public:
    TilloraWindowSizeWatch(QWidget *owner, std::function<void()> changed);

    // The width the owner lays out by: its window's, or its own without one.
    int windowWidth() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_owner;
    std::function<void()> m_changed;
    QPointer<QWidget> m_window;
};

} // namespace mirvanto
