/*
 * Keeps a file list per room in memory and serves it to clients over loopback sessions.
 * SessionNotify only queues a session; the worker thread in Run drains its events, and Handle
 * carries out each command and answers through Send or PushToRoom. File contents do not pass
 * through here: answers carry a check code and the link of a transfer server. Clients, rooms,
 * counters and behaviour share the state lock, which Send and PushToRoom take themselves, so
 * callers must release it first. The queue of sessions has a lock of its own.
 */
#include "testbed/filelist/FileListTestServer.h"

#include "sessionmanager/sessiondefine.h"

#include <chrono>
#include <memory>
#include <thread>

namespace testbed::filelist {

namespace {

constexpr uint16_t kLogin = 8700;
constexpr uint16_t kLogout = 8701;
constexpr uint16_t kSendFile = 8702;
constexpr uint16_t kAddFile = 8703;
constexpr uint16_t kRefresh = 8704;
constexpr uint16_t kDeleteFile = 8705;
constexpr uint16_t kAddDir = 8707;
constexpr uint16_t kDeleteDir = 8709;
constexpr uint16_t kRename = 8711;
constexpr uint16_t kMoveFile = 8712;
constexpr uint16_t kRecvFile = 8713;
constexpr uint16_t kCancelFile = 8716;
constexpr uint32_t kBadPassword = 8455;
constexpr uint32_t kUnknownFile = 8193;
// A direct answer's id is the command's id plus this: kSendFile, 8702, is answered with 8802. List
// pushes use ids in between, such as 8804 for a file and 8808 for a folder.
constexpr uint16_t kReplyOffset = 100;

// The record values a list push carries back, in the client's names.
using Values = std::vector<std::pair<std::string, std::string>>;

Values ChildValues(tinyxml2::XMLElement* cmd)
{
    Values values;
    for (tinyxml2::XMLElement* child = cmd->FirstChildElement(); child; child = child->NextSiblingElement())
        if (const char* val = child->Attribute("val"))
            values.emplace_back(child->Name(), val);
    return values;
}

// Changes the first value of that name or appends a new one, so a record that lacked
// FileDisplayName gains it on a rename.
void Set(Values& values, const std::string& name, const std::string& value)
{
    for (auto& [n, v] : values)
        if (n == name)
        {
            v = value;
            return;
        }
    values.emplace_back(name, value);
}

} // namespace

void FileListTestServer::AddRecord(conf::Command& push, const Entry& entry)
{
    tinyxml2::XMLElement* group = push.Group(entry.folder ? "FileDir" : "File");
    for (const auto& [name, value] : entry.values)
        conf::Command::AddTo(group, name.c_str(), value);
}

// Stops here, while the members the worker thread uses still exist.
FileListTestServer::~FileListTestServer()
{
    Stop();
}

// The link is built from the port ListenTcp returns, not the one passed in, and a return of 0
// counts as failure. A failure after OpenManager goes through Stop. The worker starts last, once
// the members it reads are set.
bool FileListTestServer::Start(IComponentFactory* factory, uint16_t appID, uint16_t transferAppID,
                               const std::string& transferLink, uint16_t port)
{
    if (!OpenManager(factory))
        return false;
    m_appID = appID;
    m_transferApp = transferAppID;
    m_transferLink = transferLink;
    CallbackNotify(m_notify, &FileListTestServer::SessionNotify, this);
    if (m_manager->RegisterApplication(appID, &m_notify, 0) != S_OK || (port = ListenTcp(port)) == 0)
    {
        Stop();
        return false;
    }
    m_link = "TCP:127.0.0.1:" + std::to_string(port) + ";";
    StartWorker();
    return true;
}

void FileListTestServer::Stop()
{
    StopHost();
}

void FileListTestServer::AddAccount(const std::string& userNodeID, const std::string& password)
{
    std::lock_guard guard(m_stateMutex);
    m_accounts[userNodeID] = password;
}

void FileListTestServer::SetRoomPassword(const std::string& roomNodeID, const std::string& password)
{
    std::lock_guard guard(m_stateMutex);
    m_roomPasswords[roomNodeID] = password;
}

void FileListTestServer::SetBehaviour(const FileListBehaviour& behaviour)
{
    std::lock_guard guard(m_stateMutex);
    m_behaviour = behaviour;
}

FileListCounters FileListTestServer::Counters()
{
    std::lock_guard guard(m_stateMutex);
    return m_counters;
}

// Lists a file without any client having sent it. Nothing is pushed, so clients see it on their
// next kRefresh. The transfer application id and link are copied into the record now, so call this
// after Start.
void FileListTestServer::SeedFile(const std::string& roomNodeID, const std::string& guidText, const std::string& name,
                                  uint32_t checkCode)
{
    std::lock_guard guard(m_stateMutex);
    Entry entry;
    entry.name = name;
    entry.checkCode = checkCode;
    entry.values = {{"Guid", guidText},
                    {"FileDisplayName", name},
                    {"CheckCode", std::to_string(checkCode)},
                    {"ServerAppID", std::to_string(m_transferApp)},
                    {"ServerAddrLink", m_transferLink}};
    m_rooms[roomNodeID].entries[guidText] = entry;
}

// Gives each entry as its kind and name, for instance "dir:Photos". Asking for an unknown room
// adds an empty one to m_rooms.
std::vector<std::string> FileListTestServer::Entries(const std::string& roomNodeID)
{
    std::lock_guard guard(m_stateMutex);
    std::vector<std::string> out;
    for (const auto& [guid, entry] : m_rooms[roomNodeID].entries)
        out.push_back((entry.folder ? "dir:" : "file:") + entry.name);
    return out;
}

// Sends a report of the caller's choosing, with no conversion behind it. False, with nothing sent,
// when nobody is logged in to the room.
bool FileListTestServer::PushConvertReport(const std::string& roomNodeID, const std::string& guidText, int32_t status,
                                           const std::map<std::string, std::string>& extra)
{
    conf::Command report(8815);
    report.Add("Guid", guidText).Add("ConvertStatus", static_cast<int64_t>(status));
    for (const auto& [name, value] : extra)
        report.Add(name.c_str(), value);
    {
        std::lock_guard guard(m_stateMutex);
        bool any = false;
        for (const auto& [session, client] : m_clients)
            any = any || (client.loggedIn && client.room == roomNodeID);
        if (!any)
            return false;
    }
    PushToRoom(roomNodeID, report);
    return true;
}

// Only notes the session and wakes the worker, leaving the handling to Run; user is the pointer
// Start registered. As m_pending is a set, several events may leave a single mark, which Drain
// makes up for by reading until no event is left.
bool FileListTestServer::SessionNotify(uint32_t, void*, uint64_t session, uint32_t, void* user)
{
    auto* self = static_cast<FileListTestServer*>(user);
    {
        std::lock_guard guard(self->m_queueMutex);
        self->m_pending.insert(static_cast<uint16_t>(session));
    }
    self->m_cv.notify_one();
    return true;
}

void FileListTestServer::Run()
{
    std::unique_lock lock(m_queueMutex);
    bool awaiting = false;
    while (!m_quit)
    {
        // Uploads to convert and downloads held back wait on the transfer server, which tells
        // nobody: they are looked at every 10 ms. With none, only a session's event wakes the
        // thread.
        const auto ready = [&] { return m_quit || !m_pending.empty(); };
        if (awaiting)
            m_cv.wait_for(lock, std::chrono::milliseconds(10), ready);
        else
            m_cv.wait(lock, ready);
        std::set<uint16_t> sessions;
        // Taken out in one go so the lock can be dropped while commands run. SessionNotify needs
        // that lock to note events arriving meanwhile, and those make the next wait return at
        // once.
        sessions.swap(m_pending);
        lock.unlock();
        for (uint16_t session : sessions)
            Drain(session);
        ConvertArrivedUploads();
        // Comes after the drain, so a download deferred in this pass is answered in the same pass
        // if its upload has already begun.
        AnswerDeferredDownloads();
        // Before the queue's lock: the state lock is never taken under it.
        awaiting = AwaitsTransfers();
        lock.lock();
    }
}

void FileListTestServer::Drain(uint16_t session)
{
    while (SESSION_EVENT2* event = m_manager->GetSessionEvent(session))
    {
        if (event->dwEvent == SESSION_EVENT_DATA && event->pData)
        {
            if (std::optional<conf::ReceivedCommand> command = conf::UnpackCommand(event->pData, event->dwDataLen))
                Handle(session, *command);
        }
        else if (event->dwEvent == SESSION_EVENT_CLOSED)
        {
            std::lock_guard guard(m_stateMutex);
            m_clients.erase(session);
        }
        m_manager->FreeSessionEvent(session, event);
    }
}

// Locks the state to read the behaviour, so the caller must not hold that lock. With
// malformedReplies set, the broken payloads go first and the real command last.
void FileListTestServer::Send(uint16_t session, const conf::Command& command)
{
    bool malformed = false;
    {
        std::lock_guard guard(m_stateMutex);
        malformed = m_behaviour.malformedReplies;
    }
    std::vector<std::vector<uint8_t>> payloads;
    if (malformed)
        payloads = conf::MalformedPayloads();
    payloads.push_back(command.Pack());
    for (const std::vector<uint8_t>& payload : payloads)
    {
        // Replies are small; a full window clears as soon as the client reads.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Only SESSION_E_PENDING is tried again, about every millisecond for up to five seconds
        // per payload; any other result ends the loop. The deadline is tested after the call, so
        // each payload is tried at least once.
        while (m_manager->SendData(session, payload.data(), static_cast<int32_t>(payload.size())) ==
                   SESSION_E_PENDING &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void FileListTestServer::PushToRoom(const std::string& room, const conf::Command& command)
{
    // The sessions are copied out because Send locks the state again and may wait seconds on one
    // slow client.
    std::vector<uint16_t> sessions;
    {
        std::lock_guard guard(m_stateMutex);
        for (const auto& [session, client] : m_clients)
            if (client.loggedIn && client.room == room)
                sessions.push_back(session);
    }
    for (uint16_t session : sessions)
        Send(session, command);
}

// Runs on the worker thread and holds the state lock from the counter onwards. Each branch that
// sends unlocks first, so its replies and pushes are built in full before that.
void FileListTestServer::Handle(uint16_t session, const conf::ReceivedCommand& command)
{
    const uint16_t id = command.id;
    const std::string guid = command.Value("Guid").value_or("");
    std::unique_lock lock(m_stateMutex);
    ++m_counters.requests;
    if (m_behaviour.silent)
        return;
    const auto refused = m_behaviour.refuse.find(id);
    const uint32_t refusal = refused == m_behaviour.refuse.end() ? 0 : refused->second;
    // A session's first command creates its record, not yet logged in. The room below is looked up
    // by the name held before this command, so the kLogin branch, which changes client.room, must
    // not use it.
    Client& client = m_clients[session];
    Room& room = m_rooms[client.room];
    const auto reply = [&](conf::Command& answer, uint32_t result) {
        answer.Add("Guid", guid).Add("Result", static_cast<int64_t>(result));
    };

    if (id == kLogin)
    {
        ++m_counters.logins;
        client.room = command.Value("RoomNodeID").value_or("");
        const std::string user = command.Value("UserNodeID").value_or("");
        uint32_t result = refusal;
        // A user without an account and a room without a password are let through unchecked. Where
        // one is set, a mismatch gives 8455, even in place of a refusal from the behaviour.
        const auto account = m_accounts.find(user);
        if (account != m_accounts.end() && account->second != command.Value("UserPassword").value_or(""))
            result = kBadPassword;
        const auto roomPassword = m_roomPasswords.find(client.room);
        if (roomPassword != m_roomPasswords.end() && roomPassword->second != command.Value("RoomPassword").value_or(""))
            result = kBadPassword;
        conf::Command answer(8800);
        answer.Add("Result", static_cast<int64_t>(result));
        if (result == 0)
        {
            client.loggedIn = true;
            client.userID = m_nextUserID++;
            answer.Add("UserID", static_cast<int64_t>(client.userID)).Add("Right", 1);
            answer.Add("EnableSaveFile", m_behaviour.enableSaveFile);
        }
        else
            ++m_counters.refusedLogins;
        lock.unlock();
        Send(session, answer);
        return;
    }
    if (id == kLogout)
    {
        client.loggedIn = false;
        return;
    }
    // Any command but kLogin and kLogout ends here without an answer until the session has logged
    // in.
    if (!client.loggedIn)
        return;

    switch (id)
    {
    case kSendFile:
    {
        conf::Command answer(static_cast<uint16_t>(id + kReplyOffset));
        reply(answer, refusal);
        // Result 8200 goes out with a check code and link just as 0 does, and the upload counts as
        // announced, but no conversion is set up for it.
        if (refusal == 0 || refusal == 8200)
        {
            const uint32_t checkCode = m_random() | 1;
            room.pendingUploads[guid] = checkCode;
            if (refusal == 0 && m_convert && command.Number("NeedConvert").value_or(0) != 0)
                room.conversions[guid] = PendingConversion{session};
            answer.Add("CheckCode", static_cast<int64_t>(checkCode))
                .Add("SrvAppID", m_transferApp)
                .Add("SrvAddrLink", m_transferLink);
        }
        lock.unlock();
        Send(session, answer);
        return;
    }
    case kAddFile:
    case kAddDir:
    {
        const bool folder = id == kAddDir;
        const auto converted = room.converted.find(guid);
        std::string entryKey = guid;
        // A converted file is listed under its new GUID. If {A} was converted to {B}, kAddFile for
        // {A} stores the entry under {B} and the push names {B}, while the answer still carries
        // {A}.
        if (refusal == 0 && !folder && converted != room.converted.end())
        {
            entryKey = converted->second.guid;
            room.entries[entryKey] = ConvertedEntry(command, converted->second);
        }
        else if (refusal == 0)
        {
            Entry entry;
            entry.folder = folder;
            entry.parent = command.Value("GuidParent").value_or("");
            entry.name = command.Value("FileDisplayName").value_or("");
            entry.checkCode = command.Number("CheckCode").value_or(0);
            entry.values = ChildValues(command.cmd);
            room.entries[guid] = entry;
        }
        conf::Command answer(static_cast<uint16_t>(id + kReplyOffset));
        reply(answer, refusal);
        conf::Command push(folder ? 8808 : 8804);
        if (refusal == 0)
            AddRecord(push, room.entries[entryKey]);
        const std::string roomName = client.room;
        lock.unlock();
        Send(session, answer);
        if (refusal == 0)
            PushToRoom(roomName, push);
        return;
    }
    case kDeleteFile:
    case kDeleteDir:
    {
        const bool known = room.entries.erase(guid) != 0;
        const uint32_t result = refusal ? refusal : (known ? 0 : kUnknownFile);
        conf::Command answer(static_cast<uint16_t>(id + kReplyOffset));
        reply(answer, result);
        conf::Command push(id == kDeleteFile ? 8806 : 8810);
        push.Add("Guid", guid);
        const std::string roomName = client.room;
        lock.unlock();
        Send(session, answer);
        if (result == 0)
            PushToRoom(roomName, push);
        return;
    }
    case kRename:
    case kMoveFile:
    {
        const auto entry = room.entries.find(guid);
        const uint32_t result = refusal ? refusal : (entry == room.entries.end() ? kUnknownFile : 0);
        // One message serves as both answer and push: 8811 for a rename, 8812 for a move.
        conf::Command push(static_cast<uint16_t>(id + kReplyOffset));
        reply(push, result);
        if (id == kRename)
        {
            const std::string name = command.Value("FileDisplayName").value_or("");
            push.Add("FileDisplayName", name);
            if (result == 0)
            {
                entry->second.name = name;
                // The name is held twice: Entries reads entry.name, while AddRecord sends the
                // values. Both must change together, or a later kRefresh would still show the old
                // name.
                Set(entry->second.values, "FileDisplayName", name);
            }
        }
        else
        {
            const std::string parent = command.Value("ParentGuid").value_or("");
            push.Add("ParentGuid", parent);
            if (result == 0)
            {
                entry->second.parent = parent;
                Set(entry->second.values, "GuidParent", parent);
            }
        }
        const std::string roomName = client.room;
        lock.unlock();
        // The requester hears a refusal alone; a change goes to the whole room.
        if (result == 0)
            PushToRoom(roomName, push);
        else
            Send(session, push);
        return;
    }
    case kRecvFile:
    {
        // A listed file, or one whose upload was announced: a board's pictures and documents
        // are fetched while they are still being sent, and a picture never joins the list.
        const auto entry = room.entries.find(guid);
        const auto pending = room.pendingUploads.find(guid);
        const bool known = entry != room.entries.end() || pending != room.pendingUploads.end();
        const uint32_t result = refusal ? refusal : (known ? 0 : kUnknownFile);
        // Not on the transfer server yet: answered once its upload has begun there.
        if (result == 0 && entry == room.entries.end() && m_transferServer)
        {
            // Result 0 without a list entry means the GUID was found in pendingUploads, so pending
            // can be dereferenced. AnswerDeferredDownloads sends the answer later.
            m_deferredDownloads.push_back({session, guid, pending->second});
            return;
        }
        conf::Command answer(static_cast<uint16_t>(id + kReplyOffset));
        reply(answer, result);
        // A listed entry's check code is preferred to the one handed out at kSendFile. The latter
        // is used here only when no transfer server is set.
        if (result == 0)
            answer.Add("CheckCode", static_cast<int64_t>(entry != room.entries.end() ? entry->second.checkCode
                                                                                     : pending->second))
                .Add("SrvAppID", m_transferApp)
                .Add("SrvAddrLink", m_transferLink);
        lock.unlock();
        Send(session, answer);
        return;
    }
    case kCancelFile:
    {
        ++m_counters.cancels;
        // With the entry gone, ConvertArrivedUploads no longer reports on this file. The command
        // itself gets no answer.
        room.conversions.erase(guid);
        return;
    }
    case kRefresh:
    {
        // One push per entry, sent to the requester alone. An empty list sends nothing.
        std::vector<std::unique_ptr<conf::Command>> pushes;
        for (const auto& [key, entry] : room.entries)
        {
            pushes.push_back(std::make_unique<conf::Command>(entry.folder ? 8808 : 8804));
            AddRecord(*pushes.back(), entry);
        }
        lock.unlock();
        for (const auto& push : pushes)
            Send(session, *push);
        return;
    }
    default: return;
    }
}

} // namespace testbed::filelist
