#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace mirvanto {

// Writes a finished file (an export, a template, a backup) into the user's downloads folder,
// or the documents folder when there is no downloads folder, and gives the full path written.
// Only a safe base name of `fileName` is used (see safeFileName), a file of that name is
// replaced atomically, and the bytes are on the disk before the call completes. The writing
// itself runs off the calling thread. Throws UserFacingError when there is no folder, or the
// file cannot be written.
QCoro::Task<QString> saveBytes(QByteArray bytes, QString fileName);

// saveBytes, writing on the calling thread.
QString saveBytesNow(const QByteArray &bytes, const QString &fileName);

// The last component of `fileName` (anything up to the last "/" or "\" dropped), without
// control characters or bidirectional overrides, trimmed; "download" when that leaves
// nothing, ".", or "..". Use it for any file name that comes from the server.
QString safeFileName(const QString &fileName);

} // namespace mirvanto
