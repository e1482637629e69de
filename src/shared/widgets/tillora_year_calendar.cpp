/*
 * Lays out and paints a whole year as a grid of twelve month tiles, and maps dates and points to
 * day cells. The geometry comes from the widget's width: it gives the column count and the tile
 * size, tileRect places a tile, and gridRect finds the day grid inside it. Painting, hit testing
 * and dayRect go through gridRect, so a change there moves the drawn cells and the clickable ones
 * together.
 */
#include "shared/widgets/tillora_year_calendar.h"

#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/tillora_calendar.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace mirvanto {

namespace {

constexpr qreal kRowGap = 26;
constexpr qreal kColumnGap = 22;
constexpr qreal kTitleGap = 14;
constexpr qreal kHeaderGap = 10;

qreal titleHeight()
{
    return QFontMetricsF(tilloraFont(16, 600)).height();
}

} // namespace

TilloraYearCalendar::TilloraYearCalendar(QWidget *parent)
    : TilloraDayPicker(parent)
{}

void TilloraYearCalendar::setState(int year, const TilloraDayGridState &state)
{
    m_year = year;
    m_state = state;
    update();
}

// Room for six week rows is kept whatever the month, so the height depends on the width alone. At
// 900 px: 3 columns, tiles of (900 - 44) / 3 = 285.3, cells 285.3 / 7 / 1.24 = 32.9 high, and 6 *
// 32.9 + 106 = 303.2.
qreal TilloraYearCalendar::tileHeight(int width)
{
    const int columns = columnsFor(width);
    const qreal tileWidth = (width - (columns - 1) * kColumnGap) / columns;
    return tileWidth / 7 / 1.24 * 6 + 66 + 40;
}

int TilloraYearCalendar::heightForWidth(int width) const
{
    // Both column counts, 3 and 4, divide 12, so no part row is lost. At 900 px the height is 4 *
    // 303.2 + 3 * 26 = 1290.9, rounded up to 1291.
    const int rows = 12 / columnsFor(width);
    return int(std::ceil(rows * tileHeight(width) + (rows - 1) * kRowGap));
}

QSize TilloraYearCalendar::sizeHint() const
{
    return QSize(900, heightForWidth(900));
}

QRectF TilloraYearCalendar::tileRect(int monthIndex) const
{
    const int columns = columnsFor(width());
    const qreal tileWidth = (width() - (columns - 1) * kColumnGap) / columns;
    const qreal h = tileHeight(width());
    const int row = monthIndex / columns;
    const int col = monthIndex % columns;
    return QRectF(col * (tileWidth + kColumnGap), row * (h + kRowGap), tileWidth, h);
}

QRectF TilloraYearCalendar::gridRect(int monthIndex) const
{
    const QRectF tile = tileRect(monthIndex);
    const qreal top = tile.top() + titleHeight() + kTitleGap +
                      TilloraWeekdayHeader::preferredHeight() + kHeaderGap;
    const QDate month(m_year, monthIndex + 1, 1);
    return QRectF(tile.left(), top, tile.width(), TilloraDayGrid::heightFor(tile.width(), month));
}

QRect TilloraYearCalendar::dayRect(const QDate &day) const
{
    // A day of another year has no cell here and gives an empty rectangle.
    if (day.year() != m_year) return {};
    const QDate month(m_year, day.month(), 1);
    return TilloraDayGrid::cellRect(gridRect(day.month() - 1), month, day).toAlignedRect();
}

std::optional<QDate> TilloraYearCalendar::dayUnder(const QPointF &pos) const
{
    for (int i = 0; i < 12; ++i) {
        const QRectF grid = gridRect(i);
        if (grid.contains(pos)) return TilloraDayGrid::dayAt(grid, QDate(m_year, i + 1, 1), pos);
    }
    return std::nullopt;
}

void TilloraYearCalendar::paintEvent(QPaintEvent *event)
{
    const TilloraKitColors colors = TilloraKitColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF exposed = QRectF(event->rect());
    for (int i = 0; i < 12; ++i) {
        const QRectF tile = tileRect(i);
        if (!tile.intersects(exposed)) continue; // tiles out of view are not drawn
        const QDate month(m_year, i + 1, 1);
        p.setFont(tilloraFont(16, 600));
        p.setPen(colors.onSurface);
        p.drawText(QRectF(tile.left(), tile.top(), tile.width(), titleHeight()), Qt::AlignCenter,
                   tilloraMonthTitle(month));
        const qreal headerTop = tile.top() + titleHeight() + kTitleGap;
        TilloraWeekdayHeader::paint(p, QRectF(tile.left(), headerTop, tile.width(),
                                              TilloraWeekdayHeader::preferredHeight()));
        // The shared state is copied so that setting this tile's month leaves m_state as it was.
        TilloraDayGridState state = m_state;
        state.month = month;
        TilloraDayGrid::paint(p, gridRect(i), state, m_hovered);
    }
}

} // namespace mirvanto
