#pragma once

#include <QColor>
#include <QWidget>

namespace mirvanto {

// A pop-up card (menus of the sidebar and the profile button): a frameless pop-up window with a
// rounded surface card and a soft shadow (a flat card with a thin border where the window system
// cannot show transparency). It closes on a click outside it or on Escape and then emits `closed`
// once.
class TilloraPopupPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraPopupPanel(QWidget *anchor);

    // The card the content goes into: give it a layout.
    QWidget *card() const { return m_card; }
    void setCardRadius(qreal radius) { m_radius = radius; }

    // Shows the card with its top-left corner at `globalPos`, moved as needed to stay inside
    // `keepInside` (global; by default the screen).
    void popupAt(const QPoint &globalPos, int cardWidth, const QRect &keepInside = {});
    static constexpr int kShadowMargin = 14;
    // The transparent margin around the card that holds its shadow (0 when drawn flat).
    int shadowMargin() const { return m_margin; }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_card = nullptr;
    qreal m_radius = 8;
    bool m_flat = false;
    int m_margin = kShadowMargin;
    bool m_closedSent = false;
};

} // namespace mirvanto
