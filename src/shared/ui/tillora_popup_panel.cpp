/*
 * Shows a themed card in a frameless pop-up window that is larger than the card by a margin on
 * each side, where the shadow is painted. The constructor settles once whether the window can be
 * translucent, and margin, placement and painting all follow from that. Escape closes the window,
 * and the first hide, whatever caused it, emits the closing signal.
 */
#include "shared/ui/tillora_popup_panel.h"

#include "platform/window_translucency.h"
#include "shared/ui/tillora_kit_style.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace mirvanto {

TilloraPopupPanel::TilloraPopupPanel(QWidget *anchor)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    m_flat = !WindowTranslucency::available();
    m_margin = m_flat ? 0 : kShadowMargin;
    if (!m_flat) setAttribute(Qt::WA_TranslucentBackground);
    // Closing destroys the panel, so a pointer kept by the caller must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(m_margin, m_margin, m_margin, m_margin);
    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("popupCard"));
    outer->addWidget(m_card);
    followTheme(this);
}

void TilloraPopupPanel::popupAt(const QPoint &globalPos, int cardWidth, const QRect &keepInside)
{
    // The width is fixed and the window resized first, because the clamping below reads width()
    // and height().
    m_card->setFixedWidth(cardWidth);
    adjustSize();
    QPoint topLeft = globalPos - QPoint(m_margin, m_margin);
    QRect area = keepInside;
    if (area.isEmpty()) {
        if (const QScreen *screen = QGuiApplication::screenAt(globalPos))
            area = screen->availableGeometry();
    }
    if (!area.isEmpty()) {
        // The card (not its shadow margin) stays inside the area.
        const QRect inner = area.adjusted(-m_margin, -m_margin, m_margin, m_margin);
        // QRect::right() is the last pixel inside, hence the + 1. With an area 1000 wide from 0, a
        // margin of 14 and a card of 200, the window is 228 wide and x may reach 1014 - 228 = 786,
        // which puts the card at 800 to 1000. The inner max keeps the upper bound from falling
        // below the lower one, which std::clamp does not allow; a card too wide for the area
        // starts at its left edge.
        topLeft.setX(std::clamp(topLeft.x(), inner.left(),
                                std::max(inner.left(), inner.right() + 1 - width())));
        topLeft.setY(std::clamp(topLeft.y(), inner.top(),
                                std::max(inner.top(), inner.bottom() + 1 - height())));
    }
    move(topLeft);
    show();
    activateWindow();
}

void TilloraPopupPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_flat) {
        const TilloraKitColors colors = TilloraKitColors::current();
        p.fillRect(rect(), colors.surface);
        p.setPen(QPen(colors.divider, 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(m_card->geometry());
    paintBoxShadow(p, card, m_radius, QColor(0, 0, 0, 40), QPointF(0, 6), 14);
    QPainterPath path;
    path.addRoundedRect(card, m_radius, m_radius);
    p.fillPath(path, TilloraKitColors::current().surface);
}

void TilloraPopupPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The flag is never reset, so a panel hidden and shown again does not emit a second time.
    if (!m_closedSent) {
        m_closedSent = true;
        Q_EMIT closed();
    }
}

void TilloraPopupPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace mirvanto
