// A loopback desktop-share relay for tests and for trying the client by hand. Shares are keyed
// by (share identifier, host user id):
//
//   host login 4864   -> 4880 with the server version set (default 1); 0 when the identifier is
//                        registered and the check code matches, else a refusal. The relay then
//                        runs the client side of RFB toward the host (3.8, security None, a
//                        shared ClientInit) and keeps the host's ServerInit, the last pixel
//                        format (message 10) and the desktop size the host announces (-223);
//   viewer login 4866 -> 4882 for the share of its RemoteUserID, identifier and code checked;
//                        a viewer that comes before its host waits for it. Each viewer gets
//                        the server side of RFB from what was kept, once the host's handshake
//                        is done, then every later block of the host, numbered anew for it;
//   viewer blocks after their handshake go to the host (update requests unless dropped);
//   4869 goes to the host on every join (a viewer whose handshake is done) and leave, and once
//   a second (Tick), with the count of such viewers, the weak count (viewers that lost blocks plus what the test sets), and the delay and
//   flow command the test sets;
//   byes both ways: a host bye or closed host session sends 4867 to its viewers.
//
// The payloads of the Video rectangles a host sends are kept (bounded), so that a test can hand
// them to an independent decoder.
//
// A viewer whose session refuses data gets a bounded queue; past it whole blocks are dropped
// and the viewer counts as weak until its queue drains. A host block is held once and shared
// by the outboxes of its viewers (ShareOutbox); a step decides under the relay's lock what to
// send and hands it over after letting the lock go, and a few sender threads (ShareSenders)
// send it, so that neither the worker nor a test waits for a send. On request it refuses or ignores
// logins, answers with replies of a wrong length, leaves out, reorders or oversizes pieces
// toward viewers, cuts a viewer's handshake, sends any block to the viewers, or a bye to the
// host. Every length is checked before a byte is read; what it receives is recorded (bounded).
#pragma once

#include "frameclient/IComponentFactory.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/common/LoopbackSessionHost.h"
#include "testbed/common/TcpRelay.h"
#include "testbed/share/BlockBuffers.h"
#include "testbed/share/ShareOutbox.h"
#include "testbed/share/ShareRfb.h"
#include "testbed/share/ShareSenders.h"
#include "testbed/share/ShareWire.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testbed::share {

enum class ShareFault
{
    None,
    RefuseLogins,      // every login answered with refuseResult
    Silent,            // logins get no reply at all
    WrongLengthReplies, // login replies one byte too long
    MissingPiece,      // toward viewers: the second piece of a block is left out
    ReorderedPieces,   // toward viewers: a block's pieces go out last first
    OversizedPieces,   // toward viewers: pieces carry 64,513 bytes of payload
    CutHandshake,      // a viewer gets the version line, then its session is closed
};

struct ShareBehaviour
{
    ShareFault fault = ShareFault::None;
    uint16_t refuseResult = 1;
    uint8_t serverVersion = 1;
    bool dropUpdateRequests = false;
    // Reported in every 4869 (the weak count adds the viewers that lost blocks).
    uint16_t weakCount = 0;
    uint16_t avgDelay = 0;
    uint16_t flowCmd = 0;
    // Bytes a viewer's queue may hold while its session refuses data.
    size_t viewerQueueBytes = 8u << 20;
};

// One received message: the session, its type (0 when too short to have one), its length.
struct ShareRecord
{
    uint16_t session = 0;
    uint16_t type = 0;
    uint32_t length = 0;
};

class ShareTestServer : private common::LoopbackSessionHost
{
public:
    static constexpr uint16_t kDefaultAppID = 9;
    // Received messages kept; the rest are counted.
    static constexpr size_t kKeepAtMost = 4096;
    // Bytes of Video payloads kept per host.
    static constexpr size_t kKeepVideoBytes = 64u << 20;

    ShareTestServer() = default;
    ~ShareTestServer() override;

    // Its own session manager, the application id registered, a loopback TCP port (behind a
    // relay of its own, so that a viewer can be paused) and a UDP port for reliable-UDP
    // sessions. False when any step fails.
    bool Start(IComponentFactory* factory, uint16_t appID = kDefaultAppID);
    void Stop();

    std::string TcpLink() const { return "TCP:127.0.0.1:" + std::to_string(m_tcpPort) + ";"; }
    // The session layer's own TCP listen, with no pausable path in front: as a deployed relay
    // is reached. PauseViewer has no hold on a viewer that comes in here.
    std::string DirectTcpLink() const { return "TCP:127.0.0.1:" + std::to_string(m_sessionPort) + ";"; }
    std::string KcpLink() const { return "KCP:127.0.0.1:" + std::to_string(m_udpPort) + ";"; }
    std::string Link() const { return TcpLink() + KcpLink(); }
    uint16_t AppID() const { return m_appID; }

    // Logins for this identifier are checked against this code.
    void RegisterShare(const GUID& share, uint32_t checkCode);
    void SetBehaviour(const ShareBehaviour& behaviour);

    // The one-second feedback: the worker calls it with the steady clock unless a test took
    // the clock (UseManualClock) and calls it itself.
    void UseManualClock();
    void Tick(uint64_t nowMs);

    // Whether the host of this share finished its handshake; viewers that finished theirs.
    bool HostReady(const GUID& share, uint32_t hostUser);
    size_t ReadyViewers(const GUID& share, uint32_t hostUser);
    uint16_t WeakViewers(const GUID& share, uint32_t hostUser);
    // Blocks of the host the relay took after the handshake.
    uint64_t HostBlocksRelayed(const GUID& share, uint32_t hostUser);
    // Blocks dropped for this viewer while its session refused data.
    uint64_t DroppedBlocks(uint32_t viewerUser);
    // The Video rectangles' payloads (header byte, frame) the host sent after its handshake, in
    // order, up to kKeepVideoBytes; those beyond are counted in *leftOut when given.
    std::vector<Bytes> VideoPayloads(const GUID& share, uint32_t hostUser, uint64_t* leftOut = nullptr);

