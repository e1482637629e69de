/*
 * Turns a standard location, or the override set for it, into a folder that exists. Both lookups
 * go through ensureFolder() and read the overrides anew at each call, so setting or resetting them
 * affects the next lookup.
 */
#include "platform/app_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mirvanto {

namespace {

struct Overrides
{
    std::optional<QString> downloads;
    std::optional<QString> documents;
};

Overrides &overrides()
{
    // Created on first use and shared by the lookups and the setters.
    static Overrides instance;
    return instance;
}

QString ensureFolder(const std::optional<QString> &override,
                     QStandardPaths::StandardLocation location)
{
    const QString path = override ? *override : QStandardPaths::writableLocation(location);
    if (path.isEmpty()) return {};
    // A relative override is resolved against the current directory: "out/../files" under /tmp
    // becomes /tmp/files.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!QDir().mkpath(absolute)) return {};
    if (!QFileInfo(absolute).isDir()) return {};
    return absolute;
}

} // namespace

QString AppFolders::downloads()
{
    return ensureFolder(overrides().downloads, QStandardPaths::DownloadLocation);
}

QString AppFolders::documents()
{
    return ensureFolder(overrides().documents, QStandardPaths::DocumentsLocation);
}

void AppFolders::setOverridesForTests(std::optional<QString> downloads,
                                      std::optional<QString> documents)
{
    overrides() = {std::move(downloads), std::move(documents)};
}

void AppFolders::resetForTests()
{
    overrides() = {};
}

} // namespace mirvanto
