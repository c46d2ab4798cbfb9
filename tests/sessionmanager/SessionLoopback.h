// Two CWSession objects wired to each other over real loopback sockets of the network library.
// The harness plays the parts that sit around a session in the component: it is the network
// event sink of both workers (routing by the socket's user value or the packet's destination,
// under a table lock taken for reading), the accepting side's dispatcher (session request in,
// Accept, reply out; reconnect requests to the session they name) and the connecting side's
// connector and reconnector (each a thread of its own, reporting without the table lock).
// Operations that the manager runs under its write lock (timers, closing) go through
// Exclusive(). A transport decorator can drop or refuse chosen data packets and hold acks back.
#pragma once

#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/session/sessionqueuemap.h"
#include "sessionmanager/session/wsession.h"

#include "frameclient/IComponentFactory.h"
#include "frameclient/INetworkMsgCallback.h"
#include "frameclient/WorkingThread.h"
#include "wbase/WLock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The real network with a hand on the send side: reliable data packets with chosen sequence
// numbers vanish (the call reports success), and a number of data sends can be refused as if
// the socket's queue were full.
class DroppingNetwork final : public IWNetwork
{
public:
    explicit DroppingNetwork(IWNetwork* real) : m_real(real) {}

    void DropSeqOnce(uint16_t seq);
    void RefuseDataSends(int count) { m_refuse.store(count); }
    // The next `writers` ack packets meet before they are written: each waits until all of them
    // have arrived or timeoutMs has passed, so that two threads are seen sending acks at once.
    void MeetAcks(int writers, int timeoutMs);
    // Ack packets that reached the meeting so far.
    int MetAcks();
    int Dropped() const { return m_dropped.load(); }
    int Refused() const { return m_refusedCount.load(); }
    // Counts every data packet written (dropped ones too).
    int DataSends() const { return m_dataSends.load(); }
    // Data writes the real network refused because its send queue was full.
    int QueueFullRefusals() const { return m_queueFull.load(); }
    // Gathered writes of data packets (the ack buffer's resend) that the real network took.
    int GatheredSends() const { return m_gathered.load(); }
    // While holding, data packets are kept here instead of being written (the call reports
    // success); TakeHeld hands their bytes over, in the order written.
    void HoldDataSends(bool hold);
    std::vector<uint8_t> TakeHeld();
    // Ack packets written, and the sequence number the last one acknowledged.
    int AckSends() const { return m_ackSends.load(); }
    uint16_t LastAckedSeq() const { return m_lastAckedSeq.load(); }

    HRESULT QueryInterface(REFIID iid, void** out) override { return m_real->QueryInterface(iid, out); }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    uint32_t TcpSend(uint32_t id, const void* data, uint32_t length) override;
    // Gathered sends reach the real network as they are while nothing is held, dropped, refused
    // or met; otherwise they are joined and go through TcpSend.
    uint32_t TcpSendPieces(uint32_t id, const WNET_PIECE* pieces, uint32_t count) override;

