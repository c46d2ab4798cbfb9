/*
 * Relays the blocks of a share's host to its viewers and the viewers' blocks back, over loopback
 * sessions. The worker loop in Run takes each session's events through Drain, which changes the
 * peers and hosts under m_stateMutex and only notes in an Outgoing what is to be sent; Dispatch
 * then does the sending with the lock let go. Blocks pass through the ShareOutbox of their peer,
 * served on the spot or by a sender thread, and an outbox that turns weak or recovers leads to
 * fresh feedback for the host. The calls a test makes work on the same state, under the same lock.
 */
#include "testbed/share/ShareTestServer.h"

#include "sessionmanager/sessiondefine.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace testbed::share {

namespace {

// Threads that send the outboxes' blocks; any number of peers share them.
constexpr size_t kSenderThreads = 4;
constexpr uint64_t kFeedbackEveryMs = 1000;
// What a viewer's session may hold unacknowledged before it refuses data. At the session's own
// 512 KiB, a few pieces of a large block closed it, and each reopening took two thread hops
// (the worker takes the send-ready, a sender resumes) while the path ran dry: a viewer got a
// fraction of what a plain session carries. The outbox's bound still decides what is dropped.
constexpr uint32_t kViewerAckLimit = 4u << 20;
// A block this small that finds its peer idle is sent by the worker itself: waking a sender
// thread for it cost more than the send, on every input event to the host.
constexpr size_t kSendHereBytes = 16u << 10;
// The login result for a second host of the same share.
constexpr uint16_t kHostTaken = 2;

// Lays the GUID out as the login messages carry it, the three integers low byte first and Data4 as
// it stands, so that a key made here equals the one KeyAt reads from a login. Data1 of 0x11223344
// becomes the bytes 44 33 22 11.
ShareKey KeyOf(const GUID& id)
{
    uint8_t bytes[16];
    bytes[0] = static_cast<uint8_t>(id.Data1);
    bytes[1] = static_cast<uint8_t>(id.Data1 >> 8);
    bytes[2] = static_cast<uint8_t>(id.Data1 >> 16);
    bytes[3] = static_cast<uint8_t>(id.Data1 >> 24);
    bytes[4] = static_cast<uint8_t>(id.Data2);
    bytes[5] = static_cast<uint8_t>(id.Data2 >> 8);
    bytes[6] = static_cast<uint8_t>(id.Data3);
    bytes[7] = static_cast<uint8_t>(id.Data3 >> 8);
    std::memcpy(bytes + 8, id.Data4, 8);
    return KeyAt(bytes);
}

// Counts from the steady clock's own epoch, which is what lets NextFeedback turn such a number
// back into a time_point for Run to wait on.
uint64_t SteadyMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

// Stops here, while this object is still whole: the worker runs this class's Run and uses its
// members, and a base destructor can no longer reach the overrides.
ShareTestServer::~ShareTestServer()
{
    Stop();
}

bool ShareTestServer::Start(IComponentFactory* factory, uint16_t appID)
{
    if (!OpenManager(factory))
        return false;
    m_appID = appID;
    // Made before the worker starts, since the first accepted login already asks m_senders for a
    // lane.
    m_senders = std::make_unique<ShareSenders>(
        kSenderThreads, [this](const std::shared_ptr<ShareOutbox>& outbox) { WeakChanged(outbox); });
    CallbackNotify(m_notify, &QueueSession, static_cast<LoopbackSessionHost*>(this));
    // The steps run left to right and end at the first that fails. The UDP port is asked for next
    // to the TCP port just obtained, so the TCP listen has to come first.
    if (m_manager->RegisterApplication(appID, &m_notify, 0) != S_OK || (m_sessionPort = ListenTcp(0)) == 0 ||
        (m_udpPort = ListenUdp(static_cast<uint16_t>(m_sessionPort + 1))) == 0) {
        Stop();
        return false;
    }
    // TCP viewers come in through a relay of our own, so that one can be paused.
    m_relay = std::make_unique<common::TcpRelay>(inet_addr("127.0.0.1"), m_sessionPort, 0);
    if ((m_tcpPort = m_relay->Port()) == 0) {
        Stop();
        return false;
    }
    // Comes last, so that the worker finds the manager, the senders and the ports in place.
    StartWorker();
    return true;
}

// Runs after a failed Start as well as from the destructor, so it has to bear being called twice;
// resetting an empty m_relay does nothing.
void ShareTestServer::Stop()
{
    StopHost();
    m_relay.reset();
}

void ShareTestServer::OnManagerStopping()
{
    // The worker has stopped: nothing posts to the senders any more.
    if (m_senders)
        m_senders->Stop();
}

void ShareTestServer::RegisterShare(const GUID& share, uint32_t checkCode)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_checkCodes[KeyOf(share)] = checkCode;
}

