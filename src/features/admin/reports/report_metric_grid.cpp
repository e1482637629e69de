#include "features/admin/reports/report_metric_grid.h"

#include "features/admin/reports/reports_ui.h"
#include "shared/ui/tillora_drop_shadow_effect.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCache>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

#include <memory>
#include <optional>

#include <utility>

namespace mirvanto {

namespace ui = reports_ui;

namespace {

constexpr int kCardRadius = 16;
constexpr int kBadgeDiameter = 56;
constexpr double kBadgeAlpha = 0.15;
constexpr int kBadgeGlyph = 30;

// Where a card's badge lies: laid out as the badge's label would be, fixed in size and centred
// upright in its row, but painted by the card.
class BadgeItem : public QLayoutItem
{
public:
    BadgeItem()
        : QLayoutItem(Qt::AlignVCenter)
    {}
    QSize sizeHint() const override { return {kBadgeDiameter, kBadgeDiameter}; }
    QSize minimumSize() const override { return sizeHint(); }
    // As a fixed label's item placed upright: its height is left free.
    QSize maximumSize() const override { return {kBadgeDiameter, QLAYOUTSIZE_MAX}; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return false; }
    void setGeometry(const QRect &rect) override
    {
        // As QWidgetItem places a widget of a fixed size: centred in what it is given.
        const QSize s = rect.size().boundedTo(sizeHint());
        m_rect = QRect(rect.x() + (rect.width() - s.width()) / 2,
                       rect.y() + (rect.height() - s.height()) / 2, kBadgeDiameter, kBadgeDiameter);
    }
    QRect geometry() const override { return m_rect; }

private:
    QRect m_rect;
};

// A badge's circle as its label paints it (the sheet's background, without the glyph), painted
// once offscreen for each colour and pixel ratio: a report's cards are made again for each
// report, and a label with a sheet of its own was the most of what each card cost.
struct BadgeCircleKey
{
    QRgb color = 0;
    qreal dpr = 1;
    friend bool operator==(const BadgeCircleKey &, const BadgeCircleKey &) = default;
};

size_t qHash(const BadgeCircleKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.color, key.dpr);
}

QPixmap badgeCircle(const QString &icon, const QColor &color, qreal dpr)
{
    const BadgeCircleKey key{color.rgba(), dpr};
    static QCache<BadgeCircleKey, QPixmap> circles(16);
    if (const QPixmap *found = circles.object(key)) return *found;
    const std::unique_ptr<QWidget> badge(
        ui::badge(icon, color, kBadgeDiameter, kBadgeAlpha, kBadgeGlyph));
    if (auto *label = qobject_cast<QLabel *>(badge.get())) label->setPixmap(QPixmap());
    auto *made = new QPixmap(QSize(kBadgeDiameter, kBadgeDiameter) * dpr);
    made->setDevicePixelRatio(dpr);
    made->fill(Qt::transparent);
    badge->render(made, QPoint(), QRegion(), QWidget::DrawChildren);
    const QPixmap out = *made;
    circles.insert(key, made);
    return out;
}

// A badge where `box` lies on `card`: its circle, then its glyph centred over it, as its label
// paints them.
void paintBadge(QPainter &painter, const QWidget *card, const QRect &box, const QString &icon,
                const QColor &color)
{
    painter.drawPixmap(box.topLeft(), badgeCircle(icon, color, card->devicePixelRatioF()));
    QPixmap glyph = TilloraIcons::pixmap(icon, color, kBadgeGlyph);
    if (!card->isEnabled()) {
        QStyleOption option;
        option.initFrom(card);
        glyph = card->style()->generatedIconPixmap(QIcon::Disabled, glyph, &option);
    }
    card->style()->drawItemPixmap(&painter, box, Qt::AlignCenter, glyph);
}

// The cards' look as the kit's boxes are styled.
QString cardSheet()
{
    return QStringLiteral("QFrame#reportMetricCard { background: %1; border: 1px solid %2; "
                          "border-radius: %3px; }")
        .arg(module_kit::surface().name(QColor::HexArgb), ui::border().name(QColor::HexArgb))
        .arg(kCardRadius);
}

// The look of the cards' rounded box when their fill is opaque: every card of a size and look
// has the same box and the same shadow. The colours as the style sheet gives them.
struct CardShape
{
    QRgb fill = 0;
    QRgb border = 0;
    friend bool operator==(const CardShape &, const CardShape &) = default;
};

// The cards' shape in the present theme, when their fill is opaque.
std::optional<CardShape> cardShape()
{
    const QRgb fill = QColor(module_kit::surface().name(QColor::HexArgb)).rgba();
    if (qAlpha(fill) != 255) return std::nullopt;
    return CardShape{fill, QColor(ui::border().name(QColor::HexArgb)).rgba()};
}

// A card's box: of a shape, a size and a pixel ratio.
struct CardBoxKey
{
    CardShape shape;
    QSize size;
    qreal dpr = 1;
    friend bool operator==(const CardBoxKey &, const CardBoxKey &) = default;
};

size_t qHash(const CardBoxKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.shape.fill, key.shape.border, key.size.width(), key.size.height(),
                      key.dpr);
}

