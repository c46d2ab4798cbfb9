/*
 * Runs a client and a server session against each other in one process, over a real loopback TCP
 * connection. Their traffic goes through a network wrapper that can drop, hold or refuse data
 * packets. Dialer threads stand in for the connector and reconnector: the dispatcher feeds them
 * the events of their sockets until a socket is handed to its session. The dispatcher also accepts
 * the first request for the server session and writes the reply. Session events wait in queues
 * until Drain moves them into each side's record, and m_table's lock keeps Exclusive apart from
 * sends and socket events.
 */
#include "SessionLoopback.h"

#include "FreePort.h"

#include "sessionmanager/packets/sessionpacket.h"

#include "framework/IMemoryAllocator.h"
#include "framework/ITimerAllocator.h"
#include "wbase/WClock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <thread>
#include <utility>

namespace {

uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

} // namespace

// ---------------------------------------------------------------------------------------------

void DroppingNetwork::DropSeqOnce(uint16_t seq)
{
    // The number stays armed until a data packet carrying it is sent. That one sending is
    // swallowed, so a resend with the same number goes out.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_drop.insert(seq);
}

// Arms a meeting of ack senders: the next acks, as many as there are writers, wait for each other
// inside TcpSend, which makes their threads overlap there. MetAcks tells how many came.
void DroppingNetwork::MeetAcks(int writers, int timeoutMs)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_meetLeft = m_meetWriters = writers;
    m_meetArrived = 0;
    m_meetTimeoutMs = timeoutMs;
}

void DroppingNetwork::HoldDataSends(bool hold)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_hold = hold;
}

// Hands over the held packets as one run of bytes in sending order and leaves the store empty.
// Holding itself goes on until HoldDataSends(false).
std::vector<uint8_t> DroppingNetwork::TakeHeld()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return std::exchange(m_held, {});
}

int DroppingNetwork::MetAcks()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_meetArrived;
}

// Sorts packets by the upper half of byte 4. An ack is recorded, may wait for the meeting and then
// goes out. A data packet passes the hold, the drop list and the refusal count, in that order,
// before it reaches the real network. Only the head at the start of the buffer is looked at, so
// the faults work on one packet per call.
uint32_t DroppingNetwork::TcpSend(uint32_t id, const void* data, uint32_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes && length >= SESSION_HEAD_SIZE && (bytes[4] >> 4) == SESSION_PACKET_ACK)
    {
        uint16_t seq = 0;
        if (ReadSessionAck(bytes, length, &seq))
        {
            m_lastAckedSeq.store(seq);
            m_ackSends.fetch_add(1);
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_meetLeft > 0)
        {
            // Counted down before the wait, so that acks beyond the agreed number pass freely.
            // With two writers the first ack leaves 1 and waits, the second leaves 0 and wakes it,
            // and a third does not stop.
            --m_meetLeft;
            ++m_meetArrived;
            m_met.notify_all();
            // The wait gives up the mutex, which lets the other writers in. The last to arrive
            // finds the condition true and does not sleep; the time-out frees an ack whose
            // partners never come.
            m_met.wait_for(lock, std::chrono::milliseconds(m_meetTimeoutMs),
                           [&] { return m_meetArrived >= m_meetWriters; });
        }
    }
    if (bytes && length >= SESSION_DATA_HEAD_RELIABLE && (bytes[4] >> 4) == SESSION_PACKET_DATA)
    {
        // Counts each attempt, also those held, dropped or refused below.
        m_dataSends.fetch_add(1);
        const uint16_t seq = sessionwire::GetU16(bytes + SESSION_HEAD_SIZE);
        {
            // The mutex covers just the hold and drop checks and is free again before the real
            // send.
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_hold)
            {
                m_held.insert(m_held.end(), bytes, bytes + length);
                // Reported as sent, so the session sees no error and must find out by other means
                // that the packet did not arrive.
                return WNET_OK;
            }
            auto it = m_drop.find(seq);
            if (it != m_drop.end())
            {
                m_drop.erase(it);
                m_dropped.fetch_add(1);
                return WNET_OK;
            }
        }
        // Takes one refusal from the count without letting it fall below zero when several threads
        // send. A failed exchange reloads the value. With a count of 1 and two senders, one swaps
        // 1 for 0 and is refused, while the other reloads 0 and goes on to the real send.
        int refuse = m_refuse.load();
        while (refuse > 0 && !m_refuse.compare_exchange_weak(refuse, refuse - 1))
        {
        }
        if (refuse > 0)
        {
            m_refusedCount.fetch_add(1);
            return WNET_ERR_WOULD_BLOCK;
        }
        const uint32_t result = m_real->TcpSend(id, data, length);
        // Only the real network's refusals count here; the scripted ones are in m_refusedCount.
        if (result == WNET_ERR_WOULD_BLOCK)
            m_queueFull.fetch_add(1);
        return result;
    }
    return m_real->TcpSend(id, data, length);
}

