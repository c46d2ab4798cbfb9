/*
 * Brings the transport's managers up and down and forwards the socket and ping calls to them.
 * WNET_Init prepares the shared state in CGlobalConfig first and starts the managers on top of it;
 * WNET_Release, like a failed WNET_Init, takes the managers down before that state. The forwarding
 * functions take no lock and test only the manager pointer, so they rely on the managers staying
 * in place while they run. Socket arguments pass through unchecked, apart from the id that chooses
 * between listen and TCP. UDP sends also feed one process-wide rate count.
 */
#include "wnetwork/wnetwork.h"

#include "wbase/WClock.h"
#include "wbase/WTimerManager.h"
#include "wnetwork/tcp/eventtcpmanager.h"
#include "wnetwork/udp/eventudpmanager.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/listen/listenmanager.h"
#include "wnetwork/ping.h"
#include "wnetwork/wnetlog.h"

#include <atomic>
#include <memory>
#include <new>

using namespace WNET_NETWORK;

namespace {

// Written only by WNET_Init and WNET_Release, which run while no other thread uses the library.
struct Managers
{
    // Declared before the listen manager, which is started with this one's raw pointer: members
    // are destroyed in reverse order, so listen goes first even when the process ends without
    // WNET_Release.
    std::unique_ptr<CEventTcpManager> tcp;
    std::unique_ptr<CListenManager> listen;
    std::unique_ptr<CEventUdpManager> udp;
    std::unique_ptr<CPing> ping;
};
Managers g_managers;

// Approximate when several threads send, as a rate line needs no more.
struct SendStatistics
{
    // Tick at which the current count began: set by the first send, then moved on whenever the
    // counts are taken.
    std::atomic<uint32_t> startTick{0};
    std::atomic<bool> started{false};
    std::atomic<uint32_t> succeeded{0};
    std::atomic<uint32_t> failed{0};
};
SendStatistics g_sendStats;
constexpr uint32_t kRateLineEvery = 1000000;

// These four return null when the manager was not created or has been released; callers test for
// that before use.
ITcpManager* Tcp() { return g_managers.tcp.get(); }
IListenManager* Listen() { return g_managers.listen.get(); }
IUdpManager* Udp() { return g_managers.udp.get(); }
CPing* Ping() { return g_managers.ping.get(); }

bool IsListenId(uint32_t id) { return id >= 1 && id < WNET_LISTEN_ID_END; }

// Serves both the release and the undoing of a partial WNET_Init, hence the test of each pointer.
// Stop comes before deletion, and reset leaves null, so a second call does nothing.
void StopAll()
{
    // Listen goes before TCP because it holds on to the TCP manager it was started with.
    if (g_managers.listen)
    {
        g_managers.listen->Stop();
        g_managers.listen.reset();
        WNET_LOG("WNET_Release::Stoped listen manager.\n");
    }
    if (g_managers.tcp)
    {
        g_managers.tcp->Stop();
        g_managers.tcp.reset();
        WNET_LOG("WNET_Release::Stoped tcp manager.\n");
    }
    if (g_managers.udp)
    {
        g_managers.udp->Stop();
        g_managers.udp.reset();
        WNET_LOG("WNET_Release::Stoped udp manager.\n");
    }
    if (g_managers.ping)
    {
        g_managers.ping->Stop();
        g_managers.ping.reset();
        WNET_LOG("WNET_Release::Stoped ping manager.\n");
    }
}

} // namespace

// A manager that already exists is kept as it is, and a new maxTcp or maxUdp does not reach it. So
// a TCP-only call followed by one with udp set adds just the UDP manager. A failure in the later
// call still stops all of them, including those the earlier call started.
uint32_t WNET_Init(bool tcp, bool udp, uint32_t maxTcp, uint32_t maxUdp, const char* logFolder)
{
    uint32_t result = CGlobalConfig::Init(logFolder);
    if (result == WNET_OK && tcp && !g_managers.tcp)
    {
        // Stored before Start, so that StopAll also stops and deletes a manager whose Start
        // failed; Stop has to cope with that state. With nothrow a failed allocation gives null
        // and becomes WNET_ERR_NO_MEMORY.
        g_managers.tcp.reset(new (std::nothrow) CEventTcpManager());
        if (!g_managers.tcp)
            result = WNET_ERR_NO_MEMORY;
        else if ((result = g_managers.tcp->Start(CGlobalConfig::GetMemoryAllocator(), maxTcp)) != WNET_OK)
            WNET_LOG("Start tcp manager failed.\n");
        // Listen exists only together with TCP, so after a UDP-only WNET_Init, WNET_AddListen
        // returns 0.
        if (result == WNET_OK)
        {
            g_managers.listen.reset(new (std::nothrow) CListenManager());
            if (!g_managers.listen)
                result = WNET_ERR_NO_MEMORY;
            else if ((result = g_managers.listen->Start(g_managers.tcp.get())) != WNET_OK)
                WNET_LOG("Start listen manager failed.\n");
        }
    }
    if (result == WNET_OK && udp && !g_managers.udp)
    {
        g_managers.udp.reset(new (std::nothrow) CEventUdpManager());
        if (!g_managers.udp)
            result = WNET_ERR_NO_MEMORY;
        else if ((result = g_managers.udp->Start(CGlobalConfig::GetMemoryAllocator(),
                                                 CGlobalConfig::GetTimerManager(), maxUdp)) != WNET_OK)
            WNET_LOG("Start udp manager failed.\n");
    }
    // Created whatever the tcp and udp flags say. Only a failed allocation makes WNET_Init fail
    // here.
    if (result == WNET_OK && !g_managers.ping)
    {
        g_managers.ping.reset(new (std::nothrow) CPing());
        if (!g_managers.ping)
            result = WNET_ERR_NO_MEMORY;
        else if (!g_managers.ping->Start())
            WNET_LOG("Start ping manager failed.\n"); // the prober stays and answers unstarted
    }
    if (result != WNET_OK)
    {
        WNET_LOG("WNET_Init failed.\n");
        // The managers must go before CGlobalConfig is cleared, as they were started with its
        // allocator and timer manager.
        StopAll();
        CGlobalConfig::Clear();
        return result;
    }
    WNET_LOG("Init network library success,tcp = %d,udp = %d,max tcp count = %d,max udp count = %d.\n",
             tcp ? 1 : 0, udp ? 1 : 0, static_cast<int>(maxTcp), static_cast<int>(maxUdp));
    return WNET_OK;
}

