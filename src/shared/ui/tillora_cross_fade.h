#pragma once

#include <QPixmap>
#include <QRect>

class QWidget;

namespace mirvanto {

// A cross-fade from what an area shows to what replaces it: take() the area's picture before
// the change, play() it after: the old picture lies over the same place and fades out, so the
// new content shows through it.
class TilloraCrossFade
{
public:
    // The area's picture with its place in its parent; null when the area is not shown.
    struct Picture
    {
        QPixmap pixmap;
        QRect where;
        bool isNull() const { return pixmap.isNull(); }
    };

    static Picture take(const QWidget *area);
    // The fading picture, a child of `parent` named `name`, deleted once it has faded; none
    // when `picture` is null.
    static QWidget *play(QWidget *parent, const Picture &picture, int ms, const QString &name);
    // Where the old content cannot be laid over the new (the place itself changes size): the new
    // content fades in over `ms`. True while it fades.
    static void fadeIn(QWidget *content, int ms);
    static bool isFadingIn(const QWidget *content);
};

} // namespace mirvanto
