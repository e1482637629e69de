/*
 * Builds the widgets that show report sections: a full-height table card, a compact list whose
 * columns scale to the width, a panel of clickable tiles, and the popup a tile opens. A tile's
 * click starts the popup coroutine, which puts the compact list into a dialog and waits for it to
 * close. The compact list's header and row delegate read one shared geometry through raw pointers;
 * the section rewrites its widths on a resize, then lays the rows out again. The full table paints
 * its edges from small cached images, dropped on a style or palette change, while an opaque child
 * covers its middle.
 */
#include "features/admin/reports/report_tables.h"

#include "features/admin/reports/models/report_reply.h"
#include "features/admin/reports/report_rows_view.h"
#include "features/admin/reports/reports_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>

#include <algorithm>

namespace mirvanto {

namespace ui = reports_ui;
using namespace report_reply;

// What the compact header and the row delegate both draw from. The section owns it through a
// unique_ptr and hands out its raw address, so it has to stay at one place in memory for as long
// as they paint.
struct CompactReportGeometry
{
    // Labels of the columns drawn as cells; `widths` runs parallel to this list, index by index.
    QStringList shown;
    // Labels that get no cell: their texts go under the cells as "Label: text" items.
    QStringList hidden;
    // Scaled pixel widths, replaced as a whole by updateScale(). Readers use value(i), which gives
    // 0 rather than failing if an index were past the end.
    QList<double> widths;
    TilloraCurrencyDisplayData data;
};

namespace {

using CompactGeometry = CompactReportGeometry;

const QString kNoRows = QStringLiteral("No rows for the selected filters.");

// The section's "title", or "Details" when that text is empty, so that a tile or popup has a
// caption in either case.
QString titleOf(const QJsonObject &section)
{
    const QString title = textOf(section.value(QLatin1String("title")));
    return title.isEmpty() ? QStringLiteral("Details") : title;
}

// ---- Compact rows ------------------------------------------------------------------------

class CompactRowsModel : public QAbstractListModel
{
public:
    // Holds its own copy of the rows. The view does not take ownership of a model, so the parent
    // passed here is what deletes it.
    CompactRowsModel(QList<QJsonObject> rows, QObject *parent)
        : QAbstractListModel(parent)
        , m_rows(std::move(rows))
    {}
    // A flat list: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    // Empty for any role, because the delegate takes the whole JSON row from row() instead. A
    // different delegate would therefore show blank rows.
    QVariant data(const QModelIndex &, int) const override { return {}; }
    // No range check: `i` must come from a valid index of this model. The reference lives as long
    // as the model.
    const QJsonObject &row(int i) const { return m_rows[i]; }

private:
    QList<QJsonObject> m_rows;
};

// Measures and paints a row of the compact list: a block of cells for the shown columns, then the
// hidden columns' items below it. It casts index.model() to CompactRowsModel without a check, so
// it works with that model alone, with no proxy in between.
class CompactRowDelegate : public QStyledItemDelegate
{
public:
    CompactRowDelegate(const CompactGeometry *geometry, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_g(geometry)
    {}

    static constexpr int kPad = 8;
    static constexpr int kMinHeight = 38;

    // Total and heading rows are bold. Measuring and painting both take the font from here, since
    // a wider bold text may wrap onto more lines.
    QFont cellFont(bool strong) const { return tilloraFont(12, strong ? 700 : 500); }

    // The hidden columns' "Label: text" items of a row.
    QList<QPair<QString, QString>> detailItems(const QJsonObject &row) const
    {
        QList<QPair<QString, QString>> out;
        for (const QString &label : m_g->hidden) {
            // Blank texts are left out, so a row whose hidden columns are blank has no detail
            // block and gets no extra height.
            const QString text = cellText(m_g->data, row, label).trimmed();
            if (!text.isEmpty()) out.push_back({label + QStringLiteral(": "), text});
        }
        return out;
    }

    // Height of the cell block without the detail items: the tallest cell's lines plus 8 px above
    // and below, but at least 38. With a 15 px line, one line gives 15 + 16 = 31, raised to 38,
    // and three lines give 45 + 16 = 61.
    int cellsHeight(const QJsonObject &row) const
    {
        const bool strong = ReportRowsModel::isTotalRow(row) || ReportRowsModel::isHeadingRow(row);
        const QFontMetrics fm(cellFont(strong));
        int lines = 1;
        for (qsizetype i = 0; i < m_g->shown.size(); ++i) {
            const QString text = cellText(m_g->data, row, m_g->shown[i]);
            const int maxLines = compactCellMaxLines(m_g->shown[i]);
            // A column limited to one line cannot raise the count above its starting value of 1,
            // so the costlier line breaking is skipped.
            if (maxLines <= 1) continue;
            // The width left between the cell's paddings: a 100 px column wraps its text at 84.
            // The floor of 10 keeps the width positive for very narrow columns.
            const int w = std::max(10, int(m_g->widths.value(i)) - 2 * kPad);
            lines = std::max(lines, int(elidedLines(text, cellFont(strong), w, maxLines).size()));
        }
        return std::max(kMinHeight, lines * fm.height() + 2 * kPad);
    }

    // The detail items laid out side by side, 12 apart, wrapping; their rectangles.
    QList<QRect> detailRects(const QList<QPair<QString, QString>> &items, int width) const
    {
        // The rectangles are relative to the top left of the detail block, the 8 px left margin
        // included. For a width of 216, 200 are available: items of 90 and 80 px start at 0 and
        // 102 and end at 182; a third of 50 px would run from 194 to 244, so it starts a new line.
        QList<QRect> out;
        const QFontMetrics strong(tilloraFont(12, 600));
        const QFontMetrics plain(tilloraFont(12, 400));
        const int avail = std::max(40, width - 16);
        int x = 0, y = 0;
        const int lineHeight = plain.height();
        for (const auto &[label, text] : items) {
            // An item wider than the whole line is cut to the line's width; paint() then elides
            // its text to what remains after the label.
            const int w = std::min(avail, strong.horizontalAdvance(label) +
                                              plain.horizontalAdvance(text) + 2);
            // The test of x keeps an item at the start of a line where it is, since wrapping it
            // would only leave an empty line above.
            if (x > 0 && x + w > avail) {
                x = 0;
                y += lineHeight + 4;
            }
            out.push_back(QRect(8 + x, y, w, lineHeight));
            x += w + 12;
        }
        return out;
    }

    // Row height for the current column widths. It must agree with what paint() draws, so both go
    // through cellsHeight() and detailRects(); a change to the layout belongs in those two.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = static_cast<const CompactRowsModel *>(index.model());
        const QJsonObject &row = model->row(index.row());
        int h = cellsHeight(row);
        const auto items = detailItems(row);
        if (!items.isEmpty()) {
            // The items wrap at the row's width. If the view passes no rectangle yet, the sum of
            // the column widths stands in for it.
            const auto rects = detailRects(
                items, option.rect.width() > 0
                           ? option.rect.width()
                           : int(std::accumulate(m_g->widths.begin(), m_g->widths.end(), 0.0)));
            // The last rectangle is the lowest, as y only grows. QRect::bottom() is the last pixel
            // row inside, hence the + 1 for the height; the 8 is the margin under the items.
            h += rects.last().bottom() + 1 + 8;
        }
        return QSize(int(std::accumulate(m_g->widths.begin(), m_g->widths.end(), 0.0)), h);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const auto *model = static_cast<const CompactRowsModel *>(index.model());
        const QJsonObject &row = model->row(index.row());
        const bool total = ReportRowsModel::isTotalRow(row);
        const bool heading = ReportRowsModel::isHeadingRow(row);
        // The order of the tests decides: a row that counts as both heading and total gets the
        // heading's tint, and the stripe on odd rows applies to ordinary rows alone.
        QColor background = ui::surface();
        if (heading)
            background = ui::fade(ui::primary(), 0.08);
        else if (total)
            background = ui::fade(ui::tableHeader(), 0.32 / 0.32);
        else if (index.row() % 2 == 1)
            background = ui::fade(ui::tableHeader(), 0.5);
        p->save();
        // The surface goes down first, so that a partly transparent background blends with it and
        // not with what the view has behind the row.
        p->fillRect(option.rect, ui::surface());
        p->fillRect(option.rect, background);
        QPen rule(ui::fade(ui::border(), 0.55));
        rule.setWidthF(0.6);
        p->setPen(rule);
        p->drawLine(QPointF(option.rect.left(), option.rect.bottom() + 0.5),
                    QPointF(option.rect.right(), option.rect.bottom() + 0.5));
        // Cells are centred in this height and the detail items start right below it, the same
        // split as in sizeHint().
        const int cellsH = cellsHeight(row);
        double x = option.rect.left();
        const QFont font = cellFont(total || heading);
        p->setFont(font);
        p->setPen(ui::text());
        const QFontMetrics fm(font);
        for (qsizetype i = 0; i < m_g->shown.size(); ++i) {
            const double w = m_g->widths.value(i);
            const QString text = cellText(m_g->data, row, m_g->shown[i]);
            // Font, padding and line limit as in cellsHeight(); with other values here the lines
            // could outgrow the height reserved for them.
            const QStringList lines = elidedLines(text, font, std::max(10.0, w - 2 * kPad),
                                                  compactCellMaxLines(m_g->shown[i]));
            const int blockH = int(lines.size()) * fm.height();
            // Centres the cell's block of lines: in a 61 px block, a single 15 px line starts (61
            // - 15) / 2 = 23 px down, level with the middle of a three-line neighbour.
            int y = option.rect.top() + (cellsH - blockH) / 2;
            for (const QString &line : lines) {
                p->drawText(QRectF(x + kPad, y, w - 2 * kPad, fm.height()),
                            Qt::AlignLeft | Qt::AlignVCenter, line);
                y += fm.height();
            }
            x += w;
        }
        const auto items = detailItems(row);
        if (!items.isEmpty()) {
            const auto rects = detailRects(items, option.rect.width());
            const QFont strong = tilloraFont(12, 600);
            const QFont plain = tilloraFont(12, 400);
            p->setPen(ui::muted());
            for (qsizetype i = 0; i < items.size(); ++i) {
                // Moves the item from the detail block's coordinates to the view's, below the
                // cells.
                QRect r = rects[i].translated(option.rect.left(), option.rect.top() + cellsH);
                p->setFont(strong);
                const int lw = QFontMetrics(strong).horizontalAdvance(items[i].first);
                p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, items[i].first);
                p->setFont(plain);
                // What is left of the item after its bold label. The width is held at 0 when the
                // label alone fills the rectangle.
                const QRect rest(r.left() + lw, r.top(), std::max(0, r.width() - lw), r.height());
                p->drawText(
                    rest, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(plain).elidedText(items[i].second, Qt::ElideRight, rest.width()));
            }
        }
        p->restore();
    }

