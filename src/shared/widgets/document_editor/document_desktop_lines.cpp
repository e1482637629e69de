/*
 * Shows a document's lines as a table that is painted, not built from widgets: the view holds
 * geometry, hover and press state, and the delegate reads them back while drawing cells. Model
 * signals keep a per-row list of measured text widths in step with the rows, and the height and
 * column widths follow from it. Appended rows are marked so that the next layout repaints only
 * them. A left press and release on the same cell becomes a call on the model's line actions. The
 * delegate must exist before the columns are first fitted, because it does the measuring.
 */
#include "shared/widgets/document_editor/document_desktop_lines.h"

#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_table_head.h"
#include "shared/widgets/document_editor/document_editor_widths.h"
#include "shared/widgets/document_editor/document_highlight_fades.h"
#include "shared/widgets/document_editor/document_lines_model.h"
#include "shared/widgets/document_editor/document_theme.h"
#include "shared/widgets/document_editor/document_wheel.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <cmath>
#include <utility>

namespace mirvanto {

namespace {

// Inset on each side of a cell's content. The delegate subtracts it twice from the cell width and
// fitFigureColumns adds it twice, so both must use the same value or fitted figures would be
// elided.
constexpr int kCellPadding = 8;
constexpr int kRemoveBox = 34;
constexpr int kRemoveGlyph = 20;
constexpr int kChevron = 14;

// The three fonts are built on first use and then stay the same for the whole run. CellTexts
// relies on this: its entries are keyed by text alone within a font, so a font that changed later
// would leave stale widths and layouts behind.
const QFont &bodyFont()
{
    static const QFont font = AppTextStyles::body().font();
    return font;
}

const QFont &bodyStrongFont()
{
    static const QFont font = AppTextStyles::body().withWeight(600).font();
    return font;
}

const QFont &captionFont()
{
    static const QFont font = AppTextStyles::caption().font();
    return font;
}

// The numeric values index CellTexts::m_known, so they must stay 0, 1 and 2 unless that array
// changes too. A new role also needs a case in fontOf, which otherwise falls back to the body
// font.
enum class CellFont { body = 0, strong, caption };

const QFont &fontOf(CellFont role)
{
    switch (role) {
    case CellFont::strong:
        return bodyStrongFont();
    case CellFont::caption:
        return captionFont();
    default:
        return bodyFont();
    }
}

// The cell texts measured and laid out once: every repaint of the lines (a fade frame, a hover,
// a redraw after an edit) draws the same few hundred texts again.
class CellTexts
{
public:
    // One measured text: its unelided width in pixels, which decides between drawing it whole and
    // eliding it, and the prepared layout for drawing it whole.
    struct Text
    {
        qreal advance = 0;
        QStaticText layout;
    };

