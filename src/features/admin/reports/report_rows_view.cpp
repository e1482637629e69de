#include "features/admin/reports/report_rows_view.h"

#include "features/admin/reports/report_tables.h"
#include "features/admin/reports/report_text_widths.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace mirvanto {

namespace {

using TextWidths = ReportTextWidths;

TextWidths &textWidthsOf(const QFont &font)
{
    return reportTextWidthsOf(font);
}

qreal pixelSize(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
}

// How much wider than its estimate a shaped line may be, for the ranking to leave it out:
// a fraction of a pixel, growing with the line.
qreal estimateAllowance(const QFont &font, qsizetype length)
{
    return pixelSize(font) * (0.02 + 0.002 * qreal(length));
}

// The same against the advances alone: kerning widens a line of these characters by less than
// two pixels at the table's sizes.
qreal advancesAllowance(const QFont &font, qsizetype length)
{
    return pixelSize(font) * (0.15 + 0.01 * qreal(length));
}

// Lays a text out in lines of `width`, one under the other, as the style does for a cell.
void layOut(QTextLayout &layout, int width)
{
    qreal height = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
}

// Whether a one-line text is wider than `width` beyond doubt, told from its characters' widths
// without laying it out. Trailing blanks do not count, as in a laid out line's width.
bool surelyWider(const QFont &font, const QString &text, int width)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    const QString shown = end == text.size() ? text : text.left(end);
    const std::optional<qreal> estimate = textWidthsOf(font).estimate(shown);
    return estimate && *estimate - estimateAllowance(font, shown.size()) > width;
}

// The style's cell painting for a cell of one line of plain text: the item's panel (the style
// sheet's item rule), then the text vertically placed in the item's text box, elided when it
// does not fit. Cells in another state (selected, focused, hovered, checkable, with an icon,
// wrapped, right to left, several lines) are left to the style.
class ReportCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        if (!isPlainText(opt) || !paintText(painter, opt, style))
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

    // The text boxes found so far no longer hold once the style or its rules change.
    void forgetTextBoxes() { m_boxes.clear(); }

