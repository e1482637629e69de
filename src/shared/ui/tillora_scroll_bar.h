#pragma once

#include <QScrollBar>

namespace mirvanto {

// A scroll bar that keeps the picture of itself at rest (no pointer over it, nothing pressed)
// and draws that picture again while nothing it shows has changed: its size, place, range,
// palette, style and style sheets. The style fills a bar row by row, and the raster engine
// hands a fill of more than about a hundred rows to worker threads and waits for them, so a
// tall bar costs about a millisecond at each paint of the window around it; a copied picture
// costs nothing. Bars alike (the same panel opened again) share their pictures.
class TilloraScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit TilloraScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // How many pictures were drawn through the style so far (all bars together).
    static int picturesDrawn();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

} // namespace mirvanto
