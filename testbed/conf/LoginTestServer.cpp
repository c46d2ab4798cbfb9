/*
 * Runs one worker thread that answers three test servers over a single listening port. The notify
 * callbacks only note under m_queueMutex that a session or the raw application has events, then
 * wake Run, which drains those events and handles each command on the worker. Handlers write the
 * log and copy the configured behaviour under m_stateMutex, then build and send the reply from the
 * copy with the lock released, so a test can change behaviours or read the log while a slow send
 * is under way. Session commands are told apart by application id, while update requests arrive as
 * a plain byte stream and are gathered per socket in m_updateBuffers.
 */
#include "testbed/conf/LoginTestServer.h"

#include <chrono>
#include <cstring>

namespace testbed::conf {

namespace {

// Handed to the two notify objects in Start and given back to SessionNotify as msgID, which is how
// one callback knows the application.
constexpr uint32_t kEntranceMsg = 1;
constexpr uint32_t kFrontMsg = 2;
constexpr uint16_t kEntranceRequest = 1000;
constexpr uint16_t kEntranceReply = 1100;
constexpr uint16_t kFrontLogin = 30000;
constexpr uint16_t kFrontLoginReply = 30001;
constexpr uint16_t kRoomList = 30002;
constexpr uint16_t kRoomListReply = 30003;
// There is no reply id for this one: HandleFront counts the logout, forgets the user and sends
// nothing.
constexpr uint16_t kFrontLogout = 30010;
constexpr uint16_t kRoomLogin = 30004;
constexpr uint16_t kRoomLoginReply = 30005;
constexpr uint16_t kRoomLogout = 30008;
constexpr uint16_t kRoomLogoutReply = 30009;
constexpr uint16_t kUpdateReply = 10010;
// Room logins and logouts kept in the log; a client that sends more cannot grow it further.
constexpr size_t kRoomRequestsKept = 4096;

} // namespace

LoginTestServer::~LoginTestServer()
{
    // Must happen here: the worker and the callbacks use members of this class, and those are
    // already destroyed when the base destructor runs.
    Stop();
}

UpdateRequest ReadUpdateRequest(const std::string& xml)
{
    UpdateRequest request;
    tinyxml2::XMLDocument doc;
    // Text that does not parse, or has no root, yields the defaults: id 0 and two empty strings.
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return request;
    // A missing "id" reads as 0, and the cast keeps the low 16 bits, so 65546 would be recorded as
    // 10.
    request.id = static_cast<uint16_t>(doc.RootElement()->UnsignedAttribute("id"));
    // Attribute returns null when "val" is missing, and a std::string must not be assigned a null
    // pointer.
    if (auto* p = doc.RootElement()->FirstChildElement("ProductID"))
        request.productID = p->Attribute("val") ? p->Attribute("val") : "";
    if (auto* v = doc.RootElement()->FirstChildElement("Version"))
        request.version = v->Attribute("val") ? v->Attribute("val") : "";
    return request;
}

// The notify objects are filled before they are registered, and the port and link are set before
// the worker starts. Once the manager is open, each failure goes through Stop, so a half-started
// server gives back what it took.
bool LoginTestServer::Start(IComponentFactory* factory, uint16_t entranceAppID, uint16_t frontAppID, uint16_t port)
{
    if (!OpenManager(factory))
        return false;
    if (factory->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&m_network)) != S_OK || !m_network)
    {
        Stop();
        return false;
    }
    m_entranceApp = entranceAppID;
    m_frontApp = frontAppID;
    CallbackNotify(m_entranceNotify, &LoginTestServer::SessionNotify, this, kEntranceMsg);
    CallbackNotify(m_frontNotify, &LoginTestServer::SessionNotify, this, kFrontMsg);
    CallbackNotify(m_rawNotify, &LoginTestServer::RawNotify, this);
    RAW_APP_INFO raw{};
    // Four characters without the terminating zero, matching dwPatternLen.
    std::memcpy(raw.pattern, "UPDT", 4);
    raw.dwPatternLen = 4;
    raw.bExactCompare = 1;
    raw.bTcp = 1;
    // The chain stops at the first failure. With equal application ids the second registration is
    // skipped and all sessions arrive through m_entranceNotify, which does no harm because
    // m_entranceApp and m_frontApp are then the same number.
    if (m_manager->RegisterApplication(entranceAppID, &m_entranceNotify, 0) != S_OK ||
        (frontAppID != entranceAppID && m_manager->RegisterApplication(frontAppID, &m_frontNotify, 0) != S_OK) ||
        (m_rawApp = m_manager->RegisterRawApplication(&raw, &m_rawNotify)) == 0)
    {
        Stop();
        return false;
    }
    // The result replaces the requested port, so a request for port 0 ends with the real port in
    // m_port and in the link; a result of 0 means that listening failed.
    if ((port = ListenTcp(port)) == 0)
    {
        Stop();
        return false;
    }
    m_port = port;
    m_link = "TCP:127.0.0.1:" + std::to_string(port) + ";";
    StartWorker();
    return true;
}

