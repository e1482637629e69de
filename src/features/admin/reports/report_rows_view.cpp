#include "features/admin/reports/report_rows_view.h"

#include "features/admin/reports/report_tables.h"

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

// The widths of lines of text in one font. estimate() adds up the characters' advances and
// the kerning of each pair of neighbours, each pair shaped once, which is the shaped width of a
// line of printable ASCII. Texts whose glyphs may change with their context have none: other
// characters, "<" and ">" (arrows), an "x" with digits (Inter's multiplication sign in "1x2").
// natural() is the shaped width as the style measures a cell's text. glyphs() places such a
// line's glyphs as shaping does, for the lines whose pairs were each found to shape as their
// own two glyphs (a hyphen after a capital or a digit, for one, takes another glyph in Inter).
class TextWidths
{
public:
    explicit TextWidths(const QFont &font)
        : m_font(font)
        , m_metrics(font)
        , m_kerning(kSlots * kSlots, kUnknown)
    {
        m_advances.fill(kUnknown);
        m_glyphs.fill(kNoGlyph);
    }

    static bool canEstimate(const QString &text)
    {
        bool digit = false;
        bool times = false;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < kFirst || u >= kFirst + kCount || u == u'<' || u == u'>') return false;
            digit = digit || (u >= u'0' && u <= u'9');
            times = times || u == u'x';
        }
        return !(digit && times);
    }

    // The characters' advances alone: kerning can make the shaped line a little wider.
    std::optional<qreal> advances(const QString &text)
    {
        if (!canEstimate(text)) return std::nullopt;
        qreal sum = 0;
        for (const QChar c : text)
            sum += advance(int(c.unicode()) - kFirst);
        return sum;
    }

    std::optional<qreal> estimate(const QString &text)
    {
        if (!canEstimate(text)) return std::nullopt;
        qreal sum = 0;
        int previous = -1;
        for (const QChar c : text) {
            const int i = int(c.unicode()) - kFirst;
            sum += advance(i);
            if (previous >= 0) sum += kerning(previous, i);
            previous = i;
        }
        return sum;
    }

    // A line of such text (and the ellipsis) as shaping sets it: each character's glyph in
    // its context, placed after the advances (kerning included) of those before it, all
    // taken from its pairs of neighbours shaped once, and from threes around a glyph that its
    // left neighbour changed (Inter's raised hyphen after a capital or a digit). False when a
    // character has no glyph in the font or its context reaches further. `advance` is the
    // line's advance, trailing blanks included, and `overhang` how far its last glyph reaches
    // past it: a laid out line's natural width is the two added.
    bool glyphs(const QString &text, QList<quint32> &indexes, QList<QPointF> &positions,
                qreal &advance, qreal &overhang)
    {
        if (text.isEmpty()) return false;
        bool digit = false;
        bool times = false;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (slotOf(c) < 0) return false;
            digit = digit || (u >= u'0' && u <= u'9');
            times = times || u == u'x';
        }
        // Besides the pairs, ":-)" makes a smiley, and punctuation between capitals or digits
        // takes its raised form across blanks ("0 - 4").
        if ((digit && times) || text.contains(QLatin1String(":-"))) return false;
        const auto punctuation = [&text](qsizetype i) {
            if (i < 0 || i >= text.size()) return false;
            const QChar c = text.at(i);
            return !c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QChar(u'\x2026');
        };
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text.at(i) == QLatin1Char(' ') && (punctuation(i - 1) || punctuation(i + 1)))
                return false;
        const qsizetype n = text.size();
        indexes.resize(n);
        positions.resize(n);
        qreal x = 0;
        overhang = 0;
        // The glyph of character i, and whether its left neighbour made it another than its
        // own (whose advance and right neighbour's glyph then come from the three shaped).
        quint32 glyph = glyphOf(slotOf(text.at(0)));
        bool substituted = false;
        for (qsizetype i = 0; i < n; ++i) {
            if (glyph == 0) return false;
            indexes[i] = glyph;
            positions[i] = QPointF(x, 0);
            const int slot = slotOf(text.at(i));
            qreal step = 0;
            quint32 next = 0;
            if (i + 1 == n) {
                // The last glyph's advance as shaped after its left neighbour: alone, some
                // glyphs round to another pixel.
                const Shaped &end = i > 0 ? shaped(slotOf(text.at(i - 1)), slot) : shaped(slot);
                if (!end.valid) return false;
                step = end.lastAdvance;
                overhang = end.overhang;
            } else {
                const int right = slotOf(text.at(i + 1));
                // What makes a glyph another may look past blanks ("0- a" keeps its hyphen).
                if (substituted && text.at(i + 1) == QLatin1Char(' ')) return false;
                const Shaped &shape =
                    substituted ? shaped(slotOf(text.at(i - 1)), slot, right) : shaped(slot, right);
                const qsizetype at = substituted ? 1 : 0;
                if (!shape.valid || shape.glyphs[at] != glyph ||
                    (substituted && shape.glyphs[0] != indexes[i - 1]))
                    return false;
                step = shape.advances[at];
                next = shape.glyphs[at + 1];
                const bool nextSubstituted = next != glyphOf(right);
                // Of the glyphs made another by their left neighbour, only the hyphen's takes no
                // more than its two neighbours into account (brackets look further); and one
                // after another made so is not kept.
                if (nextSubstituted && (substituted || text.at(i + 1) != QLatin1Char('-')))
                    return false;
                substituted = nextSubstituted;
            }
            x += step;
            glyph = next;
        }
        advance = x;
        return true;
    }

    // The text cut at the right to fit `width` with an ellipsis, as QFontMetrics::elidedText
    // cuts it: before the first character at whose end the line reaches the width left beside
    // the ellipsis. None when glyphs() cannot place the text.
    std::optional<QString> elidedRight(const QString &text, int width)
    {
        QList<quint32> ids;
        QList<QPointF> places;
        qreal advance = 0;
        qreal overhang = 0;
        if (!glyphs(text, ids, places, advance, overhang)) return std::nullopt;
        if (advance <= width || text.size() <= 1) return text;
        const qreal available = width - this->advance(kEllipsis);
        if (available < 0) return QString();
        qreal reached = 0;
        qsizetype cut = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            cut = i;
            reached += (i + 1 < text.size() ? places[i + 1].x() : advance) - places[i].x();
            if (reached >= available) break;
        }
        return text.left(cut) + at(kEllipsis);
    }

    // A one-line layout's height (its bounding box's, rounded) and its baseline, the same for
    // every line of the font's own glyphs.
    int lineHeight()
    {
        lineMetrics();
        return m_lineHeight;
    }
    qreal ascent()
    {
        lineMetrics();
        return m_ascent;
    }

    const QRawFont &rawFont()
    {
        if (!m_raw) m_raw = QRawFont::fromFont(m_font);
        return *m_raw;
    }

    qreal natural(const QString &text)
    {
        // A line of plain characters is measured from its glyphs, unshaped.
        QList<quint32> ids;
        QList<QPointF> places;
        qreal advance = 0;
        qreal overhang = 0;
        if (glyphs(text, ids, places, advance, overhang)) return advance + overhang;
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        QTextLayout layout(text, m_font);
        layout.setTextOption(option);
        qreal width = 0;
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(kUnbounded);
            width = std::max(width, line.naturalTextWidth());
        }
        layout.endLayout();
        return width;
    }

