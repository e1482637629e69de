/*
 * Shows a page of purchase invoices or purchase orders, with filter pills, optional summary cards,
 * the rows and a pager. Data comes in through setState, which stores the state and the filters and
 * calls refresh to redraw everything from them; what the user asks for goes out through the
 * callbacks in m_actions, so nothing is loaded or deleted here. One PurchaseDocumentsModel feeds
 * two views, a table on pages at least 900 px wide and painted cards on narrower ones, and
 * resizeEvent picks between them. Switching views or changing the display currency therefore needs
 * no new data, only another pass over the stored state.
 */
#include "features/admin/purchases/purchase_invoice_list_screen.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/purchases/purchase_documents_model.h"
#include "features/admin/purchases/purchase_palette.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dashboard_accents.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_list_rows.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>

namespace mirvanto {

namespace {

// Sizes the columns of `table` to their headers and cells, the column `stretch` taking the
// room left over; again whenever the table's viewport changes size.
class ColumnFitter : public QObject
{
public:
    // The table becomes the fitter's parent, so the two go away together. A `stretch` of -1, which
    // indexOf gives for a column the model does not have, means that no column takes the spare
    // room.
    ColumnFitter(QTableView *table, int stretch)
        : QObject(table)
        , m_table(table)
        , m_stretch(stretch)
    {
        // The viewport is watched rather than the table, because its width is the room the columns
        // really have once the frame and a vertical scroll bar are taken off.
        table->viewport()->installEventFilter(this);
    }

    // Puts the fit off until control returns to the event loop, and folds all requests made before
    // then into one. Measuring cells is costly, and one refresh of the model can emit several of
    // the signals connected to this method.
    void later()
    {
        if (m_pending) return;
        m_pending = true;
        // `this` as the timer's context drops the call if the fitter is destroyed first. The flag
        // is cleared before fit() runs, so a resize that the fitting itself causes, such as a
        // scroll bar appearing, can queue another pass.
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            fit();
        });
    }

    // Measures first and resizes afterwards, since the spare room is known only when all widths
    // are summed. With hints of 100, 200 and 120 in a viewport of 600, the total is 420 and the
    // stretch column gains 180. In a viewport of 400 nothing is added or shrunk, and the table
    // scrolls sideways.
    void fit()
    {
        QHeaderView *header = m_table->horizontalHeader();
        QList<int> widths;
        int total = 0;
        for (int c = 0; c < header->count(); ++c) {
            const int width =
                std::max(header->sectionSizeHint(c),
                         static_cast<QAbstractItemView *>(m_table)->sizeHintForColumn(c));
            // QTableView makes sizeHintForColumn protected while QAbstractItemView has it public,
            // hence the cast to the base class; the call is virtual, so the table's own
            // measurement still runs.
            widths << width;
            total += width;
        }
        const int room = m_table->viewport()->width();
        // The bounds check covers both a stretch of -1 and a model that has no columns yet, where
        // `widths` is empty.
        if (total < room && m_stretch >= 0 && m_stretch < widths.size())
            widths[m_stretch] += room - total;
        for (int c = 0; c < widths.size(); ++c)
            header->resizeSection(c, widths.at(c));
    }

protected:
    // Only takes note of the resize; passing the event on to the base class, which does not
    // consume it, lets the viewport handle it as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) later();
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView *m_table = nullptr;
    int m_stretch = -1;
    bool m_pending = false;
};

// Page width in pixels below which the compact layout applies: 899 shows cards, 900 shows the
// table. The choice of view, the margins, the button sizes and the height of the summary cards all
// test this one value, so they change together.
constexpr int kCompact = 900;

// Builds one summary card around two labels the caller has made and keeps pointers to, so refresh
// can change their text later. Adding them to the card's layout makes them children of the card,
// which then owns them.
QFrame *card(const QString &icon, QColor accent, TilloraLabel *caption, TilloraLabel *value,
             QWidget *parent)
{
    QFrame *box = module_kit::box(QStringLiteral("purchaseSummaryCard"), 8, {}, {}, parent);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(10);
    // The icon in a circle tinted with the card's accent.
    const QColor tint = module_kit::withAlpha(accent, 0.12);
    // The corner radius of 20 is half of the fixed 40 px side, which is what turns the box into a
    // circle; change the two together.
    QFrame *circle = module_kit::box(QStringLiteral("purchaseSummaryIcon"), 20, tint, tint, box);
    circle->setFixedSize(40, 40);
    auto *centre = new QHBoxLayout(circle);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(module_kit::glyph(icon, accent, 20, circle), 0, Qt::AlignCenter);
    line->addWidget(circle);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    // This stretch and the one after the labels share the spare height equally, which keeps
    // caption and value centred whether the card is 92 or 110 px high.
    column->addStretch(1);
    // One line each, cut with an ellipsis: a long figure never widens the card.
    for (TilloraLabel *text : {caption, value}) {
        text->setMaxLines(1);
        text->setMinimumWidth(24);
        column->addWidget(text);
    }
    column->addStretch(1);
    line->addLayout(column, 1);
    return box;
}

