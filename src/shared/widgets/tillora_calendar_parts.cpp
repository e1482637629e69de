/*
 * Draws and hit-tests the pieces of the date pickers. The weekday row and the day grid work out
 * geometry, fonts and painting from a rectangle passed in, so the same rules serve drawing and
 * finding the day under the pointer. The month calendar joins them with a title and two arrows;
 * the grid holds its only copy of the state, which the arrows replace through setState(), and taps
 * on days are passed on as its own signal. The dialog header has a one-row and a two-row form, and
 * its height, box, close button and painting all ask isStackedAt() which one applies.
 */
#include "shared/widgets/tillora_calendar_parts.h"

#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/widgets/tillora_calendar.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// Width over height of a day cell: a grid 280 wide has cells 40 wide and about 32.26 high.
constexpr qreal kCellRatio = 1.24;
// Lies between rows only; the columns touch each other.
constexpr qreal kRowGap = 8;

} // namespace

// --- weekday header ---

TilloraWeekdayHeader::TilloraWeekdayHeader(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(preferredHeight());
    followTheme(this);
}

// Measured at 14, the largest size fontFor() returns, so the row is high enough for the smaller
// sizes too and its height does not depend on the width.
int TilloraWeekdayHeader::preferredHeight()
{
    return int(std::ceil(QFontMetricsF(tilloraFont(14, 600)).height()));
}

QSize TilloraWeekdayHeader::sizeHint() const
{
    return QSize(280, preferredHeight());
}

void TilloraWeekdayHeader::paint(QPainter &painter, const QRectF &rect)
{
    // The painter belongs to the caller, so font and pen are put back at the end.
    painter.save();
    painter.setFont(fontFor(rect.width()));
    painter.setPen(TilloraKitColors::current().onSurfaceVariant);
    const qreal w = rect.width() / 7;
    const auto &labels = TilloraCalendar::weekdayLabels();
    for (int i = 0; i < 7; ++i)
        painter.drawText(QRectF(rect.left() + i * w, rect.top(), w, rect.height()), Qt::AlignCenter,
                         labels.at(i));
    painter.restore();
}

// Tries 14, 13.5 and so on down to 9.5 and takes the first size at which all seven labels fit, so
// they share one size. Below that it returns 9 whether or not they fit. A row 280 wide leaves 36
// px for each label.
QFont TilloraWeekdayHeader::fontFor(qreal width)
{
    // A label keeps 4 px clear of its neighbours.
    const qreal room = width / 7 - 4;
    const auto &labels = TilloraCalendar::weekdayLabels();
    for (qreal size = 14; size > 9; size -= 0.5) {
        const QFont font = tilloraFont(size, 600);
        const QFontMetricsF fm(font);
        if (std::all_of(labels.begin(), labels.end(),
                        [&](const QString &label) { return fm.horizontalAdvance(label) <= room; }))
            return font;
    }
    return tilloraFont(9, 600);
}

void TilloraWeekdayHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()));
}

// --- day picker ---

TilloraDayPicker::TilloraDayPicker(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height is asked for by width, so a subclass answers through heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, move events arrive only while a button is held, and the hover mark would
    // not follow the pointer.
    setMouseTracking(true);
    followTheme(this);
}

void TilloraDayPicker::mouseMoveEvent(QMouseEvent *event)
{
    const auto day = dayUnder(event->position());
    const bool enabled = day && !m_state.isDisabled(*day);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Moves within one day cause no repaint. A disabled day is remembered as well; the grid's
    // painting leaves its hover mark out.
    if (day != m_hovered) {
        m_hovered = day;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TilloraDayPicker::leaveEvent(QEvent *event)
{
    // No move event arrives outside the widget, so the last hovered day would otherwise stay
    // marked.
    m_hovered.reset();
    update();
    QWidget::leaveEvent(event);
}

void TilloraDayPicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const auto day = dayUnder(event->position());
        // The place of the release decides which day is tapped. Disabled days, blank cells and the
        // gaps between rows send nothing.
        if (day && !m_state.isDisabled(*day)) Q_EMIT dayTapped(*day);
    }
    QWidget::mouseReleaseEvent(event);
}

// --- day grid ---

TilloraDayGrid::TilloraDayGrid(QWidget *parent)
    : TilloraDayPicker(parent)
{}

