#pragma once

// The frame of a scope that loads something once for the screens inside it (the currency
// display scope, say): one child filling it edge to edge, a reload whenever the display
// currency, the business settings or the user settings change, and the first load from the
// event loop, right after construction. Screens below find their scope along their parent chain
// (nearestAncestor / watchNearestAncestor of platform/ancestor_watch.h).

#include <QPointer>
#include <QString>
#include <QWidget>

namespace mirvanto {

class TilloraScopeFrame : public QWidget
{
    Q_OBJECT
public:
    // Replaces the child; the one before is deleted later.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    // Starts a load now (the change counters call it too).
    virtual void reload() = 0;

protected:
    TilloraScopeFrame(const QString &objectName, QWidget *child, QWidget *parent);

    // Asks the frame and every widget inside to repaint, for those that write what the scope
    // holds as they paint.
    void repaintTree();

private:
    QPointer<QWidget> m_child;
};

} // namespace mirvanto