// The shadow under a card's box.
struct CardShadowKey
{
    CardBoxKey box;
    qreal dx = 0;
    qreal dy = 0;
    qreal radius = 0;
    QRgb color = 0;
    friend bool operator==(const CardShadowKey &, const CardShadowKey &) = default;
};

size_t qHash(const CardShadowKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.box, key.dx, key.dy, key.radius, key.color);
}

// One of a card's painted lines: its text, font and colour where it lies.
struct CardLineKey
{
    QString text;
    QString font;
    QRgb color = 0;
    QRect rect;
    friend bool operator==(const CardLineKey &, const CardLineKey &) = default;
};

// All a card of an opaque fill paints: its box, its lines and its badge. Cards alike paint the
// same picture.
struct CardPictureKey
{
    CardBoxKey box;
    // The kind of the card's style (a widget under a style sheet has a style of its own, made
    // anew with each report) and the application's style under it.
    const QMetaObject *style = nullptr;
    const QStyle *baseStyle = nullptr;
    qreal glyphRatio = 1;
    QList<CardLineKey> lines;
    QString icon;
    QRgb iconColor = 0;
    QRect badge;
    friend bool operator==(const CardPictureKey &, const CardPictureKey &) = default;
};

size_t qHash(const CardPictureKey &key, size_t seed = 0)
{
    size_t h = qHashMulti(seed, key.box, static_cast<const void *>(key.style),
                          static_cast<const void *>(key.baseStyle), key.glyphRatio, key.icon,
                          key.iconColor, key.badge.x(), key.badge.y(), key.badge.width(),
                          key.badge.height());
    for (const CardLineKey &line : key.lines)
        h = qHashMulti(h, line.text, line.font, line.color, line.rect.x(), line.rect.y(),
                       line.rect.width(), line.rect.height());
    return h;
}

// What lies between a card's edge and its lines: its border (when its sheet draws it) and
// the margins inside it.
constexpr QMargins kCardMargins(16, 12, 14, 12);
constexpr int kCardBorder = 1;

// A key figure's card. Its three lines are painted by the card where their labels would be,
// unless a line takes a label of its own (other characters than plain ones). Not the kit's
// metric tile: a report shows many of these at once, and labels and a sheet per card were
// its cost.
class MetricCard : public QFrame
{
public:
    explicit MetricCard(QWidget *parent)
        : QFrame(parent)
    {}
    ~MetricCard() override = default;