    uint32_t SetProxyConfig(const WNET_PROXY_CONFIG* c) override { return m_real->SetProxyConfig(c); }
    uint32_t TestProxy(const WNET_PROXY_CONFIG* c, const char* h, uint16_t p) override { return m_real->TestProxy(c, h, p); }
    uint32_t AddListen(uint32_t ip, uint16_t port, const WBASE_NOTIFY* n) override { return m_real->AddListen(ip, port, n); }
    uint32_t RemoveListen(uint32_t id) override { return m_real->RemoveListen(id); }
    uint32_t CreateTcpSock(uint32_t ip, uint16_t port, uint32_t t, const WBASE_NOTIFY* n, void* u) override
    {
        return m_real->CreateTcpSock(ip, port, t, n, u);
    }
    uint32_t SetSockNotify(uint32_t id, const WBASE_NOTIFY* n) override { return m_real->SetSockNotify(id, n); }
    uint32_t PauseRecv(uint32_t id, bool pause) override { return m_real->PauseRecv(id, pause); }
    uint32_t SetSockUserData(uint32_t id, void* u) override { return m_real->SetSockUserData(id, u); }
    WNET_EVENT* PopupMsg(uint32_t id, uint32_t r) override { return m_real->PopupMsg(id, r); }
    uint32_t FreeEvent(uint32_t r, WNET_EVENT* e) override { return m_real->FreeEvent(r, e); }
    uint32_t SetSockOpt(uint32_t id, uint32_t o, void* v, int* l) override { return m_real->SetSockOpt(id, o, v, l); }
    uint32_t GetSockOpt(uint32_t id, uint32_t o, void* v, int* l) override { return m_real->GetSockOpt(id, o, v, l); }
    uint32_t CloseTcpSock(uint32_t id) override { return m_real->CloseTcpSock(id); }
    uint32_t CreateUdpSock(uint32_t ip, uint16_t port, bool a, const WBASE_NOTIFY* n, void* u) override
    {
        return m_real->CreateUdpSock(ip, port, a, n, u);
    }
    uint32_t SetUdpSockNotify(uint32_t id, const WBASE_NOTIFY* n) override { return m_real->SetUdpSockNotify(id, n); }
    uint32_t SetUdpSockUserData(uint32_t id, void* u) override { return m_real->SetUdpSockUserData(id, u); }
    uint32_t JoinMulticast(uint32_t id, uint32_t g) override { return m_real->JoinMulticast(id, g); }
    uint32_t LeaveMulticast(uint32_t id, uint32_t g) override { return m_real->LeaveMulticast(id, g); }
    uint32_t UdpSendTo(uint32_t id, const void* d, uint32_t l, uint32_t ip, uint16_t p) override
    {
        return m_real->UdpSendTo(id, d, l, ip, p);
    }
    WNET_EVENT* PopupUdpMsg(uint32_t id, uint32_t r) override { return m_real->PopupUdpMsg(id, r); }
    uint32_t FreeUdpEvent(uint32_t r, WNET_EVENT* e) override { return m_real->FreeUdpEvent(r, e); }
    uint32_t SetUdpSockOpt(uint32_t id, uint32_t o, void* v, int* l) override { return m_real->SetUdpSockOpt(id, o, v, l); }
    uint32_t GetUdpSockOpt(uint32_t id, uint32_t o, void* v, int* l) override { return m_real->GetUdpSockOpt(id, o, v, l); }
    uint32_t CloseUdpSock(uint32_t id) override { return m_real->CloseUdpSock(id); }
    uint32_t InitPacedCtr(bool p, uint32_t b) override { return m_real->InitPacedCtr(p, b); }
    uint32_t AddPing(uint32_t ip, const WBASE_NOTIFY* n) override { return m_real->AddPing(ip, n); }
    uint32_t GetPingResult(uint32_t ip, int* a, int* b, int* c) override { return m_real->GetPingResult(ip, a, b, c); }
    uint32_t RemovePing(uint32_t ip, const WBASE_NOTIFY* n) override { return m_real->RemovePing(ip, n); }
    WNET_EVENT* AllocEvent() override { return m_real->AllocEvent(); }
    WNET_EVENT* AllocUdpEvent() override { return m_real->AllocUdpEvent(); }
    uint32_t GetProxyConfig(WNET_PROXY_CONFIG* out) override { return m_real->GetProxyConfig(out); }

private:
    IWNetwork* m_real;
    std::mutex m_mutex;
    std::multiset<uint16_t> m_drop;
    std::condition_variable m_met;
    int m_meetLeft = 0;
    int m_meetWriters = 0;
    int m_meetArrived = 0;
    int m_meetTimeoutMs = 0;
    std::atomic<int> m_refuse{0};
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_refusedCount{0};
    std::atomic<int> m_dataSends{0};
    std::atomic<int> m_queueFull{0};
    std::atomic<int> m_gathered{0};
    bool m_hold = false;
    std::vector<uint8_t> m_held;
    std::atomic<int> m_ackSends{0};
    std::atomic<uint16_t> m_lastAckedSeq{0};
};

struct LoopbackOptions
{
    uint8_t sessionType = 0;
    uint8_t securityType = 0;
    bool notifyOnce = false;
    uint16_t applicationID = 7;
    int reconnectDeadlineMs = 3000; // the stand-in reconnector gives up after this long
    // Off: data events are counted (Side::received) but neither their bytes nor the events are
    // kept, as a throughput measurement wants.
    bool keepPayload = true;
};

class SessionLoopback : public INetworkMsgCallback, public ISessionDialerFactory
{
public:
    static constexpr uint16_t kClientID = 11;
    static constexpr uint16_t kServerID = 22;

    // One side as its application sees it.
    struct Side
    {
        struct Got
        {
            uint32_t code;
            std::vector<uint8_t> data;
        };
        CWSession session;
        CSessionEventQueue* queue = nullptr;
        WBASE_NOTIFY notify{};
        std::atomic<int> announcements{0};
        std::atomic<uint64_t> received{0}; // payload bytes of every data event drained
        std::mutex wakeMutex;
        std::condition_variable woken; // signalled with every announcement
        std::mutex mutex;
        std::vector<Got> events; // drained so far, in order
        std::vector<uint8_t> stream; // the payload bytes of every data event, concatenated
        std::vector<uint32_t> Codes();
        // The codes without data events: the session's life as its application sees it.
        std::vector<uint32_t> Lifecycle();
        size_t Count(uint32_t code);
    };