private:
    // What a cell's text box is worked out from, besides where the cell is, and how far in
    // from the cell's sides the box lies.
    struct TextBox
    {
        QSize size;
        QStyle::State state;
        QStyleOptionViewItem::ViewItemPosition position;
        QStyleOptionViewItem::Position decorationPosition;
        QSize decorationSize;
        Qt::Alignment alignment;
        const QWidget *widget;
        const QStyle *style;
        QMargins margins;

        bool fits(const QStyleOptionViewItem &opt, const QStyle *s) const
        {
            return size == opt.rect.size() && state == opt.state &&
                   position == opt.viewItemPosition &&
                   decorationPosition == opt.decorationPosition &&
                   decorationSize == opt.decorationSize && alignment == opt.displayAlignment &&
                   widget == opt.widget && style == s;
        }
    };

    static bool isPlainText(const QStyleOptionViewItem &opt)
    {
        constexpr QStyle::State other = QStyle::State_Selected | QStyle::State_HasFocus |
                                        QStyle::State_MouseOver | QStyle::State_Editing;
        return !(opt.state & other) && opt.features == QStyleOptionViewItem::HasDisplay &&
               opt.showDecorationSelected && opt.direction == Qt::LeftToRight &&
               !opt.text.isEmpty() && !opt.text.contains(QChar::LineSeparator) &&
               !opt.text.contains(QLatin1Char('\x9c'));
    }

    // The box a cell's text is placed in: with the decoration shown selected, the item's box
    // less the item rule's padding and border and the focus frame's margin, whatever the text;
    // asked of the style once for the cells of one size and state.
    QRect textBox(const QStyleOptionViewItem &opt, QStyle *style) const
    {
        for (const TextBox &box : std::as_const(m_boxes))
            if (box.fits(opt, style)) return opt.rect.marginsRemoved(box.margins);
        const QWidget *widget = opt.widget;
        // Asked without the text, which spares its layout.
        QStyleOptionViewItem bare = opt;
        bare.text.clear();
        bare.features = QStyleOptionViewItem::None;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &bare, widget)
                                   .adjusted(margin, 0, -margin, 0);
        // A few sizes and states at most (the columns' widths); more are not kept.
        if (m_boxes.size() < 64)
            m_boxes.push_back(
                {opt.rect.size(), opt.state, opt.viewItemPosition, opt.decorationPosition,
                 opt.decorationSize, opt.displayAlignment, widget, style,
                 QMargins(textRect.left() - opt.rect.left(), textRect.top() - opt.rect.top(),
                          opt.rect.right() - textRect.right(),
                          opt.rect.bottom() - textRect.bottom())});
        return textRect;
    }

    // False, having painted nothing, when the text takes more than one line.
    bool paintText(QPainter *painter, const QStyleOptionViewItem &opt, QStyle *style) const
    {
        const QWidget *widget = opt.widget;
        const QRect textRect = textBox(opt, style);
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(opt.direction);
        textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        // A text that will be elided is laid out only in its elided form.
        const bool elide = surelyWider(opt.font, opt.text, textRect.width());
        // Most cells hold a line of plain characters, whose glyphs are placed without shaping
        // it; the others are laid out (and kept shaped for drawing: the style lays the text out
        // anew to draw it).
        TextWidths &widths = textWidthsOf(opt.font);
        std::optional<QString> cut;
        if (elide && opt.textElideMode == Qt::ElideRight)
            cut = widths.elidedRight(opt.text, textRect.width());
        const QString shown = !elide ? opt.text
                              : cut  ? *cut
                                    : QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode,
                                                                        textRect.width());
        QList<quint32> glyphs;
        QList<QPointF> positions;
        qreal advance = 0;
        qreal overhang = 0;
        const bool plain = widths.glyphs(shown, glyphs, positions, advance, overhang) &&
                           (elide || advance + overhang <= textRect.width());
        std::optional<QTextLayout> layout;
        QSize size;
        if (plain) {
            size = QSize(0, widths.lineHeight());
        } else {
            layout.emplace(shown, opt.font);
            layout->setTextOption(textOption);
            layout->setCacheEnabled(true);
            layOut(*layout, textRect.width());
            if (layout->lineCount() != 1) return false;
            size = layout->boundingRect().size().toSize();
        }
        const QRect placed =
            QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment, size, textRect);
        const QPointF position(textRect.x(), placed.top());

        painter->save();
        painter->setClipRegion(painter->hasClipping() ? painter->clipRegion() & opt.rect
                                                      : QRegion(opt.rect));
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, QPalette::Text));
        if (plain) {
            QGlyphRun run;
            run.setRawFont(widths.rawFont());
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter->drawGlyphRun(position + QPointF(0, widths.ascent()), run);
        } else if (elide || layout->lineAt(0).naturalTextWidth() <= textRect.width()) {
            layout->draw(painter, position);
        } else {
            QTextLayout elided(
                QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, textRect.width()),
                opt.font);
            elided.setTextOption(textOption);
            elided.setCacheEnabled(true);
            layOut(elided, textRect.width());
            elided.draw(painter, position);
        }
        painter->restore();
        return true;
    }

    mutable QList<TextBox> m_boxes;
};

// The columns' header. Its height is fixed, so the size hint that QHeaderView works out anew
// from every label after each section resize is kept until the labels, font or style change;
// so is each label's size, which QHeaderView measures for the columns' widths and again for
// its size hint.
class ReportRowsHeader : public QHeaderView
{
public:
    explicit ReportRowsHeader(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        // As QTableView sets up its own header.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

    void setModel(QAbstractItemModel *model) override
    {
        if (model == this->model()) return;
        for (const QMetaObject::Connection &connection : std::as_const(m_connections))
            disconnect(connection);
        m_connections.clear();
        QHeaderView::setModel(model);
        forget();
        if (!model) return;
        const auto forget = [this] { this->forget(); };
        m_connections = {
            connect(model, &QAbstractItemModel::headerDataChanged, this, forget),
            connect(model, &QAbstractItemModel::columnsInserted, this, forget),
            connect(model, &QAbstractItemModel::columnsRemoved, this, forget),
            connect(model, &QAbstractItemModel::modelReset, this, forget),
            connect(model, &QAbstractItemModel::layoutChanged, this, forget),
        };
    }

    QSize sizeHint() const override
    {
        if (!m_hint.isValid()) m_hint = QHeaderView::sizeHint();
        return m_hint;
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        // The sort indicator takes room, and is shown or hidden without a signal.
        if (m_sizesSorted != isSortIndicatorShown()) {
            m_sizes.clear();
            m_context.clear();
            m_sizesSorted = isSortIndicatorShown();
        }
        const auto found = m_sizes.constFind(logicalIndex);
        if (found != m_sizes.cend()) return *found;
        const QSize size = measure(logicalIndex);
        m_sizes.insert(logicalIndex, size);
        return size;
    }

    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::PolishRequest:
        case QEvent::Polish:
            forget();
            break;
        default:
            break;
        }
        return QHeaderView::event(event);
    }

