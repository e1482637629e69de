/*
 * Draws the products table and turns mouse input into requests. updateColumns() picks the columns
 * by width and rights and shares out the space; the header and the delegate paint from the model's
 * roles and the current theme. A header click only emits sortRequested with the next ordering, and
 * the arrow moves when setOrdering() is called. Mouse moves update the hovered row, the cursor and
 * a floating picture preview. The preview sits on the window rather than in the table, so it is
 * removed when the pointer leaves, the table hides, the model resets or the table is destroyed.
 */
#include "features/admin/products/products_table_view.h"

#include "core/network/image_cache.h"
#include "core/theme/theme_controller.h"
#include "features/admin/products/product_avatar.h"
#include "features/admin/products/product_image_preview.h"
#include "features/admin/products/products_theme_colors.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_table_head.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace mirvanto {

namespace {

// Side of the square picture, which has to fit the 76 wide Image column and the 68 high row set in
// updateColumns().
constexpr int kAvatarSize = 54;

struct ColumnSize
{
    // A column with a fixed width has flex 0 and takes no part in sharing the rest; the others
    // have width 0 and get space in proportion to flex.
    int width = 0; // fixed width, or 0
    int flex = 1;
};

ColumnSize sizeOf(ProductsColumn column)
{
    switch (column) {
    case ProductsColumn::Index:
        return {44, 0};
    case ProductsColumn::Image:
        return {76, 0};
    case ProductsColumn::Actions:
        return {46, 0};
    case ProductsColumn::Product:
        return {0, 3};
    case ProductsColumn::Base:
    case ProductsColumn::Min:
    case ProductsColumn::Reorder:
    case ProductsColumn::Margin:
        return {0, 1};
    default:
        return {0, 2};
    }
}

// The header row: the kit's header labels on the products header colour, with an arrow after
// the label of the column the server orders by.
class ProductsTableHeader : public QHeaderView
{
public:
    explicit ProductsTableHeader(ProductsTableView *view)
        : QHeaderView(Qt::Horizontal, view)
        , m_table(view)
    {
        setObjectName(QStringLiteral("productsTableHeader"));
        // A header view made by hand is not clickable at first, and without this sectionClicked
        // would not be emitted.
        setSectionsClickable(true);
        setHighlightSections(false);
        // paintSection() draws its own arrow, so Qt's indicator stays off.
        setSortIndicatorShown(false);
        // The user can't drag the borders; widths come from updateColumns().
        setSectionResizeMode(QHeaderView::Fixed);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setFixedHeight(46);
        setMouseTracking(true);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->save();
        painter->fillRect(rect, ProductsThemeColors::tableHeader());
        painter->setPen(ProductsThemeColors::border());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        const QString label = model()->headerData(logicalIndex, Qt::Horizontal).toString();
        const QString field =
            model()
                ->headerData(logicalIndex, Qt::Horizontal, ProductsTableModel::SortFieldRole)
                .toString();
        // The arrow follows the table's ordering, not the model's local sort: "name" points up on
        // the Product column and "-name" down. An empty ordering matches no field, so no arrow
        // shows.
        const QString ordering = m_table->ordering();
        QString arrow;
        if (!field.isEmpty() && ordering == field)
            arrow = QStringLiteral("arrow_upward");
        else if (!field.isEmpty() && ordering == u'-' + field)
            arrow = QStringLiteral("arrow_downward");
        TilloraTableHead::Options options;
        options.centered = logicalIndex == int(ProductsColumn::Image);
        options.height = rect.height();
        // The primary colour marks the columns that can be sorted by a click, whether or not they
        // have the arrow.
        if (!field.isEmpty()) options.color = tilloraPalette().primary;
        QRect labelRect = rect;
        // Leaves room for the 16 pixel arrow and a 2 pixel gap, so a long label is cut before it
        // runs under the arrow.
        if (!arrow.isEmpty()) labelRect.setRight(rect.right() - 18);
        // The label is cut with an ellipsis when the column is narrow.
        QFont font = tilloraFont(11.5, 600);
        // Upper case is applied before measuring because it changes the width. The 16 pixels are 8
        // on each side: a sorted column 100 wide leaves a label area of 82 and so 66 for the text.
        const QString shown = QFontMetrics(font).elidedText(label.toUpper(), Qt::ElideRight,
                                                            std::max(0, labelRect.width() - 16));
        TilloraTableHead::paintLabel(*painter, labelRect, shown, options);
        if (!arrow.isEmpty()) {
            const int textWidth = QFontMetrics(font).horizontalAdvance(shown);
            // The arrow follows the text but stays inside the section. In a column 100 wide
            // starting at 0, a text of 40 puts it at 50, and it can't start beyond 83.
            const int x = options.centered
                              ? rect.center().x() + textWidth / 2 + 2
                              : std::min(rect.left() + 8 + textWidth + 2, rect.right() - 16);
            paintGlyph(*painter, QRectF(x, rect.center().y() - 8, 16, 16), arrow,
                       tilloraPalette().primary, 14);
        }
        painter->restore();
    }

private:
    ProductsTableView *m_table;
};

} // namespace

