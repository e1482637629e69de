/*
 * Draws and assembles the building blocks of a dashboard canvas: labels, bordered boxes, titled
 * panels and short money and date texts. A `BoxLook` held by a `BoxFrame` reaches `paintBox` on
 * every paint, which picks a foot rule, a cached picture of the whole box, a cached tile stretched
 * to size, or a direct `paintShape`. `panel` builds a `surface` and lets callbacks create their
 * widgets inside it. The theme's colours are read while a widget is being built, so an existing
 * box keeps its colours until it is replaced.
 */
#include "features/admin/home/pro/admin_pro_dashboard_parts.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/home/pro/admin_pro_dashboard_data.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"

#include <QBoxLayout>
#include <QDate>
#include <QLocale>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace mirvanto::pro_dashboard_parts {

using namespace pro_dashboard;

QColor mutedColor()
{
    return OperationsThemeColors::operationsMuted();
}

QLabel *label(const QString &value, int px, int weight, const QColor &color, QWidget *parent)
{
    auto *l = new TilloraPlainLabel(value, parent);
    l->setFont(tilloraFont(px, weight));
    setTextColor(l, color);
    return l;
}

// The colour is handed over at construction instead of through `setTextColor`, so an invalid one,
// the default, has to be turned into the theme's text colour here.
QLabel *wrappedLabel(const QString &value, int px, int weight, const QColor &color, QWidget *parent)
{
    // The canvas is built anew for another theme, so the colour of this one stays.
    auto *l = new TilloraLabel(
        value, tilloraTextStyle(px, weight),
        TilloraLabel::fixed(color.isValid() ? color : OperationsThemeColors::operationsText()),
        parent);
    l->setWordWrap(true);
    return l;
}

QLabel *fitLabel(const QString &value, int largest, int smallest, int weight, const QColor &color,
                 QWidget *parent)
{
    auto *l = new TilloraFitLabel(value, largest, smallest, weight, parent);
    setTextColor(l, color);
    return l;
}

// Changes the painter's render hint, pen and possibly its brush without restoring them; a caller
// that goes on drawing with the same painter must save and restore it, as `KpiCard` does around
// `paintBox`.
void paintShape(QPainter &p, QRectF box, const BoxLook &look)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    qreal radius = look.radius;
    if (!look.border.isValid()) {
        p.setBrush(look.fill);
        p.drawRoundedRect(box, radius, radius);
        return;
    }
    // The border as the ring between two filled shapes: filling is far cheaper than stroking a
    // rounded outline.
    QPainterPath ring;
    ring.addRoundedRect(box, radius, radius);
    // One pixel in on each side with a radius one smaller keeps the border evenly thick round the
    // corners: radius 8 outside gives 7 inside. The clamp keeps a square box's radius at 0 instead
    // of -1.
    box.adjust(1, 1, -1, -1);
    radius = std::max<qreal>(0, radius - 1);
    QPainterPath inside;
    inside.addRoundedRect(box, radius, radius);
    if (look.fill.isValid() && look.fill.alpha() == 255) {
        // An opaque fill covers the inner part of the border's shape.
        p.fillPath(ring, look.border);
        p.fillPath(inside, look.fill);
    } else if (look.fill.isValid()) {
        // A translucent fill would let the border's colour show through if it lay over the full
        // outer shape, so the two are painted on areas that do not overlap.
        p.fillPath(inside, look.fill);
        p.fillPath(ring.subtracted(inside), look.border);
    } else {
        ring.addPath(inside); // odd-even: the ring alone
        p.fillPath(ring, look.border);
    }
}

