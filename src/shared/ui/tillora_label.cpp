/*
 * Keeps the caller's text, style and colour role apart from what QLabel holds, and rebuilds the
 * QLabel side from them in `apply`. The setters store their value and then run it, and a theme
 * change runs it too. Under a line cap a resize cuts the text again from the full copy, so text()
 * can be shorter than plainText(). A font set on the label from outside is noticed through its
 * change event and outlives later rebuilds.
 */
#include "shared/ui/tillora_label.h"

#include "shared/ui/tillora_kit_style.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace mirvanto {

TilloraLabel::TilloraLabel(const QString &text, const TilloraTextStyle &style, ColorRole color,
                           QWidget *parent)
    : QLabel(parent)
    , m_text(text)
    , m_style(style)
    , m_color(std::move(color))
{
    setTextFormat(Qt::PlainText);
    followTheme(this, [this] { apply(); });
    // followTheme acts on later theme changes, so the first look needs its own call.
    apply();
}

void TilloraLabel::setTextStyle(const TilloraTextStyle &style)
{
    m_style = style;
    // Slant, underline and strike-out survive from the caller's font; its family, size and weight
    // give way to the new style's.
    if (m_ownFont) {
        QFont font = style.font();
        font.setItalic(m_ownFont->italic());
        font.setUnderline(m_ownFont->underline());
        font.setStrikeOut(m_ownFont->strikeOut());
        m_ownFont = font;
    }
    apply();
}

void TilloraLabel::setColorRole(ColorRole color)
{
    m_color = std::move(color);
    apply();
}

void TilloraLabel::setLineHeight(double factor)
{
    m_lineHeight = factor;
    apply();
}

void TilloraLabel::setPlainText(const QString &text)
{
    m_text = text;
    apply();
}

void TilloraLabel::setMaxLines(int lines)
{
    m_maxLines = std::max(lines, 0);
    apply();
}

// With no width yet the text stays whole; resizeEvent cuts it once there is room to measure
// against.
QString TilloraLabel::shownText() const
{
    const int width = contentsRect().width();
    if (m_maxLines <= 0 || width <= 0) return m_text;
    return elidedLines(m_text, font(), width, m_maxLines).join(QLatin1Char('\n'));
}

int TilloraLabel::heightForWidth(int width) const
{
    // A layout asks at its own width; a label held narrower wraps at the narrower width.
    width = std::min(width, maximumWidth());
    if (!wordWrap() || textFormat() != Qt::PlainText) return QLabel::heightForWidth(width);
    const Look look{text(),   font(),       contentsMargins(), margin(),
                    indent(), frameWidth(), int(alignment())};
    // A change of text, font, margins or alignment makes the kept heights stale, so the slots are
    // emptied (width -1) before the search.
    if (!(look == m_measured)) {
        m_measured = look;
        m_heights.fill(Height{});
        m_nextHeight = 0;
    }
    for (const Height &kept : m_heights) {
        if (kept.width == width) return kept.height;
    }
    const int height = QLabel::heightForWidth(width);
    // The slots are reused in turn: after widths 300, 280, 260 and 240, a fifth width of 220
    // overwrites the one for 300.
    m_heights[size_t(m_nextHeight)] = Height{width, height};
    m_nextHeight = (m_nextHeight + 1) % int(m_heights.size());
    return height;
}

QSize TilloraLabel::sizeHint() const
{
    return wholeTextHint(QLabel::sizeHint());
}

QSize TilloraLabel::minimumSizeHint() const
{
    return wholeTextHint(QLabel::minimumSizeHint());
}

QSize TilloraLabel::wholeTextHint(QSize hint) const
{
    if (m_maxLines <= 0 || m_lineHeight > 0 || wordWrap()) return hint;
    const QString shown = text();
    if (shown == m_text) return hint;
    const QFontMetrics metrics(font());
    const auto widest = [&metrics](const QString &text) {
        int widest = 0;
        for (const QString &line : text.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest;
    };
    // QLabel measured the cut text, so only the difference is added and its margins stay counted:
    // a whole line of 180 px shown as 120 px adds 60.
    hint.rwidth() += widest(m_text) - widest(shown);
    return hint;
}

void TilloraLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // With a line height the text is shown whole as a paragraph, so a resize has nothing to cut.
    if (m_maxLines <= 0 || m_lineHeight > 0) return;
    const QString shown = shownText();
    if (shown != text()) setText(shown);
}

void TilloraLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // `apply` sets a font too and raises this same event; the flag keeps that font from being
    // taken for the caller's.
    if (event->type() != QEvent::FontChange || m_applying) return;
    // A font passed down from the parent is not the caller's own.
    const QFont shown = font();
    const QFont styled = m_style.font();
    const bool own = shown.italic() != styled.italic() || shown.weight() != styled.weight() ||
                     shown.pixelSize() != styled.pixelSize() ||
                     shown.underline() != styled.underline() ||
                     shown.strikeOut() != styled.strikeOut() || shown.family() != styled.family();
    // Setting a font that matches the style again ends the override, and later styles apply in
    // full.
    if (own)
        m_ownFont = shown;
    else
        m_ownFont.reset();
}

void TilloraLabel::apply()
{
    m_applying = true;
    // The font must be set before the text, because shownText measures with font() when it cuts
    // lines.
    setFont(m_ownFont.value_or(m_style.font()));
    QPalette pal = palette();
    const QColor color = m_color ? m_color() : TilloraKitColors::current().onSurface;
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
    if (m_lineHeight > 0) {
        // A factor of 1.5 becomes 150%. The text is escaped before its newlines turn into <br>, or
        // the tags would show as text, and it is filled in last so that a "%1" typed in it is not
        // taken for a placeholder.
        setTextFormat(Qt::RichText);
        // Plain text set as a paragraph keeps its blanks as typed ("Rows: 51    Errors: 0").
        setText(
            QStringLiteral("<p style=\"line-height:%1%; margin:0; white-space:pre-wrap\">%2</p>")
                .arg(int(m_lineHeight * 100))
                .arg(m_text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    } else {
        setTextFormat(Qt::PlainText);
        setText(shownText());
    }
    m_applying = false;
}

TilloraLabel::ColorRole TilloraLabel::onSurface()
{
    return [] { return TilloraKitColors::current().onSurface; };
}

TilloraLabel::ColorRole TilloraLabel::onSurfaceVariant()
{
    return [] { return TilloraKitColors::current().onSurfaceVariant; };
}

TilloraLabel::ColorRole TilloraLabel::fixed(const QColor &color)
{
    return [color] { return color; };
}

TilloraLabel *tilloraText(const QString &value, int size, int weight, bool muted, QWidget *parent)
{
    auto *label = new TilloraLabel(
        value, TilloraTextStyle{}.withSize(size).withWeight(weight),
        muted ? TilloraLabel::onSurfaceVariant() : TilloraLabel::onSurface(), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace mirvanto