    void addLine(QBoxLayout *layout, const QString &text, double px, int weight,
                 const QColor &color, const QString &objectName = {})
    {
        constexpr int kMinimumWidth = 10;
        if (ui::TextLine *line = ui::TextLine::make(this, text, px, weight, color, kMinimumWidth)) {
            layout->addItem(line);
            m_lines.push_back(line);
            return;
        }
        QLabel *l = ui::label(text, px, weight, color, this);
        if (!objectName.isEmpty()) l->setObjectName(objectName);
        module_kit::elide(l);
        l->setMinimumWidth(kMinimumWidth);
        layout->addWidget(l);
    }

protected:
    bool event(QEvent *event) override
    {
        // The lines' heights follow the application's font.
        if (event->type() == QEvent::ApplicationFontChange && !m_lines.isEmpty() && layout())
            layout()->invalidate();
        return QFrame::event(event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        if (!m_shape) QFrame::paintEvent(event);
        if (m_shape && isEnabled()) {
            const QPixmap drawn = picture();
            if (!drawn.isNull()) {
                QPainter painter(this);
                painter.drawPixmap(0, 0, drawn);
                return;
            }
        }
        const QPixmap box = m_shape ? this->box() : QPixmap();
        if (box.isNull() && m_lines.isEmpty() && !m_badge) return;
        QPainter painter(this);
        if (!box.isNull()) painter.drawPixmap(0, 0, box);
        paintInside(painter, event->rect());
    }

public:
    // The badge of `icon` in `color` at the end of `layout`, which the card paints.
    void addBadge(QBoxLayout *layout, const QString &icon, const QColor &color)
    {
        m_icon = icon;
        m_iconColor = color;
        auto *badge = new BadgeItem;
        layout->addItem(badge);
        m_badge = badge;
    }

    // Cards of the same key and size look the same, and so do their rounded boxes (the style
    // sheet's background and border), painted once offscreen and drawn from then on: the card
    // paints no background of its own any more, and takes no style sheet. Without a key the
    // sheet paints it, and its border is the sheet's frame.
    void setShape(std::optional<CardShape> shape)
    {
        m_shape = shape;
        setAttribute(Qt::WA_NoSystemBackground, shape.has_value());
        if (layout()) {
            const int border = shape ? kCardBorder : 0;
            layout()->setContentsMargins(kCardMargins + QMargins(border, border, border, border));
        }
        update();
    }
    std::optional<CardShape> shape() const { return m_shape; }

private:
    // The lines and the badge the card paints over its box, those of them in `exposed`.
    void paintInside(QPainter &painter, const QRect &exposed) const
    {
        for (const ui::TextLine *line : std::as_const(m_lines))
            line->paint(painter);
        if (m_badge && m_badge->geometry().intersects(exposed))
            paintBadge(painter, this, m_badge->geometry(), m_icon, m_iconColor);
    }

    // The box with the lines and the badge over it, painted once for cards alike: a report
    // shown again, or another of the same figures, draws its cards at once. The box's inside is
    // opaque, so what is painted over it there comes out as painted on the card.
    QPixmap picture() const
    {
        const qreal dpr = devicePixelRatioF();
        CardPictureKey key{{*m_shape, size(), dpr},
                           style()->metaObject(),
                           QApplication::style(),
                           qApp->devicePixelRatio(),
                           {},
                           m_badge ? m_icon : QString(),
                           m_badge ? m_iconColor.rgba() : 0,
                           m_badge ? m_badge->geometry() : QRect()};
        key.lines.reserve(m_lines.size());
        for (const ui::TextLine *line : std::as_const(m_lines))
            key.lines.push_back({line->text(), ui::TextLine::labelFont(line->font()).key(),
                                 line->color().rgba(), line->geometry()});
        static QCache<CardPictureKey, QPixmap> pictures(16);
        if (const QPixmap *found = pictures.object(key)) return *found;
        const QPixmap box = this->box();
        if (box.isNull()) return {};
        auto *made = new QPixmap(size() * dpr);
        made->setDevicePixelRatio(dpr);
        made->fill(Qt::transparent);
        {
            // As a painter on the card starts.
            QPainter painter(made);
            painter.setPen(palette().color(foregroundRole()));
            painter.setBackground(palette().brush(backgroundRole()));
            painter.setFont(font());
            painter.drawPixmap(0, 0, box);
            paintInside(painter, rect());
        }
        const QPixmap out = *made;
        pictures.insert(std::move(key), made);
        return out;
    }

    // The card's box as the style sheet paints it, alone, in a pixmap of the card's size.
    QPixmap box() const
    {
        const qreal dpr = devicePixelRatioF();
        const CardBoxKey key{*m_shape, size(), dpr};
        static QCache<CardBoxKey, QPixmap> boxes(16);
        if (const QPixmap *found = boxes.object(key)) return *found;
        auto *made = new QPixmap(size() * dpr);
        made->setDevicePixelRatio(dpr);
        made->fill(Qt::transparent);
        // As a frame of the cards' sheet paints its styled background and frame.
        QFrame styled;
        styled.setObjectName(objectName());
        styled.setStyleSheet(cardSheet());
        styled.resize(size());
        styled.render(made, QPoint(), QRegion(), QWidget::RenderFlags());
        const QPixmap out = *made;
        boxes.insert(key, made);
        return out;
    }

private:
    // Owned by the card's layout.
    QList<const ui::TextLine *> m_lines;
    const BadgeItem *m_badge = nullptr;
    QString m_icon;
    QColor m_iconColor;
    std::optional<CardShape> m_shape;
};

MetricCard *metricCard(const ReportMetric &metric, QWidget *parent)
{
    auto *card = new MetricCard(parent);
    card->setObjectName(QStringLiteral("reportMetricCard"));
    // The card is styled by the grid (see ReportMetricGrid::applyLook()).
    // What the card's lines say, for assistive tools.
    card->setAccessibleName(metric.label + QStringLiteral(": ") + metric.value);
    card->setAccessibleDescription(metric.detail);
    card->setProperty("metricLabel", metric.label);
    card->setProperty("metricValue", metric.value);
    card->setProperty("metricDetail", metric.detail);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(kCardMargins);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch();
    card->addLine(texts, metric.label.toUpper(), 11, 700, ui::muted());
    card->addLine(texts, metric.value, 22, 700, metric.color, QStringLiteral("reportMetricValue"));
    card->addLine(texts, metric.detail, 12, 400, ui::muted());
    texts->addStretch();
    row->addLayout(texts, 1);
    card->addBadge(row, metric.icon, metric.color);
    return card;
}

} // namespace