// Where the last press on the cards ended, so that a tap on a card's delete button deletes
// instead of opening.
class ReleaseWatch : public QObject
{
public:
    using QObject::QObject;
    QPoint last() const { return m_last; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter sees the release before the list's viewport handles it, so last() is already up
        // to date when the list emits clicked. The position is in viewport coordinates, the same
        // as visualRect, and the two can be compared directly.
        if (event->type() == QEvent::MouseButtonRelease)
            m_last = static_cast<QMouseEvent *>(event)->position().toPoint();
        return QObject::eventFilter(watched, event);
    }

private:
    QPoint m_last;
};

// One document as a card, from the row rules: the number over the supplier with the status
// badge at the right (and, for an empty draft, the delete button before it); the date with the
// payment badge (invoices); a divider; then "Total" and, for invoices, "Paid" and "Balance".
class PurchaseDocumentCardDelegate : public QStyledItemDelegate
{
public:
    // Side of the delete button's square in pixels. paint insets it by 6 on each side, which
    // leaves exactly the 20 px the glyph is drawn at.
    static constexpr int kDeleteSize = 32;

    using Remove = std::function<void(const QJsonObject &)>;

    // `remove` is copied here and also acts as a switch: with an empty callback deleteRect is
    // empty for every row, so no delete button is drawn and no tap can hit one.
    PurchaseDocumentCardDelegate(PurchaseDocumentsModel *model, bool invoices, Remove remove,
                                 QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_invoices(invoices)
        , m_remove(std::move(remove))
    {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The heights follow from the offsets in paint. For an order, 10 of padding, 80 down to
        // the amounts, 22 for the total and 10 of padding make 122; an invoice adds two rows of 20
        // with gaps of 2, which makes 166. Each height leaves 4 spare. An amount row added in
        // paint needs its height added here, and the height must not depend on the row, because
        // the list is set to uniform item sizes.
        return tilloraListRowSize(m_invoices ? 170 : 126);
    }

    // Where an empty draft's delete button stands on its card; empty on any other card.
    QRect deleteRect(const QRect &cardRect, const QJsonObject &row) const
    {
        // paint, helpEvent and the list's click handler all take the button's place from here, so
        // what is drawn, what shows the tooltip and what deletes cannot drift apart.
        if (!m_remove || !purchase_rows::canDelete(row)) return {};
        const QRect inner = cardRect.adjusted(14, 10, -14, -10);
        // Counts back from the right edge: badge, gap of 8, button. On a card 360 wide starting at
        // x = 0, inner.right() is 345; with a badge 70 wide the button starts at 345 - 70 - 8 - 32
        // = 235. The font size 12 must match the one paint uses for the status badge, or the
        // button would overlap it or stand away from it.
        return QRect(inner.right() - badgeWidth(statusText(row), 12) - 8 - kDeleteSize,
                     inner.top() + 2, kDeleteSize, kDeleteSize);
    }

    // Paints from top to bottom at fixed offsets from the padded card, with widths worked out from
    // right to left: the badge and the delete button claim their room first and the text gets the
    // rest. Painter changes stay between save and restore, because the view paints the following
    // cards with the same painter.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        using C = PurchaseDocumentsModel::Column;
        const int row = index.row();
        const QJsonObject data = m_model->rows().value(row);
        // Drawn 1 px inside the item's rectangle so that the border stroke, which is centred on
        // the outline, is not cut at the edges.
        const QRectF card = QRectF(option.rect).adjusted(1, 1, -1, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(
            QPen(selected ? ThemeController::palette().primary : module_kit::border(), 1));
        painter->setBrush(module_kit::surface());
        painter->drawRoundedRect(card, 10, 10);
        const QRect inner = option.rect.adjusted(14, 10, -14, -10);
        const QColor text = module_kit::text();
        const QColor muted = module_kit::muted();
        const auto font = [&option](int size, int weight) {
            QFont f = option.font;
            f.setPixelSize(size);
            f.setWeight(QFont::Weight(weight));
            return f;
        };

        // The number over the supplier; the status badge (and the delete button) at the right.
        const QString status = statusText(data);
        // Only APPROVED and CANCELLED have colours of their own; every other status, drafts
        // included, takes the warning colour.
        const bool approved = status == QStringLiteral("APPROVED");
        const MirvantoSemantic &semantic = ThemeController::semantic();
        const QColor statusColor = approved                                ? semantic.success
                                   : status == QStringLiteral("CANCELLED") ? semantic.danger
                                                                           : semantic.warning;
        const int statusWidth = badgeWidth(status, 12);
        // QRect::right() is left + width - 1, so the + 1 makes the badge end exactly on
        // inner.right(): with right at 345 and a width of 70 it runs from 276 to 345.
        const QRect statusBox(inner.right() - statusWidth + 1, inner.top() + 6, statusWidth, 24);
        paintBadge(painter, statusBox, status, statusColor, 0.10, font(12, 600));
        // Right limit for the number and the supplier. It starts 8 px before the badge and moves
        // to 4 px before the delete button when there is one, so long names are cut instead of
        // running under either.
        int rightEdge = statusBox.left() - 8;
        const QRect del = deleteRect(option.rect, data);
        if (!del.isEmpty()) {
            paintGlyph(*painter, QRectF(del).adjusted(6, 6, -6, -6), QStringLiteral("delete"),
                       dashboard_accents::danger(), 20);
            rightEdge = del.left() - 4;
        }
        const QRect numberBox(inner.left(), inner.top(), rightEdge - inner.left(), 20);
        drawLine(painter, numberBox, m_model->cellText(row, C::Number), font(14, 500), text);
        const QRect supplierBox(inner.left(), inner.top() + 20, rightEdge - inner.left(), 18);
        drawLine(painter, supplierBox, m_model->cellText(row, C::Supplier), font(12, 400), muted);

        // The date; the payment badge at the far right (invoices).
        const int dateTop = inner.top() + 44;
        paintGlyph(*painter, QRectF(inner.left(), dateTop + 3, 14, 14),
                   QStringLiteral("calendar_month"), muted, 14);
        // An order has no payment badge, so its date may use the full width; on an invoice the
        // date ends 8 px before the badge.
        int dateRight = inner.right();
        if (m_invoices) {
            const QString payment = m_model->cellText(row, C::Payment);
            const int w = badgeWidth(payment, 11);
            const QRect paymentBox(inner.right() - w + 1, dateTop, w, 20);
            paintBadge(painter, paymentBox, payment, purchase_rows::paymentStatusColor(payment),
                       0.11, font(11, 600));
            dateRight = paymentBox.left() - 8;
        }
        drawLine(painter, QRect(inner.left() + 20, dateTop, dateRight - inner.left() - 20, 20),
                 m_model->cellText(row, C::Date), font(12, 400), muted);

        // A divider, then the amounts.
        const int dividerY = dateTop + 28;
        painter->setPen(QPen(module_kit::border(), 1));
        // The half pixel puts the 1 px line on the centre of a pixel row; with antialiasing on, a
        // whole coordinate would smear it over two rows.
        painter->drawLine(QPointF(inner.left(), dividerY + 0.5),
                          QPointF(inner.right(), dividerY + 0.5));
        int y = dividerY + 8;
        // Draws one caption and value line and moves `y` down by the row's height plus 2, so the
        // calls must come in the order the rows are to appear. The value is measured in its own
        // font first, and the caption's box ends 12 px before it.
        const auto amountRow = [&](const QString &caption, const QString &value, bool strong,
                                   const QColor &valueColor) {
            const QRect r(inner.left(), y, inner.width(), strong ? 22 : 20);
            const QFont f = font(strong ? 14 : 13, strong ? 600 : 400);
            const int valueWidth = QFontMetrics(f).horizontalAdvance(value);
            painter->setFont(font(13, 400));
            painter->setPen(muted);
            painter->drawText(r.adjusted(0, 0, -(valueWidth + 12), 0),
                              Qt::AlignLeft | Qt::AlignVCenter, caption);
            painter->setFont(f);
            painter->setPen(valueColor);
            painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, value);
            y += r.height() + 2;
        };
        amountRow(QStringLiteral("Total"), m_model->cellText(row, C::Total), true, text);
        if (m_invoices) {
            amountRow(QStringLiteral("Paid"), m_model->cellText(row, C::Paid), false, text);
            // The row rule may give no colour for a balance, in which case the plain text colour
            // is used.
            const std::optional<QColor> balance = purchase_rows::balanceColor(data);
            amountRow(QStringLiteral("Balance"), m_model->cellText(row, C::Balance), false,
                      balance.value_or(text));
        }
        painter->restore();
    }

