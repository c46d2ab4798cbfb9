/*
 * Runs the room on one worker thread: Run takes the sessions with news, Drain reads their events,
 * and HandleCommand passes each readable command the group rooms do not take to Dispatch, which
 * picks the handler. Handlers change the participants' table under m_stateMutex, collect the
 * pushes in an Outbox and deliver them after releasing it. m_dispatchMutex keeps requests and
 * departures one at a time and is taken before m_stateMutex, not after it. m_queueMutex guards
 * what the worker waits for. Participants with session 0 are puppets: their requests enter through
 * PuppetRequest, and their pushes are recorded in the log instead of sent.
 */
#include "testbed/room/RoomTestServer.h"

#include "testbed/common/TcpRelay.h"
#include "testbed/conf/ConfWire.h"
#include "testbed/room/RoomPuppet.h"
#include "testbed/room/RoomReply.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <type_traits>

namespace testbed::room {

std::vector<RoomRequest> RoomServerLog::Of(uint16_t id) const
{
    std::vector<RoomRequest> found;
    for (const RoomRequest& request : requests)
        if (request.id == id)
            found.push_back(request);
    return found;
}

bool RoomServerLog::Has(uint16_t id) const
{
    for (const RoomRequest& request : requests)
        if (request.id == id)
            return true;
    return false;
}

RoomTestServer::~RoomTestServer()
{
    Stop();
}

bool RoomTestServer::Start(IComponentFactory* factory, uint16_t roomAppID, uint16_t port)
{
    if (!OpenManager(factory))
        return false;
    m_appID = roomAppID;
    CallbackNotify(m_notify, &LoopbackSessionHost::QueueSession, static_cast<LoopbackSessionHost*>(this));
    uint16_t sessionPort = 0;
    if (m_manager->RegisterApplication(roomAppID, &m_notify, 0) != S_OK || (sessionPort = ListenTcp(0)) == 0)
    {
        Stop();
        return false;
    }
    // Clients come in through a relay of our own, so that one participant's connection can be
    // broken under its session while the session layer keeps its sockets to itself.
    m_relay = std::make_unique<common::TcpRelay>(inet_addr("127.0.0.1"), sessionPort, port);
    if (m_relay->Port() == 0)
    {
        Stop();
        return false;
    }
    // Clients must be given the relay's port, not sessionPort, or their connections could not be
    // broken by the test. The link is complete before the worker starts.
    port = m_relay->Port();
    m_port = port;
    m_link = "TCP:127.0.0.1:" + std::to_string(port) + ";";
    StartWorker();
    return true;
}

void RoomTestServer::Stop()
{
    // Start also comes here when it fails halfway, so m_relay may still be null; resetting it then
    // does nothing.
    StopHost();
    m_relay.reset();
    m_outboxes.Clear();
}

void RoomTestServer::SetRoom(const MeetingRoom& room)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_room = room;
}

void RoomTestServer::SetBehaviour(const RoomBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_behaviour = behaviour;
}

RoomServerLog RoomTestServer::Log()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_log;
}

std::map<uint16_t, uint32_t> RoomTestServer::Participants()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    std::map<uint16_t, uint32_t> sessions;
    // Puppets are left out: they all have session 0 and would overwrite each other under that one
    // key.
    for (const auto& [id, participant] : m_users)
        if (participant.session != 0)
            sessions[participant.session] = id;
    return sessions;
}

