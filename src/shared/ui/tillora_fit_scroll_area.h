#pragma once

#include <QScrollArea>

namespace mirvanto {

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

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_fit = true;
};

} // namespace mirvanto