void ShareTestServer::SetBehaviour(const ShareBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_behaviour = behaviour;
}

void ShareTestServer::UseManualClock()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_manualClock = true;
}

// Decides under the lock and sends after it, as every step here does. With a last round at 5000, a
// call at 5999 does nothing and one at 6000 sends a round to each host. Under a manual clock with
// no round before, m_lastFeedbackMs is 0, so the first round needs a time of at least 1000.
void ShareTestServer::Tick(uint64_t nowMs)
{
    Outgoing out;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        if (nowMs - m_lastFeedbackMs < kFeedbackEveryMs)
            return;
        m_lastFeedbackMs = nowMs;
        for (const auto& entry : m_hosts)
            SendFeedback(entry.first, out);
    }
    Dispatch(out);
}

bool ShareTestServer::HostReady(const GUID& share, uint32_t hostUser)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    auto it = m_hosts.find({KeyOf(share), hostUser});
    // HostBlock fills serverInit only when the handshake is done, so its being filled is the sign
    // of a ready host, here and in ViewLogin.
    return it != m_hosts.end() && !it->second.serverInit.empty();
}

size_t ShareTestServer::ReadyViewers(const GUID& share, uint32_t hostUser)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return ViewersOf({KeyOf(share), hostUser}, true).size();
}

// Counts logged-in viewers whose handshake is still open too, and leaves out the weakCount a test
// sets; the number in the feedback differs on both points.
uint16_t ShareTestServer::WeakViewers(const GUID& share, uint32_t hostUser)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    uint16_t weak = 0;
    for (uint16_t session : ViewersOf({KeyOf(share), hostUser}, false))
        weak += m_peers[session].outbox->Weak() ? 1 : 0;
    return weak;
}

uint64_t ShareTestServer::HostBlocksRelayed(const GUID& share, uint32_t hostUser)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    auto it = m_hosts.find({KeyOf(share), hostUser});
    return it == m_hosts.end() ? 0 : it->second.blocks;
}

std::vector<Bytes> ShareTestServer::VideoPayloads(const GUID& share, uint32_t hostUser, uint64_t* leftOut)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    auto it = m_hosts.find({KeyOf(share), hostUser});
    if (leftOut)
        *leftOut = it == m_hosts.end() ? 0 : it->second.videoLeftOut;
    return it == m_hosts.end() ? std::vector<Bytes>{} : it->second.videoPayloads;
}

// Adds up all current viewer sessions of this user, whatever share they watch. The count lives in
// the outbox, so it goes when the peer is erased, on a bye or a closed session.
uint64_t ShareTestServer::DroppedBlocks(uint32_t viewerUser)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    uint64_t dropped = 0;
    for (const auto& [session, peer] : m_peers)
        if (!peer.isHost && peer.user == viewerUser)
            dropped += peer.outbox->Dropped();
    return dropped;
}

bool ShareTestServer::SendToViewers(const GUID& share, uint32_t hostUser, const Bytes& block)
{
    Outgoing out;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        const SharedBlock shared = std::make_shared<const Bytes>(block);
        for (uint16_t session : ViewersOf({KeyOf(share), hostUser}, true))
            SendBlock(m_peers[session], shared, out);
    }
    // Read before Dispatch, which empties the list. It tells that a ready viewer was there, not
    // that the block reached it.
    const bool any = !out.actions.empty();
    Dispatch(out);
    return any;
}