uint32_t DroppingNetwork::TcpSendPieces(uint32_t id, const WNET_PIECE* pieces, uint32_t count)
{
    // Pieces go straight to the real network only while nothing is armed: no refusals, no hold, no
    // number to drop and no ack still awaited. The faults are applied in TcpSend, which needs the
    // packet in one buffer.
    bool plain = m_refuse.load() <= 0;
    if (plain)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        plain = !m_hold && m_drop.empty() && m_meetLeft == 0;
    }
    // A null or empty list leaves here too, before pieces[0] is read.
    if (!plain || !pieces || count == 0)
        return IWNetwork::TcpSendPieces(id, pieces, count);
    const auto* first = static_cast<const uint8_t*>(pieces[0].pData);
    // The first piece must hold the whole data head to be recognised; otherwise the packet is sent
    // but not counted as data.
    const bool data = first && pieces[0].nLength >= SESSION_DATA_HEAD_RELIABLE && (first[4] >> 4) == SESSION_PACKET_DATA;
    if (data)
        m_dataSends.fetch_add(1);
    const uint32_t result = m_real->TcpSendPieces(id, pieces, count);
    if (data && result == WNET_ERR_WOULD_BLOCK)
        m_queueFull.fetch_add(1);
    else if (data && result == WNET_OK)
        m_gathered.fetch_add(1);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The framework object the sessions' context sees: the dropping transport, and the real
// allocator and timer allocator.

class SessionLoopback::Framework final : public IUnknown
{
public:
    // Both pointers are borrowed; the harness must keep the real factory and the wrapper alive as
    // long as this object.
    Framework(IComponentFactory* real, IWNetwork* network) : m_real(real), m_network(network) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // Only the network is replaced. No reference is taken on it, as it belongs to the harness
        // through m_transport.
        if (iid == IID_IWNetwork)
        {
            *out = m_network;
            return S_OK;
        }
        return m_real->QueryInterface(iid, out);
    }
    // The harness owns this object through a unique_ptr, so reference counts must not end its
    // life.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

private:
    IComponentFactory* m_real;
    IWNetwork* m_network;
};

// ---------------------------------------------------------------------------------------------
// Connector and reconnector stand-ins: a thread each, fed with the events of its socket.

struct SessionLoopback::DialerCore
{
    // A copy of what the dialer needs from a network event, because its thread reads it after the
    // dispatcher's callback may have returned.
    struct Event
    {
        uint32_t type;
        uint32_t sock;
        uint32_t localIP;
        uint16_t localPort;
        std::vector<uint8_t> data;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Event> events;
    bool quit = false;
    bool held = false; // a reconnector started under SessionLoopback::HoldReconnects

    void Push(Event e)
    {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(std::move(e));
        cv.notify_all();
    }
    // False on quit or time-out.
    bool Pop(Event* out, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return quit || !events.empty(); });
        // Quitting wins over events still in the queue, so a stop need not work through them
        // first.
        if (quit || events.empty())
            return false;
        *out = std::move(events.front());
        events.pop_front();
        return true;
    }
};