void TilloraDayGrid::setState(const TilloraDayGridState &state)
{
    // Compared before the old state is overwritten. The height depends on the month only through
    // its number of rows, so the layout is asked again only when that number changes. Before the
    // first month it counts as 0, so the first state always asks.
    const bool rowsChanged =
        TilloraCalendar::monthRows(state.month) !=
        (m_state.month.isValid() ? TilloraCalendar::monthRows(m_state.month) : 0);
    m_state = state;
    if (rowsChanged) updateGeometry();
    update();
}

// The gaps lie between the rows, one fewer than there are rows. At a width of 280, five rows need
// 5 * 32.26 + 4 * 8, about 193.3, and six rows about 233.5; heightForWidth() rounds these up to
// 194 and 234.
qreal TilloraDayGrid::heightFor(qreal width, const QDate &month)
{
    const int rows = TilloraCalendar::monthRows(month);
    const qreal cellHeight = width / 7 / kCellRatio;
    return rows * cellHeight + (rows - 1) * kRowGap;
}

int TilloraDayGrid::heightForWidth(int width) const
{
    // Before a month is set the current one stands in, so the layout has a usable height from the
    // start.
    return int(std::ceil(
        heightFor(width, m_state.month.isValid() ? m_state.month : TilloraCalendar::today())));
}

QSize TilloraDayGrid::sizeHint() const
{
    return QSize(320, heightForWidth(320));
}

// Finds the day's place in the month's cells and turns it into row and column. 10 March 2025
// follows 6 blanks and 9 days, so its index is 15: row 2, column 1. A day outside the month gives
// an empty rectangle.
QRectF TilloraDayGrid::cellRect(const QRectF &grid, const QDate &month, const QDate &day)
{
    const auto cells = TilloraCalendar::monthCells(month);
    const qreal w = grid.width() / 7;
    const qreal h = w / kCellRatio;
    for (int i = 0; i < cells.size(); ++i) {
        if (cells.at(i) && *cells.at(i) == day) {
            const int row = i / 7;
            const int col = i % 7;
            return QRectF(grid.left() + col * w, grid.top() + row * (h + kRowGap), w, h);
        }
    }
    return {};
}

// The reverse of cellRect(), with the same cell size and row gap; if the two drift apart, clicks
// land on other days than the ones drawn.
std::optional<QDate> TilloraDayGrid::dayAt(const QRectF &grid, const QDate &month,
                                           const QPointF &pos)
{
    const auto cells = TilloraCalendar::monthCells(month);
    const qreal w = grid.width() / 7;
    const qreal h = w / kCellRatio;
    // Has to come before the divisions by `w` below, since a grid without width would divide by
    // zero.
    if (w <= 0 || !grid.contains(pos)) return std::nullopt;
    const int col = int((pos.x() - grid.left()) / w);
    const int row = int((pos.y() - grid.top()) / (h + kRowGap));
    // With cells 32.26 high the rows repeat at 40.26 px: y = 35 falls in row 0 but below its cell,
    // so it hits nothing, while y = 50 is 9.74 px into row 1.
    if (pos.y() - grid.top() - row * (h + kRowGap) > h) return std::nullopt; // in a row gap
    const int index = row * 7 + col;
    // contains() accepts the right edge itself, where the column comes out as 7.
    if (col < 0 || col > 6 || index < 0 || index >= cells.size()) return std::nullopt;
    // A blank cell is empty too, so the caller sees no difference between a blank and a miss.
    return cells.at(index);
}

QFont TilloraDayGrid::fontFor(qreal width, int weight)
{
    // The widest day keeps 6 px clear of its neighbours, at the bold weight of a marked day, so
    // a marked day is no larger than the others.
    const qreal room = width / 7 - 6;
    for (qreal size = 14; size > 9; size -= 0.5) {
        if (QFontMetricsF(tilloraFont(size, 600)).horizontalAdvance(QStringLiteral("28")) <= room)
            return tilloraFont(size, weight);
    }
    return tilloraFont(9, weight);
}