// ---- Delegate ---------------------------------------------------------------------------------

ProductsTableDelegate::ProductsTableDelegate(QTableView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{}

// Returns at once with the cached picture or an empty image. A missing picture is requested, and
// its arrival triggers a repaint that finds it in the cache.
QImage ProductsTableDelegate::pictureFor(const QUrl &url) const
{
    // Decoded at 108 by 108, twice the drawn size, which leaves detail for screens with a pixel
    // ratio of 2. The cache lookup and the fetch use the same size.
    const QSize decode(kAvatarSize * 2, kAvatarSize * 2);
    const QImage cached = ImageCache::instance().cached(url, decode);
    if (!cached.isNull()) return cached;
    const QString key = url.toString();
    // Painting happens often, so an address that is under way or has failed is not requested
    // again.
    if (!m_requested.contains(key) && !m_failed.contains(key)) {
        // Inserted before the fetch: if the callback ran at once, its remove() would otherwise
        // come first and the key would stay marked as under way.
        m_requested.insert(key);
        // The table may be gone by the time the picture arrives, so the callback checks this
        // pointer.
        QPointer<QTableView> view(m_view);
        ImageCache::instance().fetch(url, decode, const_cast<ProductsTableDelegate *>(this),
                                     [this, key, view](const QImage &image) {
                                         // Once done, the key is free again, so a picture that
                                         // later drops out of the cache can be fetched anew.
                                         m_requested.remove(key);
                                         if (image.isNull()) m_failed.insert(key);
                                         if (view) view->viewport()->update();
                                     });
    }
    return {};
}

QSize ProductsTableDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    return QStyledItemDelegate::sizeHint(option, index);
}

// Paints in layers from the back: row stripe, hover tint, bottom line, then the content. The base
// class's paint is not called, so no selection or focus marks appear.
void ProductsTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    painter->save();
    const QRect r = option.rect;
    const int row = index.row();
    painter->fillRect(r, ProductsThemeColors::tableStripe(row));
    // In a table of another type the cast gives null and the row gets no hover tint.
    const auto *table = qobject_cast<const ProductsTableView *>(m_view);
    if (table && table->hoveredRow() == row) {
        QColor tint = tilloraPalette().primary;
        // Mostly transparent, so the stripe below still shows; the dark theme gets the stronger
        // tint.
        tint.setAlphaF(ThemeController::isDark() ? 0.10 : 0.05);
        painter->fillRect(r, tint);
    }
    painter->setPen(ProductsThemeColors::softBorder());
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    const auto column = static_cast<ProductsColumn>(index.column());
    if (column == ProductsColumn::Image) {
        // The +1 makes up for QRect's centre rounding down. In a 68 high row the centre is at 33,
        // so the box starts at 33 - 27 + 1 = 7 and ends 7 above the bottom.
        const QRectF box(r.center().x() - kAvatarSize / 2.0 + 1,
                         r.center().y() - kAvatarSize / 2.0 + 1, kAvatarSize, kAvatarSize);
        const QUrl url = index.data(ProductsTableModel::ImageUrlRole).toUrl();
        const QImage picture = url.isEmpty() ? QImage() : pictureFor(url);
        paintProductAvatar(*painter, box, index.data(ProductsTableModel::InitialsRole).toString(),
                           index.data(ProductsTableModel::AvatarColorRole).value<QColor>(),
                           picture);
    } else if (column == ProductsColumn::Actions) {
        paintGlyph(*painter, QRectF(r), QStringLiteral("more_vert"), ProductsThemeColors::text(),
                   20);
    } else {
        const QVariant font = index.data(Qt::FontRole);
        // The font is set before the text is cut, since the cut measures with the painter's font.
        // Columns without a font or colour of their own use the defaults here.
        painter->setFont(font.isValid() ? font.value<QFont>() : tilloraFont(13, 500));
        const QVariant color = index.data(Qt::ForegroundRole);
        painter->setPen(color.isValid() ? color.value<QColor>() : ProductsThemeColors::text());
        const QRect textRect = r.adjusted(8, 0, -8, 0);
        const QString text = painter->fontMetrics().elidedText(
            index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter->restore();
}

// ---- View -------------------------------------------------------------------------------------

ProductsTableView::ProductsTableView(ProductsTableModel *model, QWidget *parent)
    : QTableView(parent)
    , m_model(model)
    , m_delegate(new ProductsTableDelegate(this))
{
    setObjectName(QStringLiteral("productsTable"));
    setModel(model);
    setItemDelegate(m_delegate);
    // Replaces the default header before updateColumns() runs, because widths and hidden columns
    // are kept in the header.
    setHorizontalHeader(new ProductsTableHeader(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // Without tracking, move events come only while a button is held, and hover would not work.
    viewport()->setMouseTracking(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const QString field =
            m_model->headerData(section, Qt::Horizontal, ProductsTableModel::SortFieldRole)
                .toString();
        // Columns without an ordering field ignore the click.
        if (field.isEmpty()) return;
        Q_EMIT sortRequested(nextOrdering(m_ordering, field));
    });
    // After a reset the old row number may belong to another product, so the hover and the preview
    // are dropped until the next mouse move.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_hoveredRow = -1;
        hideImagePreview();
    });
    // Colours are read while painting, so repainting both viewports is enough for a theme change.
    followTheme(this, [this] {
        horizontalHeader()->viewport()->update();
        viewport()->update();
    });
    updateColumns();
}