private:
    static constexpr int kFirst = 0x20;
    static constexpr int kCount = 0x7f - kFirst;
    // The printable ASCII characters, then the ellipsis of elided texts.
    static constexpr int kEllipsis = kCount;
    static constexpr int kSlots = kCount + 1;
    static constexpr qreal kUnknown = std::numeric_limits<qreal>::quiet_NaN();
    static constexpr quint32 kNoGlyph = std::numeric_limits<quint32>::max();
    // As the style lays a cell's text out to measure it: in one line as long as it takes.
    static constexpr int kUnbounded = INT_MAX / 256;

    static QChar at(int i)
    {
        return i == kEllipsis ? QChar(u'\x2026') : QChar(char16_t(kFirst + i));
    }

    // A character's slot, or -1 for one without (other characters, and "<" and ">", which
    // make arrows with their neighbours).
    static int slotOf(QChar c)
    {
        const char16_t u = c.unicode();
        if (u == u'\x2026') return kEllipsis;
        if (u < kFirst || u >= kFirst + kCount || u == u'<' || u == u'>') return -1;
        return int(u) - kFirst;
    }

    void lineMetrics()
    {
        if (m_lineHeight >= 0) return;
        QTextLayout layout(QStringLiteral("x"), m_font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(kUnbounded);
        layout.endLayout();
        m_lineHeight = layout.boundingRect().size().toSize().height();
        m_ascent = line.ascent();
    }

    quint32 glyphOf(int i)
    {
        quint32 &g = m_glyphs[size_t(i)];
        if (g == kNoGlyph) {
            const QChar c = at(i);
            const QList<quint32> found = rawFont().glyphIndexesForString(QString(c));
            g = found.size() == 1 ? found.first() : 0;
        }
        return g;
    }

    // Two or three characters shaped in a line of their own: their glyphs, the advance of
    // each (kerning with the next included) and the last one's advance alone.
    struct Shaped
    {
        bool valid = false;
        std::array<quint32, 3> glyphs{};
        std::array<qreal, 3> advances{};
        qreal lastAdvance = 0;
        qreal overhang = 0;
    };

    Shaped shape(const QString &text)
    {
        Shaped out;
        QTextLayout layout(text, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) line.setLineWidth(kUnbounded);
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (!line.isValid() || runs.size() != 1 || runs.first().rawFont() != rawFont()) return out;
        const QList<quint32> ids = runs.first().glyphIndexes();
        const QList<QPointF> places = runs.first().positions();
        if (ids.size() != text.size() || places.size() != text.size()) return out;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (places[i].y() != places[0].y()) return out;
            out.glyphs[size_t(i)] = ids[i];
            if (i > 0) out.advances[size_t(i - 1)] = places[i].x() - places[i - 1].x();
        }
        out.lastAdvance = line.horizontalAdvance() - (places.last().x() - places.first().x());
        out.overhang = line.naturalTextWidth() - line.horizontalAdvance();
        out.valid = true;
        return out;
    }

    const Shaped &shaped(int slot)
    {
        std::optional<Shaped> &single = m_singles[size_t(slot)];
        if (!single) single = shape(QString(at(slot)));
        return *single;
    }

    const Shaped &shaped(int left, int right)
    {
        const int key = left * kSlots + right;
        auto found = m_pairs.find(key);
        if (found == m_pairs.end()) {
            const QChar chars[2] = {at(left), at(right)};
            found = m_pairs.insert(key, shape(QString(chars, 2)));
        }
        return *found;
    }

    const Shaped &shaped(int left, int middle, int right)
    {
        const int key = (left * kSlots + middle) * kSlots + right;
        auto found = m_triples.find(key);
        if (found == m_triples.end()) {
            const QChar chars[3] = {at(left), at(middle), at(right)};
            found = m_triples.insert(key, shape(QString(chars, 3)));
        }
        return *found;
    }

    qreal advance(int i)
    {
        qreal &a = m_advances[i];
        if (std::isnan(a)) a = m_metrics.horizontalAdvance(at(i));
        return a;
    }

    qreal kerning(int left, int right)
    {
        qreal &k = m_kerning[size_t(left) * kSlots + size_t(right)];
        if (std::isnan(k)) {
            const QChar pair[2] = {at(left), at(right)};
            k = m_metrics.horizontalAdvance(QString(pair, 2)) - advance(left) - advance(right);
        }
        return k;
    }

    QFont m_font;
    QFontMetricsF m_metrics;
    std::array<qreal, kSlots> m_advances;
    std::vector<qreal> m_kerning;
    std::array<quint32, kSlots> m_glyphs;
    // Pairs and, after a glyph its neighbour changed, threes of characters, once shaped.
    std::array<std::optional<Shaped>, kSlots> m_singles;
    QHash<int, Shaped> m_pairs;
    QHash<int, Shaped> m_triples;
    std::optional<QRawFont> m_raw;
    int m_lineHeight = -1;
    qreal m_ascent = 0;
};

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