void TilloraDayGrid::paint(QPainter &painter, const QRectF &grid, const TilloraDayGridState &state,
                           const std::optional<QDate> &hovered)
{
    const TilloraKitColors colors = TilloraKitColors::current();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Both fonts are fitted once, before the loop, since the size depends only on the grid's
    // width.
    const QFont regular = fontFor(grid.width(), 500);
    const QFont bold = fontFor(grid.width(), 600);
    for (const auto &cell : TilloraCalendar::monthCells(state.month)) {
        if (!cell) continue;
        const QDate day = *cell;
        const QRectF r = cellRect(grid, state.month, day);
        const bool disabled = state.isDisabled(day);
        const bool marked = state.isMarked(day);
        if (state.isBetween(day)) {
            QPainterPath band;
            // The band fills the whole width of the cell, so the bands of neighbouring days touch
            // and read as a strip; 5 px are left free above and below.
            band.addRoundedRect(r.adjusted(0, 5, 0, -5), 8, 8);
            painter.fillPath(band, withAlpha(colors.palette.primary, 0.10));
        }
        const QPointF c = r.center();
        if (marked) {
            // The circle may be 2 px higher than the cell, 34.26 for a cell of 32.26, but no
            // larger than 38. It sticks out by 1 px above and below, which stays within the row
            // gap.
            const qreal d = std::min<qreal>(38, r.height() + 2);
            const QRectF circle(c.x() - d / 2, c.y() - d / 2, d, d);
            // Drawn before the circle, which then covers the middle of its shadow.
            paintBoxShadow(painter, circle, d / 2, withAlpha(colors.palette.primary, 0.24),
                           QPointF(0, 4), 10);
            QPainterPath path;
            path.addEllipse(circle);
            painter.fillPath(path, QBrush(colors.palette.brandGradient.toLinearGradient(circle)));
        } else if (hovered && *hovered == day && !disabled) {
            const qreal d = std::min<qreal>(34, r.height());
            QPainterPath path;
            path.addEllipse(QRectF(c.x() - d / 2, c.y() - d / 2, d, d));
            painter.fillPath(path, withAlpha(colors.onSurface, 0.06));
        }
        painter.setFont(marked ? bold : regular);
        // Disabled is tested first, so a marked day outside the allowed range keeps its circle but
        // loses the white number.
        painter.setPen(disabled ? colors.onSurfaceVariant
                       : marked ? QColor(0xFFFFFFFF)
                                : colors.onSurface);
        // Only the number is faded; the opacity is set back before the next day, whose band and
        // circle would fade as well.
        if (disabled) painter.setOpacity(0.55);
        painter.drawText(r, Qt::AlignCenter, QString::number(day.day()));
        painter.setOpacity(1);
    }
    painter.restore();
}

QRect TilloraDayGrid::dayRect(const QDate &day) const
{
    // toAlignedRect() rounds outwards, so the whole cell lies inside the result.
    return cellRect(QRectF(rect()), m_state.month, day).toAlignedRect();
}

void TilloraDayGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_state, m_hovered);
}

std::optional<QDate> TilloraDayGrid::dayUnder(const QPointF &pos) const
{
    // Uses the same rectangle as paintEvent(), so the day found is the day drawn there.
    return dayAt(QRectF(rect()), m_state.month, pos);
}

// --- navigation button ---

