#pragma once

#include <QLabel>

namespace mirvanto {

// A one-line label that shrinks its type from `largest` down to `smallest` pixels to fit its
// width, then cuts the text with an ellipsis (the whole text is then its tooltip).
class TilloraFitLabel : public QLabel
{
public:
    TilloraFitLabel(QString text, int largest, int smallest, int weight, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
    int m_largest;
    int m_smallest;
    int m_weight;
};

} // namespace mirvanto
