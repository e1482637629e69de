/*
 * Draws the rows of one QualityRowsModel in two ways, as a wide table and as a narrow list of
 * cards. Each view has a delegate that paints from geometry computed by the view, and the tooltips
 * use the same geometry functions, so a tip belongs to the chip drawn under the pointer. Issue
 * chips pass through layoutChips and paintChips in both. Avatars come from a PictureSource per
 * view, which returns what the image cache holds and repaints the view when a fetch ends. Both
 * views keep a raw pointer to the model, which has to live as long as they do.
 */
#include "features/admin/products/quality/quality_rows_views.h"

#include "core/network/image_cache.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/products/product_avatar.h"
#include "features/admin/products/products_theme_colors.h"
#include "features/admin/products/quality/quality_rows_model.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>

#include <functional>

namespace mirvanto {

namespace {

// Answers a tooltip event over the viewport of `view` with the tip `tipFor` gives for the index
// under the pointer (invalid off the rows) and the pointer; an empty tip hides the tooltip. False
// for any other event.
bool answerToolTip(QAbstractItemView *view, QEvent *event,
                   const std::function<QString(const QModelIndex &, const QPoint &)> &tipFor)
{
    if (event->type() != QEvent::ToolTip) return false;
    auto *help = static_cast<QHelpEvent *>(event);
    const QString tip = tipFor(view->indexAt(help->pos()), help->pos());
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, view->viewport());
    // True for an empty tip as well: the callers then skip the base class, which would otherwise
    // handle the tooltip event for the item itself.
    return true;
}

constexpr int kAvatar = 54;
constexpr int kChipHeight = 22;
constexpr int kChipGap = 6;
constexpr int kChipMaxText = 150;

// Gives the colour as #aarrggbb, a form style sheets accept with its alpha: red at alpha 128
// becomes #80ff0000. The plain name() would drop the alpha.
QString argbText(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

struct Chip
{
    QRectF rect;
    QString text;
    QString tooltip;
    QColor color; // invalid: the muted "more" chip
};

// The issue chips laid out from `origin`, wrapping inside `width`: the first `maxVisible` issues,
// then "+N more" for the rest.
QList<Chip> layoutChips(const QList<QualityIssue> &issues, int maxVisible, const QPointF &origin,
                        double width)
{
    // Must be the font paintChips sets, since the chip widths are measured with it.
    const QFontMetrics fm(tilloraFont(11.5, 600));
    QList<Chip> chips;
    double x = origin.x();
    double y = origin.y();
    auto place = [&](const QString &label, const QString &tip, const QColor &color) {
        const QString text = fm.elidedText(label, Qt::ElideRight, kChipMaxText);
        const double w = fm.horizontalAdvance(text) + 16;
        // A chip that opens a line is not wrapped, even when it is wider than the room; without
        // the first test it would leave an empty line above it.
        if (x > origin.x() && x + w > origin.x() + width) {
            x = origin.x();
            y += kChipHeight + kChipGap;
        }
        chips.push_back({QRectF(x, y, w, kChipHeight), text, tip, color});
        x += w + kChipGap;
    };
    for (int i = 0; i < issues.size() && i < maxVisible; ++i)
        place(issues[i].title, issues[i].message,
              issues[i].severity == IssueSeverity::error ? theme_role::danger()
                                                         : theme_role::caution());
    // Five issues with maxVisible at 2 give two chips and "+3 more". The invalid colour marks this
    // chip for paintChips.
    if (issues.size() > maxVisible)
        place(QStringLiteral("+%1 more").arg(issues.size() - maxVisible), QString(), QColor());
    return chips;
}

// Measures from `top`, the y the chips were laid out from, to the lowest chip edge: one line gives
// 22, two lines give 50 and no chips give 0.
double chipsHeight(const QList<Chip> &chips, double top)
{
    double bottom = top;
    for (const Chip &c : chips)
        bottom = std::max(bottom, c.rect.bottom());
    return bottom - top;
}

void paintChips(QPainter &p, const QList<Chip> &chips)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(tilloraFont(11.5, 600));
    for (const Chip &c : chips) {
        const QColor fg = c.color.isValid() ? c.color : ProductsThemeColors::mutedText();
        QColor bg = fg;
        bg.setAlphaF(0.13);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(c.rect, kChipHeight / 2.0, kChipHeight / 2.0);
        p.setPen(fg);
        p.drawText(c.rect, Qt::AlignCenter, c.text);
    }
    p.restore();
}

// Pictures of the rows through the one image cache; a repaint of the view when one arrives.
class PictureSource
{
public:
    explicit PictureSource(QAbstractItemView *view)
        : m_view(view)
    {}

