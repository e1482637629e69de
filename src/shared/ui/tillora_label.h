#pragma once

#include "core/theme/app_text_styles.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>

#include <array>
#include <functional>
#include <optional>

namespace mirvanto {

// A text label of the kit: a font of the kit's text styles and a colour role read from the
// active theme, re-read whenever the theme changes. A font set on the label itself stays over
// the style's. Rich text is off unless a line height is
// asked for (then the text is set as a paragraph with that height, drawn as the plain text it is).
class TilloraLabel : public QLabel
{
    Q_OBJECT
public:
    using ColorRole = std::function<QColor()>;

    TilloraLabel(const QString &text, const TilloraTextStyle &style, ColorRole color,
                 QWidget *parent = nullptr);

    void setTextStyle(const TilloraTextStyle &style);
    void setColorRole(ColorRole color);
    // A line height factor (1.45 ...); 0 keeps the font's own.
    void setLineHeight(double factor);
    void setPlainText(const QString &text);
    QString plainText() const { return m_text; }
    // At most this many lines of wrapped plain text, the last cut with an ellipsis; 0: no cap.
    void setMaxLines(int lines);

    // A wrapped text is laid out afresh for every width a layout asks about, and layouts ask
    // about the same few widths again and again: the last answers are kept while the text and
    // its look stay.
    int heightForWidth(int width) const override;
    // A line cut with an ellipsis asks for its whole text's width, so it shows whole again
    // once there is room.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

public:
    // Colour roles of the active theme.
    static ColorRole onSurface();
    static ColorRole onSurfaceVariant();
    static ColorRole fixed(const QColor &color);

private:
    void apply();
    QString shownText() const;
    QSize wholeTextHint(QSize hint) const;

    QString m_text;
    TilloraTextStyle m_style;
    ColorRole m_color;
    double m_lineHeight = 0;
    int m_maxLines = 0;
    // A font a caller set on the label (an italic note, a bold figure): kept over the style's
    // when the theme is applied again, and its slant and lines carried onto a new style.
    std::optional<QFont> m_ownFont;
    bool m_applying = false;

    // What the kept heights were measured for, and the heights by width.
    struct Look
    {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        int frame = 0;
        int alignment = 0;
        bool operator==(const Look &) const = default;
    };
    struct Height
    {
        int width = -1;
        int height = 0;
    };
    mutable Look m_measured;
    mutable std::array<Height, 4> m_heights;
    mutable int m_nextHeight = 0;
};

// A word-wrapped label of `size` px and `weight` in the theme's text colour, or its muted one.
TilloraLabel *tilloraText(const QString &value, int size, int weight, bool muted,
                          QWidget *parent = nullptr);

} // namespace mirvanto
