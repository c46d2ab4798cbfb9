#include "shell/crash/CrashSignalHandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace shell::crash {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kPathMax = 4096;
constexpr int kMaxFrames = 128;
// Comfortably above what backtrace and the formatting below use, whatever SIGSTKSZ is.
constexpr size_t kAltStackSize = 256 * 1024;

// Filled before the handler is installed and never changed while a signal may run.
char g_reportPath[kPathMax];
char g_tempPath[kPathMax];
std::atomic<bool> g_handling{false};
alignas(16) char g_altStack[kAltStackSize];

// A small writer on a fixed buffer: snprintf is not async-signal-safe.
class SignalSafeWriter
{
public:
    explicit SignalSafeWriter(int fd) : m_fd(fd) {}
    ~SignalSafeWriter() { Flush(); }

    void Text(const char* text)
    {
        for (; *text; ++text)
            Char(*text);
    }
    // Text that cannot break the report's lines.
    void Line(const char* text)
    {
        for (int n = 0; *text && n < 255; ++text, ++n)
            Char(*text == '\n' || *text == '\r' ? '?' : *text);
    }
    void Decimal(unsigned long long value)
    {
        char digits[24];
        int n = 0;
        do
        {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (n)
            Char(digits[--n]);
    }
    void Signed(long long value)
    {
        if (value < 0)
        {
            Char('-');
            Decimal(0ULL - static_cast<unsigned long long>(value));
        }
        else
        {
            Decimal(static_cast<unsigned long long>(value));
        }
    }
    void Hex(unsigned long long value)
    {
        Text("0x");
        for (int shift = 60; shift >= 0; shift -= 4)
            Char("0123456789abcdef"[(value >> shift) & 0xf]);
    }
    void Fraction(long nanoseconds)
    {
        const long millis = nanoseconds / 1000000;
        Char(static_cast<char>('0' + millis / 100));
        Char(static_cast<char>('0' + millis / 10 % 10));
        Char(static_cast<char>('0' + millis % 10));
    }
    void Flush()
    {
        size_t done = 0;
        while (done < m_used)
        {
            const ssize_t n = write(m_fd, m_buffer + done, m_used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        m_used = 0;
    }

private:
    void Char(char c)
    {
        if (m_used == sizeof(m_buffer))
            Flush();
        m_buffer[m_used++] = c;
    }

    int m_fd;
    char m_buffer[512];
    size_t m_used = 0;
};

void Reraise(int sig)
{
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    // The signal stays blocked until the handler returns; then its default action ends the
    // process (a fault that the return re-executes faults again with the default in place).
    raise(sig);
}

void WriteReport(int sig, const siginfo_t* info)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int fd = open(g_tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    {
        SignalSafeWriter out(fd);
        out.Text(kPendingReportMagic);
        out.Text("\nsignal ");
        out.Signed(sig);
        out.Text("\ncode ");
        out.Signed(info ? info->si_code : 0);
        out.Text("\naddress ");
        out.Hex(info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
        out.Text("\ntime ");
        out.Signed(now.tv_sec);
        out.Text(".");
        out.Fraction(now.tv_nsec);
        out.Text("\npid ");
        out.Signed(getpid());
        out.Text("\nprocess ");
        out.Line(program_invocation_short_name);
        out.Text("\nbacktrace\n");
    }
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, fd);
    fsync(fd);
    close(fd);
    rename(g_tempPath, g_reportPath);
}

void OnCrashSignal(int sig, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    // Only the first fault is reported: a second one (another thread, or the handler itself)
    // just ends the process.
    if (!g_handling.exchange(true))
        WriteReport(sig, info);
    Reraise(sig);
    errno = savedErrno;
}

bool CopyPath(char* target, const std::string& source)
{
    if (source.empty() || source.size() + sizeof(".tmp") > kPathMax)
        return false;
    std::memcpy(target, source.data(), source.size());
    target[source.size()] = '\0';
    return true;
}

} // namespace

bool InstallCrashSignalHandler(const std::string& reportPath, std::string* error)
{
    auto fail = [error](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    if (!CopyPath(g_reportPath, reportPath) || !CopyPath(g_tempPath, reportPath + ".tmp"))
    {
        if (error)
            *error = "crash report path empty or too long";
        return false;
    }
    // backtrace loads the unwinder on its first call, which may allocate: do it here, not in
    // the handler.
    void* warmUp[2];
    backtrace(warmUp, 2);

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    if (sigaltstack(&stack, nullptr) != 0)
        return fail("sigaltstack");
    struct sigaction action{};
    action.sa_sigaction = &OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        sigaddset(&action.sa_mask, sig);
    for (int sig : kSignals)
    {
        if (sigaction(sig, &action, nullptr) != 0)
            return fail("sigaction");
    }
    return true;
}

} // namespace shell::crash
