/*
 * Swaps the child page and lays a fading snapshot of the old page over the new one. show() runs
 * the whole sequence: it compares keys, grabs the old page while it is still visible, puts the new
 * page into the layout and starts an animation that drives the snapshot's opacity. Page, snapshot
 * and animation are held in QPointers, which turn null when those objects are deleted.
 */
#include "features/admin/inventory/shell/inventory_page_switch.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace mirvanto {

InventoryPageSwitch::InventoryPageSwitch(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inventoryPageSwitch"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

bool InventoryPageSwitch::show(const QString &key, QWidget *page)
{
    // The flag is needed beside the cleared key: after forgetKey() an empty `key` would still
    // compare equal.
    if (m_page && key == m_key && !m_keyForgotten) {
        delete page;
        return false;
    }
    m_key = key;
    m_keyForgotten = false;
    QPixmap picture;
    if (m_page) {
        // With the old page hidden or no area to draw, the picture stays null and the switch
        // happens without a fade.
        if (m_page->isVisible() && width() > 0 && height() > 0) picture = m_page->grab();
        // The old page may be running the call that got here (its own button): it goes once
        // the event loop is back.
        layout()->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    layout()->addWidget(page);
    // stop() does not emit finished(), so the snapshot of an interrupted fade has to be deleted by
    // hand.
    if (m_fade) m_fade->stop();
    delete m_ghost;
    if (picture.isNull()) return true;

    // The old page's picture lies over the new one and fades away.
    auto *ghost = new QLabel(this);
    ghost->setObjectName(QStringLiteral("inventoryPageGhost"));
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->setPixmap(picture);
    ghost->setGeometry(rect());
    auto *effect = new QGraphicsOpacityEffect(ghost);
    effect->setOpacity(1);
    ghost->setGraphicsEffect(effect);
    ghost->show();
    ghost->raise();
    m_ghost = ghost;
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The effect is the context object, so this connection ends when the snapshot is deleted
    // together with its effect.
    connect(fade, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
    connect(fade, &QVariantAnimation::finished, ghost, &QObject::deleteLater);
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

bool InventoryPageSwitch::isFading() const
{
    return m_ghost != nullptr;
}

void InventoryPageSwitch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_ghost) m_ghost->setGeometry(rect());
}

} // namespace mirvanto