    // Returns the entry for a text, measuring it on first use. The reference points into the hash,
    // so it holds only until the next call, which may insert or clear; callers use it at once and
    // don't keep it.
    const Text &get(CellFont role, const QString &text)
    {
        QHash<QString, Text> &cache = m_known[int(role)];
        if (const auto it = cache.constFind(text); it != cache.constEnd()) return *it;
        // Bounds memory as figures are edited over time. The whole cache of that font is dropped
        // once it holds more than 8192 texts and a new one arrives; texts still on show are simply
        // measured again at their next paint.
        if (cache.size() > 8192) cache.clear();
        const QFont &font = fontOf(role);
        Text cell;
        cell.advance = QFontMetricsF(font).horizontalAdvance(text);
        cell.layout.setText(text);
        // Plain text keeps characters such as "<" literal, so what is drawn matches the width
        // measured above. Preparing comes last because it lays out the text and format set so far,
        // for an unscaled painter and this font.
        cell.layout.setTextFormat(Qt::PlainText);
        cell.layout.prepare(QTransform(), font);
        return *cache.insert(text, cell);
    }

private:
    QHash<QString, Text> m_known[3];
};

// The chip's box in a currency cell of `rect`.
QRect chipBox(const QRect &rect, const QString &code, bool menu)
{
    // Painting and hit testing both take the chip from here, so the clickable area matches what is
    // drawn. Example: a code 24.3 wide becomes 25, plus 2 and 14 for the chevron makes 41; in a
    // cell 80 wide the limit is 80 - 16 = 64, so it stays 41. An empty code gives an empty
    // rectangle, which callers take as no chip.
    if (code.isEmpty()) return {};
    const QFontMetricsF metrics(bodyFont());
    int width = int(std::ceil(metrics.horizontalAdvance(code)));
    if (menu) width += 2 + kChevron;
    const int height = AppTextStyles::body().lineHeightPx() + 4;
    return QRect(rect.left() + kCellPadding, rect.top() + (rect.height() - height) / 2,
                 std::min(width, rect.width() - kCellPadding * 2), height);
}

// Draws each cell from the model's line and from the view's state (stripes, fades, hover, press).
// It also owns the text cache, so measuring for column widths and painting share the same entries.
class DesktopLinesDelegate : public QStyledItemDelegate
{
public:
    explicit DesktopLinesDelegate(DocumentDesktopLines *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return QSize(DocumentLinesModel::columnWidth(index.column()),
                     DocumentDesktopLines::kRowHeight);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const DocumentLinesModel *model = m_view->linesModel();
        // The row is used to fetch the line directly from the model, so an index past the current
        // rows must stop here.
        if (index.row() >= model->rowCount()) return;
        const DocumentTheme theme = DocumentTheme::current();
        const TilloraDocumentLine &line = model->line(index.row());
        const DocumentLineActions &actions = model->actions();
        const QRect rect = option.rect;

        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The layers go from bottom to top: row background, highlight fade, selection tint, hover
        // or press tint, then content. The tints are translucent, so painting the background later
        // would wipe them out.
        p->fillRect(rect, m_view->stripedRows() ? theme.stripe(index.row()) : theme.surface);
        if (const std::optional<QColor> fade = m_view->fades()->colorAt(index.row()))
            p->fillRect(rect, *fade);
        // Selection comes from the line's own flag, as the view's selection mode is off. The tint
        // covers every cell of the row, and the 3 pixel bar is drawn only in the number column.
        if (line.selected) {
            p->fillRect(rect, withAlpha(theme.primary, 0.10));
            if (index.column() == DocumentLinesModel::numberColumn)
                p->fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), theme.primary);
        }
        // The pressed tint needs the pointer on the pressed cell as well: dragging off removes it
        // and coming back restores it, in step with mouseReleaseEvent, which taps only when both
        // ends are on the same cell.
        const bool tappable = m_view->cellTappable(index);
        if (tappable && m_view->hoveredIndex() == index) {
            const bool pressed = m_view->pressedIndex() == index;
            p->fillRect(rect, withAlpha(theme.text, pressed ? 0.08 : 0.04));
        }

        const QColor color = line.color.value_or(theme.text);
        const QRect inner = rect.adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding);
        const int column = index.column();
        switch (column) {
        case DocumentLinesModel::nameColumn:
            paintName(p, inner, line, theme);
            break;
        case DocumentLinesModel::currencyColumn:
            paintCurrency(p, rect, line, actions.currencyMenu(), theme);
            break;
        case DocumentLinesModel::totalColumn:
            // The total uses the strong font, and fitFigureColumns measures this column with the
            // same one. Changing the font in one place only would cut wide totals or leave the
            // column too wide.
            drawText(p, inner, CellFont::strong, color, index.data().toString(),
                     Qt::AlignRight | Qt::AlignVCenter);
            break;
        case DocumentLinesModel::actionsColumn:
            if (actions.canRemove()) paintRemove(p, index.row());
            break;
        default:
            drawText(p, inner, CellFont::body, color, index.data().toString(),
                     Qt::AlignLeft | Qt::AlignVCenter);
            break;
        }
        p->restore();
    }