    // Handles the tooltip for the whole card, not just for the button. Elsewhere on the card an
    // open tip is hidden and true is returned as well, so the base delegate's own help is not
    // shown.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        const QJsonObject row = m_model->rows().value(index.row());
        if (event->type() == QEvent::ToolTip &&
            deleteRect(option.rect, row).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Delete empty draft"), view);
            return true;
        }
        QToolTip::hideText();
        return true;
    }

private:
    // paint and deleteRect both need the status, and the button's position depends on the width of
    // its text, so both must go through this one reading of the row.
    QString statusText(const QJsonObject &row) const { return purchase_rows::invoiceStatus(row); }

    // Width of a badge: its text in the semi-bold weight paint uses for badges, plus 10 px on each
    // side. Text measured at 50 px gives a badge of 70.
    static int badgeWidth(const QString &text, int size)
    {
        QFont f;
        f.setPixelSize(size);
        f.setWeight(QFont::DemiBold);
        return QFontMetrics(f).horizontalAdvance(text) + 20;
    }

    // Label and fill share one colour, the fill being faded by `opacity`, so a caller picks a
    // single colour per status. A radius of half the height gives round ends at any badge height.
    static void paintBadge(QPainter *painter, const QRect &box, const QString &label,
                           const QColor &color, qreal opacity, const QFont &font)
    {
        QColor fill = color;
        fill.setAlphaF(opacity);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(box), box.height() / 2.0, box.height() / 2.0);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(box, Qt::AlignCenter, label);
    }

    // The text is shortened with the metrics of the same font it is drawn in; measuring with
    // another font would cut too early or let the text run past the box.
    static void drawLine(QPainter *painter, const QRect &box, const QString &value,
                         const QFont &font, const QColor &color)
    {
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(value, Qt::ElideRight, box.width()));
    }

    // Not owned here; the screen is its parent. Rows are read from it at each paint, so the
    // delegate keeps no copy that could go stale.
    PurchaseDocumentsModel *m_model;
    bool m_invoices;
    Remove m_remove;
};

} // namespace