// Only sends the message: the host stays logged in and its viewers stay until it answers with a
// bye or its session closes.
bool ShareTestServer::SendHostBye(const GUID& share, uint32_t hostUser)
{
    Outgoing out;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        auto it = m_hosts.find({KeyOf(share), hostUser});
        if (it == m_hosts.end())
            return false;
        SendReply(it->second.session, HostByeMessage(KeyOf(share), hostUser), out);
    }
    Dispatch(out);
    return true;
}

void ShareTestServer::PauseViewer(uint32_t viewerUser, bool paused)
{
    // The session numbers are gathered under the state lock, and the session manager and the relay
    // are asked after it is released.
    std::vector<uint16_t> sessions;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        for (const auto& [session, peer] : m_peers)
            if (!peer.isHost && peer.user == viewerUser)
                sessions.push_back(session);
    }
    for (uint16_t session : sessions) {
        // The relay knows its connections by port, and the port the session sees as remote is the
        // relay's end of the viewer's connection.
        SESSION_INFO info{};
        if (m_relay && m_manager->GetSessionInfo(session, &info) == S_OK)
            m_relay->Pause(info.wRemotePort, paused);
    }
}

std::vector<ShareRecord> ShareTestServer::Records()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_records;
}

uint64_t ShareTestServer::RecordsLeftOut()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_recordsLeftOut;
}

uint32_t ShareTestServer::Malformed()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_malformed;
}

// Calls done() without the lock, because a condition built on HostReady, Records and the like
// takes m_stateMutex itself, and that mutex can't be locked twice by one thread.
bool ShareTestServer::WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        std::unique_lock<std::mutex> lock(m_stateMutex);
        const uint64_t seen = m_generation;
        // A change that falls between done() and the lock is already counted in seen and wakes
        // nobody, so the wait is cut to 50 ms and the condition looked at again. The deadline is
        // checked only after a wait, so a call can overrun timeoutMs by about that much.
        m_changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return m_generation != seen; });
        if (std::chrono::steady_clock::now() > deadline) {
            lock.unlock();
            return done();
        }
    }
    return true;
}

// Called with m_stateMutex held. The counter lets WaitFor tell a real change from a spurious
// wake-up.
void ShareTestServer::Changed()
{
    ++m_generation;
    m_changed.notify_all();
}

// Has an effect besides its answer: on the turn from not running to running it sets the start of
// the period. With the first host seen at 7000, the next round is due at 8000.
std::optional<std::chrono::steady_clock::time_point> ShareTestServer::NextFeedback(uint64_t nowMs)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    const bool running = !m_manualClock && !m_hosts.empty();
    // The period starts when the first host comes, not at once with a long-stale last round.
    if (running && !m_feedbackRunning)
        m_lastFeedbackMs = nowMs;
    m_feedbackRunning = running;
    if (!running)
        return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_lastFeedbackMs + kFeedbackEveryMs));
}

void ShareTestServer::Run()
{
    // Only hosts get the feedback, and hosts come and go on this thread: without one it sleeps
    // until a session has news. Looked up without the queue's lock, as the state lock is
    // never taken under it.
    std::optional<std::chrono::steady_clock::time_point> feedback = NextFeedback(SteadyMs());
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (!m_quit) {
        // Evaluated with the queue's lock held. A wait that ends on the deadline leaves m_pending
        // empty, and the loop goes on to the feedback with nothing to drain.
        const auto woken = [&] { return m_quit || !m_pending.empty(); };
        if (feedback)
            m_cv.wait_until(lock, *feedback, woken);
        else
            m_cv.wait(lock, woken);
        // Takes the whole set at once, so that sessions can be queued while these are drained; one
        // queued again meanwhile lands in the emptied set and gets another turn.
        std::set<uint16_t> sessions;
        sessions.swap(m_pending);
        lock.unlock();
        for (uint16_t session : sessions)
            Drain(session);
        const uint64_t now = SteadyMs();
        // Asked again before Tick, since the drain may have brought the first host. That call
        // starts the period at now, Tick then finds no time elapsed, and the new host gets its
        // first round a second later. With a manual clock it returns nothing and Tick is left to
        // the test.
        if (NextFeedback(now))
            Tick(now);
        feedback = NextFeedback(SteadyMs());
        lock.lock();
    }
}