    // Shows a cell's whole text when wantsTooltip() asks for it. Other events, and a pointer
    // outside the rows, go to the base class.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const auto *model = static_cast<const CompactRowsModel *>(index.model());
        double x = option.rect.left();
        for (qsizetype i = 0; i < m_g->shown.size(); ++i) {
            const double w = m_g->widths.value(i);
            // The left edge belongs to the column and the right edge to the next one, so a pointer
            // on a boundary matches one column. Height is not compared: over the detail items, the
            // column above them answers.
            if (event->pos().x() >= x && event->pos().x() < x + w) {
                const QString text = cellText(m_g->data, model->row(index.row()), m_g->shown[i]);
                if (CompactReportSection::wantsTooltip(text)) {
                    QToolTip::showText(event->globalPos(), text, view);
                    return true;
                }
                break;
            }
            x += w;
        }
        // Reached when no column matched or its text needs no tip. Hiding here removes a tip left
        // from a neighbouring cell, and returning true marks the event as handled.
        QToolTip::hideText();
        return true;
    }

private:
    const CompactGeometry *m_g;
};

// The column labels above the compact list. It is painted from the same geometry as the rows, so
// after a change of widths a plain update() is enough to bring the labels back over their cells.
class CompactHeader : public QWidget
{
public:
    CompactHeader(const CompactGeometry *geometry, QWidget *parent)
        : QWidget(parent)
        , m_g(geometry)
    {
        setFixedHeight(36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui::surface());
        p.fillRect(rect(), ui::fade(ui::tableHeader(), 1.0));
        p.setPen(ui::border());
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
        const QFont font = tilloraFont(12, 600);
        p.setFont(font);
        p.setPen(ui::muted());
        double x = 0;
        for (qsizetype i = 0; i < m_g->shown.size(); ++i) {
            const double w = m_g->widths.value(i);
            // The same 8 px inset on both sides as the delegate's kPad, which keeps labels and
            // cell texts on one left edge.
            const QRectF cell(x + 8, 0, w - 16, height());
            p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(font).elidedText(m_g->shown[i].toUpper(), Qt::ElideRight,
                                                     int(cell.width())));
            x += w;
        }
    }