private:
    void drawText(QPainter *p, const QRect &rect, CellFont role, const QColor &color,
                  const QString &text, Qt::Alignment alignment) const
    {
        if (text.isEmpty()) return;
        const QFont &font = fontOf(role);
        p->setFont(font);
        p->setPen(color);
        const CellTexts::Text &cell = m_texts.get(role, text);
        // A text exactly as wide as the cell is still drawn whole. The elided form is worked out
        // at each paint rather than cached, since it depends on the column width as well as on the
        // text.
        if (cell.advance > rect.width()) {
            const QString shown =
                QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
            p->drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
            return;
        }
        // Where QPainter::drawText would put a single line that fits.
        qreal x = rect.left();
        // Example: in a rectangle starting at 100 and 120 wide, a text 50 wide starts at 170 when
        // right-aligned and at 135 when centred. Left alignment keeps 100.
        if (alignment & Qt::AlignRight)
            x += rect.width() - cell.advance;
        else if (alignment & Qt::AlignHCenter)
            x += (rect.width() - cell.advance) / 2;
        // The text is centred vertically whatever the alignment argument says; that flag's
        // vertical part matters only to the elided branch above.
        const qreal y = rect.top() + (rect.height() - QFontMetricsF(font).height()) / 2;
        p->drawStaticText(QPointF(x, y), cell.layout);
    }

    void paintName(QPainter *p, const QRect &inner, const TilloraDocumentLine &line,
                   const DocumentTheme &theme) const
    {
        const QColor color = line.color.value_or(theme.text);
        const QString subtitle = line.subtitle.trimmed();
        const int nameHeight = AppTextStyles::body().lineHeightPx();
        if (subtitle.isEmpty()) {
            drawText(p, inner, CellFont::strong, color, line.name,
                     Qt::AlignLeft | Qt::AlignVCenter);
            return;
        }
        const int subHeight = AppTextStyles::caption().lineHeightPx();
        // Name and subtitle are centred as one block. Example: with 36 pixels inside the padding
        // and line heights of 20 and 14, one pixel is left above, the name takes the next 20 and
        // the subtitle follows directly. A blank subtitle was handled above, where the name gets
        // the full height.
        const int top = inner.top() + (inner.height() - nameHeight - subHeight) / 2;
        drawText(p, QRect(inner.left(), top, inner.width(), nameHeight), CellFont::strong, color,
                 line.name, Qt::AlignLeft | Qt::AlignVCenter);
        const QColor subColor = line.color ? withAlpha(*line.color, 0.74) : theme.muted;
        drawText(p, QRect(inner.left(), top + nameHeight, inner.width(), subHeight),
                 CellFont::caption, subColor, subtitle, Qt::AlignLeft | Qt::AlignVCenter);
    }

    void paintCurrency(QPainter *p, const QRect &rect, const TilloraDocumentLine &line, bool menu,
                       const DocumentTheme &theme) const
    {
        const QString code = currencyLabel(line.currency);
        const QRect chip = chipBox(rect, code, menu);
        if (chip.isEmpty()) return;
        // Takes back the gap and chevron that chipBox added, so a chip that was limited by a
        // narrow cell elides its code instead of running under the chevron.
        const int textWidth = menu ? chip.width() - 2 - kChevron : chip.width();
        drawText(p, QRect(chip.left(), chip.top(), textWidth, chip.height()), CellFont::body,
                 theme.text, code, Qt::AlignLeft | Qt::AlignVCenter);
        if (menu) {
            // QRect::right() is the last pixel inside, hence the + 1. Example: a chip at 108 and
            // 41 wide has right() 148, so the chevron starts at 135, two pixels after the 25 pixel
            // code that ends at 133.
            const QRectF glyph(chip.right() + 1 - kChevron,
                               chip.top() + (chip.height() - kChevron) / 2.0, kChevron, kChevron);
            paintGlyph(*p, glyph, QStringLiteral("expand_more"), theme.muted, kChevron);
        }
    }

    void paintRemove(QPainter *p, int row) const
    {
        const QRect box = m_view->removeButtonRect(row);
        const QPersistentModelIndex hovered = m_view->hoveredIndex();
        // The highlight needs the pointer inside the button itself, not just in the cell. hoverPos
        // and the box are both in viewport coordinates, so they compare directly.
        if (hovered.isValid() && hovered.row() == row &&
            hovered.column() == DocumentLinesModel::actionsColumn &&
            box.contains(m_view->hoverPos())) {
            const bool pressed = m_view->pressedIndex() == hovered;
            QPainterPath shape;
            shape.addRoundedRect(QRectF(box), AppRadii::menuItem, AppRadii::menuItem);
            p->fillPath(shape, withAlpha(DocumentTheme::current().primary, pressed ? 0.08 : 0.06));
        }
        paintGlyph(*p, QRectF(box), QStringLiteral("delete_outline"), kTilloraDanger, kRemoveGlyph);
    }

