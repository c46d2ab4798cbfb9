/*
 * Turns a signal into a call on the event loop's thread. The handler writes the signal's number to
 * a non-blocking pipe, the notifier wakes on the read end, and Drain passes the first number to
 * m_quit. The handler reaches the object only through g_writeFd and g_received, so both are set
 * before any handler is installed.
 */
#include "shell/start/QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace shell {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// What the handler may touch: plain integers and a lock-free counter.
std::atomic<int> g_writeFd{-1};
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction g_previous[kSignals.size()];

extern "C" void OnQuitSignal(int signal)
{
    // fetch_add returns the count before this signal: 0 for the first, so a second one, say SIGINT
    // (2), exits with 130.
    if (g_received.fetch_add(1) > 0)
        _exit(128 + signal);
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; nothing is lost by dropping this byte.
    [[maybe_unused]] const ssize_t written = write(g_writeFd.load(), &number, 1);
    errno = saved;
}

bool NonBlockingCloseOnExec(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

} // namespace

QuitSignals::QuitSignals(std::function<void(int)> quit) : m_quit(std::move(quit))
{
    if (pipe(m_pipe) != 0)
        return;
    if (!NonBlockingCloseOnExec(m_pipe[0]) || !NonBlockingCloseOnExec(m_pipe[1]))
        return;
    g_received.store(0);
    g_writeFd.store(m_pipe[1]);
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action = {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls of other threads go on.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i)
    {
        if (sigaction(kSignals[i], &action, &g_previous[i]) != 0)
        {
            // Undoes only the handlers already replaced: a failure at i = 2 restores 1, then 0.
            while (i-- > 0)
                sigaction(kSignals[i], &g_previous[i], nullptr);
            return;
        }
    }
    m_installed = true;
}

QuitSignals::~QuitSignals()
{
    // The handlers go back before the pipe closes, so that a later signal does not write to a
    // closed descriptor.
    if (m_installed)
        for (size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &g_previous[i], nullptr);
    m_notifier.reset();
    g_writeFd.store(-1);
    for (int fd : m_pipe)
        if (fd >= 0)
            close(fd);
}

void QuitSignals::Drain()
{
    unsigned char number = 0;
    int first = 0;
    // Ends when the empty non-blocking pipe makes read return -1; a blocking one would hang the
    // event loop here.
    while (read(m_pipe[0], &number, 1) == 1)
        if (first == 0)
            first = number;
    if (first == 0 || m_quitting)
        return;
    m_quitting = true;
    if (m_quit)
        m_quit(first);
}

} // namespace shell
