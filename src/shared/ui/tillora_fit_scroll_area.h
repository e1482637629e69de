#pragma once

#include <QScrollArea>

class QScrollBar;

namespace mirvanto {

// Puts `bar` back at `place` after the content under it was built again: now, and each time its
// range changes over the next half second while the new content is laid out (new children show
// and wrapped texts take their height a pass or two later), unless the user scrolls meanwhile.
void keepScrollPlace(QScrollBar *bar, int place);

// A transparent, frameless scroll area that asks for its content's full height (so a dialog can
// be as high as its content) and scrolls only when it gets less. When the content's layout
// changes, the area's own size hint changes with it: the layouts holding the area measure it
// again.
class TilloraFitScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit TilloraFitScrollArea(QWidget *content, QWidget *parent = nullptr);

    // Off: it asks for no height of its own (a side rail that should never set the height).
    void setFitHeight(bool fit);
    // On: it asks for at least the content's own least height (a form given a least height).
    void setCountLeastHeight(bool count);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_fit = true;
    bool m_countLeast = false;
};

// Keeps `band`, an area that scrolls its content sideways only (a wide table in a narrow window),
// as high as its content plus the scroll bar while the bar shows, so the bar never covers the
// content's last line.
void fitSidewaysBand(QScrollArea *band);

} // namespace mirvanto