// The update handlers use m_network without a lock, so it is released only after StopHost.
// Clearing the pointer lets the destructor call Stop again after an explicit Stop without a second
// Release.
void LoginTestServer::Stop()
{
    StopHost();
    if (m_network)
    {
        m_network->Release();
        m_network = nullptr;
    }
}

void LoginTestServer::OnManagerStopping()
{
    // The handle is 0 when Start failed before the raw registration; it is zeroed afterwards so
    // that it is not unregistered twice.
    if (m_rawApp)
        m_manager->UnregisterRawApplication(m_rawApp);
    m_rawApp = 0;
}

// Takes effect with the next request: a handler copies the behaviour once, so a reply already
// being built keeps the old one. The same holds for the two setters below.
void LoginTestServer::SetEntrance(const EntranceBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_entrance = behaviour;
}

void LoginTestServer::SetFront(const FrontBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_front = behaviour;
}

void LoginTestServer::SetUpdate(const UpdateBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_update = behaviour;
}

LoginServerLog LoginTestServer::Log()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_log;
}

// Polls a fresh copy of the log about every 2 ms, so `done` runs without the state lock held. The
// condition is tested before the deadline, which means that even a wait of 0 ms checks once.
bool LoginTestServer::WaitFor(bool (*done)(const LoginServerLog&), int milliseconds)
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

bool LoginTestServer::SessionNotify(uint32_t msgID, void*, uint64_t session, uint32_t, void* user)
{
    auto* self = static_cast<LoginTestServer*>(user);
    {
        std::lock_guard<std::mutex> guard(self->m_queueMutex);
        const auto id = static_cast<uint16_t>(session);
        // A set, so several notifications for one session before the worker wakes become a single
        // entry; that is enough because Drain reads until no event is left.
        self->m_pending.insert(id);
        // emplace leaves an existing entry alone, so the application is fixed by the first
        // notification and stays until the session closes.
        self->m_sessionApp.emplace(id, msgID == kEntranceMsg ? self->m_entranceApp : self->m_frontApp);
    }
    self->m_cv.notify_one();
    return true;
}

bool LoginTestServer::RawNotify(uint32_t, void*, uint64_t, uint32_t, void* user)
{
    auto* self = static_cast<LoginTestServer*>(user);
    {
        std::lock_guard<std::mutex> guard(self->m_queueMutex);
        // A flag is enough here, since DrainRaw takes the events of all update sockets from one
        // queue.
        self->m_rawPending = true;
    }
    self->m_cv.notify_one();
    return true;
}

// Holds the queue lock while waiting and while taking the work, and gives it up while draining.
// Drain locks the same non-recursive mutex, so calling it with the lock held would deadlock, and
// the callbacks would be blocked meanwhile. When m_quit is set during the wait, whatever is
// pending is still drained once before the loop ends.
void LoginTestServer::Run()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (!m_quit)
    {
        m_cv.wait(lock, [&] { return m_quit || !m_pending.empty() || m_rawPending; });
        std::set<uint16_t> sessions;
        // Taking the set and clearing the flag before unlocking keeps later notifications: one
        // that arrives during the drain lands in the emptied set or sets the flag again, and the
        // next wait returns at once.
        sessions.swap(m_pending);
        const bool raw = m_rawPending;
        m_rawPending = false;
        lock.unlock();
        for (uint16_t session : sessions)
            Drain(session);
        if (raw)
            DrainRaw();
        lock.lock();
    }
}