TilloraCalendarNavButton::TilloraCalendarNavButton(Direction direction, QWidget *parent)
    : QAbstractButton(parent)
    , m_direction(direction)
{
    const QString tip =
        direction == Direction::previous ? QStringLiteral("Previous") : QStringLiteral("Next");
    setToolTip(tip);
    // The button shows only a glyph, so its tip is also its name for assistive tools.
    setAccessibleName(tip);
    setObjectName(direction == Direction::previous ? QStringLiteral("previousButton")
                                                   : QStringLiteral("nextButton"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    followTheme(this);
}

void TilloraCalendarNavButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TilloraCalendarNavButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TilloraCalendarNavButton::paintEvent(QPaintEvent *)
{
    const TilloraKitColors colors = TilloraKitColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    // A button disabled under the pointer keeps its hover flag, hence the test: at the last
    // allowed month the fill goes away.
    if (isEnabled() && (isDown() || m_hovered))
        p.fillPath(path, withAlpha(colors.palette.primary, isDown() ? 0.08 : 0.06));
    p.setPen(QPen(colors.divider, 1));
    p.drawPath(path);
    paintGlyph(p, box,
               m_direction == Direction::previous ? QStringLiteral("chevron_left")
                                                  : QStringLiteral("chevron_right"),
               isEnabled() ? colors.onSurface : withAlpha(colors.onSurfaceVariant, 0.6), 22);
}

// --- preset button ---

TilloraDatePresetButton::TilloraDatePresetButton(const QString &label, bool compact,
                                                 QWidget *parent)
    : QAbstractButton(parent)
    , m_compact(compact)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // A compact button is not stretched beyond its size hint; a full one shares the spare width of
    // its row.
    setSizePolicy(compact ? QSizePolicy::Maximum : QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this);
}

void TilloraDatePresetButton::setSelected(bool selected)
{
    // No new layout is needed, because sizeHint() does not depend on the selection.
    m_selected = selected;
    update();
}

QSize TilloraDatePresetButton::sizeHint() const
{
    // Measured at 600, the weight of a selected button, although others are drawn at 500, so that
    // selecting one neither resizes it nor cuts its text. The paddings are repeated in
    // paintEvent() and have to match: a compact label of 60 px gives a width of 60 + 2 * 12 = 84.
    const QFontMetricsF fm(tilloraFont(14, 600));
    const int padX = m_compact ? 12 : 14;
    const int padY = m_compact ? 8 : 12;
    return QSize(int(std::ceil(fm.horizontalAdvance(text()))) + padX * 2,
                 int(std::ceil(fm.height())) + padY * 2);
}

void TilloraDatePresetButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TilloraDatePresetButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TilloraDatePresetButton::paintEvent(QPaintEvent *)
{
    const TilloraKitColors colors = TilloraKitColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, m_selected ? compositeOver(colors.palette.primary, 0.10, colors.surface)
                                : colors.surface);
    // A selected button keeps its tint and shows no hover, focus or press fill.
    if (!m_selected && (m_hovered || hasFocus() || isDown()))
        p.fillPath(path, withAlpha(colors.onSurface, isDown() ? 0.08 : 0.04));
    const QFont font = tilloraFont(14, m_selected ? 600 : 500);
    p.setFont(font);
    p.setPen(m_selected ? colors.palette.primary : colors.onSurface);
    const int padX = m_compact ? 12 : 14;
    const QRectF textRect = QRectF(rect()).adjusted(padX, 0, -padX, 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textRect.width()));
}

// --- dialog header ---

namespace {

// The header's rows: 16 above, the 44 px box, 14 below; stacked, a 40 px title row and a gap of
// 4 go above the box.
constexpr int kHeaderTop = 16;
constexpr int kBoxHeight = 44;
constexpr int kHeaderBottom = 14;
constexpr int kTitleRow = 40;
constexpr int kStackGap = 4;
// Inside the box: 14 px padding, the calendar glyph and a gap, the text, a gap and the chevron.
constexpr qreal kBoxPadding = 14;
// Both are counted from the padded edge of the box. The glyph sizes 18 and 22 appear again in
// paintEvent(), so changing one there means changing these.
constexpr qreal kTextLeft = 18 + 12;
constexpr qreal kTextRight = 10 + 22;

QFont headerTitleFont()
{
    return tilloraFont(16, 600);
}

QFont headerTextFont()
{
    return tilloraFont(16, 500);
}

// The widest text of a date the header's box shows, in its font: a two-digit day of each month.
QString widestDateText()
{
    const QFontMetricsF fm(headerTextFont());
    QString widest;
    for (int month = 1; month <= 12; ++month) {
        // The 28th exists in all twelve months, so only the month's name makes a difference. The
        // widths are measured because in a proportional font the longest text need not be the
        // widest.
        const QString text = tilloraDateText(QDate(2028, month, 28));
        if (fm.horizontalAdvance(text) > fm.horizontalAdvance(widest)) widest = text;
    }
    return widest;
}

} // namespace

TilloraDateDialogHeader::TilloraDateDialogHeader(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setObjectName(QStringLiteral("dateDialogHeader"));
    // As high as its rows at the width it gets: the layout asks heightForWidth().
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The height of the stacked form, 16 + 40 + 4 + 44 + 14 = 118; beside the title it is 74.
    // Spare height in a dialog therefore does not stretch the header.
    setMaximumHeight(kHeaderTop + kTitleRow + kStackGap + kBoxHeight + kHeaderBottom);
    // isStackedAt() reads this button's width, so it has to exist before the header is first
    // measured.
    m_close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { Q_EMIT closeRequested(); },
        this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_widest = widestDateText();
    followTheme(this);
}