    // Returns what the cache holds now and starts a fetch when it holds nothing, so painting does
    // not wait for the picture. A null image means no address, not loaded yet or failed. The
    // repaint after a fetch calls this again and can then take the picture from the cache.
    QImage pictureFor(const QString &address)
    {
        if (address.isEmpty()) return {};
        const QUrl url(address);
        const QSize decode(kAvatar * 2, kAvatar * 2);
        const QImage cached = ImageCache::instance().cached(url, decode);
        // A pending address is not asked for again by the repaints that happen meanwhile. A failed
        // one is not retried while this source lives; otherwise the repaint after the failure
        // would start the next fetch, and so on without end.
        if (!cached.isNull() || m_failed.contains(address) || m_requested.contains(address))
            return cached;
        // Marked before the fetch: if the callback ran at once, a later insert would leave the
        // address marked as pending for good.
        m_requested.insert(address);
        QPointer<QAbstractItemView> view(m_view);
        ImageCache::instance().fetch(url, decode, m_view, [this, address, view](const QImage &img) {
            // This source is a member of the view, so when the view is gone `this` is gone too;
            // the test has to come before the sets are touched.
            if (!view) return;
            m_requested.remove(address);
            if (img.isNull()) m_failed.insert(address);
            view->viewport()->update();
        });
        return {};
    }