void LoginTestServer::Drain(uint16_t session)
{
    uint16_t app = 0;
    {
        std::lock_guard<std::mutex> guard(m_queueMutex);
        auto it = m_sessionApp.find(session);
        // 0 stands for a session without a recorded application.
        app = it == m_sessionApp.end() ? 0 : it->second;
    }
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
            HandleCommand(session, app, event->pData, event->dwDataLen);
            break;
        case SESSION_EVENT_CLOSED:
        {
            {
                // The inner block ends the state lock before CloseSession and before the queue
                // lock is taken, so the two mutexes are not held together. Both map entries go
                // because session ids are only 16 bits wide: a new session with the same number
                // must start without a user and with its own application.
                std::lock_guard<std::mutex> guard(m_stateMutex);
                ++m_log.sessionsClosed;
                m_frontUsers.erase(session);
            }
            m_manager->CloseSession(session);
            std::lock_guard<std::mutex> guard(m_queueMutex);
            m_sessionApp.erase(session);
            break;
        }
        default:
            break;
        }
        // Reached for ignored event kinds too, and only after the handler has finished with pData.
        m_manager->FreeSessionEvent(session, event);
    }
}

// Bytes that do not unpack are dropped without a reply. If both applications share one id, command
// 1000 goes to the entrance and the rest to the front server; with separate ids, an entrance
// session gets an answer to 1000 only.
void LoginTestServer::HandleCommand(uint16_t session, uint16_t app, const uint8_t* data, size_t length)
{
    std::optional<ReceivedCommand> command = UnpackCommand(data, length);
    if (!command)
        return;
    if (app == m_entranceApp && command->id == kEntranceRequest)
        HandleEntrance(session, *command);
    else if (app == m_frontApp)
        HandleFront(session, *command);
}

void LoginTestServer::HandleEntrance(uint16_t session, const ReceivedCommand& command)
{
    EntranceBehaviour behaviour;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        ++m_log.entranceRequests;
        // Only the values of the latest request are kept, while the counter covers them all. A
        // child without "val" is stored as its name and a bare equals sign.
        m_log.entranceValues.clear();
        for (const tinyxml2::XMLElement* child = command.cmd->FirstChildElement(); child;
             child = child->NextSiblingElement())
            m_log.entranceValues.push_back(std::string(child->Name()) + "=" +
                                           (child->Attribute("val") ? child->Attribute("val") : ""));
        behaviour = m_entrance;
    }
    // Comes before the answer is chosen, so it combines with each of them: with Silent the client
    // sees only the malformed payloads, with Malformed it sees them twice.
    if (behaviour.malformedFirst)
        SendMalformed(session);
    switch (behaviour.answer)
    {
    case Answer::Silent:
        return;
    case Answer::Refuse:
        m_manager->CloseSession(session);
        return;
    case Answer::Malformed:
        SendMalformed(session);
        return;
    case Answer::Normal:
        break;
    }
    Command reply(kEntranceReply);
    if (behaviour.platformType)
        reply.Add("PlatformType", *behaviour.platformType);
    if (behaviour.configCenterAddr)
        reply.Add("ConfigCenterAddr", *behaviour.configCenterAddr);
    for (const auto& [name, value] : behaviour.extraValues)
        reply.Add(name.c_str(), value);
    Send(session, reply.Pack());
}

