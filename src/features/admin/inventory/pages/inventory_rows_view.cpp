/*
 * Shows one rows model either as a table or as a list of cards, both kept in a stacked layout and
 * switched by width or by a pinned choice. The table's delegate reads cells through model roles,
 * while the card delegate fetches a whole card per row. Model resets, data changes, theme changes
 * and new widths all end in relayout(), which picks the view, hides columns, shares out the width
 * and finally fits the height. Two caches support it: column widths, dropped when rows change, and
 * text widths, dropped only when the look changes. The measuring code and the painting code use
 * the same paddings and must be changed together.
 */
#include "features/admin/inventory/pages/inventory_rows_view.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_list_rows.h"
#include "shared/ui/tillora_module_kit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTableView>

#include <optional>

namespace mirvanto {

namespace {

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// Takes the first letter of at most two words: "steel pipe long" gives "SP" and "bolt" gives "B".
// A blank name gives "-", so the circle is not left empty.
QString initialsOf(const QString &name)
{
    const QStringList words =
        name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < words.size() && i < 2; ++i)
        out += words.at(i).left(1);
    return out.isEmpty() ? QStringLiteral("-") : out.toUpper();
}

void paintAvatar(QPainter *p, const QRect &box, const QPixmap &image, const QString &name)
{
    if (!image.isNull()) {
        // The picture keeps its proportions and is centred in the box: one of 84 by 42 in a box of
        // 42 becomes 42 by 21 and is drawn 10 pixels down.
        const QPixmap scaled =
            image.scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p->drawPixmap(box.x() + (box.width() - scaled.width()) / 2,
                      box.y() + (box.height() - scaled.height()) / 2, scaled);
        return;
    }
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(tilloraPalette().secondary, 0.12));
    p->drawEllipse(box);
    TilloraTextStyle style = AppTextStyles::body().withSize(13);
    style.weight = 700;
    p->setFont(style.font());
    p->setPen(ThemeController::theme().iconColor);
    p->drawText(box, Qt::AlignCenter, initialsOf(name));
}

// Draws the text on a rounded tint of its own colour. The pill is 20 pixels wider than the text
// but no wider than the cell, and the text may use all but 12 of the pill. A text of 60 makes a
// pill of 80 with 68 for the text; in a cell of 50 the pill is 50 and the text is cut to 38.
void paintPill(QPainter *p, const QRect &cell, const QString &text, QColor color, QFont font,
               Qt::Alignment align)
{
    if (!color.isValid()) color = inventoryMutedText();
    const QFontMetrics fm(font);
    const int w = std::min(cell.width(), fm.horizontalAdvance(text) + 20);
    const int h = fm.height() + 8;
    const int x = align & Qt::AlignRight ? cell.right() - w : cell.x();
    const QRect pill(x, cell.center().y() - h / 2, w, h);
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(color, 0.10));
    p->drawRoundedRect(pill, h / 2.0, h / 2.0);
    p->setFont(font);
    p->setPen(color);
    p->drawText(pill, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, pill.width() - 12));
}

constexpr int kCellInset = 10; // each side of a cell's content
constexpr int kAvatarSize = 42;

// A pill column's cell without a valid colour is painted as plain text, so measuring must treat it
// as plain too. Only a coloured one needs the pill's extra padding.
bool isColouredPill(const QModelIndex &index)
{
    return index.data(InventoryRowsModel::PillRole).toBool() &&
           index.data(Qt::ForegroundRole).value<QColor>().isValid();
}

// The text a cell `width` wide draws: a pill is as wide as its text allows and cuts it inside
// its padding; plain text is cut at the cell's insets.
QString drawnText(const QModelIndex &index, int width)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // The full name is returned uncut, because the avatar is painted from its initials and an
    // ellipsis would get in the way.
    if (index.data(InventoryRowsModel::AvatarRole).toBool()) return text;
    const QFontMetrics fm(index.data(Qt::FontRole).value<QFont>());
    const int inner = width - 2 * kCellInset;
    if (isColouredPill(index)) {
        // Uses the same 20 and 12 as paintPill(). If they differ, the text given here is not the
        // text that ends up on the screen.
        const int pill = std::min(inner, fm.horizontalAdvance(text) + 20);
        return fm.elidedText(text, Qt::ElideRight, pill - 12);
    }
    return fm.elidedText(text, Qt::ElideRight, inner);
}

