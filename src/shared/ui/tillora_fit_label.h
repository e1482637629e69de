#pragma once

#include "shared/ui/tillora_plain_label.h"

#include <vector>

namespace mirvanto {

// A one-line label that shrinks its type from `largest` down to `smallest` pixels to fit its
// width, then cuts the text with an ellipsis (the whole text is then its tooltip).
class TilloraFitLabel : public TilloraPlainLabel
{
public:
    TilloraFitLabel(QString text, int largest, int smallest, int weight, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The text's width at `px` pixels, measured once for each size: layouts ask for the hint and
    // resize the label many times over.
    int advanceAt(int px) const;

    QString m_text;
    int m_largest;
    int m_smallest;
    int m_weight;
    int m_lineHeight = 0;
    mutable std::vector<int> m_advances; // from `smallest` up; -1 until measured
    int m_elidedRoom = -1;
    QString m_elided; // the text cut to `m_elidedRoom` at `smallest`
};

} // namespace mirvanto
