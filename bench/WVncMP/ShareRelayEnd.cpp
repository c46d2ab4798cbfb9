// One end of the relay benchmark in a process of its own, as the relay, each viewer and the
// plain path's sink are in use: each has its own session layer, and so its own network threads.
// In one process every end's sockets would share the session layer's one network thread, and
// the relay's path, with three times the sockets of the plain one, would measure that thread.
//
//   bench_vncmp_relay_end relay                            -> "relay <app> <tcp link> <kcp link>"
//   bench_vncmp_relay_end sink                             -> "sink <tcp link> <kcp link>"
//   bench_vncmp_relay_end viewer <link> <app> <kcp> <user> -> "ready <blocks delivered>"
//   bench_vncmp_relay_end bare-relay          -> "bare-relay <host port> <viewer port>"
//   bench_vncmp_relay_end bare-sink           -> "bare-sink <port>"
//   bench_vncmp_relay_end bare-viewer <port>  -> "bare-viewer"
//
// Then commands on standard input, each answered "ok" (or "failed"):
//   relay:  "host-ready"  once the benchmark share's host finished its handshake
//   sink:   "bytes <n>"   once n payload bytes arrived in all
//   viewer: "blocks <n>"  once n blocks were delivered in all
//   bare-sink, bare-viewer: "bytes <n>" once n bytes arrived in all (the bare reference of
//   BareEnds.h; bare-relay takes no commands)
// The end quits when its input ends.
#include "BareEnds.h"
#include "BenchFramework.h"
#include "ShareBenchSetup.h"
#include "ShareEnd.h"
#include "SocketUtil.h"

#include "sessionmanager/sessiondefine.h"
#include "testbed/common/LoopbackSessionHost.h"
#include "testbed/share/ShareTestServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using sharetest::Bytes;
using sharetest::ShareEnd;

IComponentFactory* Framework() { return vncbench::Framework("sharerelayend"); }

void Say(const std::string& line)
{
    std::cout << line << std::endl;
}

// Takes plain session messages and counts their payload bytes.
class PlainSink : private testbed::common::LoopbackSessionHost
{
public:
    ~PlainSink() override { StopHost(); }
    bool Start(IComponentFactory* factory)
    {
        if (!OpenManager(factory))
            return false;
        CallbackNotify(m_notify, &QueueSession, static_cast<LoopbackSessionHost*>(this));
        if (m_manager->RegisterApplication(sharebench::kSinkApp, &m_notify, 0) != S_OK ||
            (m_port = ListenTcp(0)) == 0 || (m_udpPort = ListenUdp(static_cast<uint16_t>(m_port + 1))) == 0)
            return false;
        StartWorker();
        return true;
    }
    std::string TcpLink() const { return "TCP:127.0.0.1:" + std::to_string(m_port) + ";"; }
    std::string KcpLink() const { return "KCP:127.0.0.1:" + std::to_string(m_udpPort) + ";"; }
    // Asleep until the worker has counted them: a waiter spinning here took a processor from
    // the path it measures, and counted as the plain path's own cost.
    void WaitBytes(uint64_t bytes)
    {
        m_wanted.store(bytes);
        std::unique_lock<std::mutex> lock(m_waitMutex);
        m_arrived.wait(lock, [&] { return m_bytes.load() >= bytes; });
    }

private:
    void Run() override
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        while (!m_quit) {
            m_cv.wait(lock, [&] { return m_quit || !m_pending.empty(); });
            std::set<uint16_t> sessions;
            sessions.swap(m_pending);
            lock.unlock();
            for (uint16_t session : sessions)
                while (SESSION_EVENT2* event = m_manager->GetSessionEvent(session)) {
                    if (event->dwEvent == SESSION_EVENT_DATA && event->dwDataLen > 6)
                        m_bytes.fetch_add(event->dwDataLen - 6);
                    m_manager->FreeSessionEvent(session, event);
                }
            if (m_bytes.load() >= m_wanted.load()) {
                std::lock_guard<std::mutex> guard(m_waitMutex);
                m_arrived.notify_all();
            }
            lock.lock();
        }
    }

    WBASE_NOTIFY m_notify{};
    uint16_t m_port = 0;
    uint16_t m_udpPort = 0;
    std::atomic<uint64_t> m_bytes{0};
    std::atomic<uint64_t> m_wanted{UINT64_MAX}; // what WaitBytes waits for
    std::mutex m_waitMutex;
    std::condition_variable m_arrived;
};