private:
    const CompactGeometry *m_g;
};

// A card's inside, of one opaque colour.
class CardInside : public QWidget
{
public:
    explicit CardInside(QWidget *parent)
        : QWidget(parent)
    {
        // Tells Qt not to prepare the background, as paintEvent() covers the exposed area
        // completely. That holds for opaque colours, which is why placeInside() hides this widget
        // when insideColor() gives none.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Mouse events pass on to the card, as if this widget were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(const QColor &color)
    {
        // placeInside() calls this on each resize, so an unchanged colour must not cause a
        // repaint.
        if (color == m_color) return;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), m_color);
    }

private:
    QColor m_color;
};

} // namespace

// ---- Full table --------------------------------------------------------------------------

ReportSectionTable::ReportSectionTable(const QJsonObject &section,
                                       const TilloraCurrencyDisplayData &data, bool showTitle,
                                       QWidget *parent)
    : QFrame(parent)
{
    // The style sheet's selectors match this name and "reportSectionRows" below; renaming either
    // one drops its look.
    setObjectName(QStringLiteral("reportSectionTable"));
    // The card's and its table's look in one style sheet, set before the table is made. The
    // rows' rules are written for an item view as well as for the rows' own table, which
    // draws its cells and header labels as the style draws an item view's; its labels take
    // the weight the application gives header sections.
    module_kit::themedSheet(this, [] {
        return QStringLiteral(
                   "QFrame#reportSectionTable { background: %1; border: 1px solid "
                   "%2; border-radius: 16px; } "
                   "QTableView, #reportSectionRows { background: transparent; color: %3; "
                   "border: none; } "
                   "QTableView::item, #reportSectionRows::item { padding: 0 10px; "
                   "border-bottom: 1px solid %2; } "
                   "QHeaderView::section, #reportSectionRows::section { background: %4; "
                   "color: %5; border: none; border-bottom: 1px solid %2; padding: 0 10px; } "
                   "#reportSectionRows::section { font-weight: 600; }")
            .arg(ui::surface().name(QColor::HexArgb), ui::border().name(QColor::HexArgb),
                 ui::text().name(QColor::HexArgb), ui::tableHeader().name(QColor::HexArgb),
                 ui::muted().name(QColor::HexArgb));
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (showTitle) {
        auto *title = ui::label(titleOf(section), 14, 700, {}, this);
        title->setObjectName(QStringLiteral("reportSectionTitle"));
        title->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(title);
    }
    m_model = new ReportRowsModel(section, data, this);
    // Leaves without a table or an inside widget, and before WA_NoSystemBackground is set;
    // paintEvent() takes that missing attribute as the sign to paint an ordinary frame.
    if (m_model->rowCount() == 0 || m_model->columnCount() == 0) {
        auto *empty = ui::label(kNoRows, 12, 400, ui::muted, this);
        empty->setObjectName(QStringLiteral("reportSectionEmpty"));
        // A title above already brings 12 px of space below itself, so the text adds its own top
        // margin only without one.
        empty->setContentsMargins(12, showTitle ? 0 : 12, 12, 12);
        layout->addWidget(empty);
        return;
    }
    m_table = new ReportRowsView(m_model, 46, 44, this);
    m_table->setObjectName(QStringLiteral("reportSectionRows"));
    // The widths come from the first rows, those the table opens on: a report of thousands of
    // rows would otherwise make every cell's text before its first frame, for widths that are
    // clamped below anyway. A wider text further down is cut with an ellipsis, its whole text
    // in the cell's tooltip.
    constexpr int kMinWidth = 80, kMaxWidth = 240, kGap = 16;
    m_table->fitColumns(fitRows(m_table), kGap, kMinWidth, kMaxWidth);
    m_table->setFixedHeight(m_table->fullHeight());
    layout->addWidget(m_table);
    // The card is as tall as its rows: it paints its own background (see paintEvent()), and an
    // opaque inside of its own under the title and rows, so that the page's background under
    // the card is not filled there first.
    setAttribute(Qt::WA_NoSystemBackground);
    m_inside = new CardInside(this);
    // The inside widget is made last and would otherwise lie on top of the title and the rows, its
    // siblings.
    m_inside->lower();
    placeInside();
}

// How many rows to measure for the column widths. A 1040 px high screen with 44 px rows gives 23 +
// 1 = 24, provided kFitRows is not smaller.
int ReportSectionTable::fitRows(const ReportRowsView *table)
{
    const QScreen *screen = table->screen();
    // Without a screen there is no height to go by, and a row height of 0 would divide by zero;
    // both fall back to the upper limit.
    if (!screen || table->rowHeight() <= 0) return kFitRows;
    // No more rows than the screen's height holds, with one cut by its bottom edge.
    return std::clamp(screen->availableGeometry().height() / table->rowHeight() + 1, 1, kFitRows);
}

namespace {

// Height of the bands that hold the rounded corners. It has to match the border-radius of 16px in
// the card's style sheet.
constexpr int kRadius = 16;
// Width of the strip at the left and right edge that is painted as part of the frame; it covers
// the 1px border and one pixel of background.
constexpr int kSide = 2;
// Straight rows between the sample's rounded ends, which makes the sample 2 * 16 + 4 = 36 high.
// The side pixels are read from their middle, clear of the corners.
constexpr int kSampleMiddle = 4;
// Height of the side strip in logical pixels, and so the step in which paintEvent() draws the
// sides down the card.
constexpr int kStripRows = 64;

} // namespace

// The card's background if it is fully opaque, else nothing: a widget that skips its background
// must not be given a see-through colour.
std::optional<QColor> ReportSectionTable::insideColor()
{
    // As the style sheet gives the card's background.
    const QColor color(ui::surface().name(QColor::HexArgb));
    if (color.alpha() != 255) return std::nullopt;
    return color;
}

// Fits the inside widget between the frame's edges, or hides it. For a card of 400 by 300 it lies
// at (2, 16) and measures 396 by 268. paintEvent() works out the same rectangle, so the two must
// change together.
void ReportSectionTable::placeInside()
{
    if (!m_inside) return;
    const QRect inside = rect().adjusted(kSide, kRadius, -kSide, -kRadius);
    const std::optional<QColor> color = insideColor();
    // A see-through inside is painted by the card over what lies under it.
    if (!color || inside.isEmpty() || devicePixelRatioF() != std::floor(devicePixelRatioF())) {
        // With a fractional pixel ratio the rectangle's edges may fall between device pixels, so
        // this case is left to the card as well. paintEvent() sees that the widget is hidden and
        // fills the area itself.
        m_inside->hide();
        return;
    }
    // The constructor creates m_inside as a CardInside, which is what makes this cast valid.
    static_cast<CardInside *>(m_inside)->setColor(*color);
    m_inside->setGeometry(inside);
    m_inside->show();
}

void ReportSectionTable::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeInside();
}

// A 36 px high picture of the card's box at its current width, kept until the width or the pixel
// ratio changes or changeEvent() drops it.
const QImage &ReportSectionTable::endsSample() const
{
    const qreal dpr = devicePixelRatioF();
    const QSize size(width(), 2 * kRadius + kSampleMiddle);
    if (!m_ends.isNull() && m_ends.devicePixelRatio() == dpr &&
        m_ends.size() == (QSizeF(size) * dpr).toSize())
        return m_ends;
    // The strip is cut from this sample, and sidesStrip() compares the pixel ratio alone, so
    // without this it would go on using pixels from the old sample.
    m_sides = QImage();
    m_ends = QImage((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_ends.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels, which would show through outside the rounded corners.
    m_ends.fill(Qt::transparent);
    QPainter painter(&m_ends);
    paintBox(painter, QRect(QPoint(), size));
    return m_ends;
}

void ReportSectionTable::paintBox(QPainter &painter, const QRect &box) const
{
    // As the card's styled background and frame are painted, in `box`.
    QStyleOption option;
    // initFrom() also sets the option's rectangle to the whole widget, so `box` has to be assigned
    // after it; the same goes for initStyleOption() below.
    option.initFrom(this);
    option.rect = box;
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    frame.rect = box;
    style()->drawControl(QStyle::CE_ShapedFrame, &frame, &painter, this);
}

// An image 4 px wide and 64 high, in logical pixels, that repeats one row of the card's two sides.
// It also sets m_sidesOpaque, which paintEvent() may read only after this call.
const QImage &ReportSectionTable::sidesStrip() const
{
    // Comes before the check of m_sides, because a rebuilt sample clears the strip.
    const QImage &ends = endsSample();
    // The cast loses nothing as long as the ratio is whole, which paintEvent() checks before it
    // calls this.
    const int dpr = int(ends.devicePixelRatio());
    if (!m_sides.isNull() && int(m_sides.devicePixelRatio()) == dpr) return m_sides;
    // The left side's pixels, then the right side's, of a row between the sample's ends.
    const int side = kSide * dpr;
    m_sides = QImage(2 * side, kStripRows * dpr, QImage::Format_ARGB32_Premultiplied);
    m_sides.setDevicePixelRatio(dpr);
    const auto *row =
        reinterpret_cast<const QRgb *>(ends.constScanLine((kRadius + kSampleMiddle / 2) * dpr));
    for (int y = 0; y < m_sides.height(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(m_sides.scanLine(y));
        std::copy(row, row + side, out);
        std::copy(row + ends.width() - side, row + ends.width(), out + side);
    }
    // Looks at the alpha of the side pixels. If one is see-through, the strip is not used and the
    // sides are painted through the style.
    m_sidesOpaque = std::all_of(row, row + side, [](QRgb p) { return qAlpha(p) == 255; }) &&
                    std::all_of(row + ends.width() - side, row + ends.width(),
                                [](QRgb p) { return qAlpha(p) == 255; });
    return m_sides;
}

// The cached images hold the old colours after a theme change, and the new background may have a
// different opacity, so the inside widget is placed again too.
void ReportSectionTable::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        m_ends = QImage();
        m_sides = QImage();
        placeInside();
    }
    QFrame::changeEvent(event);
}

void ReportSectionTable::paintEvent(QPaintEvent *event)
{
    // The style sheet's rounded box as the style paints it, but only along its sides and its
    // rounded ends: inside them it is the background colour alone, filled at once instead of
    // through a rounded path as tall as every row. A card without rows paints as any frame.
    QPainter painter(this);
    if (!testAttribute(Qt::WA_NoSystemBackground)) {
        // The painter on this widget must be closed first, since QFrame::paintEvent() opens one of
        // its own and a widget takes one at a time.
        painter.end();
        QFrame::paintEvent(event);
        return;
    }
    const QRect inside = rect().adjusted(kSide, kRadius, -kSide, -kRadius);
    // The part of the exposed area that touches the frame. It is empty when just the middle needs
    // painting, and then both frame branches are skipped.
    const QRegion edges = event->region() - QRegion(inside);
    const qreal dpr = devicePixelRatioF();
    // The shortcut needs room for both rounded ends and both sides, and a whole pixel ratio so
    // that strip pixels land on device pixels. Other cards take the branch below.
    if (!edges.isEmpty() && height() > 2 * kRadius && width() > 2 * kSide &&
        dpr == std::floor(dpr)) {
        // The tall box's ends as the style paints a short box's, whose rounded ends are
        // the same; its sides any row of the short box's between its ends, drawn down the card.
        const int sampleHeight = 2 * kRadius + kSampleMiddle;
        const QRect top(0, 0, width(), kRadius);
        // On a card 300 high this band covers rows 284 to 299. Its box starts at 264 and is 36
        // high, so the box's rounded bottom falls exactly on the card's.
        const QRect bottom(0, height() - kRadius, width(), kRadius);
        for (const auto &[band, box] :
             {std::pair(top, QRect(0, 0, width(), sampleHeight)),
              std::pair(bottom, QRect(0, height() - sampleHeight, width(), sampleHeight))}) {
            const QRegion shown = edges & band;
            if (shown.isEmpty()) continue;
            painter.save();
            // The clip keeps the short box's other end and its middle off the card.
            painter.setClipRegion(shown);
            paintBox(painter, box);
            painter.restore();
        }
        // drawImage() reads its source rectangle in the image's own pixels, so the logical
        // coordinates are multiplied by the ratio.
        const auto source = [dpr](const QRect &r) {
            return QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr);
        };
        painter.setClipRegion(edges);
        // The sides a band of rows at a time, from a strip of the sample's side rows when
        // those are opaque (drawn over what lies under the card, they are then the same).
        const QImage &sides = sidesStrip();
        // The exposed rows between the two rounded bands. If there are none, the rectangle is
        // empty, with its bottom above its top, and the loop below does not run.
        const QRect shown =
            edges.boundingRect() & QRect(0, kRadius, width(), height() - 2 * kRadius);
        // See-through sides have to be painted once through the style. The clip leaves out the two
        // end bands, which are already drawn and would come out darker the second time.
        if (!m_sidesOpaque && !shown.isEmpty()) {
            painter.setClipRegion(edges & shown);
            paintBox(painter, rect());
        }
        // For 200 exposed rows the steps are 64, 64, 64 and 8; the last one takes just the part of
        // the strip it needs.
        for (int y = shown.top(); m_sidesOpaque && y <= shown.bottom(); y += kStripRows) {
            const int rows = std::min(kStripRows, shown.bottom() - y + 1);
            painter.drawImage(QRect(0, y, kSide, rows), sides, source(QRect(0, 0, kSide, rows)));
            painter.drawImage(QRect(width() - kSide, y, kSide, rows), sides,
                              source(QRect(kSide, 0, kSide, rows)));
        }
        painter.setClipping(false);
    } else if (!edges.isEmpty()) {
        // A small card or a fractional ratio: the style paints the whole box, clipped to the
        // exposed edges.
        painter.save();
        painter.setClipRegion(edges);
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        drawFrame(&painter);
        painter.restore();
    }
    // The middle is filled here only when no inside widget covers it, as with a see-through colour
    // or a fractional ratio.
    const QRect filled = inside & event->rect();
    if (!filled.isEmpty() && (!m_inside || m_inside->isHidden()))
        painter.fillRect(filled, QColor(ui::surface().name(QColor::HexArgb)));
}

// ---- Compact section ---------------------------------------------------------------------

CompactReportSection::CompactReportSection(const QJsonObject &section,
                                           const TilloraCurrencyDisplayData &data, bool showTitle,
                                           QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("compactReportSection"));
    module_kit::styleBox(this, 16, ui::surface, ui::border);
    const QStringList labels = asStringList(section.value(QLatin1String("columns")));
    m_shown = compactReportColumns(section);
    // Columns that did not make the compact selection, in the section's own order, which is also
    // the order of the detail items.
    for (const QString &label : labels)
        if (!m_shown.contains(label)) m_hidden.push_back(label);
    // Unscaled widths, parallel to m_shown. They stay as they are, so repeated resizing scales
    // from the same base and rounding does not add up.
    for (const QString &label : m_shown)
        m_base.push_back(compactColumnWidth(label));

    // Starts with the base widths; the first resize brings the scaled ones. It is on the heap so
    // that the address given to the header and the delegate stays fixed.
    m_geometry = std::make_unique<CompactReportGeometry>(
        CompactReportGeometry{m_shown, m_hidden, m_base, data});
    CompactReportGeometry *geometry = m_geometry.get();

    auto *layout = new QVBoxLayout(this);
    // Leaves the 1 px border uncovered on each side; updateScale() subtracts the same 2 px when
    // there is no list to measure.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    if (showTitle) {
        auto *title = ui::label(titleOf(section), 14, 700, {}, this);
        title->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(title);
    }
    const QList<QJsonObject> rows = asRows(section.value(QLatin1String("rows")));
    // Leaves m_header and m_list unset, so the methods below test both before use.
    if (rows.isEmpty() || m_shown.isEmpty()) {
        auto *empty = ui::label(kNoRows, 14, 400, ui::muted, this);
        empty->setObjectName(QStringLiteral("compactReportEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(empty, 1);
        return;
    }
    m_header = new CompactHeader(geometry, this);
    m_header->setObjectName(QStringLiteral("compactReportHeader"));
    layout->addWidget(m_header);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("compactReportRows"));
    // Model and delegate are children of the list, because setModel() and setItemDelegate() do not
    // take ownership.
    m_list->setModel(new CompactRowsModel(rows, m_list));
    m_list->setItemDelegate(new CompactRowDelegate(geometry, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Heights differ with wrapped cells and detail items; with uniform sizes the view would apply
    // one row's height to the rest.
    m_list->setUniformItemSizes(false);
    // Rows are laid out 40 at a time, with the event loop running in between, so a long report
    // does not hold up the window while every row is measured.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(40);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Not needed, as updateScale() stretches or shrinks the columns to the viewport's width.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With more than 10 rows the bar is there from the start, so it cannot appear later, narrow
    // the viewport and force the columns to be scaled again.
    m_list->setVerticalScrollBarPolicy(rows.size() > 10 ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAsNeeded);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_list->setMouseTracking(true);
    layout->addWidget(m_list, 1);
    // The viewport can change its width while the section keeps its size, for instance when the
    // scroll bar appears, and resizeEvent() would miss that.
    m_list->viewport()->installEventFilter(this);
}

// Rescales on a resize of the viewport and passes the event on, so that the list still handles it.
bool CompactReportSection::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_list && watched == m_list->viewport()) updateScale();
    return QFrame::eventFilter(watched, event);
}