bool RoomTestServer::WaitFor(const std::function<bool(const RoomServerLog&)>& done, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition gets a copy of the log and runs with no lock held, so it may call the server
    // itself. It is tested before the deadline is, so even a wait of 0 ms tests it once.
    while (!done(Log()))
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The worker's loop. It sleeps until a session has events, one is marked too slow, or the earliest
// grace period ends, then handles what it found with the queue unlocked.
void RoomTestServer::Run()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (!m_quit)
    {
        const auto woken = [&] { return m_quit || !m_pending.empty() || !m_tooSlow.empty(); };
        if (m_lostUntil.empty())
            m_cv.wait(lock, woken);
        else
        {
            // With losses due in 300 ms and 80 ms the wait ends after 80 ms at the latest; the
            // other one is found again on a later pass.
            auto first = m_lostUntil.begin()->second;
            for (const auto& [session, until] : m_lostUntil)
                first = std::min(first, until);
            m_cv.wait_until(lock, first, woken);
        }
        std::set<uint16_t> sessions;
        // Swapped out whole, so sessions queued while this batch is handled land in the emptied
        // set and make the next wait return at once.
        sessions.swap(m_pending);
        const std::vector<uint16_t> lost = TakeLostPastGrace();
        std::set<uint16_t> slow;
        slow.swap(m_tooSlow);
        // Must be released here: Drain and the drops reach TransportLost and TooSlow, which lock
        // m_queueMutex themselves, and a std::mutex cannot be locked twice by one thread.
        lock.unlock();
        for (uint16_t session : sessions)
            Drain(session);
        for (uint16_t session : lost)
            DropLost(session);
        for (uint16_t session : slow)
            DropTooSlow(session);
        lock.lock();
    }
}

// Removes and returns the sessions whose grace has run out, one that ends exactly now included.
// The caller holds m_queueMutex. Removal means each loss is acted on once.
std::vector<uint16_t> RoomTestServer::TakeLostPastGrace()
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<uint16_t> past;
    for (auto it = m_lostUntil.begin(); it != m_lostUntil.end();)
    {
        if (it->second > now)
        {
            ++it;
            continue;
        }
        past.push_back(it->first);
        it = m_lostUntil.erase(it);
    }
    return past;
}

// Starts the grace period when a session's transport breaks and ends it when the transport is back
// or the session is closed. The state lock is released before the queue lock is taken, so the two
// are not nested here. Drain calls this on the worker, so Run sees a new deadline at its next wait
// without being notified.
void RoomTestServer::TransportLost(uint16_t session, bool lost)
{
    bool participant = false;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        participant = BySession(session) != nullptr;
    }
    std::lock_guard<std::mutex> queue(m_queueMutex);
    if (!lost)
    {
        // Both marks go, so a later loss, or a later session with the same number, starts afresh.
        m_lostUntil.erase(session);
        m_cutByServer.erase(session);
        return;
    }
    // Only a participant's loss is timed, only while a grace is set, and not when CutTransport
    // broke the connection on purpose.
    if (participant && m_lostGrace && m_cutByServer.count(session) == 0)
        m_lostUntil[session] = std::chrono::steady_clock::now() + *m_lostGrace;
}

// Logs a forced departure and tells the test's notice. `record` picks the log's list, such as
// &RoomServerLog::lost. Returns 0 when the session has no participant with an id, and then nothing
// is logged or told.
uint32_t RoomTestServer::NoteDropped(uint16_t session, std::vector<uint32_t> RoomServerLog::*record,
                                     const std::string& why)
{
    uint32_t userID = 0;
    DropNotice notice;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        const Participant* participant = BySession(session);
        if (!participant || participant->record.userID == 0)
            return 0;
        userID = participant->record.userID;
        (m_log.*record).push_back(userID);
        notice = m_dropNotice;
    }
    // Called from a copy and without the lock, so the notice may ask the server for its log or
    // records. The participant is still in the table at this point.
    if (notice)
        notice(userID, why);
    return userID;
}

void RoomTestServer::DropLost(uint16_t session)
{
    if (const uint32_t userID = NoteDropped(session, &RoomServerLog::lost, "its transport was lost and not back within the grace");
        userID != 0)
        Bye(userID);
}

// Only marks the session and wakes the worker. Send can run inside a handler, with m_dispatchMutex
// held, and dropping the participant there would have Bye lock that mutex a second time.
void RoomTestServer::TooSlow(uint16_t session)
{
    {
        std::lock_guard<std::mutex> queue(m_queueMutex);
        m_tooSlow.insert(session);
    }
    m_cv.notify_one();
}