// The C locale keeps the month names in English whatever the system language, for instance "Mar 5
// - Mar 31". The year is not shown, so a range over New Year reads "Dec 28 - Jan 3".
QString PurchaseInvoiceListScreen::dateLabel(const QDate &from, const QDate &to)
{
    const QLocale c = QLocale::c();
    return c.toString(from, QStringLiteral("MMM d")) + QStringLiteral(" - ") +
           c.toString(to, QStringLiteral("MMM d"));
}

// Separates three cases: no id means no supplier filter, an id found with an empty label falls
// back to "Supplier", and an id absent from `rows` gives "Selected supplier", so an active filter
// is never shown as "All suppliers".
QString PurchaseInvoiceListScreen::supplierLabel(std::optional<qint64> id,
                                                 const QList<PurchaseIdLabel> &rows)
{
    if (!id) return QStringLiteral("All suppliers");
    for (const PurchaseIdLabel &r : rows)
        if (r.id == *id) return r.label.isEmpty() ? QStringLiteral("Supplier") : r.label;
    return QStringLiteral("Selected supplier");
}

// Pages count from 1, and the last number comes from the rows actually on the page, so a short
// last page reads correctly. Page 2 of size 25 with 10 rows out of 35 starts at (2 - 1) * 25 + 1 =
// 26 and gives "26-35 of 35".
QString PurchaseInvoiceListScreen::pagerText(int page, int pageSize, int count, int rowsOnPage)
{
    if (count <= 0) return QStringLiteral("0-0 of 0");
    const int first = (page - 1) * pageSize + 1;
    const int last = first + rowsOnPage - 1;
    return QStringLiteral("%1-%2 of %3").arg(first).arg(last).arg(count);
}

