// An established session's receive path: a session over TCP, UDP or reliable UDP, accepted or
// connected, with any cipher, takes what its peer (or anyone else) sends while its application
// sends and reads. Byte 0 sets the session up (bit 0 TCP, bits 1-2 session type, bits 3-4
// security type, bit 5 connecting side, bits 6-7 how many messages the application sent first);
// then steps, each a 16-bit little-endian length and that many bytes, the first of which says
// what the step is (see Step). The network and the allocator are the tests' fakes: nothing
// leaves the process, and every buffer must be given back once the session is closed.
#include "FakeFramework.h"
#include "FuzzCheck.h"
#include "FuzzFrames.h"
#include "SessionInputs.h"

#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/session/sessioneventqueue.h"
#include "sessionmanager/session/wsession.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace sessionfuzz;

constexpr uint32_t kSock = 0x1000;

bool Ignore(uint32_t, void*, uint64_t, uint32_t, void*) { return true; }

// A connecting session asks for a connector and, after a lost connection, a reconnector; these
// never answer, so the session stays where the input takes it.
class SilentDialer final : public ISessionDialer
{
public:
    void PostQuit() override {}
    void Stop() override {}
    bool PostReply(WNET_EVENT*) override { return false; }
};

class SilentDialers final : public ISessionDialerFactory
{
public:
    ISessionDialer* StartConnector(CGlobalConfig*, IConnectorNotify*, const SessionConnectRequest&) override
    {
        return new SilentDialer;
    }
    ISessionDialer* StartReconnector(CGlobalConfig*, IReconnectorNotify*, const SessionReconnectRequest&) override
    {
        return new SilentDialer;
    }
};

struct Context
{
    Context()
    {
        FUZZ_CHECK(config.Init(&framework, false) == S_OK);
    }
    FakeFramework framework;
    CGlobalConfig config;
    SilentDialers dialers;
};

// A received read or datagram; the session may keep a datagram until its event is freed.
struct Received
{
    WNET_EVENT event{};
    std::vector<uint8_t> bytes;
};

void TakeEvents(CSessionEventQueue& queue, CGlobalConfig& config, bool teardown)
{
    uint32_t left = 0;
    while (SESSION_EVENT2* event = teardown ? queue.PopForTeardown() : queue.Pop(&left))
    {
        FUZZ_CHECK(!event->dwDataLen || event->pData);
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < event->dwDataLen; ++i)
            sum = sum + event->pData[i];
        config.FreeSessionEvent(event);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static Context* context = new Context;
    CGlobalConfig& config = context->config;
    const bool tcp = data[0] & 1;
    const uint8_t sessionType = ((data[0] >> 1) & 3) % 3;
    const uint8_t securityType = ((data[0] >> 3) & 3) % 3;
    const bool connecting = (data[0] >> 5) & 1;
    const uint32_t preSent = kPreSent[data[0] >> 6];

    std::vector<std::unique_ptr<Received>> received;
    {
        CSessionEventQueue queue;
        CWSession session;
        queue.Open(&session);
        session.SetLocalSessionID(kLocalID);
        session.SetDialerFactory(&context->dialers);
        FUZZ_CHECK(session.Init(&config, &queue, nullptr, nullptr, nullptr));
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &Ignore;
        if (connecting)
        {
            const ServerAddrItem item{kPeerIP, kPeerPort,
                                      static_cast<uint16_t>(tcp ? SERVER_ADDR_TCP
                                                                : sessionType == 1 ? SERVER_ADDR_UDP : SERVER_ADDR_KCP)};
            FUZZ_CHECK(session.Connect("TCP:10.0.0.2:40000;", sessionType, 7, &notify, 0, false));
            session.OnConnected(&item, GetSessionSecurity(securityType), 3, securityType, kPeerID, kSock, kLocalIP,
                                kLocalPort);
        }
        else
        {
            FUZZ_CHECK(session.Accept(kPeerID, 3, sessionType, securityType, &notify, tcp, kSock, kLocalIP, kLocalPort,
                                      kPeerIP, kPeerPort, 7));
        }
        FUZZ_CHECK(session.GetState() == SESSION_STATE_CONNECTED);
        for (uint32_t i = 0; i < preSent; ++i)
        {
            const uint8_t message[kPreSentSize] = {static_cast<uint8_t>(i)};
            session.SendData(message, sizeof(message));
        }

        ForEachFrame<2>(data + 1, size - 1, [&](const uint8_t* step, uint32_t length) {
            const uint8_t kind = length ? step[0] % 4 : kAppReads;
            const uint8_t* bytes = length ? step + 1 : nullptr;
            const uint32_t n = length ? length - 1 : 0;
            if (kind == kAppSends)
            {
                session.SendData(n ? bytes : reinterpret_cast<const uint8_t*>(""), n);
                return;
            }
            if (kind == kAppReads)
            {
                TakeEvents(queue, config, false);
                session.UpdateKcp();
                return;
            }
            auto& got = received.emplace_back(std::make_unique<Received>());
            got->bytes.assign(bytes, bytes + n);
            WNET_EVENT& event = got->event;
            event.nEventType = tcp ? WNET_EVENT_TCP_RECV_DATA : WNET_EVENT_UDP_RECV_DATA;
            event.nSockID = tcp && kind == kFromElsewhere ? kSock + 1 : kSock;
            event.pData = got->bytes.empty() ? nullptr : got->bytes.data();
            event.nDataLen = n;
            event.dwRemoteIP = kind == kFromElsewhere ? kPeerIP + 1 : kPeerIP;
            event.wRemotePort = kPeerPort;
            event.dwLocalIP = kLocalIP;
            event.wLocalPort = kLocalPort;
            bool release = true;
            if (tcp)
                session.OnTcpRecvComplete(event.nSockID, &event, &release);
            else
                session.OnUdpRecvComplete(event.nSockID, &event, &release);
        });
        session.Reset();
        TakeEvents(queue, config, true);
        queue.Close();
    }
    // What the session sent went to the fake network; every buffer it took is back.
    context->framework.network.TakeSent();
    context->framework.network.freedTcp.clear();
    context->framework.network.freedUdp.clear();
    FUZZ_CHECK(context->framework.memory.live.load() == 0);
    return 0;
}