private:
    // A label's size as the style gives it, kept for the labels of every report table of the
    // session: the same text in the same fonts, under the same styles and style sheets (those
    // of the header and each widget it lies in, with their names and classes, which the sheets'
    // rules are matched against) is the same size. Labels with an icon or a size of their own
    // are left to the style.
    QSize measure(int logicalIndex) const
    {
        const QAbstractItemModel *model = this->model();
        if (!model || model->headerData(logicalIndex, orientation(), Qt::SizeHintRole).isValid() ||
            model->headerData(logicalIndex, orientation(), Qt::DecorationRole).isValid())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        ensurePolished();
        if (m_context.isEmpty()) m_context = context();
        const QVariant font = model->headerData(logicalIndex, orientation(), Qt::FontRole);
        const QString key =
            model->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() + QChar(0) +
            (font.isValid() && font.canConvert<QFont>() ? qvariant_cast<QFont>(font).toString()
                                                        : QString()) +
            QChar(0) + m_context;
        // The labels of a few score tables at most; started anew beyond.
        static QHash<QString, QSize> sizes;
        const auto found = sizes.constFind(key);
        if (found != sizes.cend()) return *found;
        const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        if (sizes.size() >= 1024) sizes.clear();
        sizes.insert(key, size);
        return size;
    }

    // What a label's size depends on besides its text and font.
    QString context() const
    {
        QString out = font().toString() + QChar(0) + QString::number(int(orientation())) +
                      QString::number(int(isSortIndicatorShown())) + QChar(0) +
                      QString::number(logicalDpiX()) + u'x' + QString::number(logicalDpiY()) +
                      QChar(0) + QApplication::style()->name() + QChar(0) + qApp->styleSheet();
        for (const QWidget *w = this; w; w = w->parentWidget()) {
            out += QChar(0) + QLatin1String(w->metaObject()->className()) + u'#' + w->objectName() +
                   u'{' + w->styleSheet() + u'}';
            for (const QByteArray &name : w->dynamicPropertyNames())
                out += QLatin1String(name) + u'=' + w->property(name).toString() + u';';
        }
        return out;
    }

    void forget()
    {
        m_hint = {};
        m_sizes.clear();
        m_context.clear();
    }

    mutable QString m_context;

    mutable QSize m_hint;
    mutable QHash<int, QSize> m_sizes;
    mutable bool m_sizesSorted = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace

ReportTextWidths &reportTextWidthsOf(const QFont &font)
{
    // The fonts last asked for at the back; the report views use a score of them, and the one
    // left out when there are more is the one asked for longest ago (never one in use).
    static QList<QPair<QFont, std::shared_ptr<ReportTextWidths>>> fonts;
    for (qsizetype i = fonts.size() - 1; i >= 0; --i) {
        if (fonts[i].first != font) continue;
        if (i != fonts.size() - 1) fonts.move(i, fonts.size() - 1);
        return *fonts.constLast().second;
    }
    constexpr qsizetype kKept = 32;
    if (fonts.size() == kKept) fonts.removeFirst();
    fonts.push_back({font, std::make_shared<ReportTextWidths>(font)});
    return *fonts.constLast().second;
}