void TilloraDateDialogHeader::setDisplayText(const QString &text)
{
    // Asked before and after the text changes, since the text has a part in the answer. The layout
    // runs again only if the header switches between its forms.
    const bool stacked = isStackedAt(width());
    m_text = text;
    setAccessibleDescription(text);
    if (isStackedAt(width()) != stacked) updateGeometry();
    update();
}

void TilloraDateDialogHeader::setShowsRange(bool range)
{
    // Starts again from a single date, so repeated calls with true do not make the text longer
    // each time.
    m_widest = widestDateText();
    if (range) m_widest += QStringLiteral(" - ") + m_widest;
    updateGeometry();
    update();
}

// Tells whether the box beside the title would be too narrow. It compares with the widest possible
// date as well as the current text, so the header does not jump between its forms while dates are
// picked. With a title of 100 px and a close button of 40, a width of 640 gives left = 134 and
// right = 582; of these 448 px, 28 + 30 + 32 go to padding and glyphs, and a text wider than 358
// px stacks the header.
bool TilloraDateDialogHeader::isStackedAt(int width) const
{
    const QFontMetricsF fm(headerTextFont());
    const qreal needed = std::max(fm.horizontalAdvance(m_text), fm.horizontalAdvance(m_widest));
    const qreal left = 18 + QFontMetricsF(headerTitleFont()).horizontalAdvance(m_title) + 16;
    const qreal right = width - 12 - m_close->width() - 6;
    return right - left - 2 * kBoxPadding - kTextLeft - kTextRight < needed;
}

int TilloraDateDialogHeader::heightForWidth(int width) const
{
    const int side = kHeaderTop + kBoxHeight + kHeaderBottom;
    return isStackedAt(width) ? side + kTitleRow + kStackGap : side;
}

QSize TilloraDateDialogHeader::sizeHint() const
{
    // 640 is used while the header has no width yet, since the height cannot be told without one.
    return QSize(QWidget::sizeHint().width(), heightForWidth(width() > 0 ? width() : 640));
}

QSize TilloraDateDialogHeader::minimumSizeHint() const
{
    // The width may shrink to nothing, as the texts elide; the height is that of the one-row form.
    return QSize(0, kHeaderTop + kBoxHeight + kHeaderBottom);
}

// Beside the title, `left` and `right` are worked out as in isStackedAt() and have to stay the
// same there, or the form would be chosen for a box of another size. The box is at least 40 wide,
// even where the header is narrower.
QRectF TilloraDateDialogHeader::displayBoxAt(int width) const
{
    if (isStackedAt(width))
        return QRectF(18, kHeaderTop + kTitleRow + kStackGap, std::max(40, width - 36), kBoxHeight);
    const qreal left = 18 + QFontMetricsF(headerTitleFont()).horizontalAdvance(m_title) + 16;
    const qreal right = width - 12 - m_close->width() - 6;
    return QRectF(left, kHeaderTop, std::max<qreal>(40, right - left), kBoxHeight);
}

QRectF TilloraDateDialogHeader::displayBox() const
{
    return displayBoxAt(width());
}

QRectF TilloraDateDialogHeader::textRect() const
{
    // The same inner rectangle as in paintEvent(): 14 px off the sides and 9 off top and bottom,
    // which leaves 26 of the 44 px for the text.
    const QRectF inner = displayBox().adjusted(kBoxPadding, 9, -kBoxPadding, -9);
    return QRectF(inner.left() + kTextLeft, inner.top(), inner.width() - kTextLeft - kTextRight,
                  inner.height());
}

void TilloraDateDialogHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Level with the box beside the title, or with the title on its own row.
    const int row = isStackedAt(width()) ? kTitleRow : kBoxHeight;
    // The button is in no layout, so it is placed by hand after each resize. One that is 40 high
    // sits at y = 18 beside the box and at y = 16 in the title row.
    m_close->move(width() - 12 - m_close->width(), kHeaderTop + (row - m_close->height()) / 2);
}

