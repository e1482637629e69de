#include "platform/owner_only_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace mirvanto {

bool OwnerOnlyFiles::prepareFolder(const QString &dir)
{
    if (dir.isEmpty() || !QDir().mkpath(dir)) return false;
    QFile::setPermissions(dir, kFolder);
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isSymLink()) continue;
        QFile::setPermissions(entry.filePath(), entry.isDir() ? kFolder : kFile);
    }
    return true;
}

bool OwnerOnlyFiles::makeFolder(const QString &dir)
{
    if (dir.isEmpty() || !QDir().mkpath(dir)) return false;
    QFile::setPermissions(dir, kFolder);
    return true;
}

bool OwnerOnlyFiles::touch(const QString &path)
{
    if (QFileInfo::exists(path)) return true;
    QFile file(path);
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