ReportRowsView::ReportRowsView(ReportRowsModel *model, int rowHeight, QWidget *parent)
    : QTableView(parent)
    , m_model(model)
{
    setHorizontalHeader(new ReportRowsHeader(this));
    setItemDelegate(new ReportCellDelegate(this));
    // Before the rows are there: set after, the height is given to each row in turn, each
    // telling the table that it was resized.
    verticalHeader()->setDefaultSectionSize(rowHeight);
    setModel(model);
}

void ReportRowsView::setHintRange(int floor, int cap)
{
    m_floor = floor;
    m_cap = cap;
}

void ReportRowsView::updateGeometries()
{
    // While the table is being built and laid out hidden, each style, font and size change
    // would place the headers and scroll bars anew, walking every row each time; once, when it
    // is shown, does.
    if (!isVisible()) {
        m_geometriesPending = true;
        return;
    }
    m_geometriesPending = false;
    // Placing them again from the same sizes, counts, offsets and settings, with nothing moved
    // since, would place them where they are: skipped when the rows fit the table's height,
    // where QTableView would walk every row for it.
    const QList<int> placed = placement();
    if (!placed.isEmpty() && placed == m_placed) return;
    QTableView::updateGeometries();
    m_placed = placement();
}

QList<int> ReportRowsView::placement() const
{
    const QHeaderView *columns = horizontalHeader();
    const QHeaderView *rows = verticalHeader();
    const QRect port = viewport()->geometry();
    if (rows->length() > port.height() || rows->sectionsMoved() || columns->sectionsMoved())
        return {};
    const QSize max = maximumViewportSize();
    const QMargins margins = viewportMargins();
    QList<int> out{port.x(),
                   port.y(),
                   port.width(),
                   port.height(),
                   max.width(),
                   max.height(),
                   width(),
                   height(),
                   margins.left(),
                   margins.top(),
                   margins.right(),
                   margins.bottom(),
                   int(layoutDirection()),
                   int(horizontalScrollMode()),
                   int(verticalScrollMode()),
                   int(horizontalScrollBarPolicy()),
                   int(verticalScrollBarPolicy()),
                   cornerWidget() ? 1 : 0};
    for (const QHeaderView *header : {columns, rows}) {
        // QTableView asks a hidden header for no size.
        const QSize hint = header->isHidden() ? QSize() : header->sizeHint();
        const QRect at = header->geometry();
        out << int(header->isHidden()) << hint.width() << hint.height() << header->minimumWidth()
            << header->minimumHeight() << header->maximumWidth() << header->maximumHeight()
            << at.x() << at.y() << at.width() << at.height() << header->offset() << header->length()
            << header->count() << header->hiddenSectionCount();
    }
    for (const QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()})
        out << bar->minimum() << bar->maximum() << bar->pageStep() << bar->singleStep()
            << bar->value() << int(bar->isHidden());
    for (int c = 0; c < columns->count(); ++c)
        out << columns->sectionSize(c) << int(columns->isSectionHidden(c));
    return out;
}

void ReportRowsView::changeEvent(QEvent *event)
{
    // What the delegate adds to a text may change with the style or font.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        m_extra.reset();
        if (auto *cells = dynamic_cast<ReportCellDelegate *>(itemDelegate()))
            cells->forgetTextBoxes();
    }
    QTableView::changeEvent(event);
}

void ReportRowsView::showEvent(QShowEvent *event)
{
    if (m_geometriesPending) updateGeometries();
    QTableView::showEvent(event);
}

