#include "testbed/whiteboard/WBTestServer.h"

#include <arpa/inet.h>
#include <zlib.h>
#include "testbed/whiteboard/WBWire.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace testbed::whiteboard {

namespace {

constexpr uint32_t kLoginLength = 28;
constexpr uint32_t kMaxFragment = 65000;

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string Key(const GUID& id)
{
    uint8_t bytes[16];
    std::memcpy(bytes, &id.Data1, 4);
    std::memcpy(bytes + 4, &id.Data2, 2);
    std::memcpy(bytes + 6, &id.Data3, 2);
    std::memcpy(bytes + 8, id.Data4, 8);
    return std::string(reinterpret_cast<const char*>(bytes), 16);
}

std::string KeyOfLogin(const uint8_t* p)
{
    // Data1, Data2, Data3 little-endian as sent, then the eight bytes: the same layout as Key.
    return std::string(reinterpret_cast<const char*>(p), 16);
}

} // namespace

WBTestServer::~WBTestServer()
{
    Stop();
}

bool WBTestServer::Start(IComponentFactory* factory, uint16_t appID, uint16_t port)
{
    if (!OpenManager(factory))
        return false;
    m_appID = appID;
    CallbackNotify(m_notify, &QueueSession, static_cast<LoopbackSessionHost*>(this));
    uint16_t sessionPort = 0;
    if (m_manager->RegisterApplication(appID, &m_notify, 0) != S_OK || (sessionPort = ListenTcp(0)) == 0)
    {
        Stop();
        return false;
    }
    // Clients come in through a relay of our own, so that a paused client's bytes stop before
    // the session layer, which would otherwise read and acknowledge them for a while.
    m_relay = std::make_unique<common::TcpRelay>(inet_addr("127.0.0.1"), sessionPort, port);
    if ((m_port = m_relay->Port()) == 0)
    {
        Stop();
        return false;
    }
    StartWorker();
    return true;
}

void WBTestServer::Stop()
{
    StopHost();
    m_relay.reset();
}

void WBTestServer::RegisterBoard(const GUID& whiteboard, uint32_t checkCode)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_boards[Key(whiteboard)].checkCode = checkCode;
}

void WBTestServer::SetBehaviour(const WBServerBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_behaviour = behaviour;
    m_behaviour.fragmentSize = std::clamp<uint32_t>(behaviour.fragmentSize, 1, kMaxFragment);
}

std::string WBTestServer::TreeText(const GUID& whiteboard)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    auto it = m_boards.find(Key(whiteboard));
    return it == m_boards.end() ? std::string() : it->second.tree.Text();
}

size_t WBTestServer::LoggedIn(const GUID& whiteboard)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return Members(Key(whiteboard), 0).size();
}

uint64_t WBTestServer::ChangesApplied(const GUID& whiteboard)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    auto it = m_boards.find(Key(whiteboard));
    return it == m_boards.end() ? 0 : it->second.changes;
}

uint32_t WBTestServer::Logins()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_logins;
}

uint32_t WBTestServer::TreesSent()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_treesSent;
}

uint32_t WBTestServer::Malformed()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_malformed;
}

std::vector<uint16_t> WBTestServer::Members(const std::string& whiteboard, uint16_t except)
{
    std::vector<uint16_t> out;
    for (const auto& [session, client] : m_clients)
        if (client.loggedIn && client.whiteboard == whiteboard && session != except)
            out.push_back(session);
    return out;
}

bool WBTestServer::SendBye(const GUID& whiteboard)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    std::vector<uint8_t> body;
    Put16(body, kBye);
    Put16(body, 0);
    const std::vector<uint16_t> members = Members(Key(whiteboard), 0);
    for (uint16_t session : members)
        SendBody(session, body);
    return !members.empty();
}

bool WBTestServer::SendClear(const GUID& whiteboard)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    auto it = m_boards.find(Key(whiteboard));
    if (it != m_boards.end())
        it->second.tree.Clear();
    std::vector<uint8_t> body;
    Put16(body, kClear);
    Put16(body, 0);
    const std::vector<uint16_t> members = Members(Key(whiteboard), 0);
    for (uint16_t session : members)
        SendBody(session, body);
    return !members.empty();
}