uint32_t WNET_Release()
{
    StopAll();
    CGlobalConfig::Clear();
    WNET_LOG("WNET_Release::Released success.\n");
    return WNET_OK;
}

uint32_t WNET_SetLogLevel(int level)
{
    CGlobalConfig::SetLogLevel(level);
    return WNET_OK;
}

uint32_t WNET_SetLogMgr(Kestrune::ILogMgr* manager, int64_t logger)
{
    CGlobalConfig::SetLogMgr(manager, logger);
    return WNET_OK;
}

uint32_t WNET_SetProxyConfig(const WNET_PROXY_CONFIG* config)
{
    CGlobalConfig::SetProxyConfig(config);
    return WNET_OK;
}

uint32_t WNET_GetProxyConfig(WNET_PROXY_CONFIG* out)
{
    if (!out)
        return WNET_ERR_INVALID_ARG;
    *out = CGlobalConfig::GetProxyConfig();
    return WNET_OK;
}

uint32_t WNET_TestProxy(const WNET_PROXY_CONFIG* config, const char* host, uint16_t port)
{
    return TestProxy(config, host, port);
}

// The result is an id, and 0 is never a valid one, so 0 means failure here and in the two
// socket-creating functions below. In the functions that return a result code, 0 is WNET_OK.
uint32_t WNET_AddListen(uint32_t ip, uint16_t port, const WBASE_NOTIFY* notify)
{
    return Listen() ? Listen()->AddListen(ip, port, notify) : 0;
}