void RoomTestServer::DropTooSlow(uint16_t session)
{
    // Bye closes the session itself; the CloseSession below is for a session that has no
    // participant or whose participant left in the meantime.
    const uint32_t userID =
        NoteDropped(session, &RoomServerLog::tooSlow, "it fell further behind than its queue holds");
    // A session without a participant has nothing to tell the room: it is only closed.
    if (userID == 0 || !Bye(userID))
        m_manager->CloseSession(session);
}

void RoomTestServer::SetLostTransportGrace(std::optional<std::chrono::milliseconds> grace)
{
    // Counts for losses from now on: deadlines already running keep their time. Without a value, a
    // lost transport sets no deadline at all.
    std::lock_guard<std::mutex> queue(m_queueMutex);
    m_lostGrace = grace;
}

// Handles a session's waiting events in their order until none is left. Each event is freed only
// after its case, because HandleCommand reads the payload straight from it.
void RoomTestServer::Drain(uint16_t session)
{
    while (SESSION_EVENT2* event = m_manager->GetSessionEvent(session))
    {
        switch (event->dwEvent)
        {
        case SESSION_EVENT_ACCEPTED:
        {
            // Only counted: a session becomes a participant by its login, not by connecting.
            std::lock_guard<std::mutex> guard(m_stateMutex);
            ++m_log.sessionsAccepted;
            break;
        }
        case SESSION_EVENT_DATA:
            HandleCommand(session, event->pData, event->dwDataLen);
            break;
        case SESSION_EVENT_RECONNECTING:
            TransportLost(session, true);
            break;
        case SESSION_EVENT_SEND_READY:
            // The session takes data again, so the pushes that Send had to leave in its queue can
            // go on.
            m_outboxes.Resume(m_manager, session);
            break;
        case SESSION_EVENT_RECONNECTED:
        {
            TransportLost(session, false);
            std::lock_guard<std::mutex> guard(m_stateMutex);
            ++m_log.sessionsReconnected;
            break;
        }
        case SESSION_EVENT_CLOSED:
        {
            Outbox outbox;
            {
                // Held over the departure and the grants that end with it, so no handler loses its
                // sender midway. After Bye, or when the user has logged in again on another
                // session, the table no longer names this session and nobody departs.
                std::lock_guard<std::mutex> dispatch(m_dispatchMutex);
                {
                    std::lock_guard<std::mutex> guard(m_stateMutex);
                    ++m_log.sessionsClosed;
                    // A participant whose session ends has left, whether it said so or not.
                    if (Participant* participant = BySession(session))
                        Depart(participant->record.userID, outbox);
                }
                FollowMediaGrants();
            }
            m_outboxes.Drop(session);
            Deliver(outbox);
            TransportLost(session, false); // nothing left to wait for
            m_groupRooms.SessionClosed(session);
            m_manager->CloseSession(session);
            break;
        }
        default:
            break;
        }
        m_manager->FreeSessionEvent(session, event);
    }
}

// Acts on one payload from a client, then logs it. A full log does not stop a request from being
// handled: with keepAtMost 100, the 101st is dispatched all the same and only counted as dropped.
void RoomTestServer::HandleCommand(uint16_t session, const uint8_t* data, size_t length)
{
    std::optional<conf::ReceivedCommand> command = conf::UnpackCommand(data, length);
    // The group rooms answer their own requests and logins; the request is still kept below.
    const bool groupTaken = command && m_groupRooms.Handle(session, *command);
    if (command && !groupTaken)
    {
        // The user id stays 0 for a session that has not logged in; Dispatch then lets only a
        // login or a logout through to the built-in handlers.
        RoomSender sender{session, 0};
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            if (const Participant* participant = BySession(session))
                sender.userID = participant->record.userID;
        }
        Dispatch(sender, *command, std::vector<uint8_t>(data, data + length));
    }
    // Kept once acted on: a test that finds the request in the log finds it handled, its
    // pushes sent and the behaviour it met used up.
    std::lock_guard<std::mutex> guard(m_stateMutex);
    // A client cannot make the server hold more than keepAtMost requests.
    if (!command || m_log.requests.size() >= m_behaviour.keepAtMost)
        ++m_log.requestsDropped;
    else
        m_log.requests.push_back(RecordRequest(session, *command));
}