ProductsTableView::~ProductsTableView()
{
    // The table does not own the preview through its children, so it deletes it here. If the
    // window has already destroyed it, the QPointer is null.
    if (m_preview) delete m_preview.data();
}

// The first click on a field sorts ascending, the next descending, then ascending again: "name",
// "-name", "name". Another field starts ascending.
QString ProductsTableView::nextOrdering(const QString &current, const QString &field)
{
    return current == field ? u'-' + field : field;
}

// Index, Product, Selling and Category show at any width; the others need a minimum width, a right
// or a setting. With all rights and pictures on but no native column, 1200 gives Index, Image,
// Sku, Product, Cost, Selling, Category, Base, Profit and Actions.
QList<ProductsColumn> ProductsTableView::columnsForWidth(int w, const ProductsTableRights &rights,
                                                         bool imagesEnabled, bool nativeColumn)
{
    // One of the two rights alone shows neither profit nor margin.
    const bool profit = rights.canViewCost && rights.canViewProfit;
    QList<ProductsColumn> out{ProductsColumn::Index};
    if (imagesEnabled) out << ProductsColumn::Image;
    if (w >= 980) out << ProductsColumn::Sku;
    if (w >= 1320) out << ProductsColumn::Barcode;
    out << ProductsColumn::Product;
    if (w >= 1180 && rights.canViewCost) out << ProductsColumn::Cost;
    out << ProductsColumn::Selling;
    if (nativeColumn) out << ProductsColumn::Native;
    out << ProductsColumn::Category;
    if (w >= 1080) out << ProductsColumn::Base;
    if (w >= 1600) out << ProductsColumn::Min << ProductsColumn::Reorder;
    if (w >= 1180 && profit) out << ProductsColumn::Profit;
    if (w >= 1380 && profit) out << ProductsColumn::Margin;
    if (w >= 1500) out << ProductsColumn::Updated;
    if (rights.canManage) out << ProductsColumn::Actions;
    return out;
}

QList<ProductsColumn> ProductsTableView::shownColumns() const
{
    QList<ProductsColumn> out;
    for (int c = 0; c < int(ProductsColumn::Count); ++c) {
        if (!isColumnHidden(c)) out << static_cast<ProductsColumn>(c);
    }
    return out;
}

void ProductsTableView::setRights(const ProductsTableRights &rights)
{
    m_rights = rights;
    updateColumns();
}

void ProductsTableView::setImagesEnabled(bool enabled)
{
    m_imagesEnabled = enabled;
    // The model must follow the same switch, as it hands out picture addresses only while pictures
    // are enabled.
    m_model->setImagesEnabled(enabled);
    updateColumns();
}

void ProductsTableView::setNativeColumn(bool shown)
{
    if (m_nativeColumn == shown) return;
    m_nativeColumn = shown;
    updateColumns();
}

// Neither sorts the rows nor emits a signal; it only stores the ordering and redraws the header
// arrow.
void ProductsTableView::setOrdering(const QString &ordering)
{
    m_ordering = ordering;
    horizontalHeader()->viewport()->update();
}