// Empties one session's event queue. Each event is decided under the lock and dispatched before
// the next is taken, so what one event sends is queued ahead of what the next one causes.
void ShareTestServer::Drain(uint16_t session)
{
    while (SESSION_EVENT2* event = m_manager->GetSessionEvent(session)) {
        Outgoing out;
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            auto it = m_peers.find(session);
            switch (event->dwEvent) {
            case SESSION_EVENT_DATA:
                if (event->pData)
                    HandleMessage(session, event->pData, event->dwDataLen, out);
                break;
            case SESSION_EVENT_SEND_READY:
                if (it != m_peers.end())
                    out.actions.push_back({Outgoing::Kind::Resume, session, it->second.outbox, nullptr,
                                           PieceShape::Whole, 0, it->second.Share(), {}});
                break;
            case SESSION_EVENT_CLOSED: Closed(session, out); break;
            default: break;
            }
        }
        Dispatch(out);
        // The session is closed only after its peer is out of m_peers and the sends that follow
        // from that are done. The event is freed last, as HandleMessage reads straight from its
        // data.
        if (event->dwEvent == SESSION_EVENT_CLOSED)
            m_manager->CloseSession(session);
        m_manager->FreeSessionEvent(session, event);
    }
}

// Finds no peer when the session never logged in, or when its viewer was already erased by a bye
// or by HostGone; then there is nothing left to tell.
void ShareTestServer::Closed(uint16_t session, Outgoing& out)
{
    auto it = m_peers.find(session);
    if (it == m_peers.end())
        return;
    // Taken out of the map first, so that the viewer count sent below no longer includes it.
    const Peer peer = std::move(it->second);
    m_peers.erase(it);
    if (peer.outbox)
        peer.outbox->Abandon();
    // A host that said bye has loggedIn cleared, so its later close doesn't run HostGone again,
    // which could throw out a new host that has taken the same share since.
    if (peer.isHost && peer.loggedIn)
        HostGone(peer.Share(), out);
    else if (!peer.isHost && peer.loggedIn)
        SendFeedback(peer.Share(), out);
    Changed();
}

// Sorts a message by type, exact length and the sender's state. Whatever fits no branch counts as
// malformed, including a known type of the wrong length or data from a session not logged in. The
// exact length check is what lets the login handlers read fixed offsets without one of their own.
void ShareTestServer::HandleMessage(uint16_t session, const uint8_t* p, uint32_t n, Outgoing& out)
{
    if (m_records.size() < kKeepAtMost)
        m_records.push_back({session, n >= 2 ? Le16(p) : uint16_t{0}, n});
    else
        ++m_recordsLeftOut;
    Changed();
    if (n < 2) {
        ++m_malformed;
        return;
    }
    const uint16_t type = Le16(p);
    auto it = m_peers.find(session);
    if (type == kHostLogin && n == kHostLoginSize) {
        HostLogin(session, p, out);
    } else if (type == kViewLogin && n == kViewLoginSize) {
        ViewLogin(session, p, out);
    } else if (it != m_peers.end() && it->second.loggedIn && type == kData) {
        Peer& peer = it->second;
        std::string fault;
        if (peer.collector.NeedsBuffer())
            peer.collector.GiveBuffer(m_blockBuffers->Take());
        // Gives a block only when its last piece is in. No block without a fault means that more
        // pieces are to come.
        std::optional<Bytes> block = peer.collector.Add(p, n, &fault);
        if (!fault.empty())
            ++m_malformed;
        if (!block)
            return;
        // Held once from here on, by every outbox it goes to.
        const SharedBlock shared = m_blockBuffers->Share(std::move(*block));
        if (peer.isHost)
            HostBlock(peer, shared, out);
        else
            ViewerBlock(session, peer, shared, out);
    } else if (it != m_peers.end() && it->second.loggedIn && it->second.isHost && type == kHostBye &&
               n == kHostByeSize) {
        // The host's peer stays in the map until its session closes, but without loggedIn its
        // further data is refused.
        it->second.loggedIn = false;
        HostGone(it->second.Share(), out);
    } else if (it != m_peers.end() && it->second.loggedIn && !it->second.isHost && type == kViewBye &&
               n == kViewByeSize) {
        // Copied before the erase, because Share() reads the peer. The feedback comes after it, so
        // the count is already one lower.
        const ShareId id = it->second.Share();
        m_peers.erase(it);
        SendFeedback(id, out);
    } else {
        ++m_malformed;
    }
}