// Exactly one of the two notify pointers is set, and it decides which request is sent and how
// often it is tried. The thread reports at most once, with a result or a failure, and stays silent
// if it is stopped first.
class SessionLoopback::Dialer final : public ISessionDialer
{
public:
    Dialer(SessionLoopback& owner, std::shared_ptr<DialerCore> core, uint32_t userValue, IConnectorNotify* connect,
           IReconnectorNotify* reconnect, SessionConnectRequest cr, SessionReconnectRequest rr)
        : m_owner(owner), m_core(std::move(core)), m_userValue(userValue), m_connect(connect), m_reconnect(reconnect),
          m_cr(cr), m_rr(rr)
    {
        // Started in the body, once the other members are set, because Run reads them at once.
        m_thread = std::thread([this] { Run(); });
    }
    ~Dialer() override { Stop(); }

    void PostQuit() override
    {
        // Set under the mutex, so that a thread between its check and its sleep cannot miss the
        // wake-up.
        std::lock_guard<std::mutex> guard(m_core->mutex);
        m_core->quit = true;
        m_core->cv.notify_all();
    }
    // Waits for the thread, unlike PostQuit, and may be called again, as the destructor does. It
    // must not run on the dialer's own thread, which cannot join itself.
    void Stop() override
    {
        PostQuit();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool PostReply(WNET_EVENT*) override { return false; }

private:
    // One attempt: connect, send the request, read the reply. True when the reply came.
    bool Attempt(SessionRepInfo* rep, uint32_t* sock, uint32_t* localIP, uint16_t* localPort)
    {
        // The user value goes in with the create call because events can come before the socket id
        // is known here; the dispatcher finds the core by that value.
        IWNetwork* network = m_owner.m_config.GetNetwork();
        *sock = network->CreateTcpSock(Loopback(), m_owner.m_port, 0, &m_owner.m_tcpNotify,
                                       reinterpret_cast<void*>(static_cast<uintptr_t>(m_userValue)));
        if (!*sock)
            return false;
        m_owner.TrackSock(*sock);
        {
            std::lock_guard<std::mutex> guard(m_owner.m_dialerMutex);
            // The second way to this core, by socket id, used for events that carry a user value
            // of 0.
            m_owner.m_dialerSocks[*sock] = m_core;
        }
        DialerCore::Event e;
        for (;;)
        {
            // The 10 s apply to each wait for an event, not to the attempt as a whole.
            if (!m_core->Pop(&e, 10000))
            {
                std::lock_guard<std::mutex> guard(m_core->mutex);
                if (!m_core->quit) // a stop while waiting is no failure
                    fprintf(stderr, "stand-in dialer: no answer on socket %u\n", *sock);
                break;
            }
            // All attempts of a reconnector share one queue, so late events of an earlier socket
            // can still be in it.
            if (e.sock != *sock)
                continue;
            if (e.type == WNET_EVENT_TCP_CONNECTED)
            {
                // The connection is up, so the request goes out now. A reconnect request names the
                // peer's session and the last sequence number received, from which the peer can
                // resume; a first request names only the local side.
                CMsgWriter& writer = m_owner.m_config.GetMsgWriter();
                IWBuffer* req = m_reconnect ? writer.MakeSessionRereq(m_rr.wPeerSessionID, m_rr.bVersion,
                                                                      m_rr.wApplicationID, m_rr.wLocalSessionID,
                                                                      m_rr.bSessionType, m_rr.bSecurityType,
                                                                      m_rr.wLastRecvSeq)
                                            : writer.MakeSessionReq(m_cr.wApplicationID, m_cr.wLocalSessionID,
                                                                    m_cr.bSessionType);
                writer.SendBuffer(req, *sock, true, 0, 0);
                req->Release();
                continue;
            }
            if (e.type == WNET_EVENT_TCP_RECV_DATA)
            {
                // The reply is the first packet; the peer sends nothing behind it before our
                // own first packet on the new connection.
                if (e.data.size() < SESSION_REP_SIZE ||
                    !ReadSessionRep(e.data.data(), SESSION_REP_SIZE, rep))
                {
                    fprintf(stderr, "stand-in dialer: unexpected first data of %zu bytes\n", e.data.size());
                    break;
                }
                *localIP = e.localIP;
                *localPort = e.localPort;
                return true;
            }
            if (e.type == WNET_EVENT_TCP_CONNECT_FAILED || e.type == WNET_EVENT_TCP_CLOSED)
            {
                fprintf(stderr, "stand-in dialer: socket %u event %x\n", *sock, e.type);
                break;
            }
        }
        // Every failed attempt ends here, which leaves neither a socket nor a routing entry behind
        // for the next one.
        network->CloseTcpSock(*sock);
        ForgetSock(*sock);
        return false;
    }

    // False when stopped while held.
    bool WaitUnheld()
    {
        std::unique_lock<std::mutex> lock(m_core->mutex);
        m_core->cv.wait(lock, [&] { return m_core->quit || !m_core->held; });
        return !m_core->quit;
    }

    // Socket ids are reused: an id this attempt no longer owns must not reach its queue.
    void ForgetSock(uint32_t sock)
    {
        std::lock_guard<std::mutex> guard(m_owner.m_dialerMutex);
        m_owner.m_dialerSocks.erase(sock);
    }

    void Run()
    {
        if (!WaitUnheld())
            return;
        // Taken after the hold has ended, so time spent held does not use up the deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_owner.m_options.reconnectDeadlineMs);
        const uint16_t id = m_reconnect ? m_rr.wLocalSessionID : m_cr.wLocalSessionID;
        while (std::chrono::steady_clock::now() < deadline)
        {
            {
                std::lock_guard<std::mutex> guard(m_core->mutex);
                if (m_core->quit)
                    return;
            }
            SessionRepInfo rep{};
            uint32_t sock = 0, localIP = 0;
            uint16_t localPort = 0;
            // Counts attempts begun, whatever comes of them.
            if (m_reconnect)
                m_owner.m_reconnectAttempts.fetch_add(1);
            if (Attempt(&rep, &sock, &localIP, &localPort))
            {
                // A reply that refuses is final: the loop ends and the failure is reported without
                // another try.
                if (rep.bResult != SESSION_REP_ACCEPTED)
                {
                    m_owner.m_config.GetNetwork()->CloseTcpSock(sock);
                    ForgetSock(sock);
                    break;
                }
                // From here on the socket's events name the session.
                m_owner.m_config.GetNetwork()->SetSockUserData(sock, reinterpret_cast<void*>(uintptr_t{id}));
                ForgetSock(sock);
                const ServerAddrItem item{Loopback(), m_owner.m_port, SERVER_ADDR_TCP};
                if (m_reconnect)
                    m_reconnect->OnReconnected(&item, GetSessionSecurity(rep.bSecurityType), rep.bSecurityType,
                                               rep.wLastRecvSeq, sock, localIP, localPort);
                else
                    m_connect->OnConnected(&item, GetSessionSecurity(rep.bSecurityType), rep.head.bVersion,
                                           rep.bSecurityType, rep.wSrcSessionID, sock, localIP, localPort);
                return;
            }
            // A connector has a single attempt; a reconnector tries again after 50 ms until its
            // deadline has passed.
            if (!m_reconnect)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        {
            // A stop during an attempt makes Attempt return false like a failure. This check keeps
            // it from being reported as one to a session that is shutting the dialer down.
            std::lock_guard<std::mutex> guard(m_core->mutex);
            if (m_core->quit)
                return;
        }
        if (m_reconnect)
            m_reconnect->OnReconnectFailed();
        else
            m_connect->OnConnectFailed();
    }

    SessionLoopback& m_owner;
    std::shared_ptr<DialerCore> m_core;
    uint32_t m_userValue;
    IConnectorNotify* m_connect;
    IReconnectorNotify* m_reconnect;
    SessionConnectRequest m_cr;
    SessionReconnectRequest m_rr;
    std::thread m_thread;
};

std::shared_ptr<SessionLoopback::DialerCore> SessionLoopback::NewDialerCore(bool reconnect)
{
    auto core = std::make_shared<DialerCore>();
    std::lock_guard<std::mutex> guard(m_dialerMutex);
    // The hold flag is read and the core entered under one lock, so a concurrent
    // HoldReconnects(false) either finds the core in the map or has cleared the flag before this
    // line.
    core->held = reconnect && m_holdReconnects;
    // The map's share keeps the core alive after its dialer is gone, so a late event still has a
    // queue to go to.
    m_dialers[m_nextDialer] = core;
    return core;
}

void SessionLoopback::HoldReconnects(bool hold)
{
    std::lock_guard<std::mutex> guard(m_dialerMutex);
    // Holding affects only reconnectors started from now on; letting go also frees those that
    // already wait.
    m_holdReconnects = hold;
    if (hold)
        return;
    for (auto& [value, core] : m_dialers)
    {
        // The order is m_dialerMutex first, then the core's mutex. The other functions here take
        // the two one at a time, which rules out a deadlock between them.
        std::lock_guard<std::mutex> coreGuard(core->mutex);
        core->held = false;
        core->cv.notify_all();
    }
}

ISessionDialer* SessionLoopback::StartConnector(CGlobalConfig*, IConnectorNotify* notify,
                                                const SessionConnectRequest& request)
{
    auto core = NewDialerCore(false);
    uint32_t value = 0;
    {
        std::lock_guard<std::mutex> guard(m_dialerMutex);
        value = m_nextDialer++;
    }
    // The harness keeps only the core, so the dialer itself is the caller's to delete.
    return new Dialer(*this, core, value, notify, nullptr, request, SessionReconnectRequest{});
}

ISessionDialer* SessionLoopback::StartReconnector(CGlobalConfig*, IReconnectorNotify* notify,
                                                  const SessionReconnectRequest& request)
{
    auto core = NewDialerCore(true);
    uint32_t value = 0;
    {
        std::lock_guard<std::mutex> guard(m_dialerMutex);
        value = m_nextDialer++;
    }
    return new Dialer(*this, core, value, nullptr, notify, SessionConnectRequest{}, request);
}

// ---------------------------------------------------------------------------------------------

std::vector<uint32_t> SessionLoopback::Side::Codes()
{
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<uint32_t> codes;
    for (const auto& e : events)
        codes.push_back(e.code);
    return codes;
}

std::vector<uint32_t> SessionLoopback::Side::Lifecycle()
{
    // Codes takes the mutex and returns a copy, so no lock is taken here; a second one on the same
    // thread would deadlock.
    std::vector<uint32_t> codes;
    for (uint32_t code : Codes())
        if (code != SESSION_EVENT_DATA)
            codes.push_back(code);
    return codes;
}

void SessionLoopback::TrackSock(uint32_t sock)
{
    std::lock_guard<std::mutex> guard(m_sockMutex);
    m_socks.insert(sock);
}

size_t SessionLoopback::Side::Count(uint32_t code)
{
    std::lock_guard<std::mutex> guard(mutex);
    size_t n = 0;
    for (const auto& e : events)
        n += e.code == code;
    return n;
}

bool SessionLoopback::OnAppNotify(uint32_t, void*, uint64_t, uint32_t, void* user)
{
    // Only wakes a waiter. The events stay in the queue until Drain fetches them.
    Side* side = static_cast<Side*>(user);
    {
        // Under the mutex, so that a waiter between its check and its sleep cannot miss it.
        std::lock_guard<std::mutex> guard(side->wakeMutex);
        side->announcements.fetch_add(1);
    }
    side->woken.notify_all();
    return true;
}

// The caller reads the announcement count before it starts what it waits for and passes it as
// seen; an announcement that comes before this call then ends the wait at once.
bool SessionLoopback::WaitAnnouncement(Side& side, int seen, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(side.wakeMutex);
    return side.woken.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return side.announcements.load() != seen; });
}