// Takes a puppet's request the way of a client's, from unpacking to the handlers. An unreadable
// payload, or a user who is not a puppet here, is ignored without a trace in the log.
void RoomTestServer::PuppetRequest(uint32_t userID, const std::vector<uint8_t>& payload)
{
    std::optional<conf::ReceivedCommand> command = conf::UnpackCommand(payload.data(), payload.size());
    if (!command)
        return;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        const Participant* participant = ByUser(userID);
        if (!participant || participant->session != 0)
            return; // not a puppet of this server
    }
    Dispatch(RoomSender{0, userID}, *command, payload);
    // Kept once acted on, as a client's request is.
    std::lock_guard<std::mutex> guard(m_stateMutex);
    if (m_log.requests.size() < m_behaviour.keepAtMost)
        m_log.requests.push_back(RecordRequest(0, *command));
}

// Sends a request first to the handler the test set for its id, then to the built-in one.
// m_dispatchMutex is held throughout, so neither kind of handler, nor the grant hook, may call
// Bye, PuppetRequest or SetMediaGrantHook: each would lock it again.
void RoomTestServer::Dispatch(const RoomSender& sender, const conf::ReceivedCommand& command,
                              const std::vector<uint8_t>& payload)
{
    std::lock_guard<std::mutex> dispatch(m_dispatchMutex);
    RoomRequestHandler extra;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        auto it = m_extraHandlers.find(command.id);
        if (it != m_extraHandlers.end())
            extra = it->second;
    }
    // The test's handler runs from a copy, without the state lock. True means it dealt with the
    // request; false passes it on to the built-in handler, if there is one.
    if (extra && extra(*this, sender, command, payload))
        return FollowMediaGrants();
    const auto& handlers = Handlers();
    auto it = handlers.find(command.id);
    if (it == handlers.end())
        return; // kept in the log, answered by nothing
    // Only the login and the logout are taken from a session without a participant. Every
    // departure holds the dispatch lock, so a sender found here stays for the handler.
    bool admitted = false;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        // Checked again because the sender was looked up before the dispatch lock was held. If
        // user 7 has since logged in on session 5, a request from session 3 no longer speaks for
        // 7. The handlers rely on this when they use ByUser(sender.userID) without a null check. A
        // puppet passes with 0 on both sides.
        admitted = sender.userID != 0 && ByUser(sender.userID) &&
                   ByUser(sender.userID)->session == sender.session;
    }
    if (!admitted && command.id != kMeetingLogin && command.id != kMeetingLogout)
    {
        Refuse(sender, command.id, "not admitted");
        return;
    }
    // A login or logout that was not admitted goes on with user 0, so it cannot act for a
    // participant; OnLogout does nothing for 0.
    RoomSender checked = sender;
    if (!admitted)
        checked.userID = 0;
    (this->*(it->second))(checked, command, payload);
    FollowMediaGrants();
}

void RoomTestServer::SetDropNotice(DropNotice notice)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_dropNotice = std::move(notice);
}

void RoomTestServer::SetMediaGrantHook(MediaGrantHook hook)
{
    std::lock_guard<std::mutex> dispatch(m_dispatchMutex);
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_mediaGrants = std::move(hook);
        // Forgetting what the former hook was told makes the call below report every grant now in
        // force to the new one. The inner lock must end first, as FollowMediaGrants takes it too.
        m_toldGrants.clear();
    }
    FollowMediaGrants();
}