void TilloraDateDialogHeader::paintEvent(QPaintEvent *)
{
    const TilloraKitColors colors = TilloraKitColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = headerTitleFont();
    p.setFont(titleFont);
    p.setPen(colors.onSurface);
    const bool stacked = isStackedAt(width());
    // Stacked, the title shares its row with the close button only.
    const qreal titleRight = stacked ? width() - 12 - m_close->width() - 6 : width();
    const QRectF titleRect(18, kHeaderTop, titleRight - 18, stacked ? kTitleRow : kBoxHeight);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(m_title, Qt::ElideRight, titleRect.width()));

    const QRectF box = displayBox();
    QPainterPath path;
    // Half of the 1.2 px pen, so the outline stays inside the box.
    path.addRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), 8, 8);
    p.fillPath(path, colors.surface);
    p.setPen(QPen(colors.palette.primary, 1.2));
    p.drawPath(path);
    const QRectF inner = box.adjusted(kBoxPadding, 9, -kBoxPadding, -9);
    paintGlyph(p, QRectF(inner.left(), inner.center().y() - 9, 18, 18),
               QStringLiteral("calendar_today"), colors.palette.icon, 18);
    paintGlyph(p, QRectF(inner.right() - 22, inner.center().y() - 11, 22, 22),
               QStringLiteral("keyboard_arrow_down"), colors.onSurface, 22);
    const QFont font = headerTextFont();
    p.setFont(font);
    p.setPen(colors.onSurface);
    const QRectF text = textRect();
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, text.width()));
}

// --- month calendar ---

TilloraMonthCalendar::TilloraMonthCalendar(QWidget *parent)
    : QWidget(parent)
{
    // The widgets below are created without a parent; adding them to this layout makes them
    // children of the calendar.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_previous = new TilloraCalendarNavButton(TilloraCalendarNavButton::Direction::previous);
    m_next = new TilloraCalendarNavButton(TilloraCalendarNavButton::Direction::next);
    auto *title =
        new TilloraLabel(QString(), tilloraTextStyle(20, 600, 1.25), TilloraLabel::onSurface());
    title->setObjectName(QStringLiteral("monthTitle"));
    title->setAlignment(Qt::AlignCenter);
    m_title = title;
    row->addWidget(m_previous);
    row->addWidget(title, 1);
    row->addWidget(m_next);
    column->addLayout(row);
    column->addSpacing(18);
    column->addWidget(new TilloraWeekdayHeader);
    column->addSpacing(10);
    m_grid = new TilloraDayGrid;
    m_grid->setObjectName(QStringLiteral("dayGrid"));
    column->addWidget(m_grid);
    connect(m_grid, &TilloraDayGrid::dayTapped, this, &TilloraMonthCalendar::dayTapped);
    auto shift = [this](int delta) {
        // A copy, so the selection and bounds stay as they are while only the month changes.
        auto state = m_grid->state();
        // refresh() disables an arrow in this case already; the test keeps the rule for any other
        // way a click may come.
        if (!TilloraCalendar::canShiftMonth(state.month, delta, state.first, state.last)) return;
        // Goes to the 1st before adding, so a state whose month is given as some later day still
        // lands on the start of the new month.
        state.month = TilloraCalendar::firstOfMonth(state.month).addMonths(delta);
        setState(state);
        // Sent only for the arrows. setState() called from outside sends nothing, so a listener
        // can answer with a new state without starting a loop.
        Q_EMIT monthChanged(state.month);
    };
    connect(m_previous, &QAbstractButton::clicked, this, [shift] { shift(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [shift] { shift(1); });
}

void TilloraMonthCalendar::setState(const TilloraDayGridState &state)
{
    // The grid has to take the state first, because refresh() reads it back from there.
    m_grid->setState(state);
    refresh();
}

const TilloraDayGridState &TilloraMonthCalendar::state() const
{
    return m_grid->state();
}

QString TilloraMonthCalendar::title() const
{
    // The constructor always stores a TilloraLabel here, which is what makes the cast valid.
    return static_cast<TilloraLabel *>(m_title)->plainText();
}

// Brings title and arrows in line with the grid. With bounds that end on 5 April, "Next" works in
// March, as April still has allowed days, and is disabled in April.
void TilloraMonthCalendar::refresh()
{
    const auto &state = m_grid->state();
    static_cast<TilloraLabel *>(m_title)->setPlainText(tilloraMonthTitle(state.month));
    m_previous->setEnabled(
        TilloraCalendar::canShiftMonth(state.month, -1, state.first, state.last));
    m_next->setEnabled(TilloraCalendar::canShiftMonth(state.month, 1, state.first, state.last));
}

} // namespace mirvanto