// Chooses the path by whether the session has a peer. A first login has none yet, so its answer
// goes straight to the session as a Message; Unframed keeps a reply through the outbox a message
// of its own instead of pieces of a block.
void ShareTestServer::SendReply(uint16_t session, Bytes reply, Outgoing& out)
{
    // Behind what the peer's outbox holds, so that a bye never overtakes the blocks before it.
    auto peer = m_peers.find(session);
    if (peer != m_peers.end()) {
        out.actions.push_back({Outgoing::Kind::Block, session, peer->second.outbox,
                               std::make_shared<const Bytes>(std::move(reply)), PieceShape::Unframed, 0,
                               peer->second.Share(), {}});
        return;
    }
    out.actions.push_back({Outgoing::Kind::Message, session, nullptr, nullptr, PieceShape::Whole, 0, {},
                           std::move(reply)});
}

// The callers take 0 as accepted, so refuseResult must be non-zero for a refusal to hold.
uint16_t ShareTestServer::LoginCheck(const ShareKey& share, uint32_t code) const
{
    auto known = m_checkCodes.find(share);
    if (m_behaviour.fault == ShareFault::RefuseLogins || known == m_checkCodes.end() || known->second != code)
        return m_behaviour.refuseResult;
    return 0;
}

void ShareTestServer::SendLoginReply(uint16_t session, Bytes reply, Outgoing& out)
{
    if (m_behaviour.fault == ShareFault::WrongLengthReplies)
        reply.push_back(0);
    SendReply(session, std::move(reply), out);
}

// Reads the identifier at offset 4, the user at 20 and the code at 24. Refused logins are answered
// but leave no peer or host behind.
void ShareTestServer::HostLogin(uint16_t session, const uint8_t* p, Outgoing& out)
{
    const ShareKey share = KeyAt(p + 4);
    const uint32_t user = Le32(p + 20);
    const uint32_t code = Le32(p + 24);
    if (m_behaviour.fault == ShareFault::Silent)
        return;
    uint16_t result = LoginCheck(share, code);
    // Looked at only once the code has matched, so a wrong code gets the plain refusal even when
    // the share has a host.
    if (result == 0 && m_hosts.count({share, user}) != 0)
        result = kHostTaken;
    SendLoginReply(session, HostLoginReply(m_behaviour.serverVersion, result, share, 0), out);
    if (result != 0)
        return;
    Peer& host = m_peers[session];
    // Starts from an empty peer, so that a second login on the same session inherits no
    // half-collected block or handshake state.
    host = Peer{};
    host.isHost = true;
    host.user = user;
    host.share = share;
    host.loggedIn = true;
    host.outbox = std::make_shared<ShareOutbox>(m_manager, session, m_senders->NextLane());
    Host fresh;
    fresh.session = session;
    m_hosts[{share, user}] = std::move(fresh);
}

