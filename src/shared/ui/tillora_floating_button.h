#pragma once

#include "shared/ui/tillora_surface_colors.h"

#include <QAbstractButton>
#include <QString>

#include <functional>

namespace mirvanto {

// A round floating action of a module page: the icon in the palette's primary colour on the
// surface colour of `colors` inside its border, with a soft shadow; darker while hovered or
// pressed. The page places it (over its bottom-right corner, say) and raises it.
class TilloraFloatingButton : public QAbstractButton
{
public:
    TilloraFloatingButton(const QString &label, const QString &icon, int diameter,
                          std::function<void()> onTap, QWidget *parent,
                          TilloraSurfaceColors colors = TilloraSurfaceColors::neutral());

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    TilloraSurfaceColors m_colors;
};

} // namespace mirvanto