public:
    // Lets the view measure with the same cache that painting uses; a figure measured for its
    // column width is then already laid out when it is drawn.
    qreal advance(CellFont role, const QString &text) const
    {
        return m_texts.get(role, text).advance;
    }

private:
    DocumentDesktopLines *m_view;
    mutable CellTexts m_texts;
};

void paintGridLine(QPainter &p, const QRectF &line, const QColor &color)
{
    fillDocumentLine(p, line, color);
}

} // namespace

// --- head row ----------------------------------------------------------------------------------

DocumentTableHeader::DocumentTableHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("documentLinesHead"));
    setSectionsClickable(false);
    setHighlightSections(false);
    setMinimumSectionSize(0);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setStyleSheet(QStringLiteral("QHeaderView { background: transparent; border: none; }"));
    followTheme(this, [this] { viewport()->update(); });
}

QSize DocumentTableHeader::sizeHint() const
{
    // The table reads only the head row's height (its width is the table's own): the captions
    // are not measured for a width nothing reads each time the rows grow.
    return QSize(length(), DocumentDesktopLines::kHeadHeight);
}

void DocumentTableHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const DocumentTheme theme = DocumentTheme::current();
    painter->save();
    // The surface goes under the header colour, so a translucent header colour blends with it and
    // not with whatever lies behind the transparent header.
    painter->fillRect(rect, theme.surface);
    painter->fillRect(rect, theme.header);
    TilloraTableHead::Options options;
    options.numeric = logicalIndex == DocumentLinesModel::totalColumn;
    options.centered = logicalIndex == DocumentLinesModel::actionsColumn;
    options.color = theme.muted;
    options.height = DocumentDesktopLines::kHeadHeight;
    TilloraTableHead::paintLabel(*painter, rect, DocumentLinesModel::headLabel(logicalIndex),
                                 options);
    painter->restore();
}

void DocumentTableHeader::paintEvent(QPaintEvent *event)
{
    // Lines are drawn after the sections, whose fills would otherwise cover them.
    QHeaderView::paintEvent(event);
    const DocumentTheme theme = DocumentTheme::current();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const double w = DocumentDesktopLines::kGridWidth;
    paintGridLine(p, QRectF(0, 0, viewport()->width(), w), theme.border);
    bool first = true;
    // Walks the columns in their shown order and gives each visible one a line at its left edge,
    // except the first. Hidden columns must not count as first, or the next visible one would get
    // a line at the table's outer edge.
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical)) continue;
        if (!first)
            paintGridLine(p, QRectF(sectionViewportPosition(logical), 0, w, height()),
                          theme.border);
        first = false;
    }
}

// --- table -------------------------------------------------------------------------------------

