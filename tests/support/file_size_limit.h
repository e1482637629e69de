#pragma once

#include <csignal>

#include <sys/resource.h>

namespace mirvanto::test {

// While alive, no file this process writes grows past `bytes`: a write that would goes as far as
// the limit and fails there (EFBIG), as on a disk that fills up under it. Lowering the limit and
// putting it back need no privilege.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long long bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = rlim_t(bytes);
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isSet() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_signal)(int) = nullptr;
    bool m_set = false;
};

} // namespace mirvanto::test
