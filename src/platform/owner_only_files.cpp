/*
 * Creates folders and files that only their owner can use, and narrows the permissions of existing
 * ones. Both folder calls build the path through one helper and then set the mode of the target
 * themselves, because the helper leaves a folder that was already there untouched.
 */
#include "platform/owner_only_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <sys/stat.h>
#include <sys/types.h>

namespace mirvanto {

namespace {

// Makes `dir` and each missing folder above it owner-only (0700) whatever the umask; folders
// that were already there keep their modes.
bool makeOwnerOnlyPath(const QString &dir)
{
    if (dir.isEmpty()) return false;
    const QString absolute = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    if (QFileInfo(absolute).isDir()) return true;
    // Walking up to the nearest existing ancestor and prepending puts the outermost folder first,
    // so each mkdir finds its parent: with only /a there, /a/b/c gives /a/b, then /a/b/c.
    QStringList missing;
    QString at = absolute;
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at) break;
        at = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(folder);
        // EEXIST is accepted because another process may have made the folder since the check; the
        // isDir() test at the end still rejects a plain file of that name.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
        // mkdir took the umask away from 0700; an umask never adds a right, but say it whole.
        ::chmod(name.constData(), 0700);
    }
    return QFileInfo(absolute).isDir();
}

} // namespace

bool OwnerOnlyFiles::prepareFolder(const QString &dir)
{
    if (!makeOwnerOnlyPath(dir)) return false;
    QFile::setPermissions(dir, kFolder);
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // Setting permissions through a link would change its target, which may lie outside this
        // folder.
        if (entry.isSymLink()) continue;
        QFile::setPermissions(entry.filePath(), entry.isDir() ? kFolder : kFile);
    }
    return true;
}

bool OwnerOnlyFiles::makeFolder(const QString &dir)
{
    if (!makeOwnerOnlyPath(dir)) return false;
    QFile::setPermissions(dir, kFolder);
    return true;
}

bool OwnerOnlyFiles::touch(const QString &path)
{
    if (QFileInfo::exists(path)) return true;
    QFile file(path);
    // NewOnly makes the open fail if the file has appeared since the check, so its content is not
    // truncated.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    return protect(file);
}

bool OwnerOnlyFiles::protectFile(const QString &path)
{
    return QFile::setPermissions(path, kFile);
}

bool OwnerOnlyFiles::protect(QFileDevice &file)
{
    return file.setPermissions(kFile);
}

} // namespace mirvanto