DocumentDesktopLines::DocumentDesktopLines(DocumentLinesModel *model, DocumentHighlightFades *fades,
                                           QWidget *parent)
    : QTableView(parent)
    , m_model(model)
    , m_fades(fades)
    , m_header(new DocumentTableHeader(this))
{
    setObjectName(QStringLiteral("documentLinesTable"));
    setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));
    setHorizontalHeader(m_header);
    // The model must be set before the per-column modes below, because the header has no sections
    // to configure until then.
    setModel(model);
    m_delegate = new DesktopLinesDelegate(this);
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(0);
    // Rows must keep exactly kRowHeight: updateHeight, the fade repaints and the bottom border all
    // compute with that constant and don't ask the header for it.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    for (int c = 0; c < DocumentLinesModel::columnCountValue; ++c) {
        if (c == DocumentLinesModel::nameColumn) {
            m_header->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            m_header->setSectionResizeMode(c, QHeaderView::Fixed);
            m_header->resizeSection(c, DocumentLinesModel::columnWidth(c));
        }
    }
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bars are needed because updateHeight makes the table as high as its rows; wheel
    // events are handed on by wheelEvent.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    // Moves must arrive with no button down, or hover tints and the hand cursor would follow only
    // during a press.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Growing by rows at the bottom changes nothing painted above them.
    setAttribute(Qt::WA_StaticContents);
    viewport()->setAttribute(Qt::WA_StaticContents);

    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_appendedFrom = -1;
        m_rowFigures.clear();
        updateHeight();
        updateColumns();
    });
    // Any layout still due is done first, so the next one is only for the appended rows.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this] { executeDelayedItemsLayout(); });
    // Appended lines: the rows above stay as they are and only the new ones are painted. A
    // hover or press under way ends as a reset ends it.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // Only the first append since the last layout sets the mark, so it stays at the
                // topmost new row. Rows inserted in the middle leave it at -1, and the next layout
                // is a full one.
                if (last == m_model->rowCount() - 1 && m_appendedFrom < 0) m_appendedFrom = first;
                // Makes room at the same position so later rows keep their measurements. Example:
                // 5 measured rows and an insert at 5 to 6 give 7 entries, of which only 2 are
                // empty and get measured. If the list is shorter than that position,
                // fitFigureColumns rebuilds it.
                if (first <= m_rowFigures.size())
                    m_rowFigures.insert(first, last - first + 1, std::nullopt);
                if (m_hovered.isValid()) viewport()->update(visualRect(m_hovered));
                m_hovered = QPersistentModelIndex();
                m_pressed = QPersistentModelIndex();
                updateHeight();
                updateColumns();
            });
    // Anything else moves rows: the next layout repaints them all.
    const auto movedRows = [this] {
        // The measurements are stored by row number, so once rows move they may belong to other
        // lines. Clearing them makes the next fitFigureColumns measure every row again.
        m_appendedFrom = -1;
        m_rowFigures.clear();
    };
    connect(model, &QAbstractItemModel::rowsRemoved, this, movedRows);
    connect(model, &QAbstractItemModel::rowsMoved, this, movedRows);
    connect(model, &QAbstractItemModel::layoutChanged, this, movedRows);
    connect(model, &QAbstractItemModel::columnsInserted, this, movedRows);
    connect(model, &QAbstractItemModel::columnsRemoved, this, movedRows);
    // The view repaints the changed rows itself; a figure may need a wider column.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    // The range check matters because the list may be empty or short until the
                    // next fit; entries that don't exist will be measured then anyway.
                    if (row >= 0 && row < m_rowFigures.size()) m_rowFigures[row].reset();
                }
                updateColumns();
            });
    // A fade frame paints only the rows it moved.
    connect(fades, &DocumentHighlightFades::changed, viewport(), [this] {
        if (!isVisible()) return;
        // The rows reported by the fades may lie past the end of the model by now, so each is
        // checked before its strip is repainted.
        for (const int row : m_fades->movedRows()) {
            if (row < m_model->rowCount())
                viewport()->update(
                    QRect(0, rowViewportPosition(row), viewport()->width(), kRowHeight));
        }
    });
    followTheme(this, [this] { viewport()->update(); });
    updateHeight();
    updateColumns();
}

void DocumentDesktopLines::setStripedRows(bool striped)
{
    if (m_striped == striped) return;
    m_striped = striped;
    viewport()->update();
}

void DocumentDesktopLines::updateColumns()
{
    // Decides visibility from the table's own width and, for the discount, also from whether a
    // line has one. In each test below, "hidden equals wanted" means the state is wrong: hidden
    // but wanted, or shown but not wanted. Columns already right are left alone, which avoids
    // needless relayouts.
    const int width = DocumentEditorWidths::ownWidth(this);
    const bool units = DocumentEditorWidths::tableShowsUnitColumns(width);
    const bool discount =
        DocumentEditorWidths::tableShowsDiscountColumn(width, anyLineHasDiscount(m_model->lines()));
    if (isColumnHidden(DocumentLinesModel::currencyColumn) == units)
        setColumnHidden(DocumentLinesModel::currencyColumn, !units);
    if (isColumnHidden(DocumentLinesModel::unitColumn) == units)
        setColumnHidden(DocumentLinesModel::unitColumn, !units);
    if (isColumnHidden(DocumentLinesModel::discountColumn) == discount)
        setColumnHidden(DocumentLinesModel::discountColumn, !discount);
    fitFigureColumns();
}

