#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace mirvanto {

// The kit's circular spinner in a fixed box: a `spinnerSize` square with a stroke of `stroke`,
// centred in a `boxSize` square, turning while shown.
class DocumentSpinner : public QWidget
{
    Q_OBJECT
public:
    DocumentSpinner(int boxSize, int spinnerSize, qreal stroke, std::function<QColor()> color,
                    QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(m_box, m_box); }

    // One frame at `phase` (0..1) of a spinner in `rect`, for widgets that paint their own.
    static void paint(QPainter &painter, const QRectF &rect, const QColor &color, qreal stroke,
                      qreal phase);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_box;
    int m_spinner;
    qreal m_stroke;
    std::function<QColor()> m_color;
    QVariantAnimation m_animation;
};

// A running phase (0..1, one turn every 1400 ms) for widgets that paint spinners themselves;
// asks `owner` to repaint on every step while running.
class DocumentSpinPhase : public QObject
{
    Q_OBJECT
public:
    explicit DocumentSpinPhase(QWidget *owner);
    void setRunning(bool running);
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    qreal phase() const;

private:
    QVariantAnimation m_animation;
};

} // namespace mirvanto