    // factory: the started framework's component factory, for the network and the allocator.
    SessionLoopback(IComponentFactory* factory, const LoopbackOptions& options);
    virtual ~SessionLoopback();

    bool Ok() const { return m_ok; }
    Side& Client() { return m_client; }
    Side& Server() { return m_server; }
    DroppingNetwork& Transport() { return *m_transport; }
    CGlobalConfig& Config() { return m_config; }
    uint16_t ListenPort() const { return m_port; }

    // The client connects; true once both sides are established (CREATED and ACCEPTED seen).
    bool Connect();
    // Closes the listening socket: later connection attempts are refused.
    void StopListening();
    // Takes every queued event of a side (as the application does) and frees it.
    void Drain(Side& side);
    // Drains both sides until the predicate holds or the time is up.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);
    bool WaitEvent(Side& side, uint32_t code, size_t count = 1, int timeoutMs = 5000);
    // Sleeps until the side's session announces an event after `seen` announcements (read
    // before the drain that found the queue empty), as an application waits for its notify.
    // False on time-out.
    static bool WaitAnnouncement(Side& side, int seen, int timeoutMs);
    // Sends under the table's read lock, as the manager's SendData does.
    HRESULT Send(Side& side, const uint8_t* data, uint32_t len);
    // Runs fn under the table's write lock, as the manager thread runs timers and closing.
    void Exclusive(const std::function<void()>& fn);
    // Closes the side's TCP socket below the session, as a failing network would: that side
    // hears nothing, its peer sees the connection closed.
    void CutConnectionUnder(Side& side);
    // While set, the accepting side refuses reconnect attempts at the TCP level (closes the
    // accepted socket at once).
    void RefuseReconnects(bool refuse) { m_refuseReconnects.store(refuse); }
    // While set, a stand-in reconnector started meanwhile does not dial until the hold ends (or
    // it is stopped): its session keeps reconnecting, and a test may stand in for its peer.
    void HoldReconnects(bool hold);
    int ReconnectAttempts() const { return m_reconnectAttempts.load(); }

    // INetworkMsgCallback
    bool OnUdpRecvComplete(int socketId, WNET_EVENT* event, bool* release) override;
    bool OnTcpRecvComplete(int socketId, WNET_EVENT* event, bool* release) override;

    // ISessionDialerFactory
    ISessionDialer* StartConnector(CGlobalConfig* config, IConnectorNotify* notify,
                                   const SessionConnectRequest& request) override;
    ISessionDialer* StartReconnector(CGlobalConfig* config, IReconnectorNotify* notify,
                                     const SessionReconnectRequest& request) override;

    struct DialerCore;

private:
    class Framework;
    class Dialer;

    CWSession* SessionByID(uint16_t id);
    void OnFirstData(uint32_t sock, WNET_EVENT* event, bool* release);
    void AcceptRequest(uint32_t sock, WNET_EVENT* event);
    static bool OnAppNotify(uint32_t msgId, void* p1, uint64_t p2, uint32_t reserved, void* user);
    std::shared_ptr<DialerCore> NewDialerCore(bool reconnect);

    LoopbackOptions m_options;
    std::unique_ptr<Framework> m_framework;
    IWNetwork* m_realNetwork = nullptr;
    std::unique_ptr<DroppingNetwork> m_transport;
    CGlobalConfig m_config;
    CSessionQueueMap m_queues{m_config};
    FRAMEWORKSDK::CWorkingThreadManager m_workers;
    WBASE_NOTIFY m_tcpNotify{};
    WBASE_NOTIFY m_udpNotify{};
    WBASELIB::WRWLock m_table;
    Side m_client;
    Side m_server;
    uint32_t m_listenID = 0;
    uint16_t m_port = 0;
    bool m_ok = false;
    std::atomic<bool> m_refuseReconnects{false};
    bool m_holdReconnects = false; // under m_dialerMutex
    std::atomic<int> m_reconnectAttempts{0};

    // Every socket the harness accepted or dialed, closed at the end so that none outlives
    // the workers its notifications name.
    std::mutex m_sockMutex;
    std::set<uint32_t> m_socks;
    void TrackSock(uint32_t sock);

    std::mutex m_dialerMutex;
    std::map<uint32_t, std::shared_ptr<DialerCore>> m_dialers;     // by user value
    std::map<uint32_t, std::shared_ptr<DialerCore>> m_dialerSocks; // by socket, for events
                                                                  // popped without the value
    uint32_t m_nextDialer = 0x10000;
};
