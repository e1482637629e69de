#pragma once

#include <QFileDevice>
#include <QString>

namespace mirvanto {

// The client's own folders (settings, the offline queue, caches, the secrets fallback) hold
// customers, amounts and session data: only the user who runs the client may read them.
class OwnerOnlyFiles
{
public:
    OwnerOnlyFiles() = delete;

    static constexpr QFileDevice::Permissions kFile =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
        QFileDevice::WriteUser;
    static constexpr QFileDevice::Permissions kFolder =
        kFile | QFileDevice::ExeOwner | QFileDevice::ExeUser;

    // Makes `dir` when it is missing and narrows it to its owner (0700), with every file (0600)
    // and folder (0700) below it, so a folder left open by an older version is mended. False
    // when the folder could not be made.
    static bool prepareFolder(const QString &dir);
    // Makes `dir` when it is missing and narrows that folder alone (nothing below it). Both
    // make each missing folder above `dir` owner-only too, whatever the umask.
    static bool makeFolder(const QString &dir);
    // Makes an empty owner-only file at `path` when none is there, so a writer that keeps a
    // file's permissions (QSettings, QSaveFile) never makes it readable by others.
    static bool touch(const QString &path);
    // Narrows one file to its owner (0600); false when that failed.
    static bool protectFile(const QString &path);
    // Narrows an open file that is about to be written (a QSaveFile's temporary file, say).
    static bool protect(QFileDevice &file);
};

} // namespace mirvanto
