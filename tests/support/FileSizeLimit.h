// A disk that fills, for one process and one scope: writes that would take any file past the
// limit fail (EFBIG, as a full disk fails them with ENOSPC) instead of raising SIGXFSZ, which
// is ignored meanwhile. Restores both at the end of the scope. The limit holds for every thread
// of the process: keep the scope to the writes under test.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace kes_test {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(uint64_t bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        small.rlim_cur = static_cast<rlim_t>(bytes);
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // The limit is in force.
    bool Ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_ok = false;
};

} // namespace kes_test
