// The loopback room server: an application of the session layer under the room's application
// id. It admits participants by the meeting login (6501: progress 6617, then the reply 6601
// with the room a test set), after checking the room id, the front server's token and the room
// password (8457 when one is needed and missing or wrong); 6505 ends the participant of that
// session. Every request it receives is kept for the test to read back, once it has been acted
// on (its pushes sent), so that waiting for it in the log means "handled". On request it refuses
// logins, stays silent, answers with malformed bytes or closes the session instead.
//
// In the meeting it keeps each participant's record and answers the in-meeting requests with
// the pushes the clients expect (RoomRequests.cpp says which, and who may ask); relays (6700)
// go to their destinations with SrcUserID set to the sender's own id, as a conference server
// must: the clients decide by that id whether the sender may ask what it asks. Tests
// add scripted participants (RoomPuppet) that go through the same checks and pushes as a
// client, say goodbye to a participant (its session closed) or cut its transport so that its
// session reconnects.
//
// A test drives it like this:
//
//     RoomTestServer room;
//     room.Start(factory, roomAppID);
//     room.SetRoom(preset.room);                  // or any MeetingRoom
//     … the client enters …
//     room.WaitFor([](const RoomServerLog& log) { return log.Has(6517); });
//     room.Log().requests                         // what the client sent, in order
#pragma once

#include "frameclient/IComponentFactory.h"
#include "testbed/common/LoopbackSessionHost.h"
#include "testbed/common/SessionOutboxes.h"
#include "testbed/common/TcpRelay.h"
#include "testbed/room/GroupRooms.h"
#include "testbed/room/MeetingRoom.h"
#include "testbed/room/RoomParticipant.h"
#include "testbed/room/RoomPuppet.h"
#include "testbed/room/RoomRequest.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testbed::room {

// Results this server answers with where the protocol leaves the value to the server.
constexpr int32_t kResultNeedRoomPassword = 8457; // the client asks its user for the password
constexpr int32_t kResultBadToken = 8470;         // not the token the front server issued
constexpr int32_t kResultWrongRoom = 8471;        // a login for a room this server does not hold
constexpr int32_t kResultWrongChairPassword = 8472; // 6611 for a chair request without the password

struct RoomBehaviour
{
    enum class Login
    {
        Normal,
        Refuse,    // 6601 with refuseResult
        Silent,    // answers nothing
        Malformed, // two payloads that are no command (an unknown flag byte, then no XML)
        Close,     // closes the session instead of the reply
    };
    Login login = Login::Normal;
    int32_t refuseResult = 8480;
    bool sendProgress = true;  // 6617 before the reply (and before a close)
    size_t keepAtMost = 4096;  // requests kept; later ones are only counted
};

struct RoomServerLog
{
    std::vector<RoomRequest> requests;
    uint32_t requestsDropped = 0; // past keepAtMost, or not a command at all
    std::vector<uint32_t> admitted; // user ids, in the order their logins succeeded
    std::vector<uint32_t> ended;    // user ids whose participation 6505 ended
    // User ids dropped because their transport was lost and did not come back in time.
    std::vector<uint32_t> lost;
    // User ids dropped because their session left more unread than its queue holds.
    std::vector<uint32_t> tooSlow;
    uint32_t sessionsAccepted = 0;
    uint32_t sessionsClosed = 0; // by the client
    uint32_t sessionsReconnected = 0; // a client came back on a new transport
    // Requests the server would not carry out: "<id> from <user>: <why>", in order.
    std::vector<std::string> refused;
    // What the server delivered to each puppet, in order, by user id (keepAtMost each).
    std::map<uint32_t, std::vector<RoomRequest>> delivered;
    // The requests of that command id, in order.
    std::vector<RoomRequest> Of(uint16_t id) const;
    bool Has(uint16_t id) const;
};

// Who sent a request: the session it came on (0 for a puppet) and the participant admitted on
// it (0 when none).
struct RoomSender
{
    uint16_t session = 0;
    uint32_t userID = 0;
};

class RoomTestServer;
class RoomPuppet;

// Handles one request; false leaves it to the server's own handling. Requests are handled one at
// a time, on the server's worker or, for a puppet, on the thread that drives it, never under the
// server's state lock; a handler may read records, push and reply, but not say goodbye, cut a
// transport or drive a puppet (those wait for the request being handled).
using RoomRequestHandler =
    std::function<bool(RoomTestServer& server, const RoomSender& sender, const conf::ReceivedCommand& command,
                       const std::vector<uint8_t>& payload)>;

// What the room tells its media server as it grants or takes back a participant's audio or
// video: that participant may now send that source (granted) or may no longer.
using MediaGrantHook = std::function<void(uint32_t userID, MediaSource source, bool granted)>;