// Reads "<verb> <number>" commands until the input ends; `answer` says whether one succeeded.
template <typename Answer>
int Serve(const std::string& verb, Answer answer)
{
    std::string word;
    unsigned long long value = 0;
    while (std::cin >> word) {
        if (word != verb) {
            Say("failed");
            continue;
        }
        if (verb != "host-ready" && !(std::cin >> value))
            return 1;
        Say(answer(value) ? "ok" : "failed");
    }
    return 0;
}

int RunRelay()
{
    testbed::share::ShareTestServer server;
    if (!server.Start(Framework()))
        return 1;
    server.RegisterShare(sharebench::kShare, sharebench::kCode);
    // Nothing is dropped for a viewer that falls behind: goodput counts every block.
    testbed::share::ShareBehaviour behaviour;
    behaviour.viewerQueueBytes = size_t{1} << 30;
    server.SetBehaviour(behaviour);
    Say("relay " + std::to_string(server.AppID()) + " " + server.DirectTcpLink() + " " + server.KcpLink());
    return Serve("host-ready", [&](unsigned long long) {
        return server.WaitFor([&] { return server.HostReady(sharebench::kShare, sharebench::kHost); });
    });
}

int RunSink()
{
    PlainSink sink;
    if (!sink.Start(Framework()))
        return 1;
    Say("sink " + sink.TcpLink() + " " + sink.KcpLink());
    return Serve("bytes", [&](unsigned long long bytes) {
        sink.WaitBytes(bytes);
        return true;
    });
}

int RunViewer(const std::string& link, uint16_t app, bool kcp, uint32_t user)
{
    ShareEnd viewer(Framework(), link, app, sharebench::kViewerCapacity, sharebench::SessionType(kcp));
    if (!sharebench::ViewerHandshake(viewer, user))
        return 1;
    viewer.keepBlocks = false;
    Say("ready " + std::to_string(viewer.delivered));
    return Serve("blocks", [&](unsigned long long target) {
        return viewer.Pump([&] { return viewer.delivered >= target; }, std::chrono::seconds(120));
    });
}

// The bare reference's ends (BareEnds.h), each until its input ends: the relay forwards, the
// sink and the viewers count.
int RunBareRelay()
{
    const barerelay::Listener hosts;
    const barerelay::Listener viewers;
    if (!hosts.Valid() || !viewers.Valid())
        return 1;
    Say("bare-relay " + std::to_string(hosts.Port()) + " " + std::to_string(viewers.Port()));
    std::vector<barerelay::Fd> viewerSockets;
    for (int i = 0; i < 2; ++i)
        viewerSockets.push_back(viewers.Accept());
    barerelay::Fd host = hosts.Accept();
    const barerelay::CopyRelay relay(std::move(host), std::move(viewerSockets));
    std::string word;
    while (std::cin >> word)
        Say("failed");
    return 0;
}

int ServeCount(barerelay::Fd socket, bool reassemble)
{
    if (socket.Get() < 0)
        return 1;
    barerelay::Counter counter(std::move(socket), reassemble);
    return Serve("bytes", [&](unsigned long long bytes) { return counter.WaitBytes(bytes); });
}

int RunBareSink()
{
    const barerelay::Listener listener;
    if (!listener.Valid())
        return 1;
    Say("bare-sink " + std::to_string(listener.Port()));
    return ServeCount(listener.Accept(), false);
}

int RunBareViewer(uint16_t relayPort)
{
    barerelay::Fd socket(proxytest::ConnectLoopback(relayPort));
    Say("bare-viewer");
    return ServeCount(std::move(socket), true);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "relay" && argc == 2)
        return RunRelay();
    if (role == "sink" && argc == 2)
        return RunSink();
    if (role == "viewer" && argc == 6)
        return RunViewer(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), std::atoi(argv[4]) != 0,
                         static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)));
    if (role == "bare-relay" && argc == 2)
        return RunBareRelay();
    if (role == "bare-sink" && argc == 2)
        return RunBareSink();
    if (role == "bare-viewer" && argc == 3)
        return RunBareViewer(static_cast<uint16_t>(std::atoi(argv[2])));
    std::fprintf(stderr,
                 "usage: %s relay | sink | viewer <link> <app> <kcp 0|1> <user> | bare-relay | "
                 "bare-sink | bare-viewer <port>\n",
                 argv[0]);
    return 2;
}