// Builds all widgets once; later updates only change texts, visibility and sizes. The callbacks
// have to be complete when passed in: the delegate copies `remove` and the create button is made
// only if `create` is set. The other buttons test their callback when pressed, so one left empty
// simply does nothing.
PurchaseInvoiceListScreen::PurchaseInvoiceListScreen(bool invoices, bool showSummary,
                                                     Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_invoices(invoices)
    , m_showSummary(showSummary)
    , m_actions(std::move(actions))
{
    setObjectName(invoices ? QStringLiteral("purchaseInvoiceList")
                           : QStringLiteral("purchaseOrderList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 16);
    column->setSpacing(16);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    // The two pills wrap, 8 apart, when the row is too narrow for both.
    auto *pills = new QWidget(this);
    pills->setObjectName(QStringLiteral("purchaseFilterPills"));
    auto *pillFlow = new TilloraFlowLayout(pills, 8);
    pillFlow->setContentsMargins(0, 0, 0, 0);
    m_datePill = new TilloraButton(
        QString(),
        [this] {
            if (m_actions.openFilters) m_actions.openFilters();
        },
        TilloraButtonVariant::outline, QStringLiteral("calendar_month"), this);
    m_datePill->setObjectName(QStringLiteral("purchaseDatePill"));
    m_datePill->setButtonHeight(40);
    m_datePill->setMaximumWidth(230);
    m_datePill->setTrailingIconName(QStringLiteral("expand_more"));
    m_supplierPill = new TilloraButton(
        QString(),
        [this] {
            if (m_actions.openFilters) m_actions.openFilters();
        },
        TilloraButtonVariant::outline, QStringLiteral("local_shipping"), this);
    m_supplierPill->setObjectName(QStringLiteral("purchaseSupplierPill"));
    m_supplierPill->setButtonHeight(40);
    m_supplierPill->setMaximumWidth(230);
    m_supplierPill->setTrailingIconName(QStringLiteral("expand_more"));
    pillFlow->addWidget(m_datePill);
    pillFlow->addWidget(m_supplierPill);
    // The pills take the row's spare width, which pushes the two icon buttons to the right and
    // gives the flow layout as much room as possible before it wraps.
    controls->addWidget(pills, 1);
    auto *filters = new TilloraIconButton(
        QStringLiteral("filter_list"), QStringLiteral("Filters"),
        [this] {
            if (m_actions.openFilters) m_actions.openFilters();
        },
        this);
    filters->setObjectName(QStringLiteral("purchaseFiltersButton"));
    m_toolbarButtons << filters;
    auto *refreshButton = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"),
        [this] {
            if (m_actions.reload) m_actions.reload();
        },
        this);
    refreshButton->setObjectName(QStringLiteral("purchaseRefreshButton"));
    m_toolbarButtons << refreshButton;
    // Aligned to the top so that both buttons stay level with the first pill when the pills wrap
    // onto a second line.
    controls->addWidget(filters, 0, Qt::AlignTop);
    controls->addWidget(refreshButton, 0, Qt::AlignTop);
    column->addLayout(controls);

    m_cards = new QWidget(this);
    m_cards->setObjectName(QStringLiteral("purchaseSummaryCards"));
    // The cards follow the page's width (layoutCards) and never set the page's minimum width.
    m_cards->setMinimumWidth(1);
    auto *grid = new QGridLayout(m_cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    struct Spec
    {
        const char *icon;
        QColor (*accent)();
    };
    // The order is shared with `captions` and `values` in refresh, which fills the cards by index:
    // count, total, paid, balance. Orders use the first two only. A card put in the middle here
    // needs its texts put in the same place there.
    const QList<Spec> specs = invoices
                                  ? QList<Spec>{{"receipt_long", purchase_palette::count},
                                                {"shopping_bag", purchase_palette::purchased},
                                                {"account_balance_wallet", purchase_palette::paid},
                                                {"account_balance", purchase_palette::partial}}
                                  : QList<Spec>{{"receipt_long", purchase_palette::count},
                                                {"shopping_bag", purchase_palette::purchased}};
    int i = 0;
    for (const Spec &s : specs) {
        auto *caption = new TilloraLabel(
            QString(), AppTextStyles::caption(), [] { return module_kit::muted(); }, m_cards);
        auto *value =
            new TilloraLabel(QString(), AppTextStyles::subtitle().withWeight(700),
                             i == 0 ? TilloraLabel::ColorRole([] { return module_kit::text(); })
                                    : TilloraLabel::ColorRole(s.accent),
                             m_cards);
        value->setObjectName(QStringLiteral("purchaseSummaryValue%1").arg(i));
        m_cardCaptions << caption;
        m_cardValues << value;
        grid->addWidget(card(QLatin1String(s.icon), s.accent(), caption, value, m_cards), 0, i);
        ++i;
    }
    m_cards->setVisible(showSummary);
    column->addWidget(m_cards);

    m_body = new QStackedWidget(this);
    m_failure =
        new TilloraLoadFailurePanel(invoices ? QStringLiteral("Could not load purchase invoices")
                                             : QStringLiteral("Could not load purchase orders"),
                                    220, m_body);
    m_failure->setObjectName(QStringLiteral("purchaseListError"));
    m_failure->setOnRetry([this] {
        if (m_actions.reload) m_actions.reload();
    });
    // The order in which pages join m_body matters: failure, loading, empty, then the table page,
    // which refresh selects by its index 3. A page inserted before it would shift that index.
    m_body->addWidget(m_failure);
    m_loadingPanel =
        new TilloraLoadingPanel(QStringLiteral("Loading purchase invoices..."), 220, m_body);
    m_body->addWidget(m_loadingPanel);
    m_empty = new QLabel(QStringLiteral("No purchase ") +
                             (invoices ? QStringLiteral("invoices") : QStringLiteral("orders")) +
                             QStringLiteral(" found."),
                         m_body);
    m_empty->setObjectName(QStringLiteral("purchaseListEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);

    auto *tablePage = new QWidget(m_body);
    auto *tableColumn = new QVBoxLayout(tablePage);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(12);
    // Table and card list share this model, so a row number means the same document in both, and
    // the handlers below can look a document up by index.row() whichever view was used.
    m_model = new PurchaseDocumentsModel(invoices, this);
    m_table = new QTableView(tablePage);
    m_table->setObjectName(QStringLiteral("purchaseListTable"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    // Every column takes at least the width of its header ("PAYMENT STATUS", "BALANCE (USD)")
    // and of its cells; the supplier takes what is left, and a table too narrow for them all
    // scrolls sideways instead of cutting a header. The headings keep a narrower side padding
    // than the theme's, so that all ten columns stand whole in a wide window.
    m_table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { padding-left: 6px; padding-right: 6px; }"));
    m_table->horizontalHeader()->setStretchLastSection(false);
    // Fixed sections keep the widths ColumnFitter sets through resizeSection and cannot be dragged
    // by the user. A stretching last section would compete with the supplier column for the spare
    // room.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    auto *fitter = new ColumnFitter(
        m_table, int(m_model->columns().indexOf(PurchaseDocumentsModel::Supplier)));
    // Headers and cells can change width with each of these signals. They go to later() rather
    // than fit(), so several of them in a row cost one measurement.
    connect(m_model, &QAbstractItemModel::modelReset, fitter, &ColumnFitter::later);
    connect(m_model, &QAbstractItemModel::layoutChanged, fitter, &ColumnFitter::later);
    connect(m_model, &QAbstractItemModel::dataChanged, fitter, &ColumnFitter::later);
    connect(m_model, &QAbstractItemModel::rowsInserted, fitter, &ColumnFitter::later);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        // In the table a single click only selects the row and a double click opens it, while a
        // card opens on one click.
        if (!m_actions.open || !index.isValid()) return;
        m_actions.open(m_model->rows().value(index.row()));
    });
    // A long press (here: the context menu request) asks to delete an empty draft.
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A scroll area reports this position in viewport coordinates, which is what indexAt
        // expects, so no mapping is needed.
        const QModelIndex index = m_table->indexAt(pos);
        if (!index.isValid() || !m_actions.remove) return;
        const QJsonObject row = m_model->rows().value(index.row());
        if (purchase_rows::canDelete(row)) m_actions.remove(row);
    });
    m_cardList = new QListView(tablePage);
    m_cardList->setObjectName(QStringLiteral("purchaseListCards"));
    m_cardList->setModel(m_model);
    auto *delegate =
        new PurchaseDocumentCardDelegate(m_model, invoices, m_actions.remove, m_cardList);
    m_cardList->setItemDelegate(delegate);
    auto *releases = new ReleaseWatch(m_cardList);
    m_cardList->viewport()->installEventFilter(releases);
    m_cardList->setFrameShape(QFrame::NoFrame);
    m_cardList->setSpacing(4);
    m_cardList->setUniformItemSizes(true);
    m_cardList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cardList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cardList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cardList->setContextMenuPolicy(Qt::CustomContextMenu);
    // A pull past the top of the rows reloads, as Refresh does; a pull while a load runs waits.
    for (QAbstractScrollArea *rows :
         std::initializer_list<QAbstractScrollArea *>{m_table, m_cardList})
        TilloraPullRefresh::install(
            rows,
            [this] {
                if (m_actions.reload) m_actions.reload();
            },
            [this] { return m_state.loading; });
    // A tap opens the document on a narrow page.
    connect(m_cardList, &QListView::clicked, this,
            [this, delegate, releases](const QModelIndex &index) {
                if (!index.isValid()) return;
                const QJsonObject row = m_model->rows().value(index.row());
                // The delete button is only painted, not a widget, so the tap's position has to be
                // tested by hand. This comes before opening, and the return keeps one tap from
                // doing both. For a row that cannot be deleted the rectangle is empty and contains
                // no point, so the tap goes on to open the document.
                if (delegate->deleteRect(m_cardList->visualRect(index), row)
                        .contains(releases->last())) {
                    if (m_actions.remove) m_actions.remove(row);
                    return;
                }
                if (m_actions.open) m_actions.open(row);
            });
    connect(m_cardList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_cardList->indexAt(pos);
        if (!index.isValid() || !m_actions.remove) return;
        const QJsonObject row = m_model->rows().value(index.row());
        if (purchase_rows::canDelete(row)) m_actions.remove(row);
    });
    m_views = new QStackedWidget(tablePage);
    // Only one of the two views is visible at a time. The table, added first, is current until
    // resizeEvent chooses by width.
    m_views->addWidget(m_table);
    m_views->addWidget(m_cardList);
    tableColumn->addWidget(m_views, 1);
    auto *pagerRow = new QHBoxLayout;
    m_pager = new QLabel(tablePage);
    m_pager->setObjectName(QStringLiteral("purchaseListPager"));
    pagerRow->addWidget(m_pager, 1);
    m_previous = new TilloraIconButton(
        QStringLiteral("chevron_left"), QStringLiteral("Previous"),
        [this] {
            if (m_actions.previousPage) m_actions.previousPage();
        },
        tablePage);
    m_previous->setObjectName(QStringLiteral("purchaseListPrevious"));
    m_next = new TilloraIconButton(
        QStringLiteral("chevron_right"), QStringLiteral("Next"),
        [this] {
            if (m_actions.nextPage) m_actions.nextPage();
        },
        tablePage);
    m_next->setObjectName(QStringLiteral("purchaseListNext"));
    pagerRow->addWidget(m_previous);
    pagerRow->addWidget(m_next);
    tableColumn->addLayout(pagerRow);
    m_body->addWidget(tablePage);
    column->addWidget(m_body, 1);

    // Without a create callback there is no button at all, which is why the button's own handler
    // needs no test and resizeEvent checks m_create before using it.
    if (m_actions.create) {
        auto *createRow = new QHBoxLayout;
        createRow->addStretch();
        m_create = new TilloraButton(
            invoices ? QStringLiteral("New Invoice") : QStringLiteral("New Order"),
            [this] { m_actions.create(); }, TilloraButtonVariant::primary, QStringLiteral("add"),
            this);
        m_create->setObjectName(QStringLiteral("purchaseListCreate"));
        m_create->setButtonHeight(54);
        m_create->setFixedWidth(190);
        createRow->addWidget(m_create);
        column->addLayout(createRow);
    }
    TilloraCurrencyDisplayScope::watch(this, [this] { refresh(); });
    // Fills the labels, the cards and the pager from the initial state, so the page is consistent
    // before the first setState.
    refresh();
}

// Replaces state and filters as a whole before redrawing, so rows, totals, pager and pills come
// from the same call. Pass the complete state each time; nothing is merged with what was there.
void PurchaseInvoiceListScreen::setState(const PurchaseListState &state,
                                         const PurchaseListFilters &filters)
{
    m_state = state;
    m_filters = filters;
    refresh();
}

QString PurchaseInvoiceListScreen::pagerText() const
{
    return m_pager->text();
}

// Reads back the text the pill shows now, as set by the last refresh; the static overload with two
// dates is the one that builds it.
QString PurchaseInvoiceListScreen::dateLabel() const
{
    return m_datePill->label();
}

QString PurchaseInvoiceListScreen::supplierLabel() const
{
    return m_supplierPill->label();
}

// Redraws everything from m_state, m_filters and the current display currency, and changes neither
// of the first two, so it can run again at any moment. The amounts in the state are in the base
// currency and are converted here.
void PurchaseInvoiceListScreen::refresh()
{
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    m_datePill->setLabel(m_filters.from.isValid() ? dateLabel(m_filters.from, m_filters.to)
                                                  : QStringLiteral("-"));
    m_supplierPill->setLabel(supplierLabel(m_filters.supplierId, m_filters.suppliers));
    const QStringList captions{m_invoices ? QStringLiteral("Invoices") : QStringLiteral("Orders"),
                               display.columnLabel(QStringLiteral("Total")),
                               display.columnLabel(QStringLiteral("Paid")),
                               display.columnLabel(QStringLiteral("Balance"))};
    const QStringList values{
        QString::number(m_state.count), display.moneyFromBase(m_state.total, true),
        display.moneyFromBase(m_state.paid, true), display.moneyFromBase(m_state.balance, true)};
    // The loop runs over the cards that exist, two for orders and four for invoices, so the paid
    // and balance texts are prepared but not used for orders.
    for (int i = 0; i < m_cardValues.size(); ++i) {
        m_cardCaptions.at(i)->setPlainText(captions.at(i));
        m_cardValues.at(i)->setPlainText(values.at(i));
    }
    m_model->setDisplay(display);
    // The second argument is the number of the first row within the whole result, by the same
    // formula as in pagerText: page 3 with 25 rows per page starts at 51.
    m_model->setRows(m_state.rows, (m_state.page - 1) * m_state.pageSize + 1);
    // A failed load shows no figures: the summary cards go with the rows.
    m_cards->setVisible(m_showSummary && m_state.error.isEmpty());
    // The order of the tests sets what wins. An error hides rows that are still held; the loading
    // panel appears only when there are no rows, so a reload leaves the present ones in view; the
    // empty message is left for a finished load that found nothing.
    if (!m_state.error.isEmpty()) {
        m_failure->setMessage(m_state.error);
        m_body->setCurrentWidget(m_failure);
    } else if (m_state.loading && m_state.rows.isEmpty()) {
        m_body->setCurrentWidget(m_loadingPanel);
    } else if (m_state.rows.isEmpty()) {
        m_body->setCurrentWidget(m_empty);
    } else {
        m_body->setCurrentIndex(3);
    }
    m_pager->setText(
        pagerText(m_state.page, m_state.pageSize, m_state.count, int(m_state.rows.size())));
    m_previous->setEnabled(m_state.hasPrevious);
    m_next->setEnabled(m_state.hasNext);
}

// Places the existing cards anew for the present width. It reads the page's margins, so they must
// be set before it is called. Card height follows the page width and flowing follows the room
// inside the margins: a page of 700 px has 676 available, which gives cards 92 high in a single
// row.
void PurchaseInvoiceListScreen::layoutCards()
{
    auto *grid = qobject_cast<QGridLayout *>(m_cards->layout());
    if (!grid) return;
    const QMargins margins = layout()->contentsMargins();
    const int available = width() - margins.left() - margins.right();
    const bool compact = width() < kCompact;
    // Below 560 px the cards flow from line to line, 8 apart, each half the width less the gap
    // but within 150..260; from 560 they share one row in equal parts, 12 apart.
    const bool flow = available < 560;
    // With 376 px available a card is (376 - 8) / 2 = 184 wide, and 384 / 192 puts two on a line.
    // With 300 the half, 146, is raised to 150, and 308 / 158 leaves one per line. Adding the gap
    // to the available width accounts for the last card having no gap after it.
    const int cardWidth = std::clamp((available - 8) / 2, 150, 260);
    const int perLine = flow ? std::max(1, (available + 8) / (cardWidth + 8)) : 0;
    QList<QLayoutItem *> items;
    // takeAt hands over the layout items without touching their widgets. Each item goes back to
    // the grid through addItem in the loop below, which returns its ownership; an item left in the
    // list would leak and its card would no longer be laid out.
    while (grid->count() > 0)
        items << grid->takeAt(0);
    grid->setSpacing(flow ? 8 : 12);
    // A grid keeps its columns and their stretch factors after the items have gone, so factors
    // from the previous arrangement are cleared first; otherwise an old spare column would still
    // claim width.
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 0);
    for (int i = 0; i < items.size(); ++i) {
        QWidget *card = items.at(i)->widget();
        card->setFixedHeight(compact ? 92 : 110);
        if (flow) {
            card->setFixedWidth(cardWidth);
            grid->addItem(items.at(i), i / perLine, i % perLine, Qt::AlignLeft);
        } else {
            // Undoes the fixed width a flowing layout may have left on the card; without this the
            // cards would not grow again when the page is widened.
            card->setMinimumWidth(0);
            card->setMaximumWidth(QWIDGETSIZE_MAX);
            grid->addItem(items.at(i), 0, i);
            grid->setColumnStretch(i, 1);
        }
    }
    // The flowing cards stand at the left; the spare width stays on the right.
    grid->setColumnStretch(flow ? perLine : int(items.size()), flow ? 1 : 0);
}