// Tries the cases in order: foot rule, small box, stretched tile. Whatever the tile cannot
// reproduce falls through to `paintShape`, so a new field in `BoxLook` that alters the drawing
// must also go into both cache keys, or boxes of different looks would share a picture.
void paintBox(QPainter &p, const QRect &r, qreal dpr, const BoxLook &look)
{
    if (look.footRule) {
        if (look.fill.isValid()) p.fillRect(r, look.fill);
        // `bottom()` is the last row inside the rectangle, y + height - 1, so the rule lands in
        // the 1 px bottom margin that `BoxFrame` reserves. The radius plays no part in this look.
        p.fillRect(r.x(), r.bottom(), r.width(), 1, look.border);
        return;
    }
    // A box as small as a card's icon tile is drawn whole from a picture of it kept for its
    // size: a translucent rounded shape filled afresh is rasterised into more spans than the
    // raster engine blends on the GUI thread alone, and it waits for its helper threads.
    constexpr int kWholeBox = 64;
    // Only whole-number pixel ratios are taken, since the picture's size in device pixels must
    // come out exact: a 46 px tile at ratio 2 is 92 pixels, while at 1.25 it would be 57.5.
    if (r.width() <= kWholeBox && r.height() <= kWholeBox && dpr == std::round(dpr)) {
        const QString key = QStringLiteral("proDashboardWholeBox|%1|%2|%3|%4|%5x%6")
                                .arg(look.fill.isValid() ? look.fill.rgba() : 0, 8, 16)
                                .arg(look.border.isValid() ? look.border.rgba() : 0, 8, 16)
                                .arg(look.radius)
                                .arg(dpr)
                                .arg(r.width())
                                .arg(r.height());
        QPixmap whole;
        // The cache may drop entries at any time, so a miss just draws the picture again. The
        // local `whole` is what gets painted below, which works even if the insert is refused.
        if (!QPixmapCache::find(key, &whole)) {
            whole = QPixmap(r.size() * dpr);
            // With the ratio set, the painter opened on the pixmap works in logical units, so the
            // shape is given `r.size()` and not the enlarged size.
            whole.setDevicePixelRatio(dpr);
            whole.fill(Qt::transparent);
            QPainter wp(&whole);
            paintShape(wp, QRectF(QPointF(0, 0), QSizeF(r.size())), look);
            wp.end();
            QPixmapCache::insert(key, whole);
        }
        p.drawPixmap(r.topLeft(), whole);
        return;
    }
    // The extra pixel makes room for the border and the end of the curve. Radius 8 gives a corner
    // of 9 and a tile 19 wide: columns 0 to 8, one middle column 9, then 10 to 18.
    const int corner = int(std::ceil(look.radius)) + 1;
    const int side = 2 * corner + 1;
    const bool solidMiddle = look.fill.isValid() && look.fill.alpha() == 255;
    // The tile needs more than one pixel between the corners. A translucent fill is excluded
    // because the middle is filled below only when it is opaque; with no fill at all the middle
    // rightly stays empty.
    if (r.width() <= side || r.height() <= side || dpr != std::round(dpr) ||
        !(solidMiddle || !look.fill.isValid())) {
        paintShape(p, QRectF(r), look);
        return;
    }
    // Width and height are left out of this key on purpose: one tile serves boxes of every size
    // that share colours, radius and pixel ratio.
    const QString key = QStringLiteral("proDashboardBox|%1|%2|%3|%4")
                            .arg(look.fill.isValid() ? look.fill.rgba() : 0, 8, 16)
                            .arg(look.border.isValid() ? look.border.rgba() : 0, 8, 16)
                            .arg(look.radius)
                            .arg(dpr);
    QPixmap tile;
    if (!QPixmapCache::find(key, &tile)) {
        tile = QPixmap(QSize(side, side) * dpr);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter tp(&tile);
        paintShape(tp, QRectF(0, 0, side, side), look);
        tp.end();
        QPixmapCache::insert(key, tile);
    }
    const int w = r.width();
    const int h = r.height();
    const int c = corner;
    // `drawPixmap` takes its source rectangle in the pixmap's own device pixels but its target in
    // logical units, so only the source is scaled by the ratio.
    const auto from = [dpr](int x, int y, int width, int height) {
        return QRectF(x * dpr, y * dpr, width * dpr, height * dpr);
    };
    const auto to = [&r](int x, int y, int width, int height) {
        return QRectF(r.x() + x, r.y() + y, width, height);
    };
    // Corners.
    p.drawPixmap(to(0, 0, c, c), tile, from(0, 0, c, c));
    // The source starts at c + 1 to skip the middle column. For a box 200 wide with c = 9, tile
    // columns 10 to 18 go to x 191 to 199, and the top side stretches column 9 over the 182 pixels
    // between the corners.
    p.drawPixmap(to(w - c, 0, c, c), tile, from(c + 1, 0, c, c));
    p.drawPixmap(to(0, h - c, c, c), tile, from(0, c + 1, c, c));
    p.drawPixmap(to(w - c, h - c, c, c), tile, from(c + 1, c + 1, c, c));
    // Sides.
    p.drawPixmap(to(c, 0, w - 2 * c, c), tile, from(c, 0, 1, c));
    p.drawPixmap(to(c, h - c, w - 2 * c, c), tile, from(c, c + 1, 1, c));
    p.drawPixmap(to(0, c, c, h - 2 * c), tile, from(0, c, c, 1));
    p.drawPixmap(to(w - c, c, c, h - 2 * c), tile, from(c + 1, c, c, 1));
    // Middle.
    if (solidMiddle) p.fillRect(QRect(r.x() + c, r.y() + c, w - 2 * c, h - 2 * c), look.fill);
}

// Opens a painter on the widget itself, so it may only be called from that widget's paint event
// and while no other painter is active on it. The painter ends on return, which lets `KpiCard`
// open its own afterwards.
void paintBox(QWidget *widget, const BoxLook &look)
{
    QPainter p(widget);
    paintBox(p, widget->rect(), widget->devicePixelRatioF(), look);
}