TextWidths &textWidthsOf(const QFont &font);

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

private:
    static bool isPlainText(const QStyleOptionViewItem &opt)
    {
        constexpr QStyle::State other = QStyle::State_Selected | QStyle::State_HasFocus |
                                        QStyle::State_MouseOver | QStyle::State_Editing;
        return !(opt.state & other) && opt.features == QStyleOptionViewItem::HasDisplay &&
               opt.showDecorationSelected && opt.direction == Qt::LeftToRight &&
               !opt.text.isEmpty() && !opt.text.contains(QChar::LineSeparator) &&
               !opt.text.contains(QLatin1Char('\x9c'));
    }

    // False, having painted nothing, when the text takes more than one line.
    static bool paintText(QPainter *painter, const QStyleOptionViewItem &opt, QStyle *style)
    {
        const QWidget *widget = opt.widget;
        // With the decoration shown selected, the text box is the item's box less the item
        // rule's padding and border, whatever the text: asking without it spares its layout.
        QStyleOptionViewItem bare = opt;
        bare.text.clear();
        bare.features = QStyleOptionViewItem::None;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &bare, widget)
                                   .adjusted(margin, 0, -margin, 0);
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
};

// The columns' header. Its height is fixed, so the size hint that QHeaderView works out anew
// from every label after each section resize is kept until the labels, font or style change.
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
        m_hint = {};
        if (!model) return;
        const auto forget = [this] { m_hint = {}; };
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
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::PolishRequest:
        case QEvent::Polish:
            m_hint = {};
            break;
        default:
            break;
        }
        return QHeaderView::event(event);
    }