// What the room tells as it takes a participant out on its own (its transport lost past the
// grace, or further behind than its queue holds): that participant and why, in words.
using DropNotice = std::function<void(uint32_t userID, const std::string& why)>;

class RoomTestServer : private common::LoopbackSessionHost
{
public:
    RoomTestServer() = default;
    ~RoomTestServer() override;

    // Creates its own session manager through the factory, registers the room application id
    // and listens on the loopback address (port 0: a free port), through a relay of its own.
    bool Start(IComponentFactory* factory, uint16_t roomAppID, uint16_t port = 0);
    void Stop();

    std::string AddressLink() const { return m_link; }
    uint16_t Port() const { return m_port; }
    uint16_t AppID() const { return m_appID; }

    void SetRoom(const MeetingRoom& room);
    void SetBehaviour(const RoomBehaviour& behaviour);
    RoomServerLog Log();
    // The user id admitted on each open session.
    std::map<uint16_t, uint32_t> Participants();
    // Sends a push to the session of that admitted participant (0: every admitted participant).
    // The number of sessions it went to.
    size_t Push(uint32_t userID, const std::vector<uint8_t>& payload);
    // Waits until `done` holds for the log (or the time is up).
    bool WaitFor(const std::function<bool(const RoomServerLog&)>& done, int milliseconds = 10000);
    // The meeting's group rooms, hosted by this server under room ids of their own.
    GroupRooms& Groups() { return m_groupRooms; }

    // --- In the meeting ----------------------------------------------------------------
    // The record that user gets when admitted; without one it is made from the login and the
    // room's "UserInfo" values.
    void SetParticipant(const ParticipantRecord& record);
    // The room's members, listed to 6503 when they are not in the room.
    void SetMembers(const std::vector<ParticipantRecord>& members);
    // The password a 6511 must carry to make its sender chair; empty: nobody becomes chair so.
    void SetChairPassword(const std::string& password);
    // Tells `hook` each change of the sources the room grants its clients by their states (a
    // participant's audio or video state becoming 2 or leaving it, a granted channel removed, a
    // participant gone), starting with what is granted now. Puppets play no media through the
    // room: their states are left out. The hook is called on the thread that handled the change,
    // one change at a time and in the order the room made them; it must not call back into the
    // room server.
    void SetMediaGrantHook(MediaGrantHook hook);
    // Tells `notice` each participant the room takes out on its own, on the server's worker,
    // before the room hears of the departure; it must not call back into the room server.
    void SetDropNotice(DropNotice notice);
    // Handles that request id in place of the server's own handling (groups of rooms hook in
    // here); an empty handler gives the id back to the server.
    void SetRequestHandler(uint16_t id, RoomRequestHandler handler);

    std::optional<ParticipantRecord> Record(uint32_t userID);
    // Every participant in the room, by user id.
    std::vector<ParticipantRecord> Records();
    // Sends to every participant that is ready (sent 6517), except `except` (0: nobody).
    size_t PushToRoom(const std::vector<uint8_t>& payload, uint32_t except = 0);
    // Sends to whoever sent a request: its session, admitted or not, or its puppet.
    void Reply(const RoomSender& sender, const std::vector<uint8_t>& payload);

    // Closes the participant's session, as a server that says goodbye; false when none.
    bool Bye(uint32_t userID);
    // Breaks the TCP connection under the participant's session: the session itself stays, and
    // the client reconnects (the server's own cut is waited for however long it takes, whatever
    // SetLostTransportGrace says). False when there is no such connection.
    bool CutTransport(uint32_t userID);
    // Breaks the connection as a client that ended without a goodbye (its process killed) does:
    // the server did not cause it, so the grace below applies. False when there is no connection.
    bool LoseTransport(uint32_t userID);
    // A participant whose transport is lost, not by CutTransport, and not back within `grace`
    // has left: its session is closed and the room told (6605), as for a goodbye. Without a
    // grace (the default) the session layer's own reconnect period decides, minutes long.
    void SetLostTransportGrace(std::optional<std::chrono::milliseconds> grace);
    // While set, clients cannot connect (or reconnect a cut session): the server's path is down.
    void RefuseConnections(bool refuse);
    // Stops (or resumes) carrying what the participant's client sends, its acknowledgements
    // included, as a client that no longer reads: the server's sends to it soon wait in its
    // queue. False when there is no such connection.
    bool StallTransport(uint32_t userID, bool stalled);

    // A scripted participant, admitted now; it is in the room's lists once it joins.
    RoomPuppet AddPuppet(const ParticipantRecord& record);
    // A request as the puppet sends it: handled as a client's.
    void PuppetRequest(uint32_t userID, const std::vector<uint8_t>& payload);

private:
    struct Participant
    {
        ParticipantRecord record;
        uint16_t session = 0; // 0: a puppet
        bool ready = false;   // sent 6517: gets the room's pushes
    };
    // One push to one participant, sent once the state lock is let go.
    using Outbox = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;
    using Handler = void (RoomTestServer::*)(const RoomSender&, const conf::ReceivedCommand&,
                                             const std::vector<uint8_t>&);

