#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace mirvanto {

// A thin, fully rounded progress bar on a faint primary track. With a value (clamped to 0..1)
// it fills that share with the brand gradient; without one a gradient segment (0.38 of the
// width, 72..220 px) crosses the track every 1250 ms.
class TilloraLoadingBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCycleMs = 1250;

    explicit TilloraLoadingBar(int height = 4, std::optional<double> value = std::nullopt,
                               QWidget *parent = nullptr);

    std::optional<double> value() const { return m_value; }
    void setValue(std::optional<double> value);
    int barHeight() const { return m_height; }
    void setBarHeight(int height);

    // The segment of the indeterminate bar at time t (0..1) on a track of `trackWidth`:
    // left edge and width.
    static std::pair<double, double> segmentAt(double t, double trackWidth);

    QSize sizeHint() const override { return QSize(120, m_height); }
    QSize minimumSizeHint() const override { return QSize(8, m_height); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_height;
    std::optional<double> m_value;
    QVariantAnimation m_animation;
};

} // namespace mirvanto
