#pragma once

#include <QString>
#include <QWidget>

namespace mirvanto {

// A 40 px square with rounded corners on the palette's brand gradient and a glyph of the icon
// font in white at its centre: the badge beside a card's or a dialog's title. It follows the
// theme.
class TilloraGradientTile : public QWidget
{
public:
    TilloraGradientTile(const QString &icon, int radius, int glyphSize, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    int m_radius;
    int m_glyphSize;
};

} // namespace mirvanto
