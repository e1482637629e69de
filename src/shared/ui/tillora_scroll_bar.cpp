#include "shared/ui/tillora_scroll_bar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOptionSlider>

namespace mirvanto {

namespace {

int &drawn()
{
    static int count = 0;
    return count;
}

// The palette's colours. Its cache key would tell every widget's copy of the same colours apart
// (a panel that sets its palette gives its children a palette of their own), so bars alike could
// never share a picture.
size_t colours(const QPalette &palette)
{
    size_t seed = 0;
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QBrush &brush = palette.brush(group, QPalette::ColorRole(role));
            if (brush.style() != Qt::SolidPattern && brush.style() != Qt::NoBrush)
                return qHashMulti(seed, palette.cacheKey());
            seed = qHashMulti(seed, quint64(brush.color().rgba64()), int(brush.style()));
        }
    return seed;
}

// The application's style, or the style sheets' style over it, go by their kind rather than by
// their object: each widget given a style sheet makes a style of its own for itself and its
// children, a new one with each panel opened. Any other style is one of its own.
QString styleName(const QStyle *style)
{
    const bool sheets = style->inherits("QStyleSheetStyle");
    if (!sheets && style != QApplication::style()) return QString::number(quintptr(style), 16);
    return QApplication::style()->name() + (sheets ? QStringLiteral("+sheets") : QString());
}

// What decides the picture of a bar at rest: everything its style option carries, and what the
// style reads besides (the palette, the style sheets that reach the bar, its name for them).
QString restingKey(const QScrollBar *bar, const QStyleOptionSlider &option, qreal ratio)
{
    size_t sheets = qHash(qApp->styleSheet());
    for (const QWidget *w = bar; w; w = w->parentWidget())
        if (!w->styleSheet().isEmpty()) sheets = qHashMulti(sheets, w->styleSheet());
    return QStringLiteral("tilloraScrollBar:%1:%2:%3:%4x%5@%6:%7:%8:%9")
        .arg(styleName(bar->style()), QString::number(sheets, 16),
             QString::number(colours(option.palette), 16))
        .arg(option.rect.width())
        .arg(option.rect.height())
        .arg(ratio)
        .arg(bar->objectName())
        .arg(QStringLiteral("%1.%2.%3.%4.%5.%6.%7.%8.%9")
                 .arg(int(option.orientation))
                 .arg(option.minimum)
                 .arg(option.maximum)
                 .arg(option.sliderPosition)
                 .arg(option.sliderValue)
                 .arg(option.pageStep)
                 .arg(option.singleStep)
                 .arg(int(option.upsideDown))
                 .arg(int(option.direction)))
        .arg(uint(option.state), 0, 16);
}

} // namespace

TilloraScrollBar::TilloraScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{}

int TilloraScrollBar::picturesDrawn()
{
    return drawn();
}

void TilloraScrollBar::paintEvent(QPaintEvent *event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    // Under the pointer or pressed, a bar shows which of its parts it is about; a bar that
    // fades in and out changes from paint to paint.
    if (m_pressed || isSliderDown() || underMouse() ||
        style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this)) {
        QScrollBar::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatio();
    const QString key = restingKey(this, option, ratio);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap((QSizeF(size()) * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        // As a painter on the bar itself starts.
        p.setPen(palette().color(foregroundRole()));
        p.setBackground(palette().brush(backgroundRole()));
        p.setFont(font());
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &p, this);
        p.end();
        QPixmapCache::insert(key, picture);
        ++drawn();
    }
    QPainter p(this);
    p.drawPixmap(0, 0, picture);
}

void TilloraScrollBar::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    QScrollBar::mousePressEvent(event);
}

void TilloraScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QScrollBar::mouseReleaseEvent(event);
}

} // namespace mirvanto