    // A block to every ready viewer of the share, as if the host had sent it.
    bool SendToViewers(const GUID& share, uint32_t hostUser, const Bytes& block);
    // 4865 to the host of the share.
    bool SendHostBye(const GUID& share, uint32_t hostUser);
    // Stops (or resumes) carrying the viewer's bytes to the relay, acknowledgements included,
    // so its session's send window fills (TCP viewers only).
    void PauseViewer(uint32_t viewerUser, bool paused);

    std::vector<ShareRecord> Records();
    uint64_t RecordsLeftOut();
    uint32_t Malformed();

    // Waits until done() holds, looking again after every change; false after timeoutMs.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);

private:
    using ShareId = std::pair<ShareKey, uint32_t>; // identifier, host user
    // One side of a share: what the relay sends it and collects from it.
    struct Peer
    {
        bool isHost = false;
        uint32_t user = 0;
        ShareKey share;
        uint32_t hostUser = 0; // a viewer's RemoteUserID
        bool loggedIn = false;
        bool ready = false; // handshake done
        std::shared_ptr<ShareOutbox> outbox;
        PieceCollector collector{16u << 20};
        HostHandshake hostHandshake;     // the host's
        ViewerHandshake viewerHandshake; // a viewer's
        bool greeted = false;            // a viewer's handshake has begun

        ShareId Share() const { return {share, isHost ? user : hostUser}; }
    };
    struct Host
    {
        uint16_t session = 0;
        Bytes serverInit;
        std::optional<Bytes> pixelFormat;
        uint64_t blocks = 0;
        std::vector<Bytes> videoPayloads;
        size_t videoBytes = 0;
        uint64_t videoLeftOut = 0;
    };
    // What a step decided to send, in order, done once the relay's lock is let go.
    struct Outgoing
    {
        enum class Kind
        {
            Block,   // through the peer's outbox
            Resume,  // the peer's outbox, after its session said it takes data again
            Message, // a fixed message, sent at once
            Close,   // once the peer's outbox has sent what it holds
        };
        struct Action
        {
            Kind kind;
            uint16_t session = 0;
            std::shared_ptr<ShareOutbox> outbox;
            SharedBlock block;
            PieceShape shape = PieceShape::Whole;
            size_t boundBytes = 0;
            ShareId share; // told when the peer's weak state changes
            Bytes message;
        };
        std::vector<Action> actions;
    };

    void Run() override;
    // When the hosts' next feedback is due on the steady clock; none without a host, or when
    // a test took the clock.
    std::optional<std::chrono::steady_clock::time_point> NextFeedback(uint64_t nowMs);
    void OnManagerStopping() override;
    void Drain(uint16_t session);
    void Closed(uint16_t session, Outgoing& out);
    void HandleMessage(uint16_t session, const uint8_t* p, uint32_t n, Outgoing& out);
    // 0 when the identifier is registered with this code, else the refusal (under the lock).
    uint16_t LoginCheck(const ShareKey& share, uint32_t code) const;
    // A login reply, one byte too long when the test asks for wrong lengths.
    void SendLoginReply(uint16_t session, Bytes reply, Outgoing& out);
    void HostLogin(uint16_t session, const uint8_t* p, Outgoing& out);
    void ViewLogin(uint16_t session, const uint8_t* p, Outgoing& out);
    void HostBlock(Peer& host, const SharedBlock& block, Outgoing& out);
    void ViewerBlock(uint16_t session, Peer& viewer, const SharedBlock& block, Outgoing& out);
    void HostGone(const ShareId& id, Outgoing& out);
    void Greet(uint16_t session, Peer& viewer, Outgoing& out);
    void SendReply(uint16_t session, Bytes reply, Outgoing& out);
    void SendBlock(const Peer& peer, SharedBlock block, Outgoing& out);
    void SendFeedback(const ShareId& id, Outgoing& out);
    // Does what the step decided, without the lock; feedback follows a weak state that changed.
    void Dispatch(Outgoing& out);
    // A sender drained a weak peer's queue (or the peer lost a block): the host hears of it.
    void WeakChanged(const std::shared_ptr<ShareOutbox>& outbox);
    std::vector<uint16_t> ViewersOf(const ShareId& id, bool readyOnly);
    void Changed();

    uint16_t m_appID = 0;
    uint16_t m_tcpPort = 0; // the relay's
    uint16_t m_sessionPort = 0;
    uint16_t m_udpPort = 0;
    std::unique_ptr<common::TcpRelay> m_relay;
    WBASE_NOTIFY m_notify{};
    std::unique_ptr<ShareSenders> m_senders;
    // The hosts' blocks are collected into buffers kept from earlier blocks.
    std::shared_ptr<BlockBuffers> m_blockBuffers = BlockBuffers::Create(32u << 20);

    std::mutex m_stateMutex; // guards everything below; never held while sending
    ShareBehaviour m_behaviour;
    std::map<ShareKey, uint32_t> m_checkCodes;
    std::map<uint16_t, Peer> m_peers;
    std::map<ShareId, Host> m_hosts;
    std::vector<ShareRecord> m_records;
    uint64_t m_recordsLeftOut = 0;
    uint32_t m_malformed = 0;
    bool m_manualClock = false;
    uint64_t m_lastFeedbackMs = 0;
    bool m_feedbackRunning = false; // the worker keeps the period: a host is there, no manual clock
    uint64_t m_generation = 0;
    std::condition_variable m_changed;
};

} // namespace testbed::share
