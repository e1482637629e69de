#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace mirvanto {

class InventoryPanel;

// The 42 px square at the start of a list row: an icon on a faint rounded tint of `tint`.
class InventoryRowBadge : public QWidget
{
public:
    InventoryRowBadge(QString icon, std::function<QColor()> tint, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    std::function<QColor()> m_tint;
};

// One row of an inventory list panel on the inventory surface: the badge, then what the caller
// adds to line(). A click on the row (not taken by a control inside it) runs `open`.
class InventoryListRow : public QWidget
{
public:
    InventoryListRow(const QString &icon, std::function<QColor()> tint, std::function<void()> open,
                     QWidget *parent = nullptr);

    QHBoxLayout *line() const { return m_line; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_open;
    QHBoxLayout *m_line = nullptr;
};

// `count` rows made by `row` (each given its place and the list to parent to) in one bordered
// panel named `objectName`, with thin dividers between them.
InventoryPanel *inventoryRowsPanel(qsizetype count,
                                   const std::function<QWidget *(qsizetype, QWidget *)> &row,
                                   const QString &objectName);

// Empties `layout` (its widgets are deleted later), then shows the loading panel with
// `loadingText` while `loading`, or the error panel with Retry (running `retry`) for `error`;
// named `name` + "Loading" or "Error". True when it showed one of them.
bool showInventoryLoadState(QVBoxLayout *layout, bool loading, const std::optional<QString> &error,
                            const QString &loadingText, const QString &name,
                            std::function<void()> retry);

} // namespace mirvanto
