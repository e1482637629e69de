/*
 * Decides whether this copy of the program is the first on its stored files by trying a lock
 * beside the preferences, and derives the local socket path from the same folder. Copies with the
 * same preferences folder therefore agree on both paths, and copies with another folder stay
 * apart.
 */
#include "platform/single_instance.h"

#include "platform/owner_only_files.h"
#include "platform/preferences_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace mirvanto {

namespace {

QString storageFolder()
{
    return QFileInfo(PreferencesStore::filePath()).absolutePath();
}

} // namespace

QString SingleInstance::lockPath()
{
    return storageFolder() + QStringLiteral("/instance.lock");
}

// The digest is cut to 24 hex digits, so the socket's file name is 40 characters long however deep
// the folder lies.
QString SingleInstance::channelName()
{
    // A socket's path is short (108 bytes): the folder's digest names it.
    const QByteArray digest =
        QCryptographicHash::hash(QFileInfo(storageFolder()).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = storageFolder();
    return folder + QStringLiteral("/mirvanto-") + QString::fromLatin1(digest) +
           QStringLiteral(".socket");
}

SingleInstance::Claim SingleInstance::claim(std::unique_ptr<ProcessLock> &lock)
{
    const QString folder = storageFolder();
    OwnerOnlyFiles::makeFolder(folder);
    // A read-only folder is settled here, before the lock is tried.
    if (!QFileInfo(folder).isWritable()) return Claim::Unguarded;
    lock = ProcessLock::tryTake(lockPath());
    if (lock) return Claim::First;
    // Refused: held by another copy, unless the file itself cannot be made or opened.
    QFile probe(lockPath());
    if (!probe.exists() || !probe.open(QIODevice::ReadWrite)) return Claim::Unguarded;
    return Claim::Running;
}

} // namespace mirvanto
