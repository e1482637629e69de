/*
 * Shows colour themes and lets the user choose one, through round swatches, painted previews of an
 * app window and an invoice, and a dialog of sample tiles. makeThemePicker builds a new picker on
 * every call and remembers the last one for each name prefix, so that new swatches can animate
 * from the selection the old ones showed. In the dialog a tile click goes to select, which stores
 * the theme and has refresh rebuild the contents, and showDocumentThemeDialog passes the result to
 * its awaiting caller. The previews are drawn from the theme's palette and the widget's size at
 * each paint, with bars standing for text.
 */
#include "features/admin/settings/theme_pickers.h"

#include "core/theme/theme_controller.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mirvanto {

// m_selected is the final state, while m_selection is the progress towards it, from 0 to 1, that
// paintEvent draws. Both agree here, so a new swatch appears settled unless animateFrom is called.
ThemeSwatch::ThemeSwatch(TilloraThemeName theme, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_selected(selected)
    , m_selection(selected ? 1.0 : 0.0)
{
    m_animation.setDuration(kSelectionMs);
    m_animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_selection = value.toReal();
        update();
    });
    setToolTip(label(theme));
    setAccessibleName(label(theme));
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
}

namespace {

// The white tick of a chosen theme, drawn about its centre; `scale` 1 spans 12 px.
void drawCheckTick(QPainter &p, QPointF centre, qreal scale, qreal width)
{
    // The stroke width is separate from `scale`, so a smaller tick need not become proportionally
    // thinner: the swatch uses scale 1 with 2.4 px, the tile 0.68 with 1.8 px.
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(centre + QPointF(-6, 0) * scale);
    tick.lineTo(centre + QPointF(-2, 4) * scale);
    tick.lineTo(centre + QPointF(6, -4) * scale);
    p.drawPath(tick);
}

} // namespace

// Plays the change from the state an earlier swatch showed to this one's own. With equal states it
// settles at once and no animation runs.
void ThemeSwatch::animateFrom(bool wasSelected)
{
    const qreal target = m_selected ? 1.0 : 0.0;
    const qreal start = wasSelected ? 1.0 : 0.0;
    // Stopped before m_selection is set, so that a running animation cannot overwrite the new
    // start value with one of its own steps.
    m_animation.stop();
    m_selection = start;
    if (start == target) {
        update();
        return;
    }
    m_animation.setStartValue(start);
    m_animation.setEndValue(target);
    m_animation.start();
    update();
}

// Only the round area takes clicks. In a 40 px swatch the centre is (20, 20) and the radius 20, so
// the corner (0, 0) has a squared distance of 800 against 400 and misses.
bool ThemeSwatch::hitButton(const QPoint &pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    const qreal r = std::min(width(), height()) / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void ThemeSwatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPalette &pal = palette();
    // QColor::fromRgbF takes channels from 0 to 1, and a clamped t keeps each mixed channel
    // between its two end colours.
    const qreal t = std::clamp(m_selection, 0.0, 1.0);
    const QColor from = pal.color(QPalette::Mid);
    const QColor to = pal.color(QPalette::WindowText);
    // Each channel is mixed on its own, alpha included. Halfway, at t = 0.5, the ring is midway
    // between the two palette colours and its pen is 1.5 px wide.
    const QColor ring = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                                         from.greenF() + (to.greenF() - from.greenF()) * t,
                                         from.blueF() + (to.blueF() - from.blueF()) * t,
                                         from.alphaF() + (to.alphaF() - from.alphaF()) * t);
    p.setPen(QPen(ring, 1 + t));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(outer);
    // In a 40 px swatch the ring's path is 38 px across and the gradient disc 30 px, which leaves
    // a gap between them.
    const QRectF inner = outer.adjusted(4, 4, -4, -4);
    const TilloraThemePalette &colors = AppColors::palette(m_theme);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.brandGradient.toLinearGradient(inner));
    p.drawEllipse(inner);
    if (t > 0) {
        // The tick fades in step with the ring, since both follow t. It comes last because the
        // opacity applies to whatever is painted after it.
        p.setOpacity(t);
        drawCheckTick(p, inner.center(), 1.0, 2.4);
    }
}

