#pragma once

#include <QLabel>
#include <QTextLayout>

#include <memory>
#include <optional>

namespace mirvanto {

// One line of plain text laid out once and drawn as QPainter::drawText(rect, flags, text) draws
// it, to the pixel, for as long as its text, font and direction stay the same. drawText lays
// out and shapes its text again at every call. The lines laid out lately are kept for all: a
// text shown again in the same font (the next time a screen is built) is not shaped again.
// That store is not locked: lines are for widgets, on the GUI thread.
class TilloraTextLine
{
public:
    // Whether drawText would draw `text` as it stands: one line, no tabs, no spaces at its ends.
    static bool isOnePlainLine(const QString &text);

    // Draws `text` in `rect` with the painter's pen and font, as painter.drawText(rect, flags,
    // text) does. Flags beyond an alignment and a forced direction, and texts that are not one
    // plain line, are handed to drawText itself.
    void draw(QPainter &painter, const QRectF &rect, int flags, const QString &text);

    // The line of `text` in `font` on `device`, laid out again only when one of them changed;
    // null when the text is not one plain line.
    const QTextLine *line(const QString &text, const QFont &font, QPaintDevice *device,
                          Qt::LayoutDirection direction);

private:
    std::shared_ptr<QTextLayout> m_layout; // shared with the other lines of that text and font
    QString m_text;
    QFont m_font;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    std::optional<QTextLine> m_line;
};

// A label of one line of plain text that keeps its text laid out between paints and size
// hints (QLabel shapes its text again for each). Anything beyond one plain line (rich text,
// wrapping, a frame, a margin, an indent, a mnemonic, a disabled label, a style sheet) is
// painted and measured by QLabel itself.
class TilloraPlainLabel : public QLabel
{
public:
    explicit TilloraPlainLabel(const QString &text = {}, QWidget *parent = nullptr);
    ~TilloraPlainLabel() override;

    // As QLabel's, from the kept line (QLabel lays its text out three times for them).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The advance of `text` in `font` as QFontMetrics::horizontalAdvance gives it, from the kept
    // line when the label draws that text in that font itself.
    int advanceOf(const QString &text, const QFont &font) const;

private:
    bool drawsItsOwnLine() const;
    // The size QLabel asks for its one line; none when QLabel must measure it itself.
    std::optional<QSize> lineSize() const;

    mutable TilloraTextLine m_line;
};

} // namespace mirvanto