// Any failed step returns early, and m_ok is set only at the end. The listen is opened last, so no
// peer can connect before both sessions have been initialised.
SessionLoopback::SessionLoopback(IComponentFactory* factory, const LoopbackOptions& options) : m_options(options)
{
    if (!factory || FAILED(factory->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&m_realNetwork))) ||
        !m_realNetwork)
        return;
    m_transport = std::make_unique<DroppingNetwork>(m_realNetwork);
    m_framework = std::make_unique<Framework>(factory, m_transport.get());
    if (FAILED(m_config.Init(m_framework.get(), options.notifyOnce)))
        return;
    if (!m_workers.Start(m_config.GetNetwork(), this, &m_config.GetMsgPool()))
        return;
    m_workers.GetFirstTimerNotify(&m_tcpNotify);
    m_workers.GetSecondTimerNotify(&m_udpNotify);
    // The sessions' own sockets take their data on the network's reading thread, as the
    // manager's do; the listen and the dialers' sockets report to the worker.
    WBASE_NOTIFY sessionTcpNotify{};
    m_workers.GetDirectTcpNotify(&sessionTcpNotify);

    const WBASE_NOTIFY noTimer{}; // the tests drive the timers themselves
    for (Side* side : {&m_client, &m_server})
    {
        const uint16_t id = side == &m_client ? kClientID : kServerID;
        side->notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        side->notify.pfnNotify = &SessionLoopback::OnAppNotify;
        side->notify.pUserData = side;
        side->session.SetLocalSessionID(id);
        side->session.SetDialerFactory(this);
        // Drain looks events up by session id, so the queue has to be entered under the id the
        // session was just given.
        side->queue = m_queues.AllocQueue(&side->session);
        if (!side->queue || !m_queues.Insert(id, side->queue) ||
            !side->session.Init(&m_config, side->queue, &m_udpNotify, &sessionTcpNotify, &noTimer))
            return;
    }
    // A port found free may be taken by another process before the listen opens, hence up to 20
    // tries with a new port each time.
    for (int attempt = 0; attempt < 20 && !m_listenID; ++attempt)
    {
        m_port = FreeLoopbackPort(SOCK_STREAM);
        if (m_port)
            m_listenID = m_config.GetNetwork()->AddListen(Loopback(), m_port, &m_tcpNotify);
    }
    m_ok = m_listenID != 0;
}