// The cells of the wide table: stripes by position, a bottom border, one-line texts.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The painter is shared with the view and the other cells, so pen, brush, font and hints
        // are put back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        // The stripe follows the row's position and not its content, so it stays regular whatever
        // the rows hold. The base class is not called, so its selection and hover looks are not
        // drawn.
        p->fillRect(r, inventoryTableStripe(index.row()));
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), inventoryBorder());
        const QRect cell = r.adjusted(kCellInset, 0, -kCellInset, 0);
        const QFont font = index.data(Qt::FontRole).value<QFont>();
        const QString text = drawnText(index, r.width());
        const QColor color = index.data(Qt::ForegroundRole).value<QColor>();
        const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        if (index.data(InventoryRowsModel::AvatarRole).toBool()) {
            const QRect box(cell.x(), r.center().y() - kAvatarSize / 2, kAvatarSize, kAvatarSize);
            paintAvatar(p, box, index.data(InventoryRowsModel::ImageRole).value<QPixmap>(), text);
        } else if (index.data(InventoryRowsModel::PillRole).toBool() && color.isValid()) {
            paintPill(p, cell, text, color, font, align);
        } else {
            p->setFont(font);
            // A pill without a colour of its own is plain muted text.
            const bool mutedPill = index.data(InventoryRowsModel::PillRole).toBool();
            p->setPen(color.isValid() ? color : mutedPill ? inventoryMutedText() : inventoryText());
            p->drawText(cell, int(align), text);
        }
        p->restore();
    }
};

constexpr int kCardGap = 8;
constexpr int kCardPad = 12;
constexpr int kTitleHeight = 22;
constexpr int kLineHeight = 18;