void ProductsTableView::updateColumns()
{
    // Uses the whole table's width, so a scroll bar coming or going does not change which columns
    // are picked.
    const QList<ProductsColumn> shown =
        columnsForWidth(width(), m_rights, m_imagesEnabled, m_nativeColumn);
    int fixed = 0;
    int flex = 0;
    for (ProductsColumn c : shown) {
        fixed += sizeOf(c).width;
        flex += sizeOf(c).flex;
    }
    const int scrollBar = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    // The viewport already leaves out the scroll bar. The table's own width, less the bar, serves
    // only while the viewport has no width.
    const int available =
        std::max(0, viewport()->width() > 0 ? viewport()->width() : width() - scrollBar);
    const int free = std::max(0, available - fixed);
    int given = 0;
    int lastFlex = -1;
    for (int c = 0; c < int(ProductsColumn::Count); ++c) {
        const auto column = static_cast<ProductsColumn>(c);
        const bool visible = shown.contains(column);
        setColumnHidden(c, !visible);
        if (!visible) continue;
        const ColumnSize size = sizeOf(column);
        int w = size.width;
        if (size.width == 0) {
            // Rounds down. With 1200 available and the ten columns named at columnsForWidth(), 166
            // is fixed and 1034 is shared over 14 parts: Product gets 221, Base 73 and the other
            // five 147 each. That makes 1029, so 5 pixels are left over for Profit.
            w = flex > 0 ? free * size.flex / flex : 0;
            given += w;
            lastFlex = c;
        }
        // A visible column keeps at least 24 pixels, even when no free space is left.
        horizontalHeader()->resizeSection(c, std::max(w, 24));
    }
    // Rounding leftovers go to the last flexible column, so the row fills the width.
    if (lastFlex >= 0 && given < free)
        horizontalHeader()->resizeSection(lastFlex,
                                          horizontalHeader()->sectionSize(lastFlex) + free - given);
    // The row is 68 high only when the 54 pixel picture shows.
    verticalHeader()->setDefaultSectionSize(shown.contains(ProductsColumn::Image) ? 68 : 52);
}

void ProductsTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The event concerns the viewport, so it also comes when the vertical scroll bar appears or
    // goes, and the widths are shared out again.
    updateColumns();
}

QRect ProductsTableView::cellRect(int row, ProductsColumn column) const
{
    // In viewport coordinates; a hidden column gives an empty rectangle.
    return visualRect(m_model->index(row, int(column)));
}

// Cells that open the product with one click. Hover uses this for the hand cursor and the mouse
// handlers for opening, so the cursor and the click agree.
bool ProductsTableView::isClickable(const QModelIndex &index) const
{
    if (!index.isValid() || !m_rights.canManage) return false;
    const auto column = static_cast<ProductsColumn>(index.column());
    return column == ProductsColumn::Product || column == ProductsColumn::Actions;
}

void ProductsTableView::updateHover(const QPoint &pos, const QPoint &globalPos)
{
    const QModelIndex index = indexAt(pos);
    const int row = index.isValid() ? index.row() : -1;
    // The tint depends only on the row, so moving within a row needs no repaint.
    if (row != m_hoveredRow) {
        m_hoveredRow = row;
        viewport()->update();
    }
    // Non-empty only over an Image cell whose product has a picture while pictures are enabled.
    const QUrl url = index.isValid() && index.column() == int(ProductsColumn::Image)
                         ? index.data(ProductsTableModel::ImageUrlRole).toUrl()
                         : QUrl();
    if (!url.isEmpty()) {
        static const QCursor zoom(
            TilloraIcons::pixmap(QStringLiteral("zoom_in"), ProductsThemeColors::text(), 24), 10,
            10);
        viewport()->setCursor(zoom);
        if (!m_preview) m_preview = new ProductImagePreview(window());
        m_preview->setUrl(url);
        // The preview is placed in the window's coordinates, hence the mapping from the global
        // position.
        m_preview->moveNear(window()->mapFromGlobal(globalPos));
        // Returns here so the cursor choice below does not replace the zoom cursor.
        return;
    }
    hideImagePreview();
    viewport()->setCursor(isClickable(index) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ProductsTableView::hideImagePreview()
{
    if (m_preview) {
        m_preview->hide();
        // The deletion waits for the event loop, so the preview is hidden first and disappears at
        // once. Clearing the pointer lets the next hover create a new one.
        m_preview->deleteLater();
    }
    m_preview.clear();
}

void ProductsTableView::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    updateHover(event->position().toPoint(), event->globalPosition().toPoint());
}

void ProductsTableView::leaveEvent(QEvent *event)
{
    QTableView::leaveEvent(event);
    m_hoveredRow = -1;
    hideImagePreview();
    viewport()->update();
}

void ProductsTableView::hideEvent(QHideEvent *event)
{
    QTableView::hideEvent(event);
    // The table can be hidden while the pointer is still over it, and the preview on the window
    // would otherwise stay visible.
    hideImagePreview();
}

void ProductsTableView::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // The cell under the release counts. The signal carries the shown row, as productAt() expects,
    // not the source index.
    if (isClickable(index)) Q_EMIT openRequested(index.row());
}

// Lets the rest of the row open the product too, for users who may manage products.
void ProductsTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click on the name or the glyph already opened the product with its first click.
    if (index.isValid() && m_rights.canManage && !isClickable(index))
        Q_EMIT openRequested(index.row());
    event->accept();
}

} // namespace mirvanto