    // The avatar of the row at `index` in `box`: its picture once loaded, else its initials.
    void paintAvatar(QPainter &p, const QRectF &box, const QModelIndex &index)
    {
        paintProductAvatar(p, box, index.data(QualityRowsModel::InitialsRole).toString(),
                           index.data(QualityRowsModel::AvatarColorRole).value<QColor>(),
                           pictureFor(index.data(QualityRowsModel::ImageUrlRole).toString()));
    }

private:
    QAbstractItemView *m_view;
    QSet<QString> m_requested;
    QSet<QString> m_failed;
};

// The wide table: flex columns sharing the width beside the fixed image and edit columns,
// stripes, a hover tint, the issue chips with their messages as tooltips.
class QualityTableView : public QTableView
{
public:
    explicit QualityTableView(QualityRowsModel *model, QWidget *parent = nullptr)
        : QTableView(parent)
        , m_model(model)
        , m_pictures(this)
    {
        setModel(model);
        setObjectName(QStringLiteral("qualityTable"));
        // Without tracking, move events would arrive only with a button held, and the hover tint
        // and the hand cursor depend on them.
        setMouseTracking(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setFocusPolicy(Qt::NoFocus);
        setShowGrid(false);
        setFrameShape(QFrame::NoFrame);
        setWordWrap(false);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        verticalHeader()->hide();
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // 68 holds the 54 avatar with 7 to spare above and below, and two lines of chips, which
        // take 50.
        verticalHeader()->setDefaultSectionSize(68);
        horizontalHeader()->setFixedHeight(46);
        horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        horizontalHeader()->setHighlightSections(false);
        horizontalHeader()->setTextElideMode(Qt::ElideRight);
        horizontalHeader()->setDefaultAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        setItemDelegate(new Delegate(this));
        // A reset may change the column count or the header texts, and both go into the widths.
        // Connected after setModel, these run after the view's own handlers for the same signals.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { layoutColumns(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { layoutColumns(); });
        module_kit::themedSheet(this, [] {
            return QStringLiteral(
                       "QTableView { background: %1; border: none; }"
                       "QHeaderView::section { background: %2; color: %3; border: none;"
                       " border-bottom: 1px solid %4; padding-left: 8px; font-weight: 600; }")
                .arg(argbText(ProductsThemeColors::surface()),
                     argbText(ProductsThemeColors::tableHeader()),
                     argbText(ProductsThemeColors::text()),
                     argbText(ProductsThemeColors::border()));
        });
    }

    int hoveredRow() const { return m_hovered; }

    // Sets the widths in three passes: fixed columns and flex shares, then the rounding rest, then
    // columns widened for their header at the cost of the issues column. With images, a viewport
    // of 1222 less 76 and 46 leaves 1100 for a total weight of 22, so 50 per unit: 250 for the
    // name and 300 for the issues.
    void layoutColumns()
    {
        const int n = m_model->columnCount();
        int fixed = 0;
        double flex = 0;
        for (int s = 0; s < n; ++s) {
            const int f = flexOf(m_model->columnAt(s));
            if (f == 0) fixed += fixedOf(m_model->columnAt(s));
            flex += f;
        }
        const int free = std::max(0, viewport()->width() - fixed);
        int used = 0;
        int lastFlex = -1;
        for (int s = 0; s < n; ++s) {
            const auto col = m_model->columnAt(s);
            const int f = flexOf(col);
            const int w = f == 0 ? fixedOf(col) : int(free * f / flex);
            setColumnWidth(s, w);
            used += w;
            if (f) lastFlex = s;
        }
        // The cast to int drops fractions, so the widths can add up to less than the viewport; the
        // last flex column takes the rest and no gap shows at the right. With 1105 to share, the
        // parts add up to 1102 and that column gets 3 more.
        if (lastFlex >= 0 && used < viewport()->width())
            setColumnWidth(lastFlex, columnWidth(lastFlex) + viewport()->width() - used);
        // Short headers ("Selling (USD)") keep their text whole; the issues column gives way.
        int issues = -1;
        for (int s = 0; s < n; ++s)
            if (m_model->columnAt(s) == QualityRowsModel::Issues) issues = s;
        const QFontMetrics fm(horizontalHeader()->font());
        for (int s = 0; s < n && issues >= 0; ++s) {
            if (s == issues || flexOf(m_model->columnAt(s)) == 0) continue;
            const int needed =
                fm.horizontalAdvance(m_model->headerData(s, Qt::Horizontal).toString()) + 24;
            const int deficit = needed - columnWidth(s);
            // The issues column is not pushed below 160; a column whose need would do that keeps
            // its share. A column 100 wide that needs 118 takes 18 from the issues, so 300 becomes
            // 282 and the total stays the same.
            if (deficit <= 0 || columnWidth(issues) - deficit < 160) continue;
            setColumnWidth(s, needed);
            setColumnWidth(issues, columnWidth(issues) - deficit);
        }
    }

    // Share of the free width. 0 marks a column of fixed width, whose size then comes from
    // fixedOf; the default branch covers the image and edit columns.
    static int flexOf(QualityRowsModel::Column c)
    {
        switch (c) {
        case QualityRowsModel::Number:
            return 1;
        case QualityRowsModel::Name:
            return 5;
        case QualityRowsModel::Issues:
            return 6;
        case QualityRowsModel::CategoryCol:
            return 3;
        case QualityRowsModel::Sku:
            return 2;
        case QualityRowsModel::Barcode:
            return 3;
        case QualityRowsModel::Selling:
            return 2;
        default:
            return 0;
        }
    }
    static int fixedOf(QualityRowsModel::Column c)
    {
        return c == QualityRowsModel::Image ? 76 : 46;
    }

    // Lays out the chips of one cell in viewport coordinates. Painting and tooltips both call
    // this, so they agree on the rectangles.
    QList<Chip> chipsFor(const QModelIndex &index, const QRect &cell) const
    {
        const auto issues = index.data(QualityRowsModel::IssuesRole).value<QList<QualityIssue>>();
        // Laid out at y 0 first, because the height is known only after wrapping, then moved down
        // to centre the block. In a 68 high cell one line moves by 23 and two lines by 9.
        auto chips = layoutChips(issues, 2, QPointF(cell.left() + 8, 0), cell.width() - 16);
        const double h = chipsHeight(chips, 0);
        const double top = cell.top() + (cell.height() - h) / 2.0;
        for (Chip &c : chips)
            c.rect.translate(0, top);
        return chips;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTableView::resizeEvent(event);
        layoutColumns();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Off the rows the index is invalid and its row is -1, the same value that means no
        // hovered row, so the tint goes away there too.
        const int row = indexAt(event->position().toPoint()).row();
        if (row != m_hovered) {
            m_hovered = row;
            viewport()->update();
        }
        const QModelIndex index = indexAt(event->position().toPoint());
        viewport()->setCursor(index.isValid() &&
                                      m_model->columnAt(index.column()) == QualityRowsModel::Edit
                                  ? Qt::PointingHandCursor
                                  : Qt::ArrowCursor);
        QTableView::mouseMoveEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = -1;
        viewport()->update();
        QTableView::leaveEvent(event);
    }
    bool viewportEvent(QEvent *event) override
    {
        const auto tipFor = [this](const QModelIndex &index, const QPoint &pos) {
            QString tip;
            if (!index.isValid()) return tip;
            const auto col = m_model->columnAt(index.column());
            if (col == QualityRowsModel::Issues) {
                for (const Chip &c : chipsFor(index, visualRect(index)))
                    if (c.rect.contains(pos)) tip = c.tooltip;
            } else if (col == QualityRowsModel::Edit) {
                tip = QStringLiteral("Edit product");
            } else if (col == QualityRowsModel::Name) {
                tip = index.data().toString();
            }
            return tip;
        };
        return answerToolTip(this, event, tipFor) || QTableView::viewportEvent(event);
    }

private:
    class Delegate : public QStyledItemDelegate
    {
    public:
        explicit Delegate(QualityTableView *view)
            : QStyledItemDelegate(view)
            , m_view(view)
        {}

        // Paints the cell without the base class: stripe, hover tint, bottom line, then the
        // content by column. The order matters, as the tint is translucent and has to lie over the
        // stripe and under the content.
        void paint(QPainter *p, const QStyleOptionViewItem &option,
                   const QModelIndex &index) const override
        {
            const QRect r = option.rect;
            p->save();
            p->fillRect(r, ProductsThemeColors::tableStripe(index.row()));
            if (index.row() == m_view->hoveredRow()) {
                QColor tint = tilloraPalette().primary;
                tint.setAlphaF(0.06);
                p->fillRect(r, tint);
            }
            p->setPen(ProductsThemeColors::softBorder());
            p->drawLine(r.bottomLeft(), r.bottomRight());
            const auto col = m_view->m_model->columnAt(index.column());
            if (col == QualityRowsModel::Image) {
                const QRectF box(r.center().x() - kAvatar / 2.0, r.center().y() - kAvatar / 2.0,
                                 kAvatar, kAvatar);
                m_view->m_pictures.paintAvatar(*p, box, index);
            } else if (col == QualityRowsModel::Issues) {
                paintChips(*p, m_view->chipsFor(index, r));
            } else if (col == QualityRowsModel::Edit) {
                paintGlyph(*p, QRectF(r), QStringLiteral("more_vert"), ProductsThemeColors::text(),
                           20);
            } else {
                p->setFont(col == QualityRowsModel::Name ? tilloraFont(13, 700)
                                                         : tilloraFont(13, 500));
                p->setPen(ProductsThemeColors::text());
                const QRect text = r.adjusted(8, 0, -8, 0);
                const Qt::Alignment align =
                    Qt::AlignVCenter |
                    (col == QualityRowsModel::Selling ? Qt::AlignRight : Qt::AlignLeft);
                p->drawText(text, align,
                            p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight,
                                                        text.width()));
            }
            p->restore();
        }

    private:
        QualityTableView *m_view;
    };

