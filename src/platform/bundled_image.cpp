/*
 * Reads compiled-in pictures in the format given by the file name's ending, lowered first, so
 * "LOGO.PNG" is read as "png".
 */
#include "platform/bundled_image.h"

#include <QFileInfo>
#include <QImageReader>

namespace mirvanto {

QImage readBundledImage(const QString &path, QSize scaledSize)
{
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    if (scaledSize.isValid()) reader.setScaledSize(scaledSize);
    return reader.read();
}

QPixmap bundledPixmap(const QString &path)
{
    return QPixmap::fromImage(readBundledImage(path));
}

} // namespace mirvanto