void ShareTestServer::ViewLogin(uint16_t session, const uint8_t* p, Outgoing& out)
{
    const ShareKey share = KeyAt(p + 4);
    const uint32_t user = Le32(p + 20);
    const uint32_t hostUser = Le32(p + 24);
    const uint32_t code = Le32(p + 28);
    if (m_behaviour.fault == ShareFault::Silent)
        return;
    // A viewer may come before its host: the sharer's client announces the share in the room
    // as it starts its host, and the viewers start on that announcement, so a viewer's login
    // can overtake the host's. It waits for the host, whose handshake greets it.
    const uint16_t result = LoginCheck(share, code);
    SendLoginReply(session, ViewLoginReply(result, share, user, hostUser), out);
    if (result != 0)
        return;
    Peer& viewer = m_peers[session];
    viewer = Peer{};
    viewer.user = user;
    viewer.share = share;
    viewer.hostUser = hostUser;
    viewer.loggedIn = true;
    viewer.outbox = std::make_shared<ShareOutbox>(m_manager, session, m_senders->NextLane());
    m_manager->SetSessionOption(session, SESSION_OPT_ACK_LIMIT, &kViewerAckLimit, sizeof(kViewerAckLimit));
    // With the host ready the greeting goes out at once, listed behind the login reply. Otherwise
    // HostBlock greets this viewer when the host's handshake ends.
    auto host = m_hosts.find({share, hostUser});
    if (host != m_hosts.end() && !host->second.serverInit.empty())
        Greet(session, viewer, out);
}

// Sends the version line that opens the viewer's handshake. The greeted mark keeps it to one per
// login and lets ViewerBlock start to feed the answers in.
void ShareTestServer::Greet(uint16_t session, Peer& viewer, Outgoing& out)
{
    viewer.greeted = true;
    SendBlock(viewer, std::make_shared<const Bytes>(ViewerHandshake::Greeting()), out);
    if (m_behaviour.fault == ShareFault::CutHandshake) {
        // Without loggedIn the viewer drops out of ViewersOf, and its later data counts as
        // malformed. Close is listed after the greeting, so the line is sent before the session
        // ends.
        viewer.loggedIn = false;
        out.actions.push_back({Outgoing::Kind::Close, session, viewer.outbox, nullptr, PieceShape::Whole, 0, {}, {}});
    }
}

// Feeds the host's handshake until it is done, then keeps what later viewers need from each block
// and passes the block on. Runs under the lock and only for a logged-in host, whose entry in
// m_hosts HostLogin made.
void ShareTestServer::HostBlock(Peer& host, const SharedBlock& block, Outgoing& out)
{
    const ShareId id = host.Share();
    Host& kept = m_hosts[id];
    if (!host.ready) {
        Bytes reply;
        const HandshakeStep step = host.hostHandshake.Feed(block->data(), block->size(), reply);
        if (!reply.empty())
            SendBlock(host, std::make_shared<const Bytes>(std::move(reply)), out);
        if (step == HandshakeStep::Failed)
            ++m_malformed;
        if (step != HandshakeStep::Done)
            return;
        host.ready = true;
        kept.serverInit = host.hostHandshake.ServerInit();
        for (uint16_t viewer : ViewersOf(id, false))
            if (!m_peers[viewer].greeted)
                Greet(viewer, m_peers[viewer], out);
        // The host's last handshake bytes may share a block with its first updates. Those go
        // through this method again, now with ready set, and so take the relaying path below.
        Bytes rest = host.hostHandshake.TakeLeftover();
        if (!rest.empty())
            HostBlock(host, std::make_shared<const Bytes>(std::move(rest)), out);
        return;
    }
    ++kept.blocks;
    Changed();
    HostBlockFacts facts = ScanHostBlock(block->data(), block->size());
    if (facts.malformed)
        ++m_malformed;
    // The kept ServerInit follows the host's size, so that a viewer who joins after a resize
    // starts with the current one.
    if (facts.desktopSize)
        kept.serverInit = WithDesktopSize(kept.serverInit, facts.desktopSize->first, facts.desktopSize->second);
    if (facts.pixelFormat)
        kept.pixelFormat = facts.pixelFormat;
    for (Bytes& payload : facts.videoPayloads) {
        // A payload that doesn't fit is skipped, but a smaller one after it may still be kept:
        // with 63 MiB held, one of 2 MiB is left out and a following one of 1 MiB just fits. The
        // list can therefore have gaps, which videoLeftOut counts.
        if (kept.videoBytes + payload.size() > kKeepVideoBytes) {
            ++kept.videoLeftOut;
            continue;
        }
        kept.videoBytes += payload.size();
        kept.videoPayloads.push_back(std::move(payload));
    }
    // A block counted as malformed is passed on all the same. Viewers still in their handshake
    // don't get it.
    for (uint16_t viewer : ViewersOf(id, true))
        SendBlock(m_peers[viewer], block, out);
}