const QStringList &surfaceNames()
{
    static const QStringList names{
        QStringLiteral("proKpiCard"),           QStringLiteral("proCashFlowPanel"),
        QStringLiteral("proExpensePanel"),      QStringLiteral("proAccountsPanel"),
        QStringLiteral("proTransactionsPanel"), QStringLiteral("proTopCustomersPanel"),
        QStringLiteral("proOverduePanel"),      QStringLiteral("proQuickActions"),
        QStringLiteral("proUnavailable")};
    return names;
}

QFrame *surface(const QString &name, QWidget *parent)
{
    // A new kind of surface must be added to `surfaceNames` first. The check runs only in builds
    // with assertions enabled.
    Q_ASSERT(surfaceNames().contains(name));
    auto *f = new BoxFrame(
        {OperationsThemeColors::operationsSurface(), OperationsThemeColors::operationsBorder(), 8},
        parent);
    f->setObjectName(name);
    return f;
}

QLabel *quietEmpty(const QString &message, QWidget *parent)
{
    auto *l = label(message, 13, 400, mutedColor(), parent);
    l->setObjectName(QStringLiteral("proQuietEmpty"));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// `trailing` may be empty, but `body` must be callable and return a widget, as its result is used
// unchecked. Both are called once, right here, with the card as parent.
QWidget *panel(QWidget *parent, const QString &name, const QString &title, const PartOf &trailing,
               const PartOf &body, int bodyHeight)
{
    auto *card = surface(name, parent);
    card->setProperty("panelTitle", title);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(10);
    auto *head = new QHBoxLayout;
    v->addLayout(head);
    auto *t = label(title, 14, 700, {}, card);
    // A title narrower than its text ends in an ellipsis, the whole title its tooltip.
    module_kit::elide(t);
    // The stretch gives the title all the width left over, which pushes the trailing part to the
    // right edge.
    head->addWidget(t, 1);
    if (trailing) head->addWidget(trailing(card));
    QWidget *content = body(card);
    content->setFixedHeight(bodyHeight);
    v->addWidget(content);
    return card;
}

PartOf textLink(const QString &t)
{
    // Captures the text by value because the callback runs later, when `panel` calls it, and by
    // then the caller's string may be gone.
    return [t](QWidget *parent) -> QWidget * { return label(t, 12, 600, primary(), parent); };
}

QWidget *smallSelect(QWidget *parent)
{
    auto *box = new BoxFrame({{}, OperationsThemeColors::operationsBorder(), 6}, parent);
    box->setObjectName(QStringLiteral("proSmallSelect"));
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(8, 2, 4, 2);
    // Its arrow after its text, where the layout's spacing would put an arrow of its own.
    auto *text =
        new MarkedLabel(QStringLiteral("This Month"), QSize(16, 16),
                        box->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, box),
                        MarkedLabel::Side::after, box);
    text->setFont(tilloraFont(12, 500));
    setTextColor(text, {});
    // Drawn at 16 to match the 16 by 16 mark size given above, since the label places the pixmap
    // at its top left without scaling it.
    text->setMarkPixmap(TilloraIcons::pixmap(QStringLiteral("expand_more"), mutedColor(), 16));
    h->addWidget(text);
    return box;
}

// Writes the amount in its own currency, without conversion. The code is normalised first, so "
// usd " is looked up as "USD", and a blank one stands for the base currency. The symbol follows
// the number with no space; a currency without one shows its code.
QString nativeMoney(const TilloraCurrencyDisplayData &data, const QString &code, Decimal amount)
{
    QString c = code.trimmed().toUpper();
    if (c.isEmpty()) c = data.baseCurrencyLabel();
    const int decimals = TilloraCurrencies::decimalPlacesFor(c);
    const QString symbol = data.symbolFor(c).trimmed();
    return amount.groupedFixed(decimals) + (symbol.isEmpty() ? c : symbol);
}

QString dateText(const QJsonValue &value)
{
    const QString key = dateKey(value);
    const QDate d = QDate::fromString(key, Qt::ISODate);
    // The C locale keeps month names in English whatever the system's language: 2024-03-05 reads
    // "Mar 5", without the year. A key that does not parse as an ISO date gives "-".
    return d.isValid() ? QLocale::c().toString(d, QStringLiteral("MMM d")) : QStringLiteral("-");
}

// Takes an amount in the base currency, unlike `nativeMoney`, and leaves the choice of currency to
// the display data.
QString moneyCompact(const TilloraCurrencyDisplayData &data, Decimal amount)
{
    return data.moneyFromBase(amount, true);
}

// Has the signature of a `PartOf`, so it can be passed to `panel` directly as the body.
QWidget *failedBody(QWidget *parent)
{
    auto *l = label(QStringLiteral("Could not load this panel. Refresh to try again."), 13, 400,
                    danger(), parent);
    l->setObjectName(QStringLiteral("proPanelFailed"));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

} // namespace mirvanto::pro_dashboard_parts
