#pragma once

#include "shared/ui/tillora_surface_colors.h"

#include <QAbstractButton>

namespace mirvanto {

// A sliding on/off switch in the palette's primary colour on a track in the border colour of
// `colors` (a checkable button: `toggled`, `isChecked`, Space and clicks flip it).
class TilloraSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TilloraSwitch(bool checked = false, QWidget *parent = nullptr,
                           TilloraSurfaceColors colors = TilloraSurfaceColors::neutral());

    QSize sizeHint() const override { return QSize(44, 24); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    TilloraSurfaceColors m_colors;
};

} // namespace mirvanto