int ReportRowsView::sizeHintForColumn(int column) const
{
    // QTableView measures the first rows of a hidden table; a shown one, and one whose rows
    // are moved, hidden or scrolled, take its own way.
    const QHeaderView *rowsHeader = verticalHeader();
    if (isVisible() || !m_model || model() != m_model || column < 0 ||
        column >= m_model->columnCount() || rowsHeader->sectionsMoved() ||
        rowsHeader->hiddenSectionCount() > 0 || rowsHeader->visualIndexAt(0) > 0)
        return QTableView::sizeHintForColumn(column);
    ensurePolished();
    const int precision = horizontalHeader()->resizeContentsPrecision();
    const int rows = precision > 0 ? std::min(precision, m_model->rowCount()) : m_model->rowCount();
    QStyleOptionViewItem option;
    initViewItemOption(&option);

    // The cells' fonts as the delegate resolves them.
    std::array<std::optional<QFont>, 2> fonts;
    std::array<TextWidths *, 2> widths{};
    const auto fontSlot = [&](int row) -> int {
        const int slot = m_model->isStrongRow(row) ? 1 : 0;
        if (!fonts[slot]) {
            fonts[slot] = m_model->font(row).resolve(option.font);
            widths[slot] = &textWidthsOf(*fonts[slot]);
        }
        return slot;
    };

    // The delegate's hint of a one-line text is its shaped width rounded up plus what the
    // delegate adds (padding, margins), found from the first such text measured both ways and
    // kept for the other columns.
    std::optional<int> &extra = m_extra;
    std::array<QSet<QString>, 2> measured;
    // A cell's hint, or nothing when a cell of the same text and font was measured already.
    const auto measure = [&](int row, int slot, const QString &text,
                             bool plain) -> std::optional<int> {
        if (measured[slot].contains(text)) return std::nullopt;
        measured[slot].insert(text);
        if (plain && extra) return int(std::ceil(widths[slot]->natural(text))) + *extra;
        const QModelIndex index = m_model->index(row, column);
        const int width = itemDelegateForIndex(index)->sizeHint(option, index).width();
        if (plain) extra = width - int(std::ceil(widths[slot]->natural(text)));
        return width;
    };
    const auto result = [this](int hint) { return showGrid() ? hint + 1 : hint; };

    // Each cell's text with the widest its shaped line could be (infinite when that cannot be
    // told unshaped): first from the advances alone, then, for the cells that come up for
    // measuring, from the advances and kerning. A cell that may reach the cap (or whose width
    // cannot be told) is measured at once: when it reaches the cap, no other cell can widen
    // the column.
    struct Cell
    {
        int row;
        int slot;
        bool kerned;
        QString text;
    };
    QList<Cell> cells;
    cells.reserve(rows);
    using Bound = QPair<qreal, int>;
    QList<Bound> bounds;
    bounds.reserve(rows);
    int hint = 0;
    for (int row = 0; row < rows; ++row) {
        const int slot = fontSlot(row);
        QString text = m_model->text(row, column);
        const std::optional<qreal> sum = widths[slot]->advances(text);
        const qreal bound = sum ? *sum + advancesAllowance(*fonts[slot], text.size())
                                : std::numeric_limits<qreal>::infinity();
        if (!sum || int(std::ceil(bound)) + extra.value_or(0) >= m_cap) {
            if (const std::optional<int> width = measure(row, slot, text, bool(sum)))
                hint = std::max(hint, *width);
            if (hint >= m_cap) return result(hint);
        }
        bounds.push_back({bound, row});
        cells.push_back({row, slot, !sum, std::move(text)});
    }
    // The widest bound on top; of equal ones the first row.
    const auto lower = [](const Bound &a, const Bound &b) {
        return a.first < b.first || (a.first == b.first && a.second > b.second);
    };
    std::make_heap(bounds.begin(), bounds.end(), lower);

    while (!bounds.isEmpty() && hint < m_cap) {
        std::pop_heap(bounds.begin(), bounds.end(), lower);
        const auto [bound, row] = bounds.takeLast();
        Cell &cell = cells[row];
        const bool plain = std::isfinite(bound);
        if (plain && extra && int(std::ceil(bound)) + *extra <= std::max(hint, m_floor)) break;
        if (!cell.kerned) {
            cell.kerned = true;
            const qreal estimate = *widths[cell.slot]->estimate(cell.text);
            bounds.push_back(
                {estimate + estimateAllowance(*fonts[cell.slot], cell.text.size()), row});
            std::push_heap(bounds.begin(), bounds.end(), lower);
            continue;
        }
        if (const std::optional<int> width = measure(row, cell.slot, cell.text, plain))
            hint = std::max(hint, *width);
    }
    return result(hint);
}

} // namespace mirvanto