// Goes from the users down to what they use. The sessions are reset under the write lock, then the
// listen and the sockets are closed and the workers stopped. Draining comes after that, to catch
// what a worker still posted, and before m_config.Release, because events are freed through
// m_config.
SessionLoopback::~SessionLoopback()
{
    Exclusive([&] {
        m_client.session.Reset();
        m_server.session.Reset();
    });
    if (m_listenID)
        m_config.GetNetwork()->RemoveListen(m_listenID);
    {
        std::lock_guard<std::mutex> guard(m_sockMutex);
        if (m_realNetwork)
            for (uint32_t sock : m_socks)
                m_realNetwork->CloseTcpSock(sock);
    }
    m_workers.Stop();
    Drain(m_client);
    Drain(m_server);
    m_queues.Clear();
    m_config.Release();
    m_queues.ClearPool();
    if (m_realNetwork)
        m_realNetwork->Release();
}

bool SessionLoopback::Connect()
{
    const char* link = "tcp:127.0.0.1"; // the stand-in connector dials the harness's listen
    if (!m_client.session.Connect(link, m_options.sessionType, m_options.applicationID, &m_client.notify, 0, false))
        return false;
    // The counts cover the harness's whole life and must be exactly 1, so this works for one first
    // connection per harness.
    return WaitFor(
        [&] { return m_client.Count(SESSION_EVENT_CREATED) == 1 && m_server.Count(SESSION_EVENT_ACCEPTED) == 1; },
        15000);
}