// Tells the hook what changed in the clients' media grants since the last call, by comparing the
// table with m_toldGrants. Callers hold m_dispatchMutex, which keeps the hook's calls in the order
// of the changes.
void RoomTestServer::FollowMediaGrants()
{
    struct Change
    {
        uint32_t user;
        MediaSource source;
        bool granted;
    };
    // If user 7 was told to hold source A and now holds only B, this gets {7, A, false} and then
    // {7, B, true}.
    std::vector<Change> changes;
    MediaGrantHook hook;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        if (!m_mediaGrants)
            return;
        hook = m_mediaGrants;
        std::map<uint32_t, std::set<MediaSource>> now;
        // Puppets have no session and are passed over, whatever their records grant.
        for (const auto& [id, participant] : m_users)
            if (participant.session != 0)
                if (std::set<MediaSource> sources = GrantedSources(participant.record); !sources.empty())
                    now[id] = std::move(sources);
        // Taken back first, so that a source never counts twice while it moves.
        for (const auto& [user, told] : m_toldGrants)
        {
            auto held = now.find(user);
            for (const MediaSource& source : told)
                if (held == now.end() || held->second.count(source) == 0)
                    changes.push_back({user, source, false});
        }
        for (const auto& [user, held] : now)
        {
            auto told = m_toldGrants.find(user);
            for (const MediaSource& source : held)
                if (told == m_toldGrants.end() || told->second.count(source) == 0)
                    changes.push_back({user, source, true});
        }
        // Noted before the hook runs. The hook is called after the state lock is released, so it
        // may read the records.
        m_toldGrants = std::move(now);
    }
    for (const Change& change : changes)
        hook(change.user, change.source, change.granted);
}

void RoomTestServer::SetRequestHandler(uint16_t id, RoomRequestHandler handler)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    // An empty handler takes the test's own away, and the built-in one answers that id again.
    if (handler)
        m_extraHandlers[id] = std::move(handler);
    else
        m_extraHandlers.erase(id);
}

void RoomTestServer::OnLogin(const RoomSender& sender, const conf::ReceivedCommand& command,
                             const std::vector<uint8_t>&)
{
    if (sender.session == 0)
        return; // puppets are admitted by AddPuppet
    // Copied under one lock, so the checks and the reply see the same room even if the test sets
    // another meanwhile.
    MeetingRoom room;
    RoomBehaviour behaviour;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        room = m_room;
        behaviour = m_behaviour;
    }
    // The token is checked before the password, so a stranger learns nothing about the room.
    const std::optional<uint32_t> roomID = command.Number("RoomID");
    const std::optional<std::string> token = command.Value("Token");
    // The first check that fails decides: a wrong room with a wrong token gives kResultWrongRoom.
    // A room without a token admits nobody, while one without a password asks for none.
    int32_t result = 0;
    if (!roomID || *roomID != room.roomID)
        result = kResultWrongRoom;
    else if (room.token.empty() || token != room.token)
        result = kResultBadToken;
    else if (!room.password.empty() && command.Value("RoomPassword") != room.password)
        result = kResultNeedRoomPassword;
    HandleLogin(sender.session, command, result, room, behaviour);
}

// Plays the login behaviour the test set, then admits the user and replies. Silent and Malformed
// end before the progress message; Close and Refuse come after it, if it is sent.
void RoomTestServer::HandleLogin(uint16_t session, const conf::ReceivedCommand& command, int32_t result,
                                 const MeetingRoom& room, const RoomBehaviour& behaviour)
{
    using Login = RoomBehaviour::Login;
    if (behaviour.login == Login::Silent)
        return;
    if (behaviour.login == Login::Malformed)
    {
        for (const std::vector<uint8_t>& payload : conf::MalformedPayloads())
            Send(session, payload);
        return;
    }
    if (behaviour.sendProgress)
        Send(session, conf::Command(kLoginProgress).Pack());
    if (behaviour.login == Login::Close)
    {
        m_manager->CloseSession(session);
        m_outboxes.Drop(session);
        std::lock_guard<std::mutex> guard(m_stateMutex);
        if (Participant* participant = BySession(session))
            m_users.erase(participant->record.userID);
        return;
    }
    // Replaces whatever the checks found, so the client gets this result even when its login was
    // wrong in another way.
    if (behaviour.login == Login::Refuse)
        result = behaviour.refuseResult;
    // A login without a UserID counts as user 0, whose later requests Dispatch refuses as not
    // admitted.
    const uint32_t userID = command.Number("UserID").value_or(0);
    // The participant learns its own name as the others will see it.
    MeetingRoom told = room;
    if (result == 0)
    {
        // Admitted before the reply leaves, so a client that has the reply finds itself here.
        ParticipantRecord record = AdmittedRecord(command, room);
        std::lock_guard<std::mutex> guard(m_stateMutex);
        // A record from SetParticipant replaces the one made from the login as a whole; the two
        // are not merged.
        auto preset = m_presetRecords.find(userID);
        if (preset != m_presetRecords.end())
            record = preset->second;
        record.userID = userID;
        // A second login of the same user takes the place of the first.
        m_users[userID] = Participant{record, session, false};
        // The new participant is not ready yet: pushes to the room pass it by until its 6517.
        m_log.admitted.push_back(userID);
        if (!record.displayName.empty())
            told.user.Set("DisplayName", record.displayName);
    }
    const std::unique_ptr<conf::Command> reply = LoginReply(told, result);
    Send(session, reply->Pack(reply->Text().size() > conf::kCompressAbove));
}