// Defined here, where CompactReportGeometry is a complete type, as the unique_ptr needs that to
// delete it.
CompactReportSection::~CompactReportSection() = default;

QList<double> CompactReportSection::columnWidths() const
{
    QList<double> out;
    for (const double w : m_base)
        out.push_back(w * m_scale);
    return out;
}

void CompactReportSection::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    updateScale();
}

// Scales the base widths so that they fill the available width: 100, 200 and 100 in a viewport of
// 600 get a scale of 1.5 and become 150, 300 and 150; in 200 px they shrink to half.
void CompactReportSection::updateScale()
{
    double total = 0;
    for (const double w : m_base)
        total += w;
    const double available = m_list ? m_list->viewport()->width() : double(width() - 2);
    // Without columns, or before there is any width, the scale stays at 1 instead of dividing by
    // zero or giving widths of 0.
    m_scale = total > 0 && available > 0 ? available / total : 1;
    CompactReportGeometry *geometry = m_geometry.get();
    // The layout below can itself resize the viewport and lead back here through eventFilter();
    // stopping at unchanged widths ends that circle and saves needless layouts.
    if (!geometry || geometry->widths == columnWidths()) return;
    // Set before the list is laid out, since sizeHint() reads these widths.
    geometry->widths = columnWidths();
    if (m_header) m_header->update();
    if (m_list) {
        // A repaint is not enough: new widths wrap texts differently, so the row heights have to
        // be measured again.
        m_list->reset();
        m_list->doItemsLayout();
    }
}