// Figures and units are never cut: such a column grows past its usual width to its widest text
// ("Box of 12"), and the name column, which stretches, gives way.
void DocumentDesktopLines::fitFigureColumns()
{
    static const int figureColumns[] = {
        DocumentLinesModel::unitColumn, DocumentLinesModel::quantityColumn,
        DocumentLinesModel::unitPriceColumn, DocumentLinesModel::discountColumn,
        DocumentLinesModel::totalColumn};
    // Each row's array has one slot per figure column and both are walked with the same index.
    // Adding a column here means enlarging the array in the header as well.
    static_assert(std::size(figureColumns) ==
                  std::tuple_size_v<decltype(m_rowFigures)::value_type::value_type>);
    // A redraw, a resize and a change of rows each ask again: only the rows that came or
    // changed since are measured.
    const int rows = m_model->rowCount();
    // A different size means the list no longer matches the rows, so all are measured afresh. This
    // also covers the cleared list after rows move.
    if (m_rowFigures.size() != rows) {
        m_rowFigures.clear();
        m_rowFigures.resize(rows);
    }
    // The cast holds because the constructor is the one place that sets m_delegate, and it stores
    // a DesktopLinesDelegate.
    const auto *delegate = static_cast<DesktopLinesDelegate *>(m_delegate);
    std::array<qreal, std::size(figureColumns)> widest{};
    for (int row = 0; row < rows; ++row) {
        std::optional<std::array<qreal, 5>> &figures = m_rowFigures[row];
        if (!figures) {
            figures.emplace();
            for (std::size_t i = 0; i < std::size(figureColumns); ++i) {
                const int column = figureColumns[i];
                const CellFont font =
                    column == DocumentLinesModel::totalColumn ? CellFont::strong : CellFont::body;
                (*figures)[i] =
                    delegate->advance(font, m_model->index(row, column).data().toString());
            }
        }
        for (std::size_t i = 0; i < std::size(figureColumns); ++i)
            widest[i] = std::max(widest[i], (*figures)[i]);
    }
    for (std::size_t i = 0; i < std::size(figureColumns); ++i) {
        const int column = figureColumns[i];
        // Example: a widest text of 71.2 rounds up to 72, plus 16 of padding and 2 spare gives 90.
        // The delegate then has 74 to draw in, so nothing is elided. The usual width is the lower
        // limit, so a column shrinks back when its long text goes.
        const int width = std::max(DocumentLinesModel::columnWidth(column),
                                   int(std::ceil(widest[i])) + 2 * kCellPadding + 2);
        if (m_header->sectionSize(column) != width) m_header->resizeSection(column, width);
    }
}

void DocumentDesktopLines::doItemsLayout()
{
    // Takes the mark and clears it in one step, so a later layout for another reason is a full
    // one. A mark beyond the current rows also falls back to the full layout.
    const int from = std::exchange(m_appendedFrom, -1);
    if (from < 0 || from >= m_model->rowCount()) {
        QTableView::doItemsLayout();
        return;
    }
    // Rows appended, nothing else: their place is laid out and only they are painted, with the
    // old bottom border above them (now the first new row's top line).
    updateGeometries();
    // The base layout is skipped on this path, so the row header's updates are turned back on here
    // if they are off.
    if (!verticalHeader()->updatesEnabled()) verticalHeader()->setUpdatesEnabled(true);
    // Example: with the first new row at 156, the old bottom border starts at 156 - 1.35 = 154.65.
    // Rounding the line width up to 2 starts the repaint at 154, which covers all of it.
    const int top = rowViewportPosition(from) - int(std::ceil(kGridWidth));
    viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
}

void DocumentDesktopLines::updateHeight()
{
    // Example: 3 rows give 46 + 3 * 52 = 202, and an empty table is just the head. Both size hints
    // use the same formula and must change with it.
    setFixedHeight(kHeadHeight + m_model->rowCount() * kRowHeight);
}

QSize DocumentDesktopLines::sizeHint() const
{
    return QSize(DocumentEditorWidths::kNarrow, kHeadHeight + m_model->rowCount() * kRowHeight);
}

QSize DocumentDesktopLines::minimumSizeHint() const
{
    return QSize(0, kHeadHeight + m_model->rowCount() * kRowHeight);
}

QRect DocumentDesktopLines::cellRect(int row, int column) const
{
    return visualRect(m_model->index(row, column));
}

