/*
 * Shows products as cards in a narrow list and turns a left click on a card into a details or an
 * edit request for its row. The view takes one column of the table's model for its layout, while
 * the delegate looks up the whole product by row and reads the list's two flags at each paint.
 * Painting and hit testing share cardRect and editRectIn, so a click is judged by the same shapes
 * that were drawn. Pictures come from the image cache, and one that is not there yet is fetched
 * and shown by a later repaint.
 */
#include "features/admin/products/products_mobile_list.h"

#include "core/money/decimal.h"
#include "core/network/image_cache.h"
#include "core/theme/theme_controller.h"
#include "features/admin/products/product_avatar.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/products_currency_view.h"
#include "features/admin/products/products_table_model.h"
#include "features/admin/products/products_theme_colors.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_list_rows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace mirvanto {

namespace {

// The visible card inside its list row. A row 88 px high gives a 78 px card, and the 5 px left at
// the top and bottom leave 10 px between neighbours, which is why the view's own spacing stays 0.
QRect cardRect(const QRect &item)
{
    return item.adjusted(12, 5, -12, -5);
}

} // namespace

ProductsMobileList::ProductsMobileList(ProductsTableModel *model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("productsMobileList"));
    setModel(model);
    // editRect must build its index with this same column: a list view has no rectangle for an
    // index of another one.
    setModelColumn(int(ProductsColumn::Product));
    setItemDelegate(new ProductCardDelegate(this));
    // The view may measure one row and reuse the result for the rest. This holds only while
    // sizeHint ignores its index.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room below the last card, so the floating buttons cover nothing.
    setViewportMargins(0, 0, 0, 0);
    setSpacing(0);
    viewport()->setAutoFillBackground(false);
    setMouseTracking(true);
    // The delegate asks for its colours at each paint, so a repaint is enough to take on a new
    // theme.
    followTheme(this, [this] { viewport()->update(); });
}

// The flag decides whether the glyph is drawn, whether a click on its place means edit, and
// whether the delegate keeps 44 px free for it. The card size stays the same, so a repaint does
// without a new layout.
void ProductsMobileList::setCanManage(bool canManage)
{
    m_canManage = canManage;
    viewport()->update();
}

void ProductsMobileList::setShowMargin(bool show)
{
    m_showMargin = show;
    viewport()->update();
}

// visualRect follows scrolling, so the result is valid only for the current scroll position.
QRect ProductsMobileList::editRect(int row) const
{
    return ProductCardDelegate::editRectIn(
        visualRect(m_model->index(row, int(ProductsColumn::Product))));
}

void ProductsMobileList::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // indexAt also finds a row when the point lies in the margin around its card. Such a click
    // does nothing: in a row starting at y 0 the card begins at y 5, so a release at y 3 is
    // dropped.
    if (!index.isValid() || !cardRect(visualRect(index)).contains(pos)) return;
    // The glyph's square lies inside the card, so it is tested first. Without the right to manage
    // no glyph is drawn, and the same spot opens the details like the rest of the card.
    if (m_canManage && editRect(index.row()).contains(pos))
        Q_EMIT editRequested(index.row());
    else
        Q_EMIT detailsRequested(index.row());
}

ProductCardDelegate::ProductCardDelegate(ProductsMobileList *list)
    : QStyledItemDelegate(list)
    , m_list(list)
{}

QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return tilloraListRowSize(ProductsMobileList::kCardHeight);
}

// A 36 px square near the card's right edge, centred in height. For a 360 by 88 row at the origin
// the card's right edge is 347, so the square covers x 307 to 342 and y 25 to 60. It is larger
// than the 20 passed for the glyph, which makes it easier to hit.
QRect ProductCardDelegate::editRectIn(const QRect &item)
{
    const QRect card = cardRect(item);
    return QRect(card.right() - 40, card.center().y() - 18, 36, 36);
}

void ProductCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const ProductsTableModel *model = m_list->productsModel();
    const Product &product = model->productAt(index.row());
    const ProductsCurrencyView *money = model->currencyView();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRect card = cardRect(option.rect);
    painter->setPen(QPen(ProductsThemeColors::border(), 1));
    painter->setBrush(ProductsThemeColors::surface());
    // The half-pixel inset puts the middle of the 1 px pen on pixel centres, so the straight edges
    // stay sharp under antialiasing.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    // Avatar.
    const QString initials = ProductDisplay::productInitials(product);
    const QRectF avatar(card.left() + 12, card.center().y() - 24, 48, 48);
    QImage picture;
    if (const QUrl url = index.data(ProductsTableModel::ImageUrlRole).toUrl(); !url.isEmpty()) {
        // Twice the avatar's 48 px, enough for a screen scaled by two. The lookup and the fetch
        // must ask for the same size.
        const QSize decode(96, 96);
        picture = ImageCache::instance().cached(url, decode);
        const QString key = url.toString();
        if (picture.isNull() && !m_requested.contains(key)) {
            // One request per picture: a picture that fails keeps the initials.
            m_requested.insert(key);
            // The fetch may finish after the list is gone, so the callback holds a guarded pointer
            // and checks it.
            QPointer<QWidget> viewport(m_list->viewport());
            // paint is const but fetch wants a non-const object, hence the cast. For the same
            // reason m_requested is mutable.
            ImageCache::instance().fetch(url, decode, const_cast<ProductCardDelegate *>(this),
                                         [viewport](const QImage &) {
                                             // The delivered image is not used here: the repaint
                                             // runs paint again, which looks it up in the cache.
                                             if (viewport) viewport->update();
                                         });
        }
    }
    paintProductAvatar(*painter, avatar, initials, ProductDisplay::avatarColor(initials), picture);

    // Right column.
    const auto native = money->nativeSellingCurrency();
    const int rightWidth = native ? 150 : 112;
    const int editSpace = m_list->canManage() ? 44 : 0;
    const QRect right(card.right() - editSpace - rightWidth - 8, card.top() + 10, rightWidth,
                      card.height() - 20);
    // A product without a selling price is shown with a default Decimal rather than an empty line.
    const Decimal price = product.sellingPrice.value_or(Decimal());
    // The three lists run in parallel, one entry per line of text. Whatever adds a line must also
    // add its colour and weight, since the loop below indexes all three by the same number.
    QStringList lines{money->viewMoney(price)};
    QList<QColor> colors{ProductsThemeColors::text()};
    QList<int> weights{700};
    if (native) {
        lines << QStringLiteral("Native ") + *native << money->nativeSellingMoney(price);
        colors << ProductsThemeColors::mutedText() << ProductsThemeColors::text();
        weights << 500 << 600;
    }
    if (m_list->showMargin()) {
        lines << ProductDisplay::marginLabel(product);
        colors << ThemeController::semantic().success;
        weights << 600;
    }
    // Lines shrink to fit when there are many. In a 78 px card the column is 58 px high: one to
    // three lines get the full 18 px, while four (price, two native lines, margin) get 58 / 4 = 14
    // px.
    const int lineHeight = std::min(18, right.height() / std::max<int>(1, int(lines.size())));
    int y = right.center().y() - lineHeight * int(lines.size()) / 2;
    for (int i = 0; i < lines.size(); ++i) {
        painter->setFont(tilloraFont(12.5, weights.at(i)));
        painter->setPen(colors.at(i));
        const QRect line(right.left(), y, right.width(), lineHeight);
        painter->drawText(
            line, Qt::AlignRight | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(lines.at(i), Qt::ElideLeft, line.width()));
        y += lineHeight;
    }
    if (m_list->canManage())
        paintGlyph(*painter, QRectF(editRectIn(option.rect)), QStringLiteral("more_vert"),
                   ProductsThemeColors::text(), 20);

    // Middle: name, barcode or SKU, category.
    const int left = int(avatar.right()) + 12;
    // The texts get the width that the avatar and right column leave. In a 360 px row with the
    // glyph shown that is 91 px, or 53 px when the native price widens the right column, so long
    // names are elided.
    const QRect middle(left, card.top() + 12, right.left() - left - 8, card.height() - 24);
    const int third = middle.height() / 3;
    painter->setFont(tilloraFont(14, 700));
    painter->setPen(ProductsThemeColors::text());
    painter->drawText(
        QRect(middle.left(), middle.top(), middle.width(), third + 2),
        Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(product.name, Qt::ElideRight, middle.width()));
    painter->setFont(tilloraFont(12, 500));
    painter->setPen(ProductsThemeColors::mutedText());
    painter->drawText(QRect(middle.left(), middle.top() + third, middle.width(), third),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(ProductDisplay::productBarcode(product),
                                                        Qt::ElideRight, middle.width()));
    painter->drawText(QRect(middle.left(), middle.top() + 2 * third, middle.width(), third),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(model->categoryName(product.category),
                                                        Qt::ElideRight, middle.width()));
    painter->restore();
}

} // namespace mirvanto