// The cards of the narrow list, one bordered panel per row, 8 apart.
class CardDelegate : public QStyledItemDelegate
{
public:
    CardDelegate(InventoryRowsModel *model, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    {}

    // Must add up to the same height that paint() uses: padding, title, then one fixed height per
    // line. Two lines give 24 + 22 + 36 = 82, and 90 with the gap. With a picture the card is at
    // least 24 + 42 = 66, so one line, at 64, is raised to 66.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const InventoryCard card = m_model->cardAt(index.row());
        int h = kCardPad * 2 + kTitleHeight + int(card.lines.size()) * kLineHeight;
        if (card.avatar) h = std::max(h, kCardPad * 2 + 42);
        return tilloraListRowSize(h + kCardGap);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const InventoryCard card = m_model->cardAt(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The gap counted in sizeHint() is taken off at the bottom, which leaves it empty between
        // cards. The half pixel on each side puts the middle of the one-pixel border inside the
        // pixel, so the line stays sharp.
        const QRectF box =
            QRectF(option.rect.adjusted(0, 0, 0, -kCardGap)).adjusted(0.5, 0.5, -0.5, -0.5);
        p->setPen(QPen(inventoryBorder(), 1));
        p->setBrush(inventorySurface());
        p->drawRoundedRect(box, 8, 8);

        QRect inner = box.toRect().adjusted(kCardPad, kCardPad, -kCardPad, -kCardPad);
        if (card.avatar) {
            // The picture is looked up by the column title "Image", so renaming that column loses
            // it here. Without such a column, column 0 is asked; unless that is an Avatar column
            // it has no picture, and the initials of the card's title are drawn.
            const int avatarColumn = m_model->columnOf(QStringLiteral("Image"));
            const QModelIndex cell = m_model->index(index.row(), std::max(0, avatarColumn));
            paintAvatar(p, QRect(inner.x(), inner.y(), 42, 42),
                        cell.data(InventoryRowsModel::ImageRole).value<QPixmap>(), card.title);
            // The 42 of the picture and a gap of 12.
            inner.setLeft(inner.left() + 54);
        }
        TilloraTextStyle titleStyle = AppTextStyles::body();
        titleStyle.weight = 600;
        TilloraTextStyle trailingStyle = AppTextStyles::body();
        trailingStyle.weight = card.trailingBold ? 700 : 500;
        // A pill has its own smaller style, so trailingBold has no effect on it.
        if (card.trailingPill) trailingStyle = AppTextStyles::caption().withWeight(600);
        const QFontMetrics tm(trailingStyle.font());
        int trailingWidth = 0;
        const QRect titleRow(inner.x(), inner.y(), inner.width(), kTitleHeight);
        if (!card.trailing.isEmpty()) {
            trailingWidth = tm.horizontalAdvance(card.trailing) + (card.trailingPill ? 20 : 2);
            // The trailing text gets at most half of the row, so a long one cannot push out the
            // title. With 300 inside and a text asking for 200, it gets 150 and the title keeps
            // 300 - 150 - 8 = 142.
            trailingWidth = std::min(trailingWidth, inner.width() / 2);
            const QRect trailing(titleRow.right() - trailingWidth, titleRow.y(), trailingWidth,
                                 titleRow.height());
            if (card.trailingPill) {
                paintPill(p, trailing, card.trailing, card.trailingColor, trailingStyle.font(),
                          Qt::AlignRight);
            } else {
                p->setFont(trailingStyle.font());
                p->setPen(card.trailingColor.isValid() ? card.trailingColor : inventoryText());
                p->drawText(trailing, Qt::AlignRight | Qt::AlignVCenter,
                            tm.elidedText(card.trailing, Qt::ElideRight, trailingWidth));
            }
        }
        p->setFont(titleStyle.font());
        p->setPen(inventoryText());
        // The gap of 8 is taken only when there is a trailing text; otherwise the title has the
        // full row.
        const QRect title = titleRow.adjusted(0, 0, -(trailingWidth ? trailingWidth + 8 : 0), 0);
        p->drawText(
            title, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(titleStyle.font()).elidedText(card.title, Qt::ElideRight, title.width()));

        const QFont lineFont = AppTextStyles::caption().font();
        p->setFont(lineFont);
        // Stays 0 without a second figure, which also tells the loop below that the first line
        // needs no shortening.
        int secondWidth = 0;
        if (!card.trailingSecond.isEmpty()) {
            const QFontMetrics fm(lineFont);
            secondWidth =
                std::min(fm.horizontalAdvance(card.trailingSecond) + 2, inner.width() / 2);
            p->setPen(inventoryMutedText());
            p->drawText(
                QRect(inner.right() - secondWidth, titleRow.bottom() + 1, secondWidth, kLineHeight),
                Qt::AlignRight | Qt::AlignVCenter,
                fm.elidedText(card.trailingSecond, Qt::ElideRight, secondWidth));
        }
        // QRect's bottom() is the last row inside the rectangle, so the next line starts one below
        // it. The second figure uses the same top and sits beside the first line.
        int y = titleRow.bottom() + 1;
        bool first = true;
        for (const InventoryCard::Line &line : card.lines) {
            const QColor color = line.color.isValid() ? line.color
                                 : line.muted         ? inventoryMutedText()
                                                      : inventoryText();
            p->setPen(color);
            // Only the first line shares its height with the second figure, so only that one gives
            // up room; the later lines run the full width.
            const QRect lineRect(inner.x(), y,
                                 inner.width() - (first && secondWidth ? secondWidth + 8 : 0),
                                 kLineHeight);
            first = false;
            p->drawText(
                lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(lineFont).elidedText(line.text, Qt::ElideRight, lineRect.width()));
            y += kLineHeight;
        }
        p->restore();
    }

private:
    InventoryRowsModel *m_model = nullptr;
};

} // namespace