// Lays the swatches over the name of the current theme. A click only runs `onPick`; the selection
// changes on screen when the caller builds the next picker with the same prefix and the new theme.
QWidget *makeThemePicker(TilloraThemeName current, std::function<void(TilloraThemeName)> onPick,
                         const QString &namePrefix, QWidget *parent)
{
    // The picker this one replaces, if it is still there, and the theme it showed.
    static QHash<QString, QPointer<QWidget>> shown;
    std::optional<TilloraThemeName> before;
    // This must run before the new box is stored under the same key, or the old picker could no
    // longer be found. The QPointer is null once that picker has been deleted, and then `before`
    // stays empty and nothing animates.
    if (const QPointer<QWidget> last = shown.value(namePrefix); last)
        for (auto *swatch : last->findChildren<ThemeSwatch *>())
            if (swatch->isSelected()) before = swatch->theme();
    auto *box = new QWidget(parent);
    shown.insert(namePrefix, box);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *swatches = new QWidget(box);
    auto *flow = new TilloraFlowLayout(swatches, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (TilloraThemeName theme : allTilloraThemeNames()) {
        auto *swatch = new ThemeSwatch(theme, theme == current, swatches);
        swatch->setObjectName(namePrefix + storageKey(theme));
        // Only the two swatches that change are animated: going from theme A to B, A runs from
        // selected to plain and B from plain to selected. A first picker, or one rebuilt with the
        // same theme, starts settled.
        if (before && *before != current && (theme == *before || theme == current))
            swatch->animateFrom(theme == *before);
        // `onPick` and `theme` are captured by value because the slot runs long after this
        // function has returned. With `swatches` as context the connection ends when that widget
        // goes.
        QObject::connect(swatch, &QAbstractButton::clicked, swatches,
                         [onPick, theme] { onPick(theme); });
        flow->addWidget(swatch);
    }
    column->addWidget(swatches);
    auto *name = new TilloraLabel(label(current), TilloraTextStyle{}.withSize(12),
                                  TilloraLabel::onSurfaceVariant(), box);
    name->setObjectName(namePrefix + QStringLiteral("label"));
    column->addWidget(name);
    return box;
}

ThemePreview::ThemePreview(TilloraThemeName theme, TilloraAppearanceMode mode, bool document,
                           QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_mode(mode)
    , m_document(document)
{
    // These are minimums only; paintEvent works from the real rect, so a larger preview stretches
    // its columns and cards.
    setMinimumHeight(document ? 110 : 132);
    setMinimumWidth(document ? 200 : 280);
}

QString ThemePreview::modeIconName(TilloraAppearanceMode mode)
{
    // There is no default case, so a compiler can warn when a mode is added. Light leaves the
    // switch and shares the final return, which also covers a value outside the enum.
    switch (mode) {
    case TilloraAppearanceMode::dark:
        return QStringLiteral("dark_mode");
    case TilloraAppearanceMode::eyeComfort:
        return QStringLiteral("visibility");
    case TilloraAppearanceMode::light:
        break;
    }
    return QStringLiteral("light_mode");
}

// Paints one of two pictures: a small invoice, which ends with an early return, or an app window
// with a side bar and two cards. The neutral colours depend on m_mode alone and the brand colours
// on m_theme, so the preview can show a combination that is not the active one.
void ThemePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TilloraThemePalette &colors = AppColors::palette(m_theme);
    // The light colours are the starting point. Eye comfort replaces just the two surfaces and
    // keeps the light text colours, while dark replaces all four.
    QColor background(0xF8FAFC), panel(Qt::white), muted(0x6B7280), title(0x111827);
    if (m_mode == TilloraAppearanceMode::eyeComfort) {
        background = QColor(0xF2F6F3);
        panel = QColor(0xF9FBF8);
    } else if (m_mode == TilloraAppearanceMode::dark) {
        background = QColor(0x151B24);
        panel = QColor(0x1D2530);
        muted = QColor(0xAAB6C5);
        title = Qt::white;
    }
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    // The clip rounds the corners of everything painted after it, including the square fillRect of
    // the background and of the side bar.
    p.setClipPath(clip);
    p.fillRect(box, m_document ? panel : background);
    // A radius of half the height gives fully round ends. The colour is taken by value, so setting
    // its alpha leaves the caller's colour alone, but the painter's pen and brush stay changed
    // after each call.
    auto pill = [&p](QRectF r, QColor c, double alpha) {
        c.setAlphaF(alpha);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    };
    if (m_document) {
        const QRectF inner = box.adjusted(10, 10, -10, -10);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.primary);
        p.drawRoundedRect(QRectF(inner.topLeft(), QSizeF(20, 20)), 5, 5);
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        p.setPen(title);
        p.drawText(QRectF(inner.left() + 28, inner.top(), 120, 20), Qt::AlignVCenter,
                   QStringLiteral("INVOICE"));
        pill(QRectF(inner.right() - 40, inner.top() + 4, 40, 12), colors.primary, 0.14);
        const double top = inner.top() + 30;
        // The left column takes 58 % of the inner width and the right one what remains after a 14
        // px gap. At the minimum width of 200 the inner width is 179, so they get about 104 and 61
        // px.
        const double leftW = inner.width() * 0.58;
        pill(QRectF(inner.left(), top, leftW * 0.62, 7), colors.primary, 0.18);
        pill(QRectF(inner.left(), top + 14, leftW * 0.92, 7), muted, 0.3);
        pill(QRectF(inner.left(), top + 28, leftW * 0.78, 7), muted, 0.3);
        const double rightX = inner.left() + leftW + 14;
        const double rightW = inner.right() - rightX;
        pill(QRectF(rightX, top, rightW, 7), colors.primary, 0.12);
        // The line starts 18 % in and is 82 % wide, so it ends exactly at the right edge of the
        // column.
        pill(QRectF(rightX + rightW * 0.18, top + 14, rightW * 0.82, 7), muted, 0.3);
        // The last pill left its own faint brush on the painter, so the solid colour has to be set
        // again for the total bar.
        p.setBrush(colors.primary);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(rightX, inner.bottom() - 14, rightW, 14), 4, 4);
        return;
    }
    const QRectF side(box.left(), box.top(), 82, box.height());
    p.fillRect(side, panel);
    p.setPen(Qt::NoPen);
    p.setBrush(
        colors.brandGradient.toLinearGradient(QRectF(side.left() + 8, side.top() + 8, 42, 14)));
    p.drawRoundedRect(QRectF(side.left() + 8, side.top() + 8, 42, 14), 4, 4);
    const double sw = side.width() - 16;
    pill(QRectF(side.left() + 8, side.top() + 34, sw * 0.95, 8), colors.primary, 1.0);
    pill(QRectF(side.left() + 8, side.top() + 46, sw * 0.62, 8), muted, 0.28);
    pill(QRectF(side.left() + 8, side.top() + 58, sw * 0.48, 8), muted, 0.28);
    // The main area is what the 82 px side bar leaves, less 12 px on each side. At the minimum of
    // 280 by 132 it is 173 px wide and 107 px high.
    const QRectF main = QRectF(side.right(), box.top(), box.right() - side.right(), box.height())
                            .adjusted(12, 12, -12, -12);
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(title);
    // The 40 px taken off the width keep the theme name clear of the 34 px halo at the right end;
    // the mode line below does the same.
    p.drawText(QRectF(main.left(), main.top(), main.width() - 40, 18),
               Qt::AlignLeft | Qt::AlignVCenter, label(m_theme));
    f.setPixelSize(12);
    f.setBold(false);
    p.setFont(f);
    p.setPen(muted);
    const QString modeLabel = m_mode == TilloraAppearanceMode::dark ? QStringLiteral("Dark mode")
                              : m_mode == TilloraAppearanceMode::eyeComfort
                                  ? QStringLiteral("Eye comfort")
                                  : QStringLiteral("Light mode");
    p.drawText(QRectF(main.left(), main.top() + 20, main.width() - 40, 16),
               Qt::AlignLeft | Qt::AlignVCenter, modeLabel);
    QColor halo = colors.primary;
    halo.setAlphaF(0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    const QRectF haloRect(main.right() - 34, main.top(), 34, 34);
    p.drawEllipse(haloRect);
    const QPixmap icon = TilloraIcons::pixmap(modeIconName(m_mode), colors.primary, 19);
    // The halo stays empty when there is no pixmap for the icon. The target is always 19 px
    // square, centred by its half of 9.5, so a pixmap with more pixels is scaled down into it.
    if (!icon.isNull())
        p.drawPixmap(QRectF(haloRect.center() - QPointF(9.5, 9.5), QSizeF(19, 19)), icon,
                     QRectF(icon.rect()));
    const double cardsTop = main.top() + 46;
    // Two cards share the width left by one 8 px gap: a main area of 173 px gives 82.5 px each.
    const double cardW = (main.width() - 8) / 2;
    for (int i = 0; i < 2; ++i) {
        const QRectF card(main.left() + i * (cardW + 8), cardsTop, cardW, main.bottom() - cardsTop);
        // Set on each pass, because the pills of the previous card have changed the brush.
        p.setBrush(panel);
        p.drawRoundedRect(card, 8, 8);
        const QColor accent = i == 0 ? colors.primary : colors.secondary;
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(card.left() + 8, card.top() + 8, 32, 8), 4, 4);
        pill(QRectF(card.left() + 8, card.top() + 24, (card.width() - 16) * 0.82, 8), muted, 0.28);
        pill(QRectF(card.left() + 8, card.top() + 38, (card.width() - 16) * 0.58, 8), muted, 0.28);
    }
}