// Works in two steps: under the state lock it copies the behaviour, looks up the session's user
// and logs the command; after that it answers without the lock. Commands it does not know are
// logged by id and get no reply.
void LoginTestServer::HandleFront(uint16_t session, const ReceivedCommand& command)
{
    FrontBehaviour behaviour;
    std::string user; // logged in on this session
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        behaviour = m_front;
        // Read before the branches below, so a room login is logged with the user who made it.
        auto known = m_frontUsers.find(session);
        if (known != m_frontUsers.end())
            user = known->second;
        // The limit affects the log alone; command 4097 is missing from it but is still answered.
        if (m_log.frontCommands.size() < kRoomRequestsKept)
            m_log.frontCommands.push_back(static_cast<uint32_t>(command.id));
        // Logged before the password is checked, so failed and refused logins show up as well.
        if (command.id == kFrontLogin)
            m_log.logins.emplace_back(command.Value("UserName").value_or(""), command.Value("UserPassword").value_or(""));
        else if (command.id == kFrontLogout)
        {
            ++m_log.logouts;
            m_frontUsers.erase(session);
        }
        else if (command.id == kRoomList)
            ++m_log.roomListRequests;
        else if (command.id == kRoomLogin && m_log.roomLogins.size() < kRoomRequestsKept)
            m_log.roomLogins.push_back({command.Number("RoomID"), command.Value("RoomNodeID").value_or(""),
                                        command.Number("RoomAppID"), command.Value("PreferServer"), user});
        else if (command.id == kRoomLogout && m_log.roomLogouts.size() < kRoomRequestsKept)
            m_log.roomLogouts.emplace_back(command.Number("RoomID").value_or(0), command.Value("RoomNodeID").value_or(""));
    }
    // From here on the state lock is free. Send may wait for seconds, and a successful login takes
    // the same non-recursive mutex again.
    if (command.id == kRoomLogin)
    {
        HandleRoomLogin(session, command, behaviour, user);
        return;
    }
    if (command.id == kRoomLogout)
    {
        // Answers with result 0 whatever room is named, even one that was never entered.
        Send(session, Command(kRoomLogoutReply, "1.2").Add("Result", 0).Pack(behaviour.compress));
        return;
    }
    if (command.id == kFrontLogin)
    {
        if (behaviour.login == Answer::Silent)
            return;
        if (behaviour.login == Answer::Malformed)
        {
            SendMalformed(session);
            return;
        }
        Command reply(kFrontLoginReply);
        const std::string name = command.Value("UserName").value_or("");
        auto account = behaviour.accounts.find(name);
        int32_t result = 0;
        // A configured refusal wins over the account check, and an unknown name over a wrong
        // password. For example, "alice" with another password gets 30102, and a name that is not
        // in the map gets 30101.
        if (behaviour.login == Answer::Refuse)
            result = behaviour.refuseResult;
        else if (account == behaviour.accounts.end())
            result = kResultUnknownUser;
        else if (command.Value("UserPassword").value_or("") != account->second.password)
            result = kResultWrongPassword;
        reply.Add("Result", result);
        if (result == 0)
        {
            {
                // Stored before the reply is sent, so a room login sent on receiving that reply
                // finds its user.
                std::lock_guard<std::mutex> guard(m_stateMutex);
                m_frontUsers[session] = name;
            }
            reply.Add("LocalUserID", static_cast<int64_t>(account->second.userID));
            if (!behaviour.omitNodeID)
                reply.Add("LocalNodeID", account->second.nodeID);
        }
        Send(session, reply.Pack(behaviour.compress));
    }
    else if (command.id == kRoomList)
    {
        if (behaviour.roomList == Answer::Silent)
            return;
        if (behaviour.roomList == Answer::Malformed)
        {
            SendMalformed(session);
            return;
        }
        Command reply(kRoomListReply, "1.2");
        if (behaviour.roomList == Answer::Refuse)
        {
            reply.Add("Result", behaviour.roomListRefuseResult);
            Send(session, reply.Pack(behaviour.compress));
            return;
        }
        reply.Add("Result", 0);
        reply.Add("RoomNodeID", behaviour.roomNodeID);
        reply.Add("IsTopNode", behaviour.isTopNode);
        for (const TestRoom& room : behaviour.rooms)
        {
            tinyxml2::XMLElement* info = reply.Group("RoomInfo");
            // The id and the two counts are written as signed 32-bit numbers, so a room id of
            // 4294967295 appears as "-1".
            Command::AddTo(info, "RoomID", std::to_string(static_cast<int32_t>(room.roomID)));
            Command::AddTo(info, "RoomAppID", std::to_string(room.appID));
            Command::AddTo(info, "Name", room.name);
            Command::AddTo(info, "MaxUserCount", std::to_string(static_cast<int32_t>(room.maxUsers)));
            Command::AddTo(info, "CurUserCount", std::to_string(static_cast<int32_t>(room.curUsers)));
            for (const auto& [name, value] : room.extraValues)
                Command::AddTo(info, name.c_str(), value);
            for (const TestRoomService& service : room.services)
            {
                // tinyxml2 links a node only into the document that created it, so the element
                // comes from the document of the RoomInfo it is added to.
                tinyxml2::XMLElement* server = info->GetDocument()->NewElement("Server");
                Command::AddTo(server, "SrvAddr", service.addr);
                Command::AddTo(server, "SrvName", service.name);
                info->InsertEndChild(server);
            }
        }
        Send(session, reply.Pack(behaviour.compress));
    }
}