// Creates both views over the same model, so a switch between them needs no copying. The model is
// kept as a plain pointer that the delegates and layout code use without a null check, so it must
// be given and must outlive the view.
InventoryRowsView::InventoryRowsView(InventoryRowsModel *model, Options options, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_options(options)
{
    setObjectName(QStringLiteral("inventoryRows"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("inventoryRowsTable"));
    m_table->setModel(model);
    m_table->setItemDelegate(new RowDelegate(m_table));
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->hide();
    // Rows and columns cannot be resized by the user, because relayout() sets the widths and
    // fitToRows() computes the height from a fixed row height.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_options.rowHeight);
    m_table->horizontalHeader()->setFixedHeight(m_options.headerHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setWordWrap(false);
    m_stack->addWidget(m_table);

    m_cards = new QListView(this);
    m_cards->setObjectName(QStringLiteral("inventoryRowsCards"));
    m_cards->setModel(model);
    m_cards->setItemDelegate(new CardDelegate(model, m_cards));
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cards->setFocusPolicy(Qt::NoFocus);
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Cards differ in height with their number of lines, so the list must ask for the size of each
    // one.
    m_cards->setUniformItemSizes(false);
    m_cards->viewport()->setAutoFillBackground(false);
    m_cards->setAutoFillBackground(false);
    m_cards->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_stack->addWidget(m_cards);

    // In this mode the widget grows to show all its rows, so inner vertical bars are switched off
    // and the height set by fitToRows() is kept by the layout.
    if (m_options.fitHeight) {
        for (QAbstractScrollArea *area : {static_cast<QAbstractScrollArea *>(m_table),
                                          static_cast<QAbstractScrollArea *>(m_cards)})
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // New rows may have wider or narrower cells, so the column widths are measured again. The
    // widths of single texts stay, as they depend on the font alone. These connections come after
    // both setModel() calls, so the views have taken in a reset before their columns are sized.
    const auto refit = [this] {
        m_contentWidths.clear();
        relayout();
    };
    connect(model, &QAbstractItemModel::modelReset, this, refit);
    connect(model, &QAbstractItemModel::rowsInserted, this, refit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, refit);
    connect(model, &QAbstractItemModel::dataChanged, this, refit);
    module_kit::themedSheet(m_table, [] {
        return QStringLiteral(
                   "QTableView { background: %1; border: 1px solid %2; border-radius: 8px; }"
                   "QHeaderView::section { background: %3; color: %4; border: none;"
                   " border-bottom: 1px solid %2; padding: 0 10px; font-size: 13px;"
                   " font-weight: 600; }")
            .arg(inventorySurface().name(), inventoryBorder().name(), inventoryTableHeader().name(),
                 inventoryText().name());
    });
    followTheme(this, [this] { applyLook(); });
    applyLook();
    relayout();
}

// A pinned choice wins over the width. Without one, a width equal to narrowBelow still shows the
// table.
bool InventoryRowsView::isNarrow() const
{
    return m_narrow.value_or(width() < m_options.narrowBelow);
}

// An empty value drops the pinned choice and lets the width decide again.
void InventoryRowsView::setNarrow(std::optional<bool> narrow)
{
    if (narrow == m_narrow) return;
    m_narrow = narrow;
    relayout();
}

bool InventoryRowsView::isColumnShown(int column) const
{
    return !m_table->isColumnHidden(column);
}

// The size, weight and side padding repeat what the header's style sheet in the constructor says;
// a change there must be made here too, or headings get cut.
int InventoryRowsView::headingWidth(int column) const
{
    // The heading's 13 px semi-bold title, its 10 px padding each side and a little air.
    QFont font = m_table->horizontalHeader()->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return QFontMetrics(font).horizontalAdvance(
               m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
           2 * kCellInset + 4;
}

// Reads the column's present width, so the answer is right only after relayout() has set it for
// the current rows.
QString InventoryRowsView::shownText(int row, int column) const
{
    return drawnText(m_model->index(row, column), m_table->columnWidth(column));
}

// Gives the width that shows the column's widest cell uncut, insets included. The result is kept
// per column until the rows or the look change; -1 marks a column not measured yet. It walks every
// row, so the cache matters when relayout() runs at each step of a window resize.
int InventoryRowsView::contentWidth(int column)
{
    const int columns = m_model->columnCount();
    if (column < 0 || column >= columns) return 0;
    // A different number of columns makes the cached positions meaningless, so all of them start
    // again as unmeasured.
    if (m_contentWidths.size() != columns) m_contentWidths = QList<int>(columns, -1);
    if (m_contentWidths.at(column) >= 0) return m_contentWidths.at(column);
    // A column draws every cell in one font; a text measured once in that font is not shaped
    // again when the rows come anew (a list read page by page resets them at every page).
    std::optional<QFontMetrics> metrics;
    QHash<QString, int> *known = nullptr;
    int widest = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, column);
        if (index.data(InventoryRowsModel::AvatarRole).toBool()) {
            widest = std::max(widest, kAvatarSize + 2 * kCellInset);
            continue;
        }
        // The font is read once, from the first cell that is not an avatar. The pointer into
        // m_textWidths stays valid through the loop, because the loop adds to the inner table and
        // not to m_textWidths itself.
        if (!metrics) {
            const QFont font = index.data(Qt::FontRole).value<QFont>();
            metrics.emplace(font);
            known = &m_textWidths[font.key()];
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        auto found = known->constFind(text);
        if (found == known->cend()) found = known->insert(text, metrics->horizontalAdvance(text));
        // A coloured pill adds its own padding of 20 to the cell's insets; plain text gets one
        // spare pixel so that it is not cut by rounding. A text of 60 asks for 60 + 20 + 1 = 81
        // when plain and 60 + 20 + 20 = 100 as a pill.
        widest = std::max(widest, *found + 2 * kCellInset + (isColouredPill(index) ? 20 : 1));
    }
    m_contentWidths[column] = widest;
    return widest;
}

// Proposes the height the widget already has, which with fitHeight is the one fitToRows() set, and
// 200 before there is one.
QSize InventoryRowsView::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), height() > 0 ? height() : 200);
}

void InventoryRowsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a new width changes the columns. Changes of height are ignored, as fitToRows() causes
    // them itself from within relayout().
    if (event->size().width() != event->oldSize().width()) relayout();
}

void InventoryRowsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyLook();
}

// Fonts and colours may both have changed, so every measured width is dropped before the columns
// are laid out again. The header font is set here to agree with the style sheet.
void InventoryRowsView::applyLook()
{
    QFont headerFont = AppTextStyles::body().withSize(13).font();
    headerFont.setWeight(QFont::DemiBold);
    m_table->horizontalHeader()->setFont(headerFont);
    m_table->viewport()->update();
    m_cards->viewport()->update();
    m_contentWidths.clear();
    m_textWidths.clear();
    relayout();
}

// Lays out everything that depends on width, in this order: the visible view, hidden and fixed
// columns, the stretching columns, then the height. Setting widths and the height can send events
// that lead back here, so m_laying turns such nested calls away; it must be cleared on every way
// out.
void InventoryRowsView::relayout()
{
    if (m_laying) return;
    m_laying = true;
    m_stack->setCurrentWidget(isNarrow() ? static_cast<QWidget *>(m_cards) : m_table);

    // Columns: the fixed keep their width, the stretching share what is left; one whose share
    // falls below the least width (or its heading's) takes that and leaves the rest to the
    // others.
    const QList<InventoryColumn> &columns = m_model->columns();
    // The 2 are the table's one-pixel borders left and right. With fitHeight the vertical bar is
    // switched off, so its width is taken off only without that option.
    int available = std::max(0, width() - 2);
    if (!m_options.fitHeight && m_table->verticalScrollBar()->isVisible())
        available -= m_table->verticalScrollBar()->width();
    QList<int> stretching;
    int fixed = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const InventoryColumn &c = columns.at(i);
        // Compared with the width of the whole widget and not with the room left, so hiding one
        // column cannot bring another one back.
        const bool shown = c.minTableWidth <= 0 || width() >= c.minTableWidth;
        m_table->setColumnHidden(i, !shown);
        if (!shown) continue;
        if (c.fixedWidth > 0) {
            fixed += c.fixedWidth;
            m_table->setColumnWidth(i, c.fixedWidth);
        } else {
            stretching << i;
        }
    }
    QHash<int, int> widths;
    if (m_options.contentWidths) {
        // Each column takes what its heading and its widest cell ask for (up to its maximum);
        // room left over goes to the stretching columns, a shortfall scrolls sideways.
        int room = available - fixed;
        int pool = 0;
        for (const int i : std::as_const(stretching)) {
            const InventoryColumn &c = columns.at(i);
            int width = contentWidth(i);
            if (c.maxWidth > 0) width = std::min(width, c.maxWidth);
            // Applied after the maximum, so the heading wins: a maximum of 60 with a heading of 84
            // gives 84.
            width = std::max(width, headingWidth(i));
            widths.insert(i, width);
            room -= width;
            pool += std::max(1, c.stretch);
        }
        int given = 0;
        for (const int i : std::as_const(stretching)) {
            // A shortfall counts as no room, so no column shrinks below the width just worked out.
            // The pool is at least 1 here, because each column in the list added at least 1. With
            // 200 left and stretches 2 and 1 the shares are 133 and 66, and the last column gets
            // the remaining 1.
            const int share = std::max(0, room) * std::max(1, columns.at(i).stretch) / pool;
            widths[i] += share;
            given += share;
        }
        if (!stretching.isEmpty() && room > given) widths[stretching.last()] += room - given;
    }
    // Skipped when the widths came from the content. Otherwise each pass either pins one column at
    // its least width or finds that all shares are wide enough and ends, so it stops after at most
    // one pass more than there are columns. With 400 for stretches 1, 1, 2 and a least width of
    // 120, the first share is 100 and is pinned at 120; the second, 280 / 3 = 93, is pinned as
    // well; the third then gets the remaining 160.
    for (bool settled = m_options.contentWidths; !settled;) {
        settled = true;
        int pool = 0;
        int room = available - fixed;
        for (const int i : std::as_const(stretching)) {
            // Pinned columns take their width out of the room and no longer count in the pool, so
            // the others share only what is really left.
            if (widths.contains(i))
                room -= widths.value(i);
            else
                pool += std::max(1, columns.at(i).stretch);
        }
        for (const int i : std::as_const(stretching)) {
            if (widths.contains(i) || pool == 0) continue;
            const int share = std::max(0, room) * std::max(1, columns.at(i).stretch) / pool;
            // Never narrower than its heading (a column without its whole name is not read),
            // nor than its widest tag: a status is read whole.
            int least = std::max(m_options.minStretchWidth, headingWidth(i));
            if (columns.at(i).look == InventoryColumn::Look::Pill)
                least = std::max(least, contentWidth(i));
            if (share < least) {
                widths.insert(i, least);
                settled = false;
                // Pinning a column changes both room and pool, so the shares of the columns after
                // it must be worked out afresh in a new pass.
                break;
            }
        }
        if (!settled) continue;
        int given = 0;
        int last = -1;
        for (const int i : std::as_const(stretching)) {
            if (!widths.contains(i)) {
                // The pool cannot be 0 here: a column still without a width was counted in it
                // during this pass.
                const int share = std::max(0, room) * std::max(1, columns.at(i).stretch) / pool;
                widths.insert(i, share);
                given += share;
                last = i;
            }
        }
        // The rounding remainder goes to the last stretching column.
        if (last >= 0 && room > given) widths[last] += room - given;
    }
    // Written to the table once at the end, so the steps tried on the way do not resize its
    // columns.
    for (auto it = widths.constBegin(); it != widths.constEnd(); ++it)
        m_table->setColumnWidth(it.key(), it.value());
    // Comes after the widths, because the height depends on whether the columns need a horizontal
    // bar. m_laying is still set, so the resize it causes does not start another layout.
    fitToRows();
    m_laying = false;
}