// ---- Supporting details ------------------------------------------------------------------

ReportDetailsPanel::ReportDetailsPanel(const QList<QJsonObject> &sections,
                                       const TilloraCurrencyDisplayData &data, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("reportDetailsPanel"));
    // A panel without schedules hides itself and stays empty, so the caller need not check the
    // list first.
    if (sections.isEmpty()) {
        hide();
        return;
    }
    module_kit::styleBox(this, 16, ui::surface, ui::border);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addWidget(ui::label(QStringLiteral("Supporting Details"), 14, 700, {}, this));
    layout->addSpacing(4);
    layout->addWidget(
        ui::label(QStringLiteral("Open each schedule in a popup."), 12, 400, ui::muted, this));
    layout->addSpacing(12);
    QPointer<ReportDetailsPanel> self(this);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        // A copy, captured by the click handler below, which runs long after `sections` may be
        // gone.
        const QJsonObject section = sections[i];
        const QString title = titleOf(section);
        const int count = int(asRows(section.value(QLatin1String("rows"))).size());
        auto *tile = new ui::ClickableFrame(this);
        tile->setObjectName(QStringLiteral("reportDetailTile"));
        tile->setProperty("sectionTitle", title);
        tile->setCursor(Qt::PointingHandCursor);
        auto *box = ui::box(QStringLiteral("reportDetailTileBox"), 16,
                            ui::fade(ui::tableHeader(), 1.0), ui::fade(ui::border(), 0.75), tile);
        auto *tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->addWidget(box);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        row->addWidget(ui::badge(financialDetailIcon(title), ui::primary(), 36, 0.12, 20, box));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = ui::label(title, 14, 700, {}, box);
        // The title's own length is ignored in the layout, so a long one cannot force the panel
        // wider.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(name);
        texts->addWidget(
            ui::label(QString::number(count) + QStringLiteral(" row(s)"), 12, 400, ui::muted, box));
        row->addLayout(texts, 1);
        row->addWidget(ui::glyph(QStringLiteral("open_in_new"), ui::muted(), 18, box));
        // The popup task is not awaited. QCoro starts it at once, and the coroutine keeps its own
        // copies of the section and data, so it does not depend on this handler.
        connect(tile, &ui::ClickableFrame::clicked, this, [self, section, data] {
            if (self) showReportSectionPopup(self, section, data);
        });
        if (i > 0) layout->addSpacing(8);
        layout->addWidget(tile);
    }
}

