/*
 * Both kinds of fade run a QVariantAnimation that writes its value into a QGraphicsOpacityEffect.
 * take() and play() work as a pair around a change of content, passing a Picture between them,
 * while fadeIn() acts on the live content and isFadingIn() finds that animation by its object
 * name. No state is kept here: the widget tree owns the effects and animations.
 */
#include "shared/ui/tillora_cross_fade.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>

namespace mirvanto {

TilloraCrossFade::Picture TilloraCrossFade::take(const QWidget *area)
{
    if (!area || !area->isVisible() || area->size().isEmpty()) return {};
    // grab() is not const because it renders the widget, hence the cast.
    return {const_cast<QWidget *>(area)->grab(), area->geometry()};
}

QWidget *TilloraCrossFade::play(QWidget *parent, const Picture &picture, int ms,
                                const QString &name)
{
    if (!parent || picture.isNull()) return nullptr;
    auto *ghost = new QLabel(parent);
    ghost->setObjectName(name);
    // Presses go through the fading picture to the new content under it.
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->setPixmap(picture.pixmap);
    ghost->setGeometry(picture.where);
    auto *effect = new QGraphicsOpacityEffect(ghost);
    effect->setOpacity(1);
    ghost->setGraphicsEffect(effect);
    // A child added to a parent that is already visible stays hidden until it is shown.
    ghost->show();
    ghost->raise();
    auto *fade = new QVariantAnimation(ghost);
    fade->setDuration(ms);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(fade, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
    // The effect and the animation are children of the ghost and are destroyed with it.
    QObject::connect(fade, &QVariantAnimation::finished, ghost, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return ghost;
}

void TilloraCrossFade::fadeIn(QWidget *content, int ms)
{
    if (!content) return;
    auto *effect = new QGraphicsOpacityEffect(content);
    effect->setOpacity(0);
    // The widget deletes any effect it had, and with it a fade still running from an earlier call,
    // so a repeated call starts again from transparent.
    content->setGraphicsEffect(effect);
    auto *fade = new QVariantAnimation(effect);
    fade->setObjectName(QStringLiteral("tilloraFadeIn"));
    fade->setDuration(ms);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::InCubic);
    QObject::connect(fade, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
    // Once faded in the content draws without the effect again.
    QObject::connect(fade, &QVariantAnimation::finished, content,
                     [content] { content->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool TilloraCrossFade::isFadingIn(const QWidget *content)
{
    // The animation is a child of the effect, so this turns false once the effect is removed.
    return content && content->graphicsEffect() &&
           content->graphicsEffect()->findChild<QVariantAnimation *>(
               QStringLiteral("tilloraFadeIn"));
}

} // namespace mirvanto