// Sets the widget's height to that of all its rows, for pages that scroll as a whole. Does nothing
// without fitHeight, where the views scroll on their own.
void InventoryRowsView::fitToRows()
{
    if (!m_options.fitHeight) return;
    int h = 0;
    if (isNarrow()) {
        // Card heights differ, so they are added up one by one from the delegate's size hints.
        for (int row = 0; row < m_model->rowCount(); ++row)
            h += m_cards->sizeHintForIndex(m_model->index(row, 0)).height();
    } else {
        // A header of 40 and three rows of 48 give 40 + 144 + 2 = 186, the 2 being the top and
        // bottom borders.
        h = m_options.headerHeight + m_model->rowCount() * m_options.rowHeight + 2;
        int total = 0;
        for (int i = 0; i < m_model->columnCount(); ++i) {
            if (!m_table->isColumnHidden(i)) total += m_table->columnWidth(i);
        }
        // The same inner width that relayout() shares out. If the columns are wider, the
        // horizontal bar needs its own height, or it would cover part of the last row.
        if (total > width() - 2) h += m_table->horizontalScrollBar()->sizeHint().height();
    }
    // Without cards the sum is 0; keeping 1 means sizeHint() still finds a height set and does not
    // fall back to 200.
    setFixedHeight(std::max(h, 1));
}

} // namespace mirvanto