// ---- Popup -------------------------------------------------------------------------------

QCoro::Task<> showReportSectionPopup(QWidget *context, QJsonObject section,
                                     TilloraCurrencyDisplayData data)
{
    // Nothing to open the dialog over. The section and data are taken by value because references
    // could dangle once the coroutine is suspended.
    if (!context) co_return;
    const QString title = titleOf(section);
    const int count = int(asRows(section.value(QLatin1String("rows"))).size());
    const QStringList columns = compactReportColumns(section);
    auto *shell = new TilloraDialogShell(context);
    shell->setObjectName(QStringLiteral("reportSectionPopup"));
    shell->setProperty("sectionTitle", title);
    shell->setCardRadius(16);
    // Sets the colours that depend on the theme. It runs once now and is handed to followTheme()
    // so that it can be applied again.
    const auto paintCard = [shell] {
        shell->setCardBorder(ui::border(), 1);
        shell->setCardShadow(ui::fade(TilloraKitColors::current().shadow, 0.18), QPointF(0, 18),
                             28);
    };
    paintCard();
    followTheme(shell, paintCard);
    shell->setBarrierColor(ui::fade(Qt::black, 0.42));
    shell->setFillWidth(true);
    // Worked out from the window's size when the shell asks, so the columns are captured by copy.
    // In a window 1000 high the card may be at most 940 high.
    shell->setMaximumCardSize([columns](const QSize &window) {
        return QSize(int(reportPopupWidth(window.width(), columns)), int(window.height() * 0.94));
    });
    auto *layout = new QVBoxLayout(shell->card());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(
        ui::badge(financialDetailIcon(title), ui::primary(), 36, 0.12, 20, shell->card()));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = ui::label(title, 20, 600, {}, shell->card());
    name->setObjectName(QStringLiteral("reportPopupTitle"));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    texts->addWidget(ui::label(QString::number(count) + QStringLiteral(" row(s)"), 12, 400,
                               ui::muted, shell->card()));
    header->addLayout(texts, 1);
    // The button's handler goes through this pointer, which turns null when the shell is deleted,
    // so a late click does nothing.
    QPointer<TilloraDialogShell> guard(shell);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"),
        [guard] {
            if (guard) guard->reject();
        },
        shell->card());
    close->setObjectName(QStringLiteral("reportPopupClose"));
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(12);
    // Without its own title, as the popup's header already shows it.
    auto *table = new CompactReportSection(section, data, false, shell->card());
    table->setMinimumHeight(200);
    layout->addWidget(table, 1);
    // Suspends until the dialog is closed, so a caller that awaits this task continues only after
    // that.
    co_await awaitDialog(shell);
}

} // namespace mirvanto