void SessionLoopback::StopListening()
{
    if (m_listenID)
        m_config.GetNetwork()->RemoveListen(m_listenID);
    // Cleared so that the destructor does not remove the listen a second time.
    m_listenID = 0;
}

void SessionLoopback::Drain(Side& side)
{
    while (SESSION_EVENT2* event = m_queues.GetSessionEvent(side.session.GetLocalSessionID()))
    {
        // Bytes are counted even when payload is not kept. In that mode data events leave no other
        // trace: the stream stays empty and Count gives 0 for them.
        if (event->dwEvent == SESSION_EVENT_DATA)
            side.received.fetch_add(event->dwDataLen);
        if (event->dwEvent == SESSION_EVENT_DATA && !m_options.keepPayload)
        {
            m_config.FreeSessionEvent(event);
            continue;
        }
        // The payload belongs to the event, so it is copied before the event is freed.
        Side::Got got{event->dwEvent, {}};
        if (event->dwEvent == SESSION_EVENT_DATA && event->pData)
            got.data.assign(event->pData, event->pData + event->dwDataLen);
        {
            std::lock_guard<std::mutex> guard(side.mutex);
            side.stream.insert(side.stream.end(), got.data.begin(), got.data.end());
            side.events.push_back(std::move(got));
        }
        m_config.FreeSessionEvent(event);
    }
}

