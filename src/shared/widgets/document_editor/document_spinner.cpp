/*
 * Draws a turning spinner from a phase that runs from 0 to 1 over and over. The widget runs its
 * animation between its show and hide events and repaints on each new value. DocumentSpinPhase
 * offers the same phase to an owner that paints for itself.
 */
#include "shared/widgets/document_editor/document_spinner.h"

#include "shared/ui/tillora_kit_style.h"

#include <QPainter>

namespace mirvanto {

namespace {

constexpr int kTurnMs = 1400;

void setUpTurn(QVariantAnimation &animation)
{
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.setDuration(kTurnMs);
    // -1 loops until stop() is called, so whoever starts the animation has to stop it.
    animation.setLoopCount(-1);
}

} // namespace

DocumentSpinner::DocumentSpinner(int boxSize, int spinnerSize, qreal stroke,
                                 std::function<QColor()> color, QWidget *parent)
    : QWidget(parent)
    , m_box(boxSize)
    , m_spinner(spinnerSize)
    , m_stroke(stroke)
    , m_color(std::move(color))
{
    setFixedSize(boxSize, boxSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setUpTurn(m_animation);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void DocumentSpinner::paint(QPainter &painter, const QRectF &rect, const QColor &color,
                            qreal stroke, qreal phase)
{
    paintSpinner(painter, rect, color, stroke, phase);
}

void DocumentSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Dividing by 2.0 keeps half pixels: a 17 px spinner in a 24 px box starts at 3.5.
    const QRectF box((m_box - m_spinner) / 2.0, (m_box - m_spinner) / 2.0, m_spinner, m_spinner);
    paint(p, box, m_color ? m_color() : TilloraKitColors::current().palette.primary, m_stroke,
          m_animation.currentValue().toReal());
}

void DocumentSpinner::showEvent(QShowEvent *event)
{
    m_animation.start();
    QWidget::showEvent(event);
}

void DocumentSpinner::hideEvent(QHideEvent *event)
{
    m_animation.stop();
    QWidget::hideEvent(event);
}

DocumentSpinPhase::DocumentSpinPhase(QWidget *owner)
    : QObject(owner)
{
    setUpTurn(m_animation);
    // The owner is also the connection's context, so it must not be null and the callback ends
    // with it.
    connect(&m_animation, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
}

void DocumentSpinPhase::setRunning(bool running)
{
    if (running == isRunning()) return;
    if (running)
        m_animation.start();
    else
        m_animation.stop();
}

qreal DocumentSpinPhase::phase() const
{
    // A stopped animation keeps its last value, so rest is reported as 0.
    return isRunning() ? m_animation.currentValue().toReal() : 0.0;
}

} // namespace mirvanto