// `behaviour` is HandleFront's private copy, which keeps the iterators found here valid without a
// lock even if a test calls SetFront meanwhile.
void LoginTestServer::HandleRoomLogin(uint16_t session, const ReceivedCommand& command,
                                      const FrontBehaviour& behaviour, const std::string& user)
{
    if (behaviour.roomLogin == Answer::Silent)
        return;
    if (behaviour.roomLogin == Answer::Malformed)
    {
        SendMalformed(session);
        return;
    }
    Command reply(kRoomLoginReply, "1.2");
    const std::optional<uint32_t> roomID = command.Number("RoomID");
    // A missing or unreadable RoomID is treated like a room without a grant.
    auto grant = roomID ? behaviour.grants.find(*roomID) : behaviour.grants.end();
    auto account = behaviour.accounts.find(user);
    // A token is handed out only to a user this session authenticated, for a room granted.
    int32_t result = 0;
    // The login is checked before the room, so a session without a user that asks for an ungranted
    // room gets 30103, not 30301. A user whose account has since been removed through SetFront
    // also counts as not logged in.
    if (behaviour.roomLogin == Answer::Refuse)
        result = behaviour.roomLoginRefuseResult;
    else if (user.empty() || account == behaviour.accounts.end())
        result = kResultNotLoggedIn;
    else if (grant == behaviour.grants.end())
        result = kResultNoSuchRoom;
    reply.Add("Result", result);
    if (result != 0)
    {
        Send(session, reply.Pack(behaviour.compress));
        return;
    }
    const TestRoomGrant& granted = grant->second;
    // Echoes the node id the client asked with and falls back to the configured one.
    reply.Add("RoomNodeID", command.Value("RoomNodeID").value_or(behaviour.roomNodeID));
    reply.Add("RoomID", static_cast<int64_t>(*roomID));
    reply.Add("UserRight", granted.userRight);
    reply.Add("RoomVerifyMode", granted.verifyMode);
    // Without an id of its own in the grant, the user keeps the account's id in the room.
    reply.Add("RoomUserID", static_cast<int64_t>(granted.roomUserID.value_or(account->second.userID)));
    reply.Add("RoomSrvNodeID", granted.roomSrvNodeID);
    reply.Add("Token", granted.token);
    for (const TestRoomService& service : granted.servers)
    {
        tinyxml2::XMLElement* server = reply.Group("Server");
        Command::AddTo(server, "SrvAddr", service.addr);
        Command::AddTo(server, "SrvName", service.name);
    }
    Send(session, reply.Pack(behaviour.compress));
}