// Drains on the calling thread and tests the condition before the clock, so it is checked at least
// once even with a time-out of 0. No lock is held while done runs, which lets it call Count or
// Codes.
bool SessionLoopback::WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        Drain(m_client);
        Drain(m_server);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool SessionLoopback::WaitEvent(Side& side, uint32_t code, size_t count, int timeoutMs)
{
    // Counts from the start of the harness, so an event that came before this call satisfies it as
    // well.
    return WaitFor([&] { return side.Count(code) >= count; }, timeoutMs);
}

HRESULT SessionLoopback::Send(Side& side, const uint8_t* data, uint32_t len)
{
    // Shared with other sends and with socket events, but never at the same time as a function run
    // by Exclusive.
    m_table.ReadLock();
    const HRESULT hr = side.session.SendData(data, len);
    m_table.ReadUnlock();
    return hr;
}

void SessionLoopback::Exclusive(const std::function<void()>& fn)
{
    m_table.WriteLock();
    fn();
    m_table.WriteUnlock();
}

void SessionLoopback::CutConnectionUnder(Side& side)
{
    // Goes to the real network directly, past the session and the wrapper, so the session is not
    // told by this call.
    if (const uint32_t sock = side.session.GetSessionSock())
        m_realNetwork->CloseTcpSock(sock);
}

CWSession* SessionLoopback::SessionByID(uint16_t id)
{
    if (id == kClientID)
        return &m_client.session;
    if (id == kServerID)
        return &m_server.session;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The dispatcher

bool SessionLoopback::OnUdpRecvComplete(int, WNET_EVENT*, bool* release)
{
    *release = true;
    return false;
}

bool SessionLoopback::OnTcpRecvComplete(int socketId, WNET_EVENT* event, bool* release)
{
    *release = true;
    const auto user = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event->pUserData));
    const auto sock = static_cast<uint32_t>(socketId);
    std::shared_ptr<DialerCore> core;
    {
        std::lock_guard<std::mutex> guard(m_dialerMutex);
        // The user value tells whose event it is: 0x10000 and above names a dialer, 0 a socket not
        // yet given to a session, and anything between is a 16-bit session id.
        if (user >= 0x10000)
        {
            auto it = m_dialers.find(user);
            if (it != m_dialers.end())
                core = it->second;
        }
        else if (user == 0)
        {
            auto it = m_dialerSocks.find(sock);
            if (it != m_dialerSocks.end())
                core = it->second;
        }
    }
    // Dialer values end here even if no core is found. Further down the value is cut to 16 bits,
    // where 0x10001 would turn into session id 1.
    if (user >= 0x10000 || core)
    {
        if (core)
        {
            DialerCore::Event e{event->nEventType, event->nSockID, event->dwLocalIP, event->wLocalPort, {}};
            if (event->nEventType == WNET_EVENT_TCP_RECV_DATA && event->pData)
                e.data.assign(static_cast<uint8_t*>(event->pData),
                              static_cast<uint8_t*>(event->pData) + event->nDataLen);
            core->Push(std::move(e));
        }
        return true;
    }
    // Held across the calls into the session, so that Exclusive cannot reset it halfway through an
    // event.
    m_table.ReadLock();
    CWSession* session = user ? SessionByID(static_cast<uint16_t>(user)) : nullptr;
    switch (event->nEventType)
    {
    case WNET_EVENT_TCP_ACCEPTED:
        // Refusing applies only while the server session is in use; in the closed state a first
        // connection still gets through.
        if (m_refuseReconnects.load() && m_server.session.GetState() != SESSION_STATE_CLOSED)
            m_realNetwork->CloseTcpSock(event->nSockID);
        else
        {
            TrackSock(event->nSockID);
            m_realNetwork->SetSockNotify(event->nSockID, &m_tcpNotify);
        }
        break;
    case WNET_EVENT_TCP_RECV_DATA:
        // From the real network's queue: the event is in its pooled form.
        if (session)
            session->OnTcpRecvComplete(sock, event, release, true);
        else
            OnFirstData(sock, event, release);
        break;
    case WNET_EVENT_TCP_CLOSED:
        if (session)
            session->OnTcpSockClosed(sock);
        // Closed whether or not a session owns it, and only after the session has been told.
        m_realNetwork->CloseTcpSock(sock);
        break;
    case WNET_EVENT_TCP_SEND_COMPLETE:
        if (session)
            session->OnTcpSendComplete();
        break;
    default:
        break;
    }
    m_table.ReadUnlock();
    return true;
}

