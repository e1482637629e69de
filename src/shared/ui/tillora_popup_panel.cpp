#include "shared/ui/tillora_popup_panel.h"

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
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("popupCard"));
    outer->addWidget(m_card);
    followTheme(this);
}

void TilloraPopupPanel::popupAt(const QPoint &globalPos, int cardWidth, const QRect &keepInside)
{
    m_card->setFixedWidth(cardWidth);
    adjustSize();
    QPoint topLeft = globalPos - QPoint(kShadowMargin, kShadowMargin);
    QRect area = keepInside;
    if (area.isEmpty()) {
        if (const QScreen *screen = QGuiApplication::screenAt(globalPos))
            area = screen->availableGeometry();
    }
    if (!area.isEmpty()) {
        // The card (not its shadow margin) stays inside the area.
        const QRect inner =
            area.adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin);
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
