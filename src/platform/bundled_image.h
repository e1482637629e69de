#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace mirvanto {

// The pictures compiled into the client (":/assets/brand_logo.png"), read by Qt's own reader
// for the format their name ends with. A read that leaves the format to Qt first loads every
// image format plugin installed (a dozen, with libtiff, libwebp, libmng and their like) to ask
// each whether it reads PNG; the public pages and the sign-in need none of them.

// The picture at `path`, scaled smoothly to `scaledSize` when that is valid; a null image when
// it cannot be read. Any thread.
QImage readBundledImage(const QString &path, QSize scaledSize = {});

// The same as a pixmap. GUI thread only.
QPixmap bundledPixmap(const QString &path);

} // namespace mirvanto