uint32_t WNET_RemoveListen(uint32_t listenId)
{
    return Listen() ? Listen()->RemoveListen(listenId) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_CreateTcpSock(uint32_t ip, uint16_t port, uint32_t timeoutMs, const WBASE_NOTIFY* notify,
                            void* user)
{
    return Tcp() ? Tcp()->CreateTcpSock(ip, port, timeoutMs, notify, user) : 0;
}

uint32_t WNET_SetSockNotify(uint32_t id, const WBASE_NOTIFY* notify)
{
    if (IsListenId(id))
        return Listen() ? Listen()->SetSockNotify(id, notify) : WNET_ERR_NO_MANAGER;
    return Tcp() ? Tcp()->SetSockNotify(id, notify) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_PauseRecv(uint32_t id, bool pause)
{
    return Tcp() ? Tcp()->PauseRecv(id, pause) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_SetSockUserData(uint32_t id, void* user)
{
    return Tcp() ? Tcp()->SetSockUserData(id, user) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_TcpSend(uint32_t id, const void* data, uint32_t length)
{
    return Tcp() ? Tcp()->Send(id, data, length) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_TcpSendPieces(uint32_t id, const WNET_PIECE* pieces, uint32_t count)
{
    return Tcp() ? Tcp()->SendPieces(id, pieces, count) : WNET_ERR_NO_MANAGER;
}

WNET_EVENT* WNET_PopupMsg(uint32_t id, uint32_t reserved)
{
    if (IsListenId(id))
        return Listen() ? Listen()->PopupMsg(id, reserved) : nullptr;
    return Tcp() ? Tcp()->PopupMsg(id, reserved) : nullptr;
}

// The value must point to a 32-bit integer: the listen branch casts it to int without looking at
// the length.
uint32_t WNET_SetSockOpt(uint32_t id, uint32_t option, void* value, int* length)
{
    if (IsListenId(id))
        return Listen() ? Listen()->SetSockOpt(id, option, static_cast<const int*>(value), length)
                        : WNET_ERR_NO_MANAGER;
    return Tcp() ? Tcp()->SetSockOpt(id, option, value, length) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_GetSockOpt(uint32_t id, uint32_t option, void* value, int* length)
{
    if (IsListenId(id))
        return Listen() ? Listen()->GetSockOpt(id, option, static_cast<int*>(value), length)
                        : WNET_ERR_NO_MANAGER;
    return Tcp() ? Tcp()->GetSockOpt(id, option, value, length) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_CloseTcpSock(uint32_t id)
{
    return Tcp() ? Tcp()->CloseSock(id) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_CreateUdpSock(uint32_t ip, uint16_t port, bool asyncSend, const WBASE_NOTIFY* notify,
                            void* user)
{
    return Udp() ? Udp()->CreateUdpSock(ip, port, asyncSend, notify, user) : 0;
}

// UDP ids are numbered apart from the others, so id 300 can name a TCP and a UDP socket at once.
// That is why UDP has its own set of calls, without a range test.
uint32_t WNET_SetUdpSockNotify(uint32_t id, const WBASE_NOTIFY* notify)
{
    return Udp() ? Udp()->SetSockNotify(id, notify) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_SetUdpSockUserData(uint32_t id, void* user)
{
    return Udp() ? Udp()->SetSockUserData(id, user) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_JoinMulticast(uint32_t id, uint32_t group)
{
    return Udp() ? Udp()->JoinMulticast(id, group) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_LeaveMulticast(uint32_t id, uint32_t group)
{
    return Udp() ? Udp()->LeaveMulticast(id, group) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_UdpSendTo(uint32_t id, const void* data, uint32_t length, uint32_t ip, uint16_t port)
{
    if (!Udp())
        return WNET_ERR_NO_MANAGER;
    // The exchange lets a single thread see false, so concurrent first sends set the start tick
    // once.
    if (!g_sendStats.started.exchange(true))
        g_sendStats.startTick = WBASELIB::GetTickCount();
    const uint32_t result = Udp()->SendTo(id, data, length, ip, port);
    // Any non-zero result counts as failed, a full queue (WNET_ERR_WOULD_BLOCK) included. Failures
    // are only reported along with a million successes; alone they never cause a line.
    if (result != WNET_OK)
    {
        ++g_sendStats.failed;
        return result;
    }
    if (++g_sendStats.succeeded >= kRateLineEvery)
    {
        const uint32_t now = WBASELIB::GetTickCount();
        // Unsigned subtraction stays right when the tick wraps: from 4294967290 to 10 gives 16.
        const uint32_t elapsed = now - g_sendStats.startTick;
        // Taking and zeroing in one step means a send counted meanwhile by another thread falls
        // into this count or the next, and is not lost.
        const uint32_t succeeded = g_sendStats.succeeded.exchange(0);
        const uint32_t failed = g_sendStats.failed.exchange(0);
        // Guards the division. One million packets in 20000 ms give 1000000000 / 20000 = 50000
        // pps; the product fits 32 bits up to 4294967 packets, well above the threshold.
        if (elapsed != 0)
            WNET_LOG("Send succceed %d packets, failed %d packets, use %d ms, avg %d pps.\n",
                     static_cast<int>(succeeded), static_cast<int>(failed), static_cast<int>(elapsed),
                     static_cast<int>(static_cast<uint32_t>(succeeded * 1000u) / elapsed));
        g_sendStats.startTick = now;
    }
    return result;
}

WNET_EVENT* WNET_PopupUdpMsg(uint32_t id, uint32_t reserved)
{
    return Udp() ? Udp()->PopupMsg(id, reserved) : nullptr;
}

uint32_t WNET_SetUdpSockOpt(uint32_t id, uint32_t option, void* value, int* length)
{
    return Udp() ? Udp()->SetSockOpt(id, option, value, length) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_GetUdpSockOpt(uint32_t id, uint32_t option, void* value, int* length)
{
    return Udp() ? Udp()->GetSockOpt(id, option, value, length) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_CloseUdpSock(uint32_t id)
{
    return Udp() ? Udp()->CloseSock(id) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_InitPacedCtr(bool paced, uint32_t bitrate)
{
    return Udp() ? Udp()->InitPacedCtr(paced, bitrate) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_AddPing(uint32_t ip, const WBASE_NOTIFY* notify)
{
    return Ping() ? Ping()->AddPing(ip, notify) : WNET_ERR_NO_MANAGER;
}

// Without a ping manager the three outputs are left unwritten, so check the result before reading
// them.
uint32_t WNET_GetPingResult(uint32_t ip, int* minimum, int* maximum, int* average)
{
    return Ping() ? Ping()->GetPingResult(ip, minimum, maximum, average) : WNET_ERR_NO_MANAGER;
}

uint32_t WNET_RemovePing(uint32_t ip, const WBASE_NOTIFY* notify)
{
    return Ping() ? Ping()->RemovePing(ip, notify) : WNET_ERR_NO_MANAGER;
}

// UDP and TCP events share one pool, so this and WNET_FreeEvent are interchangeable.
uint32_t WNET_FreeUdpEvent(uint32_t reserved, WNET_EVENT* event) { return WNET_FreeEvent(reserved, event); }
WNET_EVENT* WNET_AllocUdpEvent() { return WNET_AllocEvent(); }
