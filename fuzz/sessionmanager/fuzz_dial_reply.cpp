// What a connecting session's helpers do with the peer's answer: the connector (a new session)
// or the reconnector (a lost one) dials over TCP or UDP and takes the input's reads or
// datagrams as the reply, cut from the stream, checked and decided. Byte 0: bit 0 reconnector,
// bit 1 UDP, bits 2-3 the security type the reconnector resumes with; then the reads, each a
// 16-bit little-endian length and its bytes. Whatever the helper decides, every read it took
// is given back to the network once, and the bytes it hands the session lie in the last read.
#include "FakeFramework.h"
#include "FuzzCheck.h"
#include "FuzzFrames.h"
#include "SessionInputs.h"

#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/dialers/sessionconnector.h"
#include "sessionmanager/dialers/sessionreconnector.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

using namespace sessionfuzz;

constexpr uint32_t kServerIP = kPeerIP;
constexpr uint16_t kServerPort = kPeerPort;
constexpr uint32_t kTcpSock = 0x2001;
constexpr uint32_t kUdpSock = 0x2002;

// The fake network with sockets that can be made; it counts the events given back, and wakes
// the input's wait at each one and when the helper decides.
class DialNetwork final : public FakeNetwork
{
public:
    uint32_t CreateTcpSock(uint32_t, uint16_t, uint32_t, const WBASE_NOTIFY*, void*) override { return kTcpSock; }
    uint32_t CreateUdpSock(uint32_t, uint16_t, bool, const WBASE_NOTIFY*, void*) override { return kUdpSock; }
    uint32_t FreeEvent(uint32_t, WNET_EVENT* event) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            FUZZ_CHECK(posted.count(event) == 1 && freed.insert(event).second);
        }
        changed.notify_all();
        return 0;
    }
    void Decided()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            decided = true;
        }
        changed.notify_all();
    }
    size_t Freed()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return freed.size();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::set<WNET_EVENT*> posted;
    std::set<WNET_EVENT*> freed;
    bool decided = false;
};

// The schedule's clock stands still until the input is used up, then jumps past every wait.
class InputClock final : public IDialerClock
{
public:
    uint32_t Now() override { return expired.load() ? 100000000u : 1000u; }
    uint32_t RealWaitMs(uint32_t) override { return 1; }
    std::atomic<bool> expired{false};
};

class Framework final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IWNetwork)
        {
            network.AddRef();
            *out = &network;
            return S_OK;
        }
        return base.QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    DialNetwork network;
    FakeFramework base;
};

// Both helpers' reports. The bytes behind an accepting reply must lie inside the read.
class Outcome final : public IConnectorNotify,
                      public IConnectorStreamSink,
                      public IReconnectorNotify,
                      public IReconnectorStreamSink
{
public:
    void OnConnected(const ServerAddrItem*, ISessionSecurity* security, uint8_t, uint8_t, uint16_t, uint32_t,
                     uint32_t, uint16_t) override
    {
        FUZZ_CHECK(security);
        FreeSessionSecurity(security);
        Decide();
    }
    void OnConnectFailed() override { Decide(); }
    void OnConnectedWithStream(const ServerAddrItem* item, ISessionSecurity* security, uint8_t version,
                               uint8_t type, uint16_t peer, uint32_t sock, uint32_t ip, uint16_t port,
                               WNET_EVENT* rest, bool* release) override
    {
        CheckRest(rest);
        *release = true;
        OnConnected(item, security, version, type, peer, sock, ip, port);
    }
    void OnReconnected(const ServerAddrItem*, ISessionSecurity* security, uint8_t, uint16_t, uint32_t, uint32_t,
                       uint16_t) override
    {
        FUZZ_CHECK(security);
        FreeSessionSecurity(security);
        Decide();
    }
    void OnReconnectFailed() override { Decide(); }
    void OnReconnectedWithStream(const ServerAddrItem* item, ISessionSecurity* security, uint8_t type,
                                 uint16_t seq, uint32_t sock, uint32_t ip, uint16_t port, WNET_EVENT* rest,
                                 bool* release) override
    {
        CheckRest(rest);
        *release = true;
        OnReconnected(item, security, type, seq, sock, ip, port);
    }

    DialNetwork* network = nullptr;
    std::vector<std::pair<const uint8_t*, size_t>> reads; // each posted read's bytes

private:
    void Decide()
    {
        if (network)
            network->Decided();
    }
    void CheckRest(const WNET_EVENT* rest)
    {
        FUZZ_CHECK(rest && rest->nDataLen > 0);
        const auto* bytes = static_cast<const uint8_t*>(rest->pData);
        bool inside = false;
        for (const auto& [begin, length] : reads)
            inside = inside || (bytes >= begin && bytes + rest->nDataLen <= begin + length);
        FUZZ_CHECK(inside);
    }
};

