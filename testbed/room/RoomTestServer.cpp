#include "testbed/room/RoomTestServer.h"

#include "testbed/conf/ConfWire.h"
#include "testbed/room/RoomReply.h"

#include <chrono>
#include <thread>

namespace testbed::room {

namespace {

// The client compresses texts above this length; the reader takes both forms either way.
constexpr size_t kCompressAbove = 256;

} // namespace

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
    if (m_manager->RegisterApplication(roomAppID, &m_notify, 0) != S_OK || (port = ListenTcp(port)) == 0)
    {
        Stop();
        return false;
    }
    m_port = port;
    m_link = "TCP:127.0.0.1:" + std::to_string(port) + ";";
    StartWorker();
    return true;
}

void RoomTestServer::Stop()
{
    StopHost();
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
    return m_participants;
}

bool RoomTestServer::WaitFor(const std::function<bool(const RoomServerLog&)>& done, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done(Log()))
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void RoomTestServer::Run()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (!m_quit)
    {
        m_cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return m_quit || !m_pending.empty(); });
        std::set<uint16_t> sessions;
        sessions.swap(m_pending);
        lock.unlock();
        for (uint16_t session : sessions)
            Drain(session);
        lock.lock();
    }
}

void RoomTestServer::Drain(uint16_t session)
{
    while (SESSION_EVENT2* event = m_manager->GetSessionEvent(session))
    {
        switch (event->dwEvent)
        {
        case SESSION_EVENT_ACCEPTED:
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            ++m_log.sessionsAccepted;
            break;
        }
        case SESSION_EVENT_DATA:
            HandleCommand(session, event->pData, event->dwDataLen);
            break;
        case SESSION_EVENT_CLOSED:
        {
            {
                std::lock_guard<std::mutex> guard(m_stateMutex);
                ++m_log.sessionsClosed;
                m_participants.erase(session);
            }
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

void RoomTestServer::HandleCommand(uint16_t session, const uint8_t* data, size_t length)
{
    std::optional<conf::ReceivedCommand> command = conf::UnpackCommand(data, length);
    // The group rooms answer their own requests and logins; the request is still kept below.
    const bool groupTaken = command && m_groupRooms.Handle(session, *command);
    MeetingRoom room;
    RoomBehaviour behaviour;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        // A client cannot make the server hold more than keepAtMost requests.
        if (!command || m_log.requests.size() >= m_behaviour.keepAtMost)
            ++m_log.requestsDropped;
        else
        {
            m_log.requests.push_back(RecordRequest(session, *command));
        }
        if (!command || groupTaken)
            return;
        if (command->id == kMeetingLogout)
        {
            // Only the participant of this session: a 6505 naming another user ends nobody else.
            auto it = m_participants.find(session);
            if (it != m_participants.end())
            {
                m_log.ended.push_back(it->second);
                m_participants.erase(it);
            }
            return;
        }
        if (command->id != kMeetingLogin)
            return;
        room = m_room;
        behaviour = m_behaviour;
    }
    // The token is checked before the password, so a stranger learns nothing about the room.
    const std::optional<uint32_t> roomID = command->Number("RoomID");
    const std::optional<std::string> token = command->Value("Token");
    int32_t result = 0;
    if (!roomID || *roomID != room.roomID)
        result = kResultWrongRoom;
    else if (room.token.empty() || token != room.token)
        result = kResultBadToken;
    else if (!room.password.empty() && command->Value("RoomPassword") != room.password)
        result = kResultNeedRoomPassword;
    HandleLogin(session, command->Number("UserID").value_or(0), result, room, behaviour);
}

void RoomTestServer::HandleLogin(uint16_t session, uint32_t userID, int32_t result, const MeetingRoom& room,
                                 const RoomBehaviour& behaviour)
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
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_participants.erase(session);
        return;
    }
    if (behaviour.login == Login::Refuse)
        result = behaviour.refuseResult;
    if (result == 0)
    {
        // Admitted before the reply leaves, so a client that has the reply finds itself here.
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_participants[session] = userID;
        m_log.admitted.push_back(userID);
    }
    const std::unique_ptr<conf::Command> reply = LoginReply(room, result);
    Send(session, reply->Pack(reply->Text().size() > kCompressAbove));
}

size_t RoomTestServer::Push(uint32_t userID, const std::vector<uint8_t>& payload)
{
    std::vector<uint16_t> sessions;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        for (const auto& [session, admitted] : m_participants)
            if (userID == 0 || admitted == userID)
                sessions.push_back(session);
    }
    // Sent outside the lock: a full window waits for the client, which may be asking the log.
    for (uint16_t session : sessions)
        Send(session, payload);
    return sessions.size();
}

GroupRooms::Host RoomTestServer::GroupHost()
{
    GroupRooms::Host host;
    host.send = [this](uint16_t session, const std::vector<uint8_t>& payload) { Send(session, payload); };
    host.mainParticipants = [this] { return Participants(); };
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
    // Replies are small; a full window clears as soon as the client reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_manager->SendData(session, payload.data(), static_cast<int32_t>(payload.size())) == SESSION_E_PENDING &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace testbed::room