// Makes the record from what the login says of the user, then lets the room's own values for the
// user take precedence.
ParticipantRecord RoomTestServer::AdmittedRecord(const conf::ReceivedCommand& login, const MeetingRoom& room)
{
    ParticipantRecord record;
    record.name = login.Value("UserName").value_or("");
    record.userType = static_cast<uint8_t>(login.Number("UserType").value_or(0));
    record.terminalType = static_cast<int32_t>(login.Number("TerminalType").value_or(1));
    // A value the room does not give leaves the field as it is; text that does not start with a
    // number becomes 0.
    auto number = [&](const char* name, auto& field) {
        if (std::optional<std::string> text = room.user.Get(name))
            field = static_cast<std::remove_reference_t<decltype(field)>>(std::strtol(text->c_str(), nullptr, 10));
    };
    auto text = [&](const char* name, std::string& field) { field = room.user.Get(name).value_or(field); };
    number("Right", record.right);
    number("UserLevel", record.level);
    number("Sex", record.sex);
    text("DisplayName", record.displayName);
    text("UserNodeID", record.nodeID);
    text("DeptID", record.deptID);
    text("Tel", record.tel);
    text("Mobile", record.mobile);
    text("EMail", record.email);
    // With UserName "Ann" and no DisplayName in the room, the others see "Ann".
    if (record.displayName.empty())
        record.displayName = record.name;
    return record;
}

// Pushes to one user, or with 0 to everybody in the table, ready or not, unlike PushToRoom. The
// count is of those found: one who leaves before the delivery is still counted.
size_t RoomTestServer::Push(uint32_t userID, const std::vector<uint8_t>& payload)
{
    std::vector<uint32_t> users;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        for (const auto& [id, participant] : m_users)
            if (userID == 0 || id == userID)
                users.push_back(id);
    }
    // Sent outside the lock: a full window waits for the client, which may be asking the log.
    for (uint32_t user : users)
        Deliver(user, payload);
    return users.size();
}

size_t RoomTestServer::PushToRoom(const std::vector<uint8_t>& payload, uint32_t except)
{
    Outbox outbox;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        AddToRoom(payload, except, outbox);
    }
    Deliver(outbox);
    return outbox.size();
}

// The caller holds m_stateMutex. Nothing is sent here; each ready participant but `except` gets an
// entry with its own copy of the payload, and 0 excepts nobody.
void RoomTestServer::AddToRoom(const std::vector<uint8_t>& payload, uint32_t except, Outbox& outbox)
{
    for (const auto& [id, participant] : m_users)
        if (participant.ready && id != except)
            outbox.emplace_back(id, payload);
}

// Must be called with m_stateMutex free, since each delivery locks it. Holding m_dispatchMutex is
// fine, and the handlers do.
void RoomTestServer::Deliver(const Outbox& outbox)
{
    for (const auto& [user, payload] : outbox)
        Deliver(user, payload);
}