namespace {

// The measures of a sample card, full or compact.
struct SampleMeasures
{
    // measuresOf fills these by position, so a field that is added, removed or moved needs the
    // same change in both of its lists. Apart from leftLines, a count, the values are pixels.
    double margin, mark, markRadius, gap, headingSize, pillW, pillH, line, columnGap, totalBar;
    int leftLines;
};

// leftLines must not exceed the four entries of the `left` list in InvoiceThemeSample::paintEvent,
// which is indexed up to this count.
SampleMeasures measuresOf(bool compact)
{
    if (compact) return {7, 14, 4, 5, 7.5, 26, 8, 5, 8, 8, 3};
    return {12, 24, 6, 9, 12, 46, 13, 8, 14, 16, 4};
}

} // namespace

InvoiceThemeSample::InvoiceThemeSample(TilloraThemeName theme, QString title, bool compact,
                                       QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_title(std::move(title))
    , m_compact(compact)
{
    setObjectName(compact ? QStringLiteral("invoiceThemeSampleCompact")
                          : QStringLiteral("invoiceThemeSample"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Tells a layout that the height depends on the width; the layout then asks heightForWidth,
    // which keeps the card's proportions.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(maximumSampleWidth());
    // A compact sample sits inside a ThemeChoiceTile, and letting the mouse through means that a
    // click on the picture reaches the tile's button.
    setAttribute(Qt::WA_TransparentForMouseEvents, compact);
}

QString InvoiceThemeSample::heading() const
{
    return m_compact ? QStringLiteral("INV") : QStringLiteral("INVOICE");
}

QString InvoiceThemeSample::titleLine() const
{
    return m_compact ? QString() : m_title;
}

QSize InvoiceThemeSample::sizeHint() const
{
    const int w = maximumSampleWidth();
    return QSize(w, heightForWidth(w));
}

QSize InvoiceThemeSample::minimumSizeHint() const
{
    const int w = m_compact ? 120 : 200;
    return QSize(w, heightForWidth(w));
}

// The width is capped first, as in paintEvent, so a wider widget does not ask for more height than
// the card will be drawn with.
int InvoiceThemeSample::heightForWidth(int width) const
{
    const int w = std::min(width, maximumSampleWidth());
    return int(std::lround(w / aspectRatio()));
}

void InvoiceThemeSample::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int needed = heightForWidth(width());
    // Holds the height even in a layout that does not ask heightForWidth. Setting a minimum can
    // start another layout pass, so an unchanged value is skipped; the value depends on the width
    // alone, which lets the passes settle.
    if (minimumHeight() != needed) setMinimumHeight(needed);
}

void InvoiceThemeSample::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SampleMeasures m = measuresOf(m_compact);
    const TilloraThemePalette &colors = AppColors::palette(m_theme);
    const TilloraKitColors kit = TilloraKitColors::current();
    // The card never grows past the maximum sample width, and its height is limited both by the
    // widget and by the aspect ratio, so extra space stays empty at the right and below.
    const double w = std::min<double>(width(), maximumSampleWidth());
    const double h = std::min<double>(height(), w / aspectRatio());
    const double shadow = m_compact ? 0 : 5;
    // In full size 5 px are kept free below the card for the shadow. The half-pixel inset leaves
    // room for the 1 px outline.
    QRectF card(0.5, 0.5, w - 1, h - 1 - shadow);
    if (!m_compact) {
        QPainterPath shade;
        // The shadow has the card's shape, 5 px lower, and is painted first, so the card covers
        // all but its lower rim.
        shade.addRoundedRect(card.translated(0, 5), 8, 8);
        p.fillPath(shade, module_kit::withAlpha(kit.shadow, 0.06));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    p.fillPath(shape, kit.dark ? kit.surface : QColor(Qt::white));
    p.setPen(QPen(kit.outlineVariant, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    // Set only after the outline is drawn, since the clip follows the middle of that stroke and
    // would cut off its outer half.
    p.setClipPath(shape);

    const QRectF inner = card.adjusted(m.margin, m.margin, -m.margin, -m.margin);
    const QColor lineColour = module_kit::withAlpha(kit.outlineVariant, 0.72);
    const auto bar = [&p](const QRectF &r, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    };
    // Header: the mark, the heading (and in full size the title), the pill at the end.
    p.setPen(Qt::NoPen);
    p.setBrush(colors.primary);
    p.drawRoundedRect(QRectF(inner.left(), inner.top(), m.mark, m.mark), m.markRadius,
                      m.markRadius);
    QFont f = font();
    // Font pixel sizes are whole numbers above zero: the compact 7.5 rounds to 8.
    f.setPixelSize(std::max(1, int(std::lround(m.headingSize))));
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    p.setPen(kit.onSurface);
    const double textLeft = inner.left() + m.mark + m.gap;
    // The text gets what lies between the mark and the pill, with a gap on either side. In full
    // size these take 24 + 46 + 2 * 9 = 88 px of the inner width, and a narrower card gives 0
    // instead of a negative width.
    const double textWidth = std::max(0.0, inner.right() - m.pillW - m.gap - textLeft);
    // The compact heading is centred along the whole mark. The full one takes just 15 px, which
    // leaves room for the title under it.
    const double headingHeight = m_compact ? m.mark : m.headingSize + 3;
    p.drawText(QRectF(textLeft, inner.top(), textWidth, headingHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, heading());
    double headerBottom = inner.top() + m.mark;
    if (!m_compact && !m_title.isEmpty()) {
        QFont t = font();
        t.setPixelSize(10);
        t.setWeight(QFont::Medium);
        p.setFont(t);
        p.setPen(kit.onSurfaceVariant);
        const QRectF titleBox(textLeft, inner.top() + headingHeight + 3, textWidth, 12);
        p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(t).elidedText(m_title, Qt::ElideRight, textWidth));
        // The header ends at the lower of mark and title. In full size the title's box ends at 15
        // + 3 + 12 = 30 px against 24 for the mark, so a title moves the rule and the body down by
        // 6 px.
        headerBottom = std::max(headerBottom, titleBox.bottom());
    }
    bar(QRectF(inner.right() - m.pillW, inner.top() + (m.mark - m.pillH) / 2, m.pillW, m.pillH),
        module_kit::withAlpha(colors.primary, 0.14));
    // The rule between header and body.
    const double ruleY = headerBottom + m.gap;
    p.fillRect(QRectF(inner.left(), ruleY, inner.width(), 1), kit.outlineVariant);
    const QRectF body(inner.left(), ruleY + 1 + m.gap, inner.width(),
                      std::max(0.0, inner.bottom() - (ruleY + 1 + m.gap)));
    const double leftW = (body.width() - m.columnGap) * 3 / 5;
    const double rightW = body.width() - m.columnGap - leftW;
    const double rightX = body.left() + leftW + m.columnGap;
    // Left column: its lines spread from top to bottom.
    const QList<std::pair<double, QColor>> left{{0.62, module_kit::withAlpha(colors.primary, 0.18)},
                                                {0.92, lineColour},
                                                {0.78, lineColour},
                                                {0.54, lineColour}};
    const int count = m.leftLines;
    // Spreads the lines so that the first touches the top of the body and the last its bottom.
    // Four 8 px lines in a 68 px body give a step of 20, with tops at 0, 20, 40 and 60. The test
    // avoids dividing by zero for a single line.
    const double leftStep = count > 1 ? (body.height() - m.line) / (count - 1) : 0;
    for (int i = 0; i < count; ++i)
        bar(QRectF(body.left(), body.top() + i * leftStep, leftW * left.at(i).first, m.line),
            left.at(i).second);
    // Right column, to the end edge: two lines and the total bar at the bottom.
    bar(QRectF(rightX, body.top(), rightW, m.line), module_kit::withAlpha(colors.primary, 0.12));
    // Centres the second line in the space above the total bar, but at least 2 px below the first
    // line. In full size a 68 px body gives 22 px from its top; a 30 px body would give 3, so the
    // lower limit of 10 is used.
    const double middle = body.top() + (body.height() - m.totalBar) / 2 - m.line / 2;
    bar(QRectF(rightX + rightW * 0.18, std::max(body.top() + m.line + 2, middle), rightW * 0.82,
               m.line),
        lineColour);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.primary);
    p.drawRoundedRect(QRectF(rightX, body.bottom() - m.totalBar, rightW, m.totalBar), 4, 4);
}

// The tile is one button: its sample, name and check let the mouse through, so a click anywhere on
// them counts as a click on the tile. `selected` is fixed into the children here, as the check
// exists only when it is true, and the dialog therefore builds new tiles for a new choice.
ThemeChoiceTile::ThemeChoiceTile(TilloraThemeName theme, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_selected(selected)
{
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label(theme));
    setToolTip(label(theme));
    setFixedWidth(170);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    m_sample = new InvoiceThemeSample(theme, QStringLiteral("INV"), true, this);
    column->addWidget(m_sample);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    TilloraTextStyle style = TilloraTextStyle{}.withSize(12);
    style = style.withWeight(selected ? QFont::Bold : QFont::Medium);
    auto *name = new TilloraLabel(label(theme), style, TilloraLabel::onSurface(), this);
    name->setObjectName(QStringLiteral("themeTileLabel"));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
    if (selected) {
        // An empty widget that only reserves 17 px in the row. paintEvent finds it by its object
        // name and draws the circle at its place, so the name has to be the same in both.
        auto *check = new QWidget(this);
        check->setObjectName(QStringLiteral("themeTileCheck"));
        check->setFixedSize(17, 17);
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(check);
    }
    column->addLayout(row);
}

void ThemeChoiceTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TilloraThemePalette &colors = AppColors::palette(m_theme);
    const TilloraKitColors kit = TilloraKitColors::current();
    const double border = m_selected ? 1.4 : 1.0;
    // The inset is half the pen width, so that the whole border, 1.4 or 1 px, stays inside the
    // tile.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(m_selected ? colors.primary : kit.outlineVariant, border));
    p.setBrush(m_selected ? module_kit::withAlpha(colors.primary, 0.08)
                          : module_kit::withAlpha(kit.onSurfaceVariant, 0.22 * 0.25));
    p.drawRoundedRect(box, 8, 8);
    // The check is a direct child, so its geometry is already in the tile's coordinates. It paints
    // nothing itself, which leaves the circle drawn here visible beneath it.
    if (auto *check = findChild<QWidget *>(QStringLiteral("themeTileCheck"))) {
        // A filled check circle in the palette's colour.
        const QRectF c = QRectF(check->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.primary);
        p.drawEllipse(c);
        drawCheckTick(p, c.center(), 0.68, 1.8);
    }
}

DocumentThemeDialog::DocumentThemeDialog(QWidget *context, const QString &document,
                                         TilloraThemeName current)
    : TilloraTitledDialog(context,
                          [&] {
                              // The base class needs its content and buttons before this object's
                              // members exist, so the buttons start with empty handlers and get
                              // their real ones in the constructor body.
                              Options o;
                              o.title = QStringLiteral("Choose %1 Color").arg(document);
                              o.icon = QStringLiteral("palette");
                              o.maxWidth = 560;
                              o.content = new QWidget;
                              // refresh casts the content's layout to this type without a check,
                              // so it must stay a QVBoxLayout.
                              new QVBoxLayout(o.content);
                              auto *cancel = new TilloraButton(
                                  QStringLiteral("Cancel"), [] {}, TilloraButtonVariant::outline);
                              cancel->setObjectName(QStringLiteral("documentThemeCancel"));
                              auto *apply = new TilloraButton(
                                  QStringLiteral("Apply"), [] {}, TilloraButtonVariant::primary,
                                  QStringLiteral("check"));
                              apply->setObjectName(QStringLiteral("documentThemeApply"));
                              o.actions = {cancel, apply};
                              return o;
                          }())
    , m_document(document)
    , m_selected(current)
{
    setObjectName(QStringLiteral("documentThemeDialog"));
    QPointer<QDialog> guard(this);
    // The buttons are found by the object names given above and used without a null test, so a
    // renamed button must be renamed here too.
    findChild<TilloraButton *>(QStringLiteral("documentThemeCancel"))->setOnPressed([guard] {
        if (guard) guard->reject();
    });
    findChild<TilloraButton *>(QStringLiteral("documentThemeApply"))->setOnPressed([guard] {
        if (guard) guard->accept();
    });
    refresh();
}

void DocumentThemeDialog::select(TilloraThemeName theme)
{
    // The sample, the tiles' marks and the label change by a short cross-fade.
    const TilloraCrossFade::Picture before =
        theme != m_selected ? TilloraCrossFade::take(content()) : TilloraCrossFade::Picture{};
    // The picture of the old state has to be taken before this line and refresh, which replace
    // what it shows. Choosing the same theme again passes an empty picture.
    m_selected = theme;
    refresh();
    // A fade that is still running is removed first, so that quick picks do not stack one on
    // another.
    if (m_fade) delete m_fade;
    m_fade = TilloraCrossFade::play(content()->parentWidget(), before, kTileFadeMs,
                                    QStringLiteral("documentThemeFade"));
}

void DocumentThemeDialog::refresh()
{
    auto *layout = static_cast<QVBoxLayout *>(content()->layout());
    layout->setSpacing(12);
    // The three pointers are null on the first call, from the constructor. Later the old widgets
    // are hidden and detached at once, so they leave the layout before the new ones are added, but
    // they are deleted only from the event loop because one of their tiles may be the sender of
    // the current click.
    for (QWidget *old : {m_sample, m_tiles, m_label}) {
        if (!old) continue;
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_sample = new InvoiceThemeSample(m_selected, m_document, false, content());
    layout->addWidget(m_sample);
    QPointer<DocumentThemeDialog> self(this);
    m_tiles = new QWidget(content());
    m_tiles->setObjectName(QStringLiteral("documentThemeTiles"));
    auto *flow = new TilloraFlowLayout(m_tiles, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (TilloraThemeName theme : allTilloraThemeNames()) {
        auto *tile = new ThemeChoiceTile(theme, theme == m_selected, m_tiles);
        tile->setObjectName(QStringLiteral("documentThemeTile_") + storageKey(theme));
        // The pressed tile is replaced by the redraw, later (deleteLater), not under its signal.
        connect(tile, &QAbstractButton::clicked, this, [self, theme] {
            if (self) self->select(theme);
        });
        flow->addWidget(tile);
    }
    layout->addWidget(m_tiles);
    auto *name = new TilloraLabel(label(m_selected),
                                  TilloraTextStyle{}.withSize(12).withWeight(QFont::Medium),
                                  TilloraLabel::onSurfaceVariant(), content());
    name->setObjectName(QStringLiteral("documentThemeLabel"));
    m_label = name;
    layout->addWidget(m_label);
}

// `document` and `current` are taken by value, so the coroutine keeps its own copies while
// suspended. The dialog starts with `current` selected, so applying without a click on a tile
// gives that theme back.
QCoro::Task<std::optional<TilloraThemeName>>
showDocumentThemeDialog(QWidget *context, QString document, TilloraThemeName current)
{
    auto *dialog = new DocumentThemeDialog(context, document, current);
    QCoro::Task<std::optional<TilloraThemeName>> picking =
        awaitDialogResult(dialog, [](DocumentThemeDialog *d) { return d->selected(); });
    co_return co_await picking;
}

} // namespace mirvanto
