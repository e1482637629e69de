#pragma once

#include "features/admin/home/admin_home_layout.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace mirvanto {

class AdminTileGrid;

// The scrolled column of a home of large tiles (the admin's lite home, the employee's): a header
// over the tile grid, laid out by the window's width, on the theme's background.
class AdminTileHome : public QScrollArea
{
public:
    // `makeHeader(compact)` makes the header for the compact or the wide form; `rebuildTiles`
    // sets the tiles again once a new header stands.
    AdminTileHome(std::function<QWidget *(bool compact)> makeHeader,
                  std::function<void()> rebuildTiles, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    AdminTileGrid *grid() const { return m_grid; }
    QWidget *header() const { return m_header; }
    const AdminHomeLayout &layout() const { return m_layout; }

    // Lays the home out for a window `windowWidth` wide: a new header and the tiles again when
    // the form changes (or `force`), else only the tiles' measures when they change.
    void relayout(int windowWidth, bool force);
    // Gives `owner`, the viewport and the content the theme's background.
    void fillBackground(QWidget *owner);

private:
    std::function<QWidget *(bool compact)> m_makeHeader;
    std::function<void()> m_rebuildTiles;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_headerSlot = nullptr;
    QPointer<QWidget> m_header;
    AdminTileGrid *m_grid = nullptr;
    AdminHomeLayout m_layout;
    bool m_laidOut = false;
};

} // namespace mirvanto