// Runs the viewer's handshake against the host's kept ServerInit, then passes its blocks to the
// host. Blocks from a viewer whose host is gone, or who has not been greeted, are dropped without
// a count.
void ShareTestServer::ViewerBlock(uint16_t session, Peer& viewer, const SharedBlock& block, Outgoing& out)
{
    auto host = m_hosts.find(viewer.Share());
    if (host == m_hosts.end())
        return;
    if (!viewer.ready) {
        if (!viewer.greeted)
            return;
        Bytes reply;
        const HandshakeStep step =
            viewer.viewerHandshake.Feed(block->data(), block->size(), host->second.serverInit, reply);
        if (!reply.empty())
            SendBlock(viewer, std::make_shared<const Bytes>(std::move(reply)), out);
        if (step == HandshakeStep::Failed)
            ++m_malformed;
        if (step != HandshakeStep::Done)
            return;
        viewer.ready = true;
        // The host set its pixel format before this viewer came and won't repeat it for a
        // newcomer. It is queued under the same lock that made the viewer ready, so no host block
        // gets in ahead of it.
        if (host->second.pixelFormat)
            SendBlock(viewer, std::make_shared<const Bytes>(*host->second.pixelFormat), out);
        // The host hears of a viewer once the viewer can take its updates: a full update the
        // host sends for it on hearing sooner would go to the others only.
        SendFeedback(viewer.Share(), out);
        Bytes rest = viewer.viewerHandshake.TakeLeftover();
        if (!rest.empty())
            ViewerBlock(session, viewer, std::make_shared<const Bytes>(std::move(rest)), out);
        return;
    }
    // FramebufferUpdateRequest: type 3, ten bytes.
    if (m_behaviour.dropUpdateRequests && !block->empty() && (*block)[0] == 3)
        return;
    auto hostPeer = m_peers.find(host->second.session);
    if (hostPeer != m_peers.end())
        SendBlock(hostPeer->second, block, out);
}

// Says bye to every logged-in viewer of the share and forgets them and the host. The viewers'
// sessions stay open.
void ShareTestServer::HostGone(const ShareId& id, Outgoing& out)
{
    for (uint16_t viewer : ViewersOf(id, false)) {
        // Before the erase, since SendReply finds the outbox through the peer. The action then
        // shares ownership of the outbox, so the bye still goes out behind the blocks it holds.
        SendReply(viewer, ViewByeMessage(id.first, m_peers[viewer].user, id.second), out);
        m_peers.erase(viewer);
    }
    m_hosts.erase(id);
    Changed();
}

// Only notes the block, with the fault and the queue bound as they are now; a later SetBehaviour
// doesn't alter it. Faults shape what viewers get, while the host's blocks stay whole.
void ShareTestServer::SendBlock(const Peer& peer, SharedBlock block, Outgoing& out)
{
    PieceShape shape = PieceShape::Whole;
    if (!peer.isHost) {
        switch (m_behaviour.fault) {
        case ShareFault::MissingPiece: shape = PieceShape::MissingSecond; break;
        case ShareFault::ReorderedPieces: shape = PieceShape::Reversed; break;
        case ShareFault::OversizedPieces: shape = PieceShape::Oversized; break;
        default: break;
        }
    }
    out.actions.push_back({Outgoing::Kind::Block, peer.outbox->Session(), peer.outbox, std::move(block), shape,
                           m_behaviour.viewerQueueBytes, peer.Share(), {}});
}

