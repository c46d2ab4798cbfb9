// UDP through the library against plain sendto/recvfrom in the same run, and the paced
// sender's accuracy: achieved rate and the spread of the gaps between datagrams.
#include "BenchSupport.h"

#include "wnetwork/udp/eventudpmanager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

using namespace wnetbench;
using WNET_NETWORK::CGlobalConfig;

namespace {

// Payload size in bytes shared by the four send and receive benchmarks. It must stay within the
// 2048-byte receive buffers, or recv would cut the datagrams short.
constexpr uint32_t kDatagram = 1000;

// Binds to port 0 so that the kernel picks a free port, then reads the choice back with
// getsockname, which is why addr is reused for both calls. The caller owns the returned descriptor
// and closes it.
int PlainUdpSocket(uint16_t* port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = Loopback();
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t length = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    *port = ntohs(addr.sin_port);
    const int size = 8 << 20;
    // Asks for 8 MiB. The FORCE variant may go past the system-wide maximum but needs
    // CAP_NET_ADMIN; where the call is refused the socket keeps its default buffer, and more
    // datagrams can be lost in a burst.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size));
    return fd;
}

sockaddr_in To(uint16_t port)
{
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = Loopback();
    to.sin_port = htons(port);
    return to;
}

// Drains a socket in the background, so that the kernel never has to drop for a full buffer.
class Sink
{
public:
    // The thread starts in the last initialiser, when the socket, the stop flag and the counter it
    // uses already exist.
    Sink() : m_fd(PlainUdpSocket(&m_port)), m_thread([this] { Run(); }) {}
    ~Sink()
    {
        // Join comes before close because Run polls the descriptor until it has seen the flag,
        // which on an idle socket takes up to one 10 ms poll timeout.
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    uint16_t Port() const { return m_port; }
    uint64_t Received() const { return m_received.load(); }

private:
    void Run()
    {
        char buffer[2048];
        while (!m_stop)
        {
            // The short timeout lets an idle loop look at m_stop again. Once data is there, the
            // inner loop takes all that is queued without another poll, and MSG_DONTWAIT ends it
            // when the queue is empty.
            pollfd p = {m_fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            while (recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0)
                m_received.fetch_add(1);
        }
    }

    // Declaration order matters: m_port must come before m_fd, whose initialiser fills it in.
    // Declared later, its own "= 0" would wipe the port. m_thread stays last for the same kind of
    // reason.
    uint16_t m_port = 0;
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_received{0};
    std::thread m_thread;
};

struct Library
{
    Library()
    {
        // The global configuration comes first, since Start takes its memory allocator and timer
        // manager.
        CGlobalConfig::Init("");
        udp = std::make_unique<WNET_NETWORK::CEventUdpManager>();
        udp->Start(CGlobalConfig::GetMemoryAllocator(), CGlobalConfig::GetTimerManager(), 100);
    }
    ~Library()
    {
        // Reverse of the constructor: the manager was started with the allocator and timers of the
        // global configuration, so it has to be gone before Clear.
        udp.reset();
        CGlobalConfig::Clear();
    }
    // Returns the socket id, or 0 after 20 failed attempts. portOut is written only on success.
    uint32_t Create(bool asyncSend, const WBASE_NOTIFY* notify, uint16_t* portOut = nullptr)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            uint16_t port = 0;
            // Finds a free port by letting the kernel choose one for a throwaway socket and
            // closing that at once. Another process can take the port before CreateUdpSock binds
            // it, hence the retries with a fresh port.
            close(PlainUdpSocket(&port));
            if (const uint32_t id = udp->CreateUdpSock(Loopback(), port, asyncSend, notify, nullptr))
            {
                if (portOut)
                    *portOut = port;
                return id;
            }
        }
        return 0;
    }
    std::unique_ptr<WNET_NETWORK::CEventUdpManager> udp;
};

// ---- sending ---------------------------------------------------------------------------------

void BM_UdpSendPlain(benchmark::State& state)
{
    // The sink keeps its own socket empty while the loop measures nothing but the cost of sendto
    // from a second socket.
    Sink sink;
    uint16_t port = 0;
    const int fd = PlainUdpSocket(&port);
    const sockaddr_in to = To(sink.Port());
    const std::string payload(kDatagram, 'x');
    const double cpu0 = CpuSeconds();
    for (auto _ : state)
        sendto(fd, payload.data(), kDatagram, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    state.SetItemsProcessed(state.iterations());
    Report(state, kDatagram * state.iterations(), CpuSeconds() - cpu0);
    close(fd);
}

// Shared body of the two library send benchmarks; asyncSend selects the mode the socket is created
// in. Work and payload match BM_UdpSendPlain, so the results compare directly.
void LibrarySend(benchmark::State& state, bool asyncSend)
{
    Sink sink;
    Library lib;
    Owner owner;
    const WBASE_NOTIFY target = owner.Target();
    const uint32_t id = lib.Create(asyncSend, &target);
    const std::string payload(kDatagram, 'x');
    uint64_t refused = 0;
    const double cpu0 = CpuSeconds();
    for (auto _ : state)
    {
        // A full queue (own-thread mode) is waited out, as an owner would.
        while (lib.udp->SendTo(id, payload.data(), kDatagram, Loopback(), sink.Port()) ==
               WNET_ERR_WOULD_BLOCK)
        {
            // Counts refused attempts, not datagrams: one datagram turned away three times before
            // it is accepted adds 3.
            ++refused;
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations());
    Report(state, kDatagram * state.iterations(), CpuSeconds() - cpu0);
    state.counters["refused"] = static_cast<double>(refused);
    // Closed by hand because owner, which supplied the notify target, is destroyed before lib.
    lib.udp->CloseSock(id);
}

void BM_UdpSendLibraryInline(benchmark::State& state) { LibrarySend(state, false); }
void BM_UdpSendLibraryOwnThread(benchmark::State& state) { LibrarySend(state, true); }

// ---- receiving -------------------------------------------------------------------------------

// Sends as fast as it can until stopped.
class Blaster
{
public:
    // As in Sink, the thread member is declared last, so the target address and the stop flag are
    // ready when Run begins.
    explicit Blaster(uint16_t port) : m_to(To(port)), m_thread([this] { Run(); }) {}
    ~Blaster()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run()
    {
        uint16_t own = 0;
        const int fd = PlainUdpSocket(&own);
        const std::string payload(kDatagram, 'y');
        while (!m_stop)
            sendto(fd, payload.data(), kDatagram, 0, reinterpret_cast<const sockaddr*>(&m_to),
                   sizeof(m_to));
        close(fd);
    }

    sockaddr_in m_to;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_UdpRecvPlain(benchmark::State& state)
{
    uint16_t port = 0;
    const int fd = PlainUdpSocket(&port);
    Blaster blaster(port);
    char buffer[2048];
    const double cpu0 = CpuSeconds();
    for (auto _ : state)
    {
        pollfd p = {fd, POLLIN, 0};
        // Tries recv first and polls only when nothing is queued, so under a steady flood the loop
        // pays for one system call per datagram. An iteration ends with exactly one datagram
        // taken.
        while (recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) <= 0)
            poll(&p, 1, 10);
    }
    state.SetItemsProcessed(state.iterations());
    Report(state, kDatagram * state.iterations(), CpuSeconds() - cpu0);
    close(fd);
}

void BM_UdpRecvLibrary(benchmark::State& state)
{
    Library lib;
    Owner owner;
    const WBASE_NOTIFY target = owner.Target();
    uint16_t port = 0;
    const uint32_t id = lib.Create(false, &target, &port);
    // Started only once the library socket exists, as the port is known from Create. Being
    // declared last, it is also stopped before owner and lib go away.
    Blaster blaster(port);
    const double cpu0 = CpuSeconds();
    for (auto _ : state)
    {
        WNET_EVENT* e;
        // Queued events are popped without waiting; the owner sleeps only when the queue is empty.
        // A popped event belongs to the caller and is given back with WNET_FreeEvent.
        while (!(e = lib.udp->PopupMsg(id, 0)))
            owner.Wait();
        WNET_FreeEvent(0, e);
    }
    state.SetItemsProcessed(state.iterations());
    Report(state, kDatagram * state.iterations(), CpuSeconds() - cpu0);
    lib.udp->CloseSock(id);
}

// ---- pacing ----------------------------------------------------------------------------------

// One paced socket sends a long queue of datagrams at the configured rate; the receiver takes
// the kernel's arrival stamps. Reports the achieved rate against the configured one and the
// spread of the gaps between consecutive datagrams.
void BM_PacerAccuracy(benchmark::State& state)
{
    const auto bitrate = static_cast<uint32_t>(state.range(0));
    const auto datagram = static_cast<uint32_t>(state.range(1));
    const double seconds = 0.5;
    // Enough datagrams for half a second at the configured rate, but at least 50. 4,000,000 bit/s
    // with 1000 bytes gives 250; 256,000 bit/s would give 16, so 50 are sent and the run takes
    // about 1.6 s.
    const int count = std::max(50, static_cast<int>(bitrate / 8.0 * seconds / datagram));
    Library lib;
    Owner owner;
    const WBASE_NOTIFY target = owner.Target();
    lib.udp->InitPacedCtr(true, bitrate);
    const uint32_t id = lib.Create(false, &target);
    int limit = 1 << 30, length = 4;
    // The send loop below queues the whole batch at once and has no retry, so the queue limit must
    // be far above a batch, which reaches 4000 datagrams at 64 Mbit/s.
    lib.udp->SetSockOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT, &limit, &length);
    uint16_t port = 0;
    const int fd = PlainUdpSocket(&port);
    const int on = 1;
    // The kernel then attaches an arrival time to each datagram, so the gaps do not depend on when
    // this thread gets to run and read them.
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
    const std::string payload(datagram, 'z');

    std::vector<double> achieved, gapMean, gapStd, gapP99;
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
            lib.udp->SendTo(id, payload.data(), datagram, Loopback(), port);
        std::vector<uint64_t> stamps;
        char buffer[2048];
        char control[256];
        while (static_cast<int>(stamps.size()) < count)
        {
            pollfd p = {fd, POLLIN, 0};
            // Two seconds of silence end the collection, so a lost datagram shortens the sample
            // instead of hanging the run.
            if (poll(&p, 1, 2000) <= 0)
                break;
            iovec io = {buffer, sizeof(buffer)};
            // Rebuilt for each datagram because recvmsg overwrites msg_controllen with the length
            // it used.
            msghdr message = {};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof(control);
            if (recvmsg(fd, &message, 0) < 0)
                break;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
                {
                    timespec ts;
                    // Copied out rather than read through a cast pointer, as control data need not
                    // be aligned for a timespec. The stamp is then kept in whole microseconds.
                    std::memcpy(&ts, CMSG_DATA(c), sizeof(ts));
                    stamps.push_back(static_cast<uint64_t>(ts.tv_sec) * 1000000 +
                                     static_cast<uint64_t>(ts.tv_nsec) / 1000);
                }
        }
        // A single stamp has no gap; such an iteration adds nothing to the averages.
        if (stamps.size() < 2)
            continue;
        const double span = static_cast<double>(stamps.back() - stamps.front()) / 1e6;
        // N stamps enclose N - 1 intervals, so one datagram is left out. 250 stamps 2000 us apart
        // span 0.498 s, and 249 * 8000 bits / 0.498 s is 4 Mbit/s. Only payload bytes count, not
        // headers.
        achieved.push_back((stamps.size() - 1) * datagram * 8.0 / span);
        std::vector<double> gaps;
        for (size_t i = 1; i < stamps.size(); ++i)
            gaps.push_back(static_cast<double>(stamps[i] - stamps[i - 1]));
        double mean = 0, var = 0;
        for (double g : gaps)
            mean += g;
        mean /= gaps.size();
        for (double g : gaps)
            var += (g - mean) * (g - mean);
        std::sort(gaps.begin(), gaps.end());
        gapMean.push_back(mean);
        gapStd.push_back(std::sqrt(var / gaps.size()));
        // Needs the sorted gaps. The index stays below the size: 249 gaps give 246, while 49 gaps
        // give 48, which is simply the largest.
        gapP99.push_back(gaps[gaps.size() * 99 / 100]);
    }
    auto average = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        // Zero when every iteration was skipped, which avoids dividing by zero.
        return v.empty() ? 0.0 : sum / v.size();
    };
    state.counters["configured_Mbps"] = bitrate / 1e6;
    state.counters["achieved_Mbps"] = average(achieved) / 1e6;
    state.counters["ratio"] = average(achieved) / bitrate;
    state.counters["gap_mean_us"] = average(gapMean);
    state.counters["gap_std_us"] = average(gapStd);
    state.counters["gap_p99_us"] = average(gapP99);
    close(fd);
    lib.udp->CloseSock(id);
}

} // namespace

// Wall time is used for the rates, since part of the work runs on other threads or is spent
// waiting.
BENCHMARK(BM_UdpSendPlain)->UseRealTime()->MinTime(1);
BENCHMARK(BM_UdpSendLibraryInline)->UseRealTime()->MinTime(1);
BENCHMARK(BM_UdpSendLibraryOwnThread)->UseRealTime()->MinTime(1);
BENCHMARK(BM_UdpRecvPlain)->UseRealTime()->MinTime(1);
BENCHMARK(BM_UdpRecvLibrary)->UseRealTime()->MinTime(1);
// Arguments are bit/s and bytes per datagram. The ideal gap runs from 31,250 us at 256 kbit/s down
// to 125 us at 64 Mbit/s; the 200-byte case keeps 4 Mbit/s but shrinks the gap from 2000 to 400
// us.
BENCHMARK(BM_PacerAccuracy)
    ->Args({256000, 1000})
    ->Args({1000000, 1000})
    ->Args({4000000, 1000})
    ->Args({16000000, 1000})
    ->Args({64000000, 1000})
    ->Args({4000000, 200})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