QRect DocumentDesktopLines::removeButtonRect(int row) const
{
    // Used for painting, cursor and click alike. In a row 52 high, the 34 pixel box starts 9 below
    // the top. A hidden column or an invalid row has no cell rectangle and gives an empty box,
    // which contains no point.
    const QRect cell = cellRect(row, DocumentLinesModel::actionsColumn);
    if (cell.isEmpty()) return {};
    return QRect(cell.left() + (cell.width() - kRemoveBox) / 2,
                 cell.top() + (cell.height() - kRemoveBox) / 2, kRemoveBox, kRemoveBox);
}

QRect DocumentDesktopLines::currencyChipRect(int row) const
{
    // The row is checked first because the line is read from the model further down.
    if (row < 0 || row >= m_model->rowCount()) return {};
    const QRect cell = cellRect(row, DocumentLinesModel::currencyColumn);
    if (cell.isEmpty()) return {};
    return chipBox(cell, currencyLabel(m_model->line(row).currency),
                   m_model->actions().currencyMenu());
}

bool DocumentDesktopLines::cellTappable(const QModelIndex &index) const
{
    // Drives the tint and the hand cursor. The actions cell answers false because only its button
    // reacts, and setHovered tests that separately. The currency cell also counts when just its
    // menu is available.
    const DocumentLineActions &a = m_model->actions();
    switch (index.column()) {
    case DocumentLinesModel::numberColumn:
    case DocumentLinesModel::nameColumn:
    case DocumentLinesModel::discountColumn:
        return a.lineTappable();
    case DocumentLinesModel::actionsColumn:
        return false;
    default:
        return a.fieldCellTappable() ||
               (index.column() == DocumentLinesModel::currencyColumn && a.currencyMenu());
    }
}

void DocumentDesktopLines::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    updateColumns();
}

void DocumentDesktopLines::paintEvent(QPaintEvent *event)
{
    // The cells are painted first, since their background fills would cover the grid lines.
    QTableView::paintEvent(event);
    const int rows = m_model->rowCount();
    if (rows == 0) return;
    const DocumentTheme theme = DocumentTheme::current();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    const double w = kGridWidth;
    const int width = viewport()->width();
    // rowAt gives -1 where there is no row, and such an end is widened to the first or last row.
    // Only the lines of the rows being repainted are drawn, plus the bottom border and the column
    // lines.
    int first = rowAt(dirty.top());
    int last = rowAt(dirty.bottom());
    if (first < 0) first = 0;
    if (last < 0) last = rows - 1;
    // A line above every row (the first one is the line under the head), the bottom border.
    for (int row = first; row <= last; ++row)
        paintGridLine(p, QRectF(0, rowViewportPosition(row), width, w), theme.border);
    const int bottom = rowViewportPosition(rows - 1) + kRowHeight;
    paintGridLine(p, QRectF(0, bottom - w, width, w), theme.border);
    bool firstColumn = true;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (isColumnHidden(logical)) continue;
        if (!firstColumn)
            paintGridLine(p,
                          QRectF(columnViewportPosition(logical), dirty.top(), w, dirty.height()),
                          theme.border);
        firstColumn = false;
    }
}

void DocumentDesktopLines::setHovered(const QModelIndex &index, const QPoint &pos)
{
    // The old cell is remembered so its tint can be removed when the hover moves on.
    const QPersistentModelIndex before = m_hovered;
    m_hovered = index;
    m_hoverPos = pos;
    if (before != m_hovered) {
        if (before.isValid()) viewport()->update(visualRect(before));
    }
    // Repainted even when the cell is the same, because the remove button's highlight depends on
    // the position inside the cell, and a press changes the tint without changing the hover.
    if (m_hovered.isValid()) viewport()->update(visualRect(m_hovered));
    bool hand = index.isValid() && cellTappable(index);
    if (index.isValid() && index.column() == DocumentLinesModel::actionsColumn)
        hand = m_model->actions().canRemove() && removeButtonRect(index.row()).contains(pos);
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DocumentDesktopLines::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(indexAt(event->position().toPoint()), event->position().toPoint());
    event->accept();
}

void DocumentDesktopLines::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The press is stored before setHovered, whose repaint of the cell then shows the pressed
    // tint.
    m_pressed = indexAt(pos);
    setHovered(m_pressed, pos);
    event->accept();
}