bool WBTestServer::SendTree(const GUID& whiteboard)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    auto it = m_boards.find(Key(whiteboard));
    if (it == m_boards.end())
        return false;
    const std::string text = it->second.tree.Text();
    const std::vector<uint16_t> members = Members(it->first, 0);
    for (uint16_t session : members)
        SendTreeTo(session, text, m_behaviour);
    return !members.empty();
}

void WBTestServer::PauseReading(uint32_t userId, bool paused)
{
    std::vector<uint16_t> sessions;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        if (paused)
            m_pausedUsers.insert(userId);
        else
            m_pausedUsers.erase(userId);
        for (const auto& [session, client] : m_clients)
            if (client.userId == userId)
                sessions.push_back(session);
    }
    // The session's peer is the relay's end of the pair that carries the client.
    for (uint16_t session : sessions)
    {
        SESSION_INFO info{};
        if (m_relay && m_manager->GetSessionInfo(session, &info) == S_OK)
            m_relay->Pause(info.wRemotePort, paused);
    }
    if (!paused)
    {
        // What waited while paused is taken now.
        std::lock_guard<std::mutex> guard(m_queueMutex);
        m_pending.insert(m_held.begin(), m_held.end());
        m_held.clear();
    }
    m_cv.notify_one();
}

bool WBTestServer::WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        std::unique_lock<std::mutex> lock(m_stateMutex);
        const uint64_t seen = m_generation;
        // Re-checked at least every 50 ms: done() may depend on more than this server.
        m_changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return m_generation != seen; });
        if (std::chrono::steady_clock::now() > deadline)
        {
            lock.unlock();
            return done();
        }
    }
    return true;
}

void WBTestServer::Changed()
{
    ++m_generation;
    m_changed.notify_all();
}

void WBTestServer::Run()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (!m_quit)
    {
        // Held sessions come back through PauseReading, which queues and wakes.
        m_cv.wait(lock, [&] { return m_quit || !m_pending.empty(); });
        std::set<uint16_t> sessions;
        sessions.swap(m_pending);
        lock.unlock();
        std::set<uint16_t> held;
        for (uint16_t session : sessions)
        {
            bool paused = false;
            {
                std::lock_guard<std::mutex> guard(m_stateMutex);
                auto it = m_clients.find(session);
                paused = it != m_clients.end() && m_pausedUsers.count(it->second.userId) != 0;
            }
            if (paused)
                held.insert(session);
            else
                Drain(session);
        }
        lock.lock();
        m_held.insert(held.begin(), held.end());
    }
}

void WBTestServer::Drain(uint16_t session)
{
    while (SESSION_EVENT2* event = m_manager->GetSessionEvent(session))
    {
        switch (event->dwEvent)
        {
        case SESSION_EVENT_ACCEPTED:
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            m_clients[session] = Client{};
            Changed();
            break;
        }
        case SESSION_EVENT_DATA:
            if (event->pData)
                HandlePayload(session, event->pData, event->dwDataLen);
            break;
        case SESSION_EVENT_CLOSED:
        {
            {
                std::lock_guard<std::mutex> guard(m_stateMutex);
                m_clients.erase(session);
                Changed();
            }
            m_manager->CloseSession(session);
            break;
        }
        default: break;
        }
        m_manager->FreeSessionEvent(session, event);
    }
}

void WBTestServer::HandlePayload(uint16_t session, const uint8_t* p, uint32_t n)
{
    const std::optional<std::vector<uint8_t>> body = ReadBody(p, n);
    std::lock_guard<std::mutex> guard(m_stateMutex);
    if (!body)
    {
        ++m_malformed;
        Changed();
        return;
    }
    const uint32_t length = static_cast<uint32_t>(body->size());
    const uint16_t type = U16(body->data());
    auto it = m_clients.find(session);
    if (it == m_clients.end())
        it = m_clients.emplace(session, Client{}).first;
    Client& client = it->second;
    switch (type)
    {
    case kLogin: HandleLogin(session, body->data(), length); break;
    case kBye:
        client.loggedIn = false;
        break;
    case kGetDoc:
        if (client.loggedIn)
            SendTreeTo(session, m_boards[client.whiteboard].tree.Text(), m_behaviour);
        break;
    case kClear:
    case kInsert:
    case kModify:
    case kDelete:
        if (client.loggedIn)
            ApplyChange(session, body->data(), length, p, n);
        break;
    default: ++m_malformed; break;
    }
    Changed();
}

