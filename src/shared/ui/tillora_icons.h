#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <functional>

namespace mirvanto {

// The Material icon font shipped with the client, by icon name ("add", "search",
// "notifications", "arrow_back", "dark_mode", ...). The font and its name map are loaded once
// from the resources. An unknown name gives a null icon, an empty glyph and codepoint 0, with
// one warning per name. GUI thread only; needs the application object.
class TilloraIcons
{
public:
    // The icon font's family ("Material Icons"), empty when the font could not be loaded.
    static QString family();

    // The codepoint of the named icon, 0 when the name is unknown.
    static char32_t codepoint(const QString &name);
    // The named icon as text to draw with font(), empty when the name is unknown.
    static QString glyph(const QString &name);
    // The icon font at pixelSize, with no fallback to other fonts.
    static QFont font(int pixelSize);

    // The glyph painted in color in a size x size logical square, with pixmaps for plain and
    // high-density screens. Cached. An invalid colour stands for the application palette's text
    // colour at the time the icon is drawn, so the icon follows a theme change.
    static QIcon icon(const QString &name, const QColor &color = QColor(), int size = 24);
    // The glyph in the colour `role` gives each time the icon is drawn (a role of the theme,
    // such as module_kit::muted): the icon follows a theme change. Empty role: as above.
    static QIcon iconInRole(const QString &name, std::function<QColor()> role, int size = 24);
    // One pixmap of the glyph: size x size logical pixels at devicePixelRatio (0: the
    // application's). Null when the name is unknown.
    static QPixmap pixmap(const QString &name, const QColor &color = QColor(), int size = 24,
                          qreal devicePixelRatio = 0);
};

} // namespace mirvanto
