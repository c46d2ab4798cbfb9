#include "whiteboard/shapes/PictureDecoderProcess.h"

#include "whiteboard/shapes/PictureDecoderArguments.h"
#include "whiteboard/shapes/PictureReply.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace whiteboard {

namespace {

// Closes a descriptor when it goes.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    void Reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

DecodedPicture Refused(const QString& why)
{
    DecodedPicture result;
    result.refusal = why;
    return result;
}

// In the child between fork and exec: only calls that are safe there (no allocation, no lock).
[[noreturn]] void ExecDecoder(const char* program, char* const* argv, int input, int output, int error,
                              const DecoderProcessLimits& limits)
{
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(error, 2) < 0)
        ::_exit(127);
    ::close_range(3, ~0U, 0);
    const rlimit space{static_cast<rlim_t>(limits.addressSpaceBytes), static_cast<rlim_t>(limits.addressSpaceBytes)};
    // Past the soft limit SIGXCPU ends it; a decoder that catches that meets the hard one.
    const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds) + 1};
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_AS, &space) != 0 || ::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_CORE, &none) != 0)
        ::_exit(127);
    // It goes with the thread that waits for it, should the client end first.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t all;
    ::sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::signal(SIGXCPU, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(program, argv, environ);
    ::_exit(127);
}

QString SignalName(int signal)
{
    const char* name = ::sigabbrev_np(signal);
    return name ? QStringLiteral("SIG") + QString::fromLatin1(name) : QString::number(signal);
}

// Why a decoder that gave no picture ended as it did.
QString EndText(int status, bool timedOut, const DecoderRequest& request, const DecoderCost& cost, const QString& cut)
{
    if (timedOut)
        return QStringLiteral("decoder took longer than %1 ms and was ended").arg(request.process.wallClock.count());
    if (WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU || (signal == SIGKILL && cost.cpuMicroseconds >= qint64{request.process.cpuSeconds} * 1000000))
            return QStringLiteral("decoder used more than %1 s of processor time and was ended").arg(request.process.cpuSeconds);
        return QStringLiteral("decoder ended by %1 (%2 MiB of address space at the most)")
            .arg(SignalName(signal))
            .arg(request.process.addressSpaceBytes >> 20);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return QStringLiteral("decoder ended with status %1").arg(WEXITSTATUS(status));
    return cut;
}

} // namespace

DecodedPicture DecodeInDecoderProcess(const DecoderRequest& request, DecoderCost* cost)
{
    if (request.program.isEmpty())
        return Refused(QStringLiteral("no picture decoder program"));
    // The client opens the file: the decoder needs no access to the folder, and gets no name.
    const QByteArray path = QFile::encodeName(request.path);
    Fd input(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info = {};
    if (input.Get() < 0 || ::fstat(input.Get(), &info) != 0)
        return Refused(QStringLiteral("cannot open: ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return Refused(QStringLiteral("not a file"));
    ::fcntl(input.Get(), F_SETFL, 0);
    Fd error(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return Refused(QStringLiteral("no pipe for the decoder: ") + QString::fromLocal8Bit(std::strerror(errno)));
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    // Everything the child needs is made before the fork: it may not allocate.
    const QSize maxSize = request.shown.isValid() && !request.shown.isEmpty()
                              ? request.shown.boundedTo(QSize(request.limits.maxSide, request.limits.maxSide))
                              : QSize(request.limits.maxSide, request.limits.maxSide);
    const std::string program = QFile::encodeName(request.program).toStdString();
    std::vector<std::string> words{program};
    for (const QString& argument : DecoderArguments(request.limits, request.shown) + request.testArguments)
        words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const auto deadline = std::chrono::steady_clock::now() + request.process.wallClock;
    const pid_t child = ::fork();
    if (child < 0)
        return Refused(QStringLiteral("cannot start the decoder: ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (child == 0)
        ExecDecoder(program.c_str(), argv.data(), input.Get(), writeEnd.Get(), error.Get() >= 0 ? error.Get() : 2,
                    request.process);
    writeEnd.Reset();
    input.Reset();

    PictureReplyReader reader(maxSize, request.limits.maxPixels);
    bool timedOut = false;
    std::vector<char> buffer(64 * 1024);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            timedOut = true;
            break;
        }
        if (request.cancel && request.cancel->load())
            break;
        pollfd wait{readEnd.Get(), POLLIN, 0};
        // In slices, so that a cancel is seen soon.
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<qint64>(left.count(), 100)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        // One byte past a whole reply is enough to tell that it went on.
        const size_t want = static_cast<size_t>(std::clamp<qsizetype>(reader.Wanted(), 1, qsizetype(buffer.size())));
        const ssize_t got = ::read(readEnd.Get(), buffer.data(), want);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0 || !reader.Take(buffer.data(), got))
            break;
    }
    // Whatever it is still doing, the decoder is done: a well-behaved one has already ended when
    // its output closes, and a dying one keeps the status it dies with.
    ::kill(child, SIGKILL);
    int status = 0;
    rusage usage = {};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR)
    {
    }
    DecoderCost spent;
    spent.cpuMicroseconds = (qint64{usage.ru_utime.tv_sec} + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
                            usage.ru_stime.tv_usec;
    if (cost)
        *cost = spent;

    if (timedOut)
        return Refused(EndText(status, true, request, spent, QString()));
    if (request.cancel && request.cancel->load())
        return Refused(QStringLiteral("decoder ended: the client is closing"));
    PictureReply reply = reader.Finish();
    if (reader.Whole() && !reply.image.isNull())
    {
        DecodedPicture result;
        result.image = std::move(reply.image);
        result.sourceSize = reply.sourceSize;
        return result;
    }
    // A refusal the decoder sent whole, or what was wrong with its reply, stands; a reply cut
    // short is told by how the decoder ended.
    if (reader.Whole() || reader.Failed())
        return Refused(reply.refusal);
    return Refused(EndText(status, false, request, spent, reply.refusal));
}

} // namespace whiteboard