// Finds the receiver's session at the moment of sending, so a user who left after the outbox was
// filled gets nothing.
void RoomTestServer::Deliver(uint32_t userID, const std::vector<uint8_t>& payload)
{
    uint16_t session = 0;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        const Participant* participant = ByUser(userID);
        if (!participant)
            return;
        session = participant->session;
    }
    if (session == 0)
        RecordDelivery(userID, payload);
    else
        Send(session, payload);
}

// Stands in for a puppet's connection: the payload is unpacked as a client would have to, and kept
// under the user's id. The table is not asked, so a kicked puppet still gets its 6606.
void RoomTestServer::RecordDelivery(uint32_t userID, const std::vector<uint8_t>& payload)
{
    std::optional<conf::ReceivedCommand> command = conf::UnpackCommand(payload.data(), payload.size());
    std::lock_guard<std::mutex> guard(m_stateMutex);
    // Clients' requests fill these: bounded like the requests kept.
    std::vector<RoomRequest>& inbox = m_log.delivered[userID];
    if (command && inbox.size() < m_behaviour.keepAtMost)
        inbox.push_back(RecordRequest(0, *command));
}

// Answers on the session the request came from, without looking the user up in the table.
void RoomTestServer::Reply(const RoomSender& sender, const std::vector<uint8_t>& payload)
{
    if (sender.session != 0)
        Send(sender.session, payload);
    else
        RecordDelivery(sender.userID, payload);
}

// Notes a refusal for the test, such as "6506 from 7: not the chair"; the sender is sent nothing
// by this. It locks m_stateMutex, so handlers call it after their own guard has ended.
void RoomTestServer::Refuse(const RoomSender& sender, uint16_t id, const std::string& why)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    if (m_log.refused.size() < m_behaviour.keepAtMost)
        m_log.refused.push_back(std::to_string(id) + " from " + std::to_string(sender.userID) + ": " + why);
}

// The caller holds m_stateMutex and uses the pointer only while it does, as a departure erases the
// entry. Session 0 finds nobody, because every puppet has it.
RoomTestServer::Participant* RoomTestServer::BySession(uint16_t session)
{
    if (session == 0)
        return nullptr;
    for (auto& [id, participant] : m_users)
        if (participant.session == session)
            return &participant;
    return nullptr;
}

// Same rule as for BySession: the pointer holds only under m_stateMutex. Puppets are found here
// too.
RoomTestServer::Participant* RoomTestServer::ByUser(uint32_t userID)
{
    auto it = m_users.find(userID);
    return it == m_users.end() ? nullptr : &it->second;
}

void RoomTestServer::SetParticipant(const ParticipantRecord& record)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    // Used at this user's next login; a participant already in the room keeps its present record.
    m_presetRecords[record.userID] = record;
}

void RoomTestServer::SetMembers(const std::vector<ParticipantRecord>& members)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_members = members;
}

void RoomTestServer::SetChairPassword(const std::string& password)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    // While this is empty, OnChairRight gives the chair to nobody.
    m_chairPassword = password;
}

std::optional<ParticipantRecord> RoomTestServer::Record(uint32_t userID)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    const Participant* participant = ByUser(userID);
    if (!participant)
        return std::nullopt;
    return participant->record;
}

std::vector<ParticipantRecord> RoomTestServer::Records()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    std::vector<ParticipantRecord> records;
    for (const auto& [id, participant] : m_users)
        records.push_back(participant.record);
    return records;
}

RoomPuppet RoomTestServer::AddPuppet(const ParticipantRecord& record)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    // Session 0 marks the puppet, and it is not ready: the room is told of it only after its 6517.
    // An entry already under this id is replaced.
    m_users[record.userID] = Participant{record, 0, false};
    return RoomPuppet(*this, record.userID);
}

