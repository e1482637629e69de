#include "platform/save_bytes.h"

#include "platform/app_folders.h"
#include "platform/user_facing_error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>

namespace mirvanto {

namespace {

bool isUnsafeChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return true; // NUL and other control characters
    // Bidirectional embeddings, overrides and isolates, which can disguise an extension.
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E ||
           u == 0x200F;
}

struct Target
{
    QString folder; // absolute
    QString name;   // safe base name
    QString path;   // folder and name
};

Target resolveTarget(const QString &fileName)
{
    QString folder = AppFolders::downloads();
    if (folder.isEmpty()) folder = AppFolders::documents();
    if (folder.isEmpty())
        throw UserFacingError(
            QStringLiteral("No downloads or documents folder is available to save the file."));
    const QString name = safeFileName(fileName);
    return {folder, name, QDir(folder).filePath(name)};
}

bool isInside(const QString &canonicalFolder, const QString &canonicalPath)
{
    return canonicalPath == canonicalFolder ||
           canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

// Writes on any thread; gives the path, or an error text.
struct Outcome
{
    QString path;
    QString error;
};

Outcome write(const Target &target, const QByteArray &bytes)
{
    const auto failed = [&](const QString &reason) {
        return Outcome{{}, QStringLiteral("Unable to save \"%1\": %2").arg(target.name, reason)};
    };

    const QString canonicalFolder = QFileInfo(target.folder).canonicalFilePath();
    if (canonicalFolder.isEmpty()) return failed(QStringLiteral("the folder is missing."));

    // The name has no folder parts; what is left to check is a link already standing there.
    const QFileInfo existing(target.path);
    QString resolved = target.path;
    if (existing.exists()) {
        resolved = existing.canonicalFilePath();
    } else if (existing.isSymLink()) {
        resolved = existing.symLinkTarget();
    }
    const QString resolvedFolder = QFileInfo(resolved).absoluteDir().canonicalPath();
    if (resolvedFolder.isEmpty() || !isInside(canonicalFolder, resolvedFolder))
        return failed(QStringLiteral("the file there points outside the folder."));
    if (QFileInfo(resolved).isDir()) return failed(QStringLiteral("a folder has that name."));

    QSaveFile file(resolved);
    if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(reason);
    }
    // commit() flushes to the disk, then renames over any older file of that name.
    if (!file.commit()) return failed(file.errorString());
    return {QDir::toNativeSeparators(target.path), {}};
}

} // namespace

QString safeFileName(const QString &fileName)
{
    const qsizetype cut =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const QString last = cut >= 0 ? fileName.mid(cut + 1) : fileName;
    QString name;
    name.reserve(last.size());
    for (const QChar c : last) {
        if (!isUnsafeChar(c)) name.append(c);
    }
    name = name.trimmed();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QStringLiteral("download");
    return name;
}

QString saveBytesNow(const QByteArray &bytes, const QString &fileName)
{
    const Outcome outcome = write(resolveTarget(fileName), bytes);
    if (!outcome.error.isEmpty()) throw UserFacingError(outcome.error);
    return outcome.path;
}

QCoro::Task<QString> saveBytes(QByteArray bytes, QString fileName)
{
    const Target target = resolveTarget(fileName);
    // A plain function with copied arguments, its future in a named local: with GCC 12 a
    // capturing lambda inside the co_await expression is freed while still in use.
    QFuture<Outcome> writing = QtConcurrent::run(write, target, bytes);
    const Outcome outcome = co_await writing;
    if (!outcome.error.isEmpty()) throw UserFacingError(outcome.error);
    co_return outcome.path;
}

} // namespace mirvanto
