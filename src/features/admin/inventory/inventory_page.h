#pragma once

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace mirvanto {

class InventoryFloatingAction;
class InventoryPageHeader;
class TilloraIconButton;
class TilloraLoadingBar;

// The frame of every inventory page: one vertically scrolling column with the page's inner
// margin holding the title block (when shown) and a 12 px gap, the content, and a 76 px gap so
// the floating action (bottom right, over the content) never covers the last row. A page with
// a refresh action gets a Refresh button beside its title, the F5 key and a pull past the top
// of the column; a thin progress bar runs while the refresh does, and a second ask waits for
// the first.
class InventoryPage : public QWidget
{
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;

    struct Options
    {
        QString title;
        QString subtitle;
        QWidget *content = nullptr; // taken over
        QMargins margin{16, 16, 16, 16};
        InventoryFloatingAction *floatingAction = nullptr; // taken over
        Refresh refresh;
        bool showHeader = true;
    };

    explicit InventoryPage(Options options, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    InventoryPageHeader *header() const { return m_header; }
    InventoryFloatingAction *floatingAction() const { return m_floating; }
    QScrollArea *scrollArea() const { return m_scroll; }
    bool canRefresh() const { return bool(m_refreshAction); }
    bool isRefreshing() const { return m_refreshing; }
    // Runs the refresh action (nothing without one, or while one runs).
    QCoro::Task<> refresh();

    // The gap that ends the column.
    static constexpr int kEndGap = 76;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeFloatingAction();

    Refresh m_refreshAction;
    bool m_refreshing = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    InventoryPageHeader *m_header = nullptr;
    InventoryFloatingAction *m_floating = nullptr;
    TilloraIconButton *m_refreshButton = nullptr;
    TilloraLoadingBar *m_progress = nullptr;
};

} // namespace mirvanto
