/*
 * Opens a file, takes an exclusive flock() on it, then checks that the path still names that same
 * file; the object is built only after this check, and its destructor lets the lock go.
 */
#include "platform/process_lock.h"

#include "platform/owner_only_files.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvanto {

ProcessLock::ProcessLock(QString path, int fd)
    : m_path(std::move(path))
    , m_fd(fd)
{}

ProcessLock::~ProcessLock()
{
    // The file stays on disk. The explicit unlock frees the lock even if a forked child still
    // shares the descriptor.
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

std::unique_ptr<ProcessLock> ProcessLock::tryTake(const QString &path)
{
    OwnerOnlyFiles::makeFolder(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    // A file replaced between open and lock gets one more try on the new one; a second replacement
    // gives no lock.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return nullptr;
        }
        // Held, unless the file was removed or replaced since it was opened: another program
        // would then lock the file now at the path.
        struct stat held
        {
        };
        struct stat atPath
        {
        };
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &atPath) == 0 &&
            held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino)
            return std::unique_ptr<ProcessLock>(new ProcessLock(path, fd));
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
    return nullptr;
}

} // namespace mirvanto