// Handles data on a socket that no session owns yet. A first request opens the server session; any
// other packet goes to the session named in its head, and the socket is closed if there is none.
void SessionLoopback::OnFirstData(uint32_t sock, WNET_EVENT* event, bool* release)
{
    SESSION_PACKET_HEAD head{};
    if (!event->pData || !ReadSessionHead(static_cast<uint8_t*>(event->pData), event->nDataLen, &head))
        return;
    if (head.bPacketType == SESSION_PACKET_REQ)
    {
        AcceptRequest(sock, event);
        return;
    }
    // A reconnect request, or the peer's first packet on the socket of its accepted one.
    if (CWSession* session = SessionByID(head.wDstSessionID))
        session->OnTcpRecvComplete(sock, event, release);
    else
        m_realNetwork->CloseTcpSock(sock);
}

void SessionLoopback::AcceptRequest(uint32_t sock, WNET_EVENT* event)
{
    SessionReqInfo req{};
    if (!ReadSessionReq(static_cast<uint8_t*>(event->pData), event->nDataLen, &req))
    {
        m_realNetwork->CloseTcpSock(sock);
        return;
    }
    CWSession& server = m_server.session;
    if (!server.Accept(req.wSrcSessionID, req.head.bVersion, req.bSessionType, m_options.securityType,
                       &m_server.notify, true, sock, event->dwLocalIP, event->wLocalPort, event->dwRemoteIP,
                       event->wRemotePort, req.wApplicationID))
    {
        m_realNetwork->CloseTcpSock(sock);
        return;
    }
    // Posted before the reply is written, so the accepting side's event is queued before the
    // client can learn that it was accepted.
    server.PostSessionEvent(SESSION_EVENT_ACCEPTED);
    // A socket still being handed over by the listen side may refuse the first write for a
    // moment; the reply must not be lost to that.
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        // Up to 200 tries 5 ms apart give the write about a second. The table's read lock is held
        // by the caller all that time, so Exclusive has to wait for it.
        const HRESULT hr = m_config.GetMsgWriter().WriteSessionRep(req.wSrcSessionID, kServerID, SESSION_REP_ACCEPTED,
                                                                   m_options.securityType, server.GetLastRecvSeq(),
                                                                   sock, true, 0, 0);
        if (SUCCEEDED(hr))
            return;
        if (attempt == 0)
            fprintf(stderr, "stand-in dispatcher: reply refused on socket %u (%08x)\n", sock, static_cast<unsigned>(hr));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