    QualityRowsModel *m_model;
    mutable PictureSource m_pictures;
    int m_hovered = -1;
};

// The narrow list: one card per product with its avatar, name, pencil, up to four chips and a
// muted line of category and SKU.
class QualityCardsView : public QListView
{
public:
    explicit QualityCardsView(QualityRowsModel *model, QWidget *parent = nullptr)
        : QListView(parent)
        , m_model(model)
        , m_pictures(this)
    {
        setModel(model);
        setObjectName(QStringLiteral("qualityCards"));
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Card heights differ with the number of chip lines, so the size of one card cannot stand
        // for the others.
        setUniformItemSizes(false);
        setResizeMode(QListView::Adjust);
        setItemDelegate(new Delegate(this));
        setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    }

    struct Layout
    {
        QRectF card;
        QRectF avatar;
        QRectF name;
        QRectF pencil;
        QList<Chip> chips;
        QRectF line;
    };

    // The one place that computes a card's geometry: sizeHint, paint and the tooltips call it and
    // agree as long as they pass the same width. It stacks head, chips and muted line from the
    // top; the card's bottom is set last from that content, so the height of `rect` has no effect
    // on the result.
    Layout layoutFor(const QModelIndex &index, const QRect &rect) const
    {
        Layout l;
        l.card = QRectF(rect).adjusted(4, 4, -4, -4);
        const QRectF inner = l.card.adjusted(12, 10, -12, -10);
        const bool images = m_model->imagesEnabled();
        // The head is as high as its tallest part: the 54 avatar, or the 32 pencil when images are
        // off.
        const double head = images ? kAvatar : 32;
        double x = inner.left();
        if (images) {
            l.avatar = QRectF(x, inner.top(), kAvatar, kAvatar);
            x += kAvatar + 10;
        }
        l.pencil = QRectF(inner.right() - 32, inner.top() + (head - 32) / 2, 32, 32);
        l.name = QRectF(x, inner.top(), l.pencil.left() - x - 6, head);
        const auto issues = index.data(QualityRowsModel::IssuesRole).value<QList<QualityIssue>>();
        const double chipsTop = inner.top() + head + 8;
        l.chips = layoutChips(issues, 4, QPointF(inner.left(), chipsTop), inner.width());
        const double lineTop = chipsTop + chipsHeight(l.chips, chipsTop) + 8;
        l.line = QRectF(inner.left(), lineTop, inner.width(), 18);
        l.card.setBottom(l.line.bottom() + 10);
        return l;
    }

protected:
    bool viewportEvent(QEvent *event) override
    {
        const auto tipFor = [this](const QModelIndex &index, const QPoint &pos) {
            QString tip;
            if (!index.isValid()) return tip;
            const Layout l = layoutFor(index, visualRect(index));
            for (const Chip &c : l.chips)
                if (c.rect.contains(pos)) tip = c.tooltip;
            if (l.pencil.contains(pos)) tip = QStringLiteral("Edit product");
            return tip;
        };
        return answerToolTip(this, event, tipFor) || QListView::viewportEvent(event);
    }

private:
    class Delegate : public QStyledItemDelegate
    {
    public:
        explicit Delegate(QualityCardsView *view)
            : QStyledItemDelegate(view)
            , m_view(view)
        {}