void LoginTestServer::Send(uint16_t session, const std::vector<uint8_t>& payload)
{
    // Replies are small; a full window clears as soon as the client reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Retries only while the session reports pending; any other result ends the loop and is not
    // reported. The first attempt is made whatever the deadline, and the worker serves nobody else
    // while it waits here.
    while (m_manager->SendData(session, payload.data(), static_cast<int32_t>(payload.size())) == SESSION_E_PENDING &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoginTestServer::SendMalformed(uint16_t session)
{
    // Each payload goes out as a message of its own, so the client has to cope with one after the
    // other.
    for (const std::vector<uint8_t>& payload : MalformedPayloads())
        Send(session, payload);
}

void LoginTestServer::DrainRaw()
{
    while (WNET_EVENT* event = m_manager->GetRawEvent(m_rawApp))
    {
        if (event->nEventType == WNET_EVENT_TCP_RECV_DATA && event->pData)
            HandleUpdateData(event->nSockID, static_cast<const uint8_t*>(event->pData), event->nDataLen);
        else if (event->nEventType == WNET_EVENT_TCP_CLOSED)
        {
            // Drops a half-received request, so that a later connection with the same socket
            // number starts with an empty buffer.
            m_updateBuffers.erase(event->nSockID);
            m_network->CloseTcpSock(event->nSockID);
        }
        m_manager->FreeRawEvent(m_rawApp, event);
    }
}

// TCP keeps no message boundaries, so a request may arrive in pieces. The bytes are collected per
// socket, and nothing is logged or answered until TakeUpdateRequest returns a complete request.
// Bytes it reports as bad end the connection.
void LoginTestServer::HandleUpdateData(uint32_t sock, const uint8_t* data, size_t length)
{
    std::vector<uint8_t>& buffer = m_updateBuffers[sock];
    buffer.insert(buffer.end(), data, data + length);
    bool bad = false;
    std::optional<std::string> xml = TakeUpdateRequest(buffer, bad);
    if (bad)
    {
        // This destroys the vector that `buffer` refers to, so the function must return without
        // touching it again; the same applies to Refuse below.
        m_updateBuffers.erase(sock);
        m_network->CloseTcpSock(sock);
        return;
    }
    if (!xml)
        return;
    UpdateBehaviour behaviour;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        behaviour = m_update;
        m_log.updates.push_back(ReadUpdateRequest(*xml));
    }
    using Kind = UpdateBehaviour::Kind;
    switch (behaviour.kind)
    {
    case Kind::Silent:
        return;
    case Kind::Refuse:
        m_updateBuffers.erase(sock);
        m_network->CloseTcpSock(sock);
        return;
    case Kind::NotXml:
        SendRaw(sock, FrameUpdate("this is not a command"));
        return;
    case Kind::WrongCommand:
        // A well-formed frame whose only flaw is its command id, 10011 instead of 10010.
        SendRaw(sock, FrameUpdate(Command(kUpdateReply + 1).Text()));
        return;
    case Kind::TooLong:
    {
        Command reply(kUpdateReply);
        reply.Add("NewVersion", std::string(2049 - 8 - Command(kUpdateReply).Text().size() - 31, '9'));
        std::vector<uint8_t> framed = FrameUpdate(reply.Text());
        framed.resize(2049, ' '); // padding after the XML keeps the declared length honest
        // The length stands in bytes 4 to 7, lowest byte first, and has to count the padding too:
        // 2049 is 0x801, written as 01 08 00 00.
        for (int i = 0; i < 4; ++i)
            framed[4 + i] = static_cast<uint8_t>(2049u >> (8 * i));
        SendRaw(sock, framed);
        return;
    }
    case Kind::Normal:
    case Kind::Split:
        break;
    }
    Command reply(kUpdateReply);
    if (behaviour.newVersion)
        reply.Add("NewVersion", *behaviour.newVersion);
    if (behaviour.minVersion)
        reply.Add("MinVersion", *behaviour.minVersion);
    // One DownloadURL element per address, in the configured order; an empty list adds none.
    for (const std::string& url : behaviour.downloadUrls)
        reply.Add("DownloadURL", url);
    const std::vector<uint8_t> framed = FrameUpdate(reply.Text());
    if (behaviour.kind != Kind::Split)
    {
        SendRaw(sock, framed);
        return;
    }
    // Three writes with pauses, so that the client sees three reads.
    const size_t third = framed.size() / 3;
    // Five bytes end inside the length field, so the client must handle a header cut in two. A
    // frame of 300 bytes goes out as 5, 95 and 200 bytes. The second range needs a third of at
    // least 5, so a frame of 15 bytes or more. The pauses hold up the worker for about 60 ms.
    SendRaw(sock, std::vector<uint8_t>(framed.begin(), framed.begin() + 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SendRaw(sock, std::vector<uint8_t>(framed.begin() + 5, framed.begin() + third));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SendRaw(sock, std::vector<uint8_t>(framed.begin() + third, framed.end()));
}

void LoginTestServer::SendRaw(uint32_t sock, const std::vector<uint8_t>& bytes)
{
    // One attempt without a retry, unlike Send, and the result is not looked at.
    m_network->TcpSend(sock, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

} // namespace testbed::conf