private:
    mutable QSize m_hint;
    QList<QMetaObject::Connection> m_connections;
};

// The text widths of a font, its characters' advances and pairs' kerning learnt as they are
// asked for: they are the font's, kept for every table of the session (a few fonts at most).
TextWidths &textWidthsOf(const QFont &font)
{
    static QList<QPair<QFont, std::shared_ptr<TextWidths>>> fonts;
    for (const auto &[known, widths] : std::as_const(fonts))
        if (known == font) return *widths;
    constexpr qsizetype kKept = 8;
    if (fonts.size() == kKept) fonts.removeFirst();
    fonts.push_back({font, std::make_shared<TextWidths>(font)});
    return *fonts.constLast().second;
}

} // namespace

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
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        m_extra.reset();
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

    // Each cell's text with the widest its shaped line could be (infinite when that cannot be
    // told unshaped): first from the advances alone, then, for the cells that come up for
    // measuring, from the advances and kerning.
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
    for (int row = 0; row < rows; ++row) {
        const int slot = fontSlot(row);
        QString text = m_model->text(row, column);
        const std::optional<qreal> sum = widths[slot]->advances(text);
        const qreal bound = sum ? *sum + advancesAllowance(*fonts[slot], text.size())
                                : std::numeric_limits<qreal>::infinity();
        bounds.push_back({bound, row});
        cells.push_back({row, slot, !sum, std::move(text)});
    }
    // The widest bound on top; of equal ones the first row.
    const auto lower = [](const Bound &a, const Bound &b) {
        return a.first < b.first || (a.first == b.first && a.second > b.second);
    };
    std::make_heap(bounds.begin(), bounds.end(), lower);

    // The delegate's hint of a one-line text is its shaped width rounded up plus what the
    // delegate adds (padding, margins), found from the first such text measured both ways and
    // kept for the other columns.
    int hint = 0;
    std::optional<int> &extra = m_extra;
    std::array<QSet<QString>, 2> measured;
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
        if (measured[cell.slot].contains(cell.text)) continue;
        measured[cell.slot].insert(cell.text);
        int width = 0;
        if (plain && extra) {
            width = int(std::ceil(widths[cell.slot]->natural(cell.text))) + *extra;
        } else {
            const QModelIndex index = m_model->index(row, column);
            width = itemDelegateForIndex(index)->sizeHint(option, index).width();
            if (plain) extra = width - int(std::ceil(widths[cell.slot]->natural(cell.text)));
        }
        hint = std::max(hint, width);
    }
    return showGrid() ? hint + 1 : hint;
}

} // namespace mirvanto