ReportMetricGrid::ReportMetricGrid(const QList<ReportMetric> &metrics, QWidget *parent)
    : QWidget(parent)
    , m_metrics(metrics)
{
    setObjectName(QStringLiteral("reportMetricGrid"));
    auto *grid = new ui::RatioGridLayout(&ReportMetricGrid::columnsFor,
                                         &ReportMetricGrid::cardRatio, 12, this);
    for (const ReportMetric &metric : metrics) {
        MetricCard *card = metricCard(metric, this);
        m_cards.push_back(card);
        grid->addWidget(card);
    }
    applyLook();
    followTheme(this, [this] { applyLook(); });
}

void ReportMetricGrid::applyLook()
{
    // The card's alpha is its rounded box's, whatever lies inside its opaque fill: cards of an
    // opaque fill paint their box from a picture (see MetricCard::setShape()), and the grid
    // paints their shadow under them. Those of another fill are styled by one sheet for all of
    // them: a sheet of each card's own would be parsed and set up for each.
    const std::optional<CardShape> shape = cardShape();
    const QString sheet = shape ? QString() : cardSheet();
    if (styleSheet() != sheet) setStyleSheet(sheet);
    for (const QPointer<QFrame> &card : std::as_const(m_cards))
        if (card) static_cast<MetricCard *>(card.data())->setShape(shape);
}

ReportMetricGrid::~ReportMetricGrid() = default;

QPointF ReportMetricGrid::shadowOffset()
{
    return {0, 4};
}

qreal ReportMetricGrid::shadowBlurRadius()
{
    return 14;
}

QColor ReportMetricGrid::shadowColor()
{
    return ui::fade(TilloraKitColors::current().shadow, 0.06);
}

void ReportMetricGrid::paintEvent(QPaintEvent *event)
{
    // Each card's shadow under it, as a drop shadow effect would paint it: the card's alpha
    // moved by the offset, blurred and tinted, placed over the card's rectangle grown by the
    // blur. Cards of one shape share a shadow, made once.
    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    const QPointF offset = shadowOffset();
    const qreal radius = shadowBlurRadius();
    const QColor color = shadowColor();
    for (const QPointer<QFrame> &card : std::as_const(m_cards)) {
        if (!card || card->isHidden() || card->parentWidget() != this) continue;
        const QRect cardRect(QPoint(), card->size());
        const QRect padded = QRectF(cardRect)
                                 .united(QRectF(cardRect).translated(offset).adjusted(
                                     -radius, -radius, radius, radius))
                                 .toAlignedRect();
        const QRect at = padded.translated(card->pos());
        if (!event->region().intersects(at)) continue;
        const std::optional<CardShape> shape =
            static_cast<const MetricCard *>(card.data())->shape();
        const CardShadowKey key{{shape.value_or(CardShape()), card->size(), dpr},
                                offset.x(),
                                offset.y(),
                                radius,
                                color.rgba()};
        static QCache<CardShadowKey, QImage> shadows(16);
        const QImage *shadow = shape ? shadows.object(key) : nullptr;
        std::unique_ptr<QImage> own;
        if (!shadow) {
            QPixmap source(padded.size() * dpr);
            source.setDevicePixelRatio(dpr);
            source.fill(Qt::transparent);
            card->render(&source, -padded.topLeft(), QRegion(cardRect), QWidget::RenderFlags());
            auto made = std::make_unique<QImage>(
                TilloraDropShadowEffect::shadowOf(source, offset, radius, color));
            if (shape) {
                shadow = made.get();
                shadows.insert(key, made.release());
            } else {
                own = std::move(made);
                shadow = own.get();
            }
        }
        painter.drawImage(at.topLeft(), *shadow);
    }
}

int ReportMetricGrid::columnsFor(int width)
{
    if (width >= 1100) return 4;
    if (width >= 700) return 2;
    return 1;
}

double ReportMetricGrid::cardRatio(int columns)
{
    return columns == 1 ? 4.2 : 2.65;
}

} // namespace mirvanto