// Must be called without m_stateMutex, which it takes itself. Actions run in list order, which is
// what puts a login reply ahead of the greeting and a greeting ahead of a close.
void ShareTestServer::Dispatch(Outgoing& out)
{
    if (out.actions.empty())
        return;
    std::vector<ShareId> weakChanged;
    for (Outgoing::Action& action : out.actions) {
        switch (action.kind) {
        case Outgoing::Kind::Block: {
            const ShareOutbox::Queued queued = action.outbox->Enqueue(action.block, action.shape, action.boundBytes);
            if (queued.weakChanged)
                weakChanged.push_back(action.share);
            bool drained = false;
            // serve means that this caller has to see the outbox served. Either PumpIfSmall does
            // it on this thread, or the outbox is posted to the senders; when serve is not set,
            // nothing more is done here.
            if (queued.serve && action.outbox->PumpIfSmall(kSendHereBytes, drained)) {
                if (drained)
                    WeakChanged(action.outbox);
            } else if (queued.serve) {
                m_senders->Post(action.outbox);
            }
            break;
        }
        case Outgoing::Kind::Resume:
            if (action.outbox->Resume())
                m_senders->Post(action.outbox);
            break;
        case Outgoing::Kind::Message:
            m_manager->SendData(action.session, action.message.data(), static_cast<int32_t>(action.message.size()));
            break;
        case Outgoing::Kind::Close:
            if (action.outbox->CloseWhenSent())
                m_senders->Post(action.outbox);
            break;
        }
    }
    Outgoing feedback;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        for (const ShareId& id : weakChanged)
            SendFeedback(id, feedback);
        // Enqueue moves the outboxes' dropped and weak state outside the lock, so a WaitFor on
        // DroppedBlocks or WeakViewers needs this wake-up after the sends.
        Changed();
    }
    out.actions.clear();
    // Feedback is itself sent through Dispatch. The recursion ends when no weak state has changed,
    // as the list is then empty and the call returns at its first test.
    Dispatch(feedback);
}

// Reached from a sender thread, or from Dispatch when it emptied the outbox itself.
void ShareTestServer::WeakChanged(const std::shared_ptr<ShareOutbox>& outbox)
{
    Outgoing out;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        auto it = m_peers.find(outbox->Session());
        // The session may have logged in again since and have a new outbox; a left-over one must
        // not speak for the new peer.
        if (it != m_peers.end() && it->second.outbox == outbox)
            SendFeedback(it->second.Share(), out);
        Changed();
    }
    Dispatch(out);
}

// Called with the lock held. Returns a copy of the session numbers, so that HostGone can erase
// peers while it walks the list.
std::vector<uint16_t> ShareTestServer::ViewersOf(const ShareId& id, bool readyOnly)
{
    std::vector<uint16_t> out;
    for (const auto& [session, peer] : m_peers)
        if (!peer.isHost && peer.loggedIn && peer.share == id.first && peer.hostUser == id.second &&
            (!readyOnly || peer.ready))
            out.push_back(session);
    return out;
}

void ShareTestServer::SendFeedback(const ShareId& id, Outgoing& out)
{
    auto host = m_hosts.find(id);
    if (host == m_hosts.end())
        return;
    const std::vector<uint16_t> viewers = ViewersOf(id, true);
    // Summed in 32 bits and cut to what the message's 16-bit field holds: a weakCount of 65535
    // plus two weak viewers is sent as 65535 instead of wrapping to 1.
    uint32_t weak = m_behaviour.weakCount;
    for (uint16_t session : viewers)
        weak += m_peers[session].outbox->Weak() ? 1 : 0;
    SendReply(host->second.session,
              FeedbackMessage(static_cast<uint16_t>(viewers.size()), static_cast<uint16_t>(std::min<uint32_t>(weak, 0xFFFF)),
                              m_behaviour.avgDelay, m_behaviour.flowCmd),
              out);
}

} // namespace testbed::share