void DocumentDesktopLines::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // The press is cleared before tap runs, so a callback that changes the model finds none under
    // way. Rows inserted during the press have already cleared it, and the release then taps
    // nothing.
    const QPersistentModelIndex pressed = m_pressed;
    m_pressed = QPersistentModelIndex();
    if (pressed.isValid()) viewport()->update(visualRect(pressed));
    event->accept();
    if (event->button() == Qt::LeftButton && index.isValid() && index == pressed) tap(index, pos);
}

void DocumentDesktopLines::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second click counts as another press (the release reports it again).
    mousePressEvent(event);
}

void DocumentDesktopLines::leaveEvent(QEvent *event)
{
    setHovered(QModelIndex(), QPoint());
    QTableView::leaveEvent(event);
}

bool DocumentDesktopLines::viewportEvent(QEvent *event)
{
    // The pointer is normally over the viewport rather than the table itself, so its leave event
    // has to be caught here as well as in leaveEvent.
    if (event->type() == QEvent::Leave) setHovered(QModelIndex(), QPoint());
    return QTableView::viewportEvent(event);
}

void DocumentDesktopLines::wheelEvent(QWheelEvent *event)
{
    forwardWheelToPage(this, event);
}

void DocumentDesktopLines::tap(const QModelIndex &index, const QPoint &pos)
{
    const int row = index.row();
    if (row < 0 || row >= m_model->rowCount()) return;
    // Copies, because a callback may change the model while the line and actions are still in use.
    const TilloraDocumentLine line = m_model->line(row);
    const DocumentLineActions actions = m_model->actions();
    switch (index.column()) {
    case DocumentLinesModel::numberColumn:
    case DocumentLinesModel::nameColumn:
    case DocumentLinesModel::discountColumn:
        actions.tapLine(line);
        return;
    case DocumentLinesModel::actionsColumn:
        if (actions.canRemove() && removeButtonRect(row).contains(pos)) actions.remove(line);
        return;
    case DocumentLinesModel::currencyColumn:
        // Inside the chip the menu opens; a click elsewhere in the cell, or with no menu
        // available, is a tap on the currency field.
        if (actions.currencyMenu() && currencyChipRect(row).contains(pos)) {
            openCurrencyMenu(row);
            return;
        }
        actions.tapField(line, TilloraDocumentLineField::currency);
        return;
    default:
        if (const auto field = DocumentLinesModel::fieldOf(index.column()))
            actions.tapField(line, *field);
        return;
    }
}

void DocumentDesktopLines::openCurrencyMenu(int row)
{
    if (m_menu) m_menu->close();
    const TilloraDocumentLine line = m_model->line(row);
    const DocumentLineActions actions = m_model->actions();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("lineCurrencyMenu"));
    menu->setToolTip(QStringLiteral("Select line currency"));
    // The menu deletes itself on closing, and m_menu, a QPointer, then turns null, so the check at
    // the top never meets a dangling pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    module_kit::themedSheet(menu, [] {
        const DocumentTheme now = DocumentTheme::current();
        return QStringLiteral("QMenu#lineCurrencyMenu { background-color: %1; color: %2;"
                              " border: 1px solid %3; padding: 4px 0px; }"
                              " QMenu#lineCurrencyMenu::item { padding: 14px 24px; }")
            .arg(cssColor(now.surface), cssColor(now.text), cssColor(now.border));
    });
    menu->setFont(bodyFont());
    for (const QString &code :
         normalizedCurrencyOptions(actions.lineCurrencyOptions, line.currency)) {
        QAction *action = menu->addAction(code);
        action->setObjectName(QStringLiteral("lineCurrency_") + code);
        action->setData(code);
        // popup() returns at once, so the choice comes later. The handler therefore holds copies
        // of the actions, line and code, and reports the line as it was when the menu opened, even
        // if rows have changed since.
        connect(action, &QAction::triggered, this,
                [actions, line, code] { actions.changeCurrency(line, code); });
    }
    m_menu = menu;
    const QRect chip = currencyChipRect(row);
    menu->popup(viewport()->mapToGlobal(chip.bottomLeft()));
}

} // namespace mirvanto