    void Dispatch(const RoomSender& sender, const conf::ReceivedCommand& command,
                  const std::vector<uint8_t>& payload);
    void Deliver(const Outbox& outbox);
    void Deliver(uint32_t userID, const std::vector<uint8_t>& payload);
    void Refuse(const RoomSender& sender, uint16_t id, const std::string& why);
    // Under the state lock: the participant admitted on that session, null when none.
    Participant* BySession(uint16_t session);
    Participant* ByUser(uint32_t userID);
    // Under the state lock: the departure of a participant, told to the room.
    void Depart(uint32_t userID, Outbox& outbox);
    void AddToRoom(const std::vector<uint8_t>& payload, uint32_t except, Outbox& outbox);
    // The room, and the sender too while it is not ready yet.
    void AddToRoomAndSender(const std::vector<uint8_t>& payload, uint32_t sender, Outbox& outbox);
    // Under the dispatch lock, not the state lock: tells the media grant hook what changed in the
    // granted sources since it was last told.
    void FollowMediaGrants();
    // Keeps what a puppet was sent.
    void RecordDelivery(uint32_t userID, const std::vector<uint8_t>& payload);

    // The in-meeting requests (RoomRequests.cpp).
    static const std::map<uint16_t, Handler>& Handlers();
    void OnReady(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnMembers(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnLogout(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnKick(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnCloseRoom(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnChannels(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnStates(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnRoomSettings(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnChairRight(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnChat(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnLayout(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnDepartments(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void OnRelay(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);

    void Run() override;
    void Drain(uint16_t session);
    // The session's transport went (true) or came back (false).
    void TransportLost(uint16_t session, bool lost);
    // Under the queue mutex: the sessions whose grace ran out, taken off the watch.
    std::vector<uint16_t> TakeLostPastGrace();
    // The user id of the session's participant, noted in `record` of the log and told to the
    // drop notice with `why`; 0 without one.
    uint32_t NoteDropped(uint16_t session, std::vector<uint32_t> RoomServerLog::*record, const std::string& why);
    void DropLost(uint16_t session);
    bool BreakTransport(uint32_t userID, bool byServer);
    // The local port of the relay's connection under the participant's session (and that
    // session), 0 when none.
    uint16_t RelayPortOf(uint32_t userID, uint16_t* session = nullptr);
    // A session whose queue overflowed: the worker ends its participant.
    void TooSlow(uint16_t session);
    void DropTooSlow(uint16_t session);
    void HandleCommand(uint16_t session, const uint8_t* data, size_t length);
    void OnLogin(const RoomSender&, const conf::ReceivedCommand&, const std::vector<uint8_t>&);
    void HandleLogin(uint16_t session, const conf::ReceivedCommand& command, int32_t result, const MeetingRoom& room,
                     const RoomBehaviour& behaviour);
    ParticipantRecord AdmittedRecord(const conf::ReceivedCommand& login, const MeetingRoom& room);
    // Never waits for the session: what its window cannot take waits in its outbox.
    void Send(uint16_t session, const std::vector<uint8_t>& payload);

    uint16_t m_appID = 0;
    uint16_t m_port = 0;
    std::unique_ptr<common::TcpRelay> m_relay; // in front of the session layer's listen
    std::string m_link;
    WBASE_NOTIFY m_notify{};

    std::mutex m_dispatchMutex; // one request at a time, so its pushes leave in order
    std::mutex m_stateMutex;    // everything below
    MeetingRoom m_room;
    RoomBehaviour m_behaviour;
    RoomServerLog m_log;
    std::map<uint32_t, Participant> m_users; // by user id
    std::map<uint32_t, ParticipantRecord> m_presetRecords;
    std::vector<ParticipantRecord> m_members;
    std::string m_chairPassword;
    std::map<uint16_t, RoomRequestHandler> m_extraHandlers;
    MediaGrantHook m_mediaGrants;
    DropNotice m_dropNotice;
    std::map<uint32_t, std::set<MediaSource>> m_toldGrants; // what the hook was told, by user id

    // Guarded by m_queueMutex, which the worker waits on: transports lost and when each one's
    // grace runs out, and the sessions whose transport the server cut itself.
    std::optional<std::chrono::milliseconds> m_lostGrace;
    std::map<uint16_t, std::chrono::steady_clock::time_point> m_lostUntil;
    std::set<uint16_t> m_cutByServer;
    std::set<uint16_t> m_tooSlow;

    common::SessionOutboxes m_outboxes; // guarded by its own lock

    GroupRooms::Host GroupHost();
    GroupRooms m_groupRooms{GroupHost()}; // guarded by its own lock
};

} // namespace testbed::room