struct Read
{
    WNET_EVENT event{};
    std::vector<uint8_t> bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    static Framework* framework = new Framework;
    static CGlobalConfig* config = [] {
        auto* made = new CGlobalConfig;
        FUZZ_CHECK(made->Init(framework, false) == S_OK);
        return made;
    }();
    const bool reconnect = data[0] & 1;
    const bool udp = data[0] & 2;
    const uint8_t securityType = ((data[0] >> 2) & 3) % 3;
    const ServerAddrItem item{kServerIP, kServerPort, static_cast<uint16_t>(udp ? SERVER_ADDR_UDP : SERVER_ADDR_TCP)};

    std::vector<std::unique_ptr<Read>> reads;
    ForEachFrame<2>(data + 1, size - 1, [&](const uint8_t* bytes, uint32_t length) {
        auto& read = reads.emplace_back(std::make_unique<Read>());
        read->bytes.assign(bytes, bytes + length);
        WNET_EVENT& event = read->event;
        event.nEventType = udp ? WNET_EVENT_UDP_RECV_DATA : WNET_EVENT_TCP_RECV_DATA;
        event.nSockID = udp ? kUdpSock : kTcpSock;
        event.pData = read->bytes.empty() ? nullptr : read->bytes.data();
        event.nDataLen = length;
        event.dwRemoteIP = kServerIP;
        event.wRemotePort = kServerPort;
    });

    DialNetwork& network = framework->network;
    Outcome outcome;
    outcome.network = &network;
    for (const auto& read : reads)
        outcome.reads.emplace_back(read->bytes.data(), read->bytes.size());
    {
        std::lock_guard<std::mutex> guard(network.mutex);
        network.posted.clear();
        network.freed.clear();
        network.decided = false;
    }
    InputClock clock;
    CSessionConnector connector;
    CSessionReconnector reconnector;
    CSessionDialerThread& dialer = reconnect ? static_cast<CSessionDialerThread&>(reconnector) : connector;
    dialer.SetClock(&clock);
    std::vector<ServerAddrItem> candidates;
    bool started = false;
    if (reconnect)
        started = reconnector.Init(config, &outcome) &&
                  reconnector.Start(&item, udp ? 1 : 0, 7, kLocalID, kPeerID, 3, securityType, 5, 45000, 0);
    else
        started = connector.Init(config, &outcome) &&
                  connector.Start(udp ? "UDP:10.0.0.2:40000;" : "TCP:10.0.0.2:40000;", &candidates, udp ? 1 : 0, 7,
                                  kLocalID, 0);
    FUZZ_CHECK(started);
    size_t taken = 0;
    for (const auto& read : reads)
    {
        {
            std::lock_guard<std::mutex> guard(network.mutex);
            network.posted.insert(&read->event);
        }
        if (dialer.PostReply(&read->event))
            ++taken;
    }
    // Every read the helper took is given back (or handed on and then given back) before the
    // attempt may end; a helper that decided early frees what is left when its run ends.
    {
        std::unique_lock<std::mutex> lock(network.mutex);
        network.changed.wait_for(lock, std::chrono::seconds(2),
                                 [&] { return network.freed.size() >= taken || network.decided; });
    }
    clock.expired = true;
    dialer.Stop();
    FUZZ_CHECK(network.Freed() == taken);
    network.TakeSent();
    return 0;
}
