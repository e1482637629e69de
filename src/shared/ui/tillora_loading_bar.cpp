/*
 * Paints a rounded track and, over it, either a filled share or a moving segment, depending on
 * whether a value is set. One endless animation supplies the segment's time; it starts when the
 * bar is shown and stops when it is hidden.
 */
#include "shared/ui/tillora_loading_bar.h"

#include "shared/ui/tillora_kit_style.h"

#include <QPainter>
#include <QPainterPath>

namespace mirvanto {

TilloraLoadingBar::TilloraLoadingBar(int height, std::optional<double> value, QWidget *parent)
    : QWidget(parent)
    , m_height(height)
    , m_value(value)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Loading"));
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kCycleMs);
    m_animation.setLoopCount(-1);
    // The animation keeps ticking while a value is set, but a tick then asks for no repaint.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] {
        if (!m_value) update();
    });
    followTheme(this);
}

// Clearing the value brings the segment back at the point the animation has reached.
void TilloraLoadingBar::setValue(std::optional<double> value)
{
    m_value = value;
    update();
}

void TilloraLoadingBar::setBarHeight(int height)
{
    m_height = height;
    setFixedHeight(height);
    update();
}

// The segment starts just outside the left edge and ends just past the right one. On a track of
// 400 it is 152 wide and its left edge runs from -152 to 400, being at 124 when t is 0.5. A track
// of 100 would give 38, which is raised to 72.
std::pair<double, double> TilloraLoadingBar::segmentAt(double t, double trackWidth)
{
    const double w = std::clamp(trackWidth * 0.38, 72.0, 220.0);
    const double x = (trackWidth + w) * t - w;
    return {x, w};
}

void TilloraLoadingBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs only while shown: a hidden bar costs nothing.
    if (m_animation.state() != QAbstractAnimation::Running) m_animation.start();
}

void TilloraLoadingBar::hideEvent(QHideEvent *event)
{
    m_animation.stop();
    QWidget::hideEvent(event);
}

void TilloraLoadingBar::paintEvent(QPaintEvent *)
{
    const TilloraKitColors colors = TilloraKitColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    p.fillPath(trackPath, withAlpha(colors.palette.primary, 0.09));
    // The clip cuts off the parts of the segment that lie beyond the track and keeps the fill
    // inside the rounded ends.
    p.setClipPath(trackPath);

    const TilloraGradient &gradient = colors.palette.brandGradient;
    if (m_value) {
        const double v = std::clamp(*m_value, 0.0, 1.0);
        // At zero only the track shows; a value of 0.25 on a track of 300 fills 75.
        if (v <= 0) return;
        const QRectF fill(track.left(), track.top(), track.width() * v, track.height());
        QPainterPath path;
        path.addRoundedRect(fill, radius, radius);
        p.fillPath(path, QBrush(gradient.toLinearGradient(fill)));
        return;
    }
    const auto [x, w] = segmentAt(m_animation.currentValue().toDouble(), track.width());
    const QRectF segment(x, track.top(), w, track.height());
    QPainterPath path;
    path.addRoundedRect(segment, track.height(), track.height());
    p.fillPath(path, QBrush(gradient.toLinearGradient(segment)));
}

} // namespace mirvanto