        // Measures the card by laying it out in a dummy rectangle. With images and one line of
        // chips the head starts at 14, the chips at 76 and the muted line at 106; the card ends at
        // 134 and the hint is 138, which leaves the same 4 below as above.
        QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
        {
            const int width = std::max(240, m_view->viewport()->width());
            const Layout l = m_view->layoutFor(index, QRect(0, 0, width, 1000));
            return QSize(width, int(std::ceil(l.card.bottom())) + 4);
        }

        void paint(QPainter *p, const QStyleOptionViewItem &option,
                   const QModelIndex &index) const override
        {
            const Layout l = m_view->layoutFor(index, option.rect);
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(ProductsThemeColors::border(), 1));
            p->setBrush(ProductsThemeColors::surface());
            p->drawRoundedRect(l.card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            const QualityCardTexts texts = qualityCardTexts(m_view->m_model, index);
            if (m_view->m_model->imagesEnabled())
                m_view->m_pictures.paintAvatar(*p, l.avatar, index);
            p->setFont(tilloraFont(14, 700));
            p->setPen(ProductsThemeColors::text());
            p->drawText(
                l.name, Qt::AlignVCenter | Qt::AlignLeft,
                p->fontMetrics().elidedText(texts.name, Qt::ElideRight, int(l.name.width())));
            paintGlyph(*p, l.pencil, QStringLiteral("edit"), tilloraPalette().primary, 18);
            paintChips(*p, l.chips);
            p->setFont(tilloraFont(12, 500));
            p->setPen(ProductsThemeColors::mutedText());
            p->drawText(
                l.line, Qt::AlignVCenter | Qt::AlignLeft,
                p->fontMetrics().elidedText(texts.line, Qt::ElideRight, int(l.line.width())));
            p->restore();
        }

    private:
        QualityCardsView *m_view;
    };

    QualityRowsModel *m_model;
    mutable PictureSource m_pictures;
};

} // namespace

// The class sits in the unnamed namespace above, so callers see a plain QTableView. The widget
// belongs to `parent`; with none, the caller has to delete it.
QTableView *newQualityTableView(QualityRowsModel *model, QWidget *parent)
{
    return new QualityTableView(model, parent);
}

QListView *newQualityCardsView(QualityRowsModel *model, QWidget *parent)
{
    return new QualityCardsView(model, parent);
}

// Reads the texts through the model's display role, so the cards show the same words as the table.
// Category "Drinks" and SKU "T-1" give "Drinks  |  T-1". Only the row of `index` counts, not its
// column.
QualityCardTexts qualityCardTexts(const QualityRowsModel *model, const QModelIndex &index)
{
    // The model's columns stand one place to the left while it has no image column.
    const auto text = [&](QualityRowsModel::Column column) {
        return index.siblingAtColumn(model->sectionOf(column)).data().toString();
    };
    return {text(QualityRowsModel::Name), text(QualityRowsModel::CategoryCol) +
                                              QStringLiteral("  |  ") +
                                              text(QualityRowsModel::Sku)};
}

} // namespace mirvanto
