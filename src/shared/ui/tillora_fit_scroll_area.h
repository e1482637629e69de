#pragma once

#include <QScrollArea>

namespace mirvanto {

// A transparent, frameless scroll area that asks for its content's full height (so a dialog can
// be as high as its content) and scrolls only when it gets less.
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

private:
    bool m_fit = true;
};

} // namespace mirvanto
