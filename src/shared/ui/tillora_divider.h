#pragma once

#include <QWidget>

namespace mirvanto {

// A 1 px line in the theme's divider colour, horizontal or vertical, with optional insets.
class TilloraDivider : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraDivider(Qt::Orientation orientation = Qt::Horizontal, int inset = 0,
                            QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    int m_inset;
};

} // namespace mirvanto
