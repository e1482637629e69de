#pragma once

#include <QLabel>

namespace mirvanto {

// A one-line title painted with the brand gradient, left to right across the text's own bounds;
// cut with an ellipsis when it is wider than the label. Alignment, font and size hints are
// QLabel's.
class TilloraGradientTitle : public QLabel
{
    Q_OBJECT
public:
    TilloraGradientTitle(const QString &text, double pixelSize, QWidget *parent = nullptr);

    // The text as painted in the label's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace mirvanto
