#pragma once

#include <QString>

#include <memory>

namespace mirvanto {

// A lock that one program at a time holds, for as long as it likes: an exclusive flock() on a
// lasting lock file, taken without waiting. Taking it writes nothing to disk, and a holder that
// dies lets go of it at once. Held by one open file: another ProcessLock on the same path, in
// this program too, is refused while it is held.
class ProcessLock
{
public:
    // The lock, or none while another holder has it or when the file cannot be made.
    static std::unique_ptr<ProcessLock> tryTake(const QString &path);
    ~ProcessLock();
    ProcessLock(const ProcessLock &) = delete;
    ProcessLock &operator=(const ProcessLock &) = delete;

    QString path() const { return m_path; }

private:
    ProcessLock(QString path, int fd);

    QString m_path;
    int m_fd = -1;
};

} // namespace mirvanto