// Ends a client's participation from the server's side; false for a puppet or an unknown user. The
// user leaves the table before the session is closed, so the close event that follows finds no
// participant and the others are not told twice.
bool RoomTestServer::Bye(uint32_t userID)
{
    uint16_t session = 0;
    Outbox outbox;
    {
        std::lock_guard<std::mutex> dispatch(m_dispatchMutex);
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            const Participant* participant = ByUser(userID);
            if (!participant || participant->session == 0)
                return false;
            session = participant->session;
            Depart(userID, outbox);
        }
        FollowMediaGrants();
    }
    m_manager->CloseSession(session);
    m_outboxes.Drop(session);
    Deliver(outbox);
    return true;
}

bool RoomTestServer::CutTransport(uint32_t userID)
{
    // Marked as the server's own cut, so no grace period starts and the participant stays until
    // its session ends or it leaves.
    return BreakTransport(userID, true);
}

bool RoomTestServer::LoseTransport(uint32_t userID)
{
    // Counts as a real loss: if a grace is set and the transport is not back in time, the
    // participant is dropped.
    return BreakTransport(userID, false);
}

// Finds the port by which the relay knows a user's connection. Returns 0, and leaves `sessionOut`
// alone, for a puppet, an unknown user or a session without TCP.
uint16_t RoomTestServer::RelayPortOf(uint32_t userID, uint16_t* sessionOut)
{
    uint16_t session = 0;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        const Participant* participant = ByUser(userID);
        if (!participant || participant->session == 0)
            return 0;
        session = participant->session;
    }
    // The relay's connection to us leaves from the port the session sees as its peer's.
    SESSION_INFO info{};
    if (!m_relay || m_manager->GetSessionInfo(session, &info) != S_OK || !info.dwTcp)
        return 0;
    if (sessionOut)
        *sessionOut = session;
    return info.wRemotePort;
}

bool RoomTestServer::StallTransport(uint32_t userID, bool stalled)
{
    const uint16_t port = RelayPortOf(userID);
    // The test for 0 also covers a missing relay, since RelayPortOf returns 0 then and m_relay is
    // not touched.
    return port != 0 && m_relay->Pause(port, stalled);
}

bool RoomTestServer::BreakTransport(uint32_t userID, bool byServer)
{
    uint16_t session = 0;
    const uint16_t port = RelayPortOf(userID, &session);
    if (port == 0)
        return false;
    if (byServer)
    {
        // Marked before the connection is broken: the worker may see the loss at once and would
        // start the grace period if the mark came later.
        std::lock_guard<std::mutex> queue(m_queueMutex);
        m_cutByServer.insert(session);
    }
    if (m_relay->Kill(port))
        return true;
    // Nothing was broken, so the mark is taken back; left in place, it would keep a later real
    // loss from being timed.
    std::lock_guard<std::mutex> queue(m_queueMutex);
    m_cutByServer.erase(session);
    return false;
}

void RoomTestServer::RefuseConnections(bool refuse)
{
    if (m_relay)
        m_relay->RefuseNew(refuse);
}

// Gives the group rooms what they need of the main room as callbacks. Those for the participants,
// the chair and the room take m_stateMutex, so they must not be called with it held; Drain and
// HandleCommand call the group rooms without it.
GroupRooms::Host RoomTestServer::GroupHost()
{
    GroupRooms::Host host;
    host.send = [this](uint16_t session, const std::vector<uint8_t>& payload) { Send(session, payload); };
    host.mainParticipants = [this] { return Participants(); };
    host.isChair = [this](uint32_t userID) {
        const std::optional<ParticipantRecord> record = Record(userID);
        return record && record->IsChair();
    };
    host.mainRoom = [this] {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        return m_room;
    };
    host.addressLink = [this] { return m_link; };
    host.close = [this](uint16_t session) { m_manager->CloseSession(session); };
    return host;
}

void RoomTestServer::Send(uint16_t session, const std::vector<uint8_t>& payload)
{
    // The room's one thread serves every participant: a session that does not read (a closed
    // client's lost transport, a stalled one) must not hold it, so its pushes wait in its own
    // queue. One that falls further behind than the queue holds is ended as too slow.
    if (m_outboxes.Send(m_manager, session, payload) == common::SessionOutboxes::Sent::Overflow)
        TooSlow(session);
}

} // namespace testbed::room