void WBTestServer::HandleLogin(uint16_t session, const uint8_t* body, uint32_t n)
{
    if (n != kLoginLength)
    {
        ++m_malformed;
        return;
    }
    ++m_logins;
    Client& client = m_clients[session];
    const uint32_t userId = U32(body + 4);
    const uint32_t checkCode = U32(body + 8);
    const std::string whiteboard = KeyOfLogin(body + 12);
    auto board = m_boards.find(whiteboard);
    const bool matches = board != m_boards.end() && board->second.checkCode == checkCode && userId != 0;
    uint16_t result = matches ? 0 : std::max<uint16_t>(m_behaviour.refuseResult, 1);
    if (m_behaviour.login == WBLoginReply::Ignore)
        return;
    if (m_behaviour.login == WBLoginReply::Refuse)
        result = std::max<uint16_t>(m_behaviour.refuseResult, 1);
    client.userId = userId;
    client.whiteboard = whiteboard;
    client.loggedIn = result == 0;
    std::vector<uint8_t> reply;
    Put16(reply, kLoginRep);
    Put16(reply, result);
    Put16(reply, 0);
    SendBody(session, reply);
}

void WBTestServer::ApplyChange(uint16_t session, const uint8_t* body, uint32_t n, const uint8_t* payload,
                               uint32_t payloadLength)
{
    const std::optional<WBChange> change = ReadChange(body, n);
    if (!change)
    {
        ++m_malformed;
        return;
    }
    const std::vector<std::string>& text = change->text;
    const std::vector<bool>& present = change->present;
    const std::string whiteboard = m_clients[session].whiteboard;
    Board& board = m_boards[whiteboard];
    switch (change->type)
    {
    case kClear: board.tree.Clear(); break;
    case kInsert: board.tree.Insert(present[0] ? text[0].c_str() : "", present[2] ? text[2].c_str() : nullptr); break;
    case kModify: board.tree.Modify(text[0].c_str(), present[1] ? text[1].c_str() : nullptr); break;
    case kDelete: board.tree.Delete(text[0].c_str()); break;
    default: break;
    }
    ++board.changes;
    // Unchanged, as the sender packed it; never back to the sender.
    for (uint16_t member : Members(whiteboard, session))
        m_manager->SendData(member, payload, static_cast<int32_t>(payloadLength));
}

void WBTestServer::SendBody(uint16_t session, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> payload;
    payload.reserve(body.size() + 1);
    payload.push_back(0);
    payload.insert(payload.end(), body.begin(), body.end());
    m_manager->SendData(session, payload.data(), static_cast<int32_t>(payload.size()));
}

void WBTestServer::SendTreeTo(uint16_t session, const std::string& text, const WBServerBehaviour& behaviour)
{
    const uint32_t total = static_cast<uint32_t>(text.size());
    std::vector<std::vector<uint8_t>> fragments;
    for (uint32_t offset = 0; offset < total || (total == 0 && fragments.empty());)
    {
        const uint32_t length = std::min(behaviour.fragmentSize, total - offset);
        std::vector<uint8_t> body;
        Put16(body, kFragment);
        uint32_t announced = total;
        uint16_t continuation = offset == 0 ? 0 : 1;
        if (offset == 0 && behaviour.fragments == WBFragments::LengthOverTotal)
            announced = length > 0 ? length - 1 : 0;
        if (offset == 0 && behaviour.fragments == WBFragments::WrongContinuation)
            continuation = 1;
        Put32(body, announced);
        Put16(body, continuation);
        Put16(body, static_cast<uint16_t>(length));
        body.insert(body.end(), text.begin() + offset, text.begin() + offset + length);
        fragments.push_back(std::move(body));
        offset += length;
        if (length == 0)
            break;
    }
    if (behaviour.fragments == WBFragments::Reversed)
        std::reverse(fragments.begin(), fragments.end());
    for (const auto& body : fragments)
        SendBody(session, body);
    ++m_treesSent;
}

} // namespace testbed::whiteboard
