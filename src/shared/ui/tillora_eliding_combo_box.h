#pragma once

#include <QComboBox>
#include <QString>

namespace mirvanto {

// A drop-down whose closed field ends a choice too long for it in an ellipsis instead of
// cutting it, and which draws its placeholder text in the placeholder colour while nothing is
// chosen.
class TilloraElidingComboBox : public QComboBox
{
public:
    explicit TilloraElidingComboBox(QWidget *parent = nullptr);

    // The text the closed field shows at its present width: the current choice, or the
    // placeholder while there is none.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool showsPlaceholder() const;
};

} // namespace mirvanto