bool PurchaseInvoiceListScreen::showsCards() const
{
    return width() < kCompact;
}

// Adapts the page to its new width, and the order counts: the margins are set before layoutCards,
// which subtracts them from the width to find the room for the summary cards. At 900 px the side
// margins are 28 and leave 844, at 899 they are 12 and leave 875.
void PurchaseInvoiceListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_views)
        m_views->setCurrentWidget(showsCards() ? static_cast<QWidget *>(m_cardList)
                                               : static_cast<QWidget *>(m_table));
    const bool compact = width() < kCompact;
    layout()->setContentsMargins(compact ? 12 : 28, compact ? 8 : 24, compact ? 12 : 28, 16);
    if (m_create) {
        // A compact page keeps the button short: "New".
        m_create->setLabel(compact      ? QStringLiteral("New")
                           : m_invoices ? QStringLiteral("New Invoice")
                                        : QStringLiteral("New Order"));
        m_create->setButtonHeight(compact ? 44 : 54);
        m_create->setFixedWidth(compact ? 132 : 190);
    }
    // The toolbar's square buttons: 40 on compact pages, 48 on wide ones.
    for (TilloraIconButton *button : m_toolbarButtons)
        button->setBoxSize(compact ? 40 : 48);
    layoutCards();
}

} // namespace mirvanto
