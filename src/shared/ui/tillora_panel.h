#pragma once

#include <QColor>
#include <QFrame>
#include <QWidget>

class QPaintEvent;

namespace mirvanto {

// A box painted with corners of 8: the module surface inside a 1 px border in the module
// border colour (or the fill and border given), taken from the theme at each paint. It holds a
// column with `padding` on every side and `spacing` between its items.
class TilloraPanel : public QFrame
{
public:
    TilloraPanel(QWidget *parent, int padding, int spacing);
    void setBorderColor(const QColor &color);
    void setFill(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_border;
    QColor m_fill;
};

} // namespace mirvanto
