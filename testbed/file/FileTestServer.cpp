#include "testbed/file/FileTestServer.h"

#include "testbed/file/FileServerWire.h"

#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>

namespace testbed::file {

namespace {

// The text form is both the key into m_uploads and the folder name below the store. The bytes are
// copied into a GUID first because raw points into plain bytes with no promised alignment.
std::string GuidText(const uint8_t* raw)
{
    GUID guid{};
    std::memcpy(&guid, raw, sizeof(guid));
    char text[64] = {};
    WBASELIB::GUIDToString(&guid, text, sizeof(text));
    return text;
}

// A client's name becomes a path below the upload's folder: nothing that could leave it.
bool SafeName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos)
        return false;
    // Walks the parts between slashes. The loop also runs at start == size, so "a/" yields an
    // empty last part and is refused, as are "a//b" and "a/../b"; "a/b" passes.
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

FileTestServer::~FileTestServer()
{
    Stop();
}

bool FileTestServer::Start(IComponentFactory* factory, uint16_t appID, const std::string& storeFolder, uint16_t port)
{
    // A second Start while a manager exists is refused, leaving the running server as it is.
    if (!factory || m_manager)
        return false;
    m_store = storeFolder;
    if (m_store.empty() || m_store.back() != '/')
        m_store += '/';
    // The store itself, never a link to somewhere else.
    struct stat st{};
    // The slash added above is cut off again for lstat, because with a trailing slash it would
    // follow a link and report the folder behind it. An empty storeFolder becomes "/", whose cut
    // form is empty, so lstat fails and Start returns false.
    if (!FrameCreateDirectory(m_store.c_str()) ||
        lstat(m_store.substr(0, m_store.size() - 1).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (!OpenManager(factory))
        return false;
    m_appID = appID;
    CallbackNotify(m_notify, &QueueSession, static_cast<LoopbackSessionHost*>(this));
    // port now takes the value ListenTcp returns, with 0 meaning failure; the link below is built
    // from that value and not from the one asked for.
    if (m_manager->RegisterApplication(appID, &m_notify, 0) != S_OK || (port = ListenTcp(port)) == 0)
    {
        Stop();
        return false;
    }
    m_link = "TCP:127.0.0.1:" + std::to_string(port) + ";";
    // Started last, so the worker finds the store, the application and the link already set.
    StartWorker();
    return true;
}

// StopHost runs before the state lock is taken: the worker needs that lock for its events, so
// waiting for the worker with it held could not end. Uploads and counters are kept and can still
// be read afterwards. CloseChannelFile marks a closed file with -1, so the destructor's further
// call closes nothing twice.
void FileTestServer::Stop()
{
    StopHost();
    std::lock_guard<std::mutex> guard(m_stateMutex);
    for (auto& [id, channel] : m_channels)
        CloseChannelFile(channel);
}

// Replaces the whole behaviour, including one-shot settings not yet used up. When logins are no
// longer held, the waiting ones are answered here, on the caller's thread, in order of arrival and
// under the new behaviour: a loginResult set in the same call applies to them.
void FileTestServer::SetBehaviour(const FileServerBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_behaviour = behaviour;
    if (m_behaviour.holdLogins)
        return;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> held;
    held.swap(m_heldLogins);
    for (const auto& [session, message] : held)
        AnswerLogin(session, message);
}

FileServerBehaviour FileTestServer::Behaviour()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_behaviour;
}

// Hands out a copy made under the lock, so the caller can inspect it while the worker goes on
// changing the stored one.
std::optional<StoredUpload> FileTestServer::Upload(const std::string& guidText)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    auto it = m_uploads.find(guidText);
    if (it == m_uploads.end())
        return std::nullopt;
    return it->second;
}

// Registers files for download as if they had been uploaded, with indexes 0, 1, 2 in list order.
// The upload is built locally and stored at the end, so a failure leaves m_uploads untouched,
// while success replaces an earlier entry of the same GUID.
bool FileTestServer::SeedDownload(const std::string& guidText, const std::vector<SeedSubFile>& subFiles)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    StoredUpload upload;
    uint64_t total = 0;
    for (const SeedSubFile& seed : subFiles)
    {
        StoredSubFile sub;
        sub.name = seed.name;
        sub.diskName = seed.diskName;
        sub.compressed = seed.compressed;
        sub.mainName = seed.mainName;
        sub.complete = seed.complete;
        // A given size is taken without looking at the disk. If it is larger than the stored file,
        // the download starts normally and Pump cuts the channel once a read comes up short.
        if (seed.size)
            sub.size = *seed.size;
        else
        {
            struct stat st{};
            const std::string disk = seed.diskName.empty() ? seed.name : seed.diskName;
            // Without a given size the file must already lie at its stored path. Sizes travel as
            // 32-bit values, so a larger file is refused.
            if (stat(StoredPath(guidText, disk).c_str(), &st) != 0 || st.st_size > UINT32_MAX)
                return false;
            sub.size = static_cast<uint32_t>(st.st_size);
        }
        total += sub.size;
        upload.subFiles[static_cast<uint16_t>(upload.count++)] = sub;
    }
    upload.totalSize = static_cast<uint32_t>(total);
    m_uploads[guidText] = upload;
    return true;
}

std::string FileTestServer::StoredPath(const std::string& guidText, const std::string& name) const
{
    return m_store + guidText + "/" + name;
}

FileServerCounters FileTestServer::Counters()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_counters;
}

// The worker's loop. The queue lock is held only while waiting and while taking m_pending; it is
// released before sessions are handled, so new events can be announced meanwhile and are picked up
// in the next round.
void FileTestServer::Run()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    // Sessions whose reading is paused: looked at again every few milliseconds.
    std::set<uint16_t> later;
    while (!m_quit)
    {
        // Paused sessions and streaming downloads are looked at every 2 ms; with neither, only
        // a session's event wakes the thread.
        const auto ready = [&] { return m_quit || !m_pending.empty(); };
        if (later.empty())
            m_cv.wait(lock, ready);
        else
            m_cv.wait_for(lock, std::chrono::milliseconds(2), ready);
        std::set<uint16_t> sessions;
        sessions.swap(m_pending);
        lock.unlock();
        // Both sources go into one set, so a session that is paused and has also announced is
        // handled once per round.
        sessions.insert(later.begin(), later.end());
        later.clear();
        for (uint16_t session : sessions)
        {
            bool paused = false;
            {
                std::lock_guard<std::mutex> guard(m_stateMutex);
                auto it = m_sessions.find(session);
                if (it != m_sessions.end() && it->second.pausedUntil != 0)
                {
                    // The sign of the difference decides instead of a plain comparison, so a
                    // 32-bit tick that wraps during the pause still compares correctly. With
                    // pausedUntil at 100 and the clock at 90 the result is -10, still paused.
                    if (static_cast<int32_t>(WBASELIB::GetMilliseconds() - it->second.pausedUntil) < 0)
                        paused = true;
                    else
                        it->second.pausedUntil = 0;
                }
            }
            if (paused)
                later.insert(session);
            else
                Drain(session);
        }
        // A paused session is looked at again on the next round, whether or not it announced.
        // Taken before the queue's lock: the session layer calls in with its own lock held and
        // takes the queue's, so the queue's lock is never held while taking another.
        bool streaming = false;
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            for (auto& [id, s] : m_sessions)
                if (s.pausedUntil != 0)
                    later.insert(id);
            // Downloads whose window was full go on where they stopped.
            std::vector<uint32_t> sending;
            for (const auto& [id, channel] : m_channels)
                if (channel.sending)
                    sending.push_back(id);
            // Pump stands on the left so that it runs for every id; the other way round, the first
            // true result would short-circuit the remaining calls.
            for (uint32_t id : sending)
                streaming = Pump(id) || streaming;
        }
        if (streaming)
            later.insert(0);
        lock.lock();
    }
}

// Handles a session's events until none is left or a handler pauses it. The state lock is taken
// anew for each event, which lets Counters, Upload and SetBehaviour in between. It is a plain
// mutex, so a handler must not call those methods itself.
void FileTestServer::Drain(uint16_t session)
{
    while (SESSION_EVENT2* event = m_manager->GetSessionEvent(session))
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        switch (event->dwEvent)
        {
        case SESSION_EVENT_ACCEPTED:
            m_sessions.emplace(session, Session{});
            break;
        case SESSION_EVENT_DATA:
            HandleData(session, event->pData, event->dwDataLen);
            break;
        case SESSION_EVENT_SEND_READY:
            // Room has opened in the send window, so the download waiting on this session goes on
            // at once. The start handlers detach earlier channels, so one match is enough.
            for (auto& [id, channel] : m_channels)
                if (channel.session == session && channel.sending)
                {
                    Pump(id);
                    break;
                }
            break;
        case SESSION_EVENT_CLOSED:
            // Channels outlive their session: with the file closed and session back at 0, a client
            // can present the same id and tag on a new connection and resume.
            for (auto& [id, channel] : m_channels)
                if (channel.session == session)
                {
                    CloseChannelFile(channel);
                    channel.session = 0;
                }
            m_sessions.erase(session);
            m_manager->CloseSession(session);
            break;
        default:
            break;
        }
        // The message bytes belong to the event, so pointers into them, such as a chunk's data,
        // end here. A login to be held is copied for that reason.
        m_manager->FreeSessionEvent(session, event);
        // Looked up afresh because the handler may have erased the session. On a pause the
        // remaining events are left untaken, so reading really stops until Run comes back to it.
        auto it = m_sessions.find(session);
        if (it != m_sessions.end() && it->second.pausedUntil != 0)
            return;
    }
}

// Both login types enter through HandleLogin, so holding applies to uploads and downloads alike. A
// message too short for a type has type 0 and is ignored like an unknown one.
void FileTestServer::HandleData(uint16_t session, const uint8_t* p, size_t n)
{
    switch (MessageType(p, n))
    {
    case kSendLoginReq: HandleLogin(session, p, n); break;
    case kSendReq: HandleRequest(session, p, n); break;
    case kSendStart: HandleStart(session, p, n); break;
    case kFileData: HandleChunk(session, p, n); break;
    case kSendOK: HandleSendOK(session, p, n); break;
    case kRecvLoginReq: HandleLogin(session, p, n); break;
    case kRecvReq: HandleDownloadRequest(session, p, n); break;
    case kRecvStart: HandleDownloadStart(session, p, n); break;
    case kFileSeek: HandleFileSeek(session, p, n); break;
    case kRecvOK: HandleRecvOK(session, p, n); break;
    case kBye: break;
    default: break;
    }
}

// Sends one reply, retrying every millisecond while the window is full. After 5 seconds it gives
// up without telling the caller. The state lock stays held throughout, so other users of the state
// wait too.
void FileTestServer::Reply(uint16_t session, const std::vector<uint8_t>& message)
{
    if (m_behaviour.malformedReplies)
        SendMalformed(session, message);
    // Replies are small; a full window clears as soon as the client reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_manager->SendData(session, message.data(), static_cast<int32_t>(message.size())) == SESSION_E_PENDING &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Needs a message of at least two bytes for the type alone. Results of the sends are ignored,
// since the proper reply follows from Reply in any case.
void FileTestServer::SendMalformed(uint16_t session, const std::vector<uint8_t>& message)
{
    // One byte short, one byte long, and the type alone: a client must ignore all three.
    std::vector<uint8_t> shorter(message.begin(), message.end() - 1);
    std::vector<uint8_t> longer = message;
    longer.push_back(0x5A);
    std::vector<uint8_t> typeOnly(message.begin(), message.begin() + 2);
    for (const auto* m : {&shorter, &longer, &typeOnly})
        m_manager->SendData(session, m->data(), static_cast<int32_t>(m->size()));
}

void FileTestServer::HandleLogin(uint16_t session, const uint8_t* p, size_t n)
{
    if (m_behaviour.holdLogins)
    {
        ++m_counters.controlSessions;
        // Marked as control already here, so that AdmitLogin does not count the session a second
        // time when the login is released.
        m_sessions[session].control = true;
        m_heldLogins.emplace_back(session, std::vector<uint8_t>(p, p + n));
        return;
    }
    AnswerLogin(session, std::vector<uint8_t>(p, p + n));
}

// Returns nothing for "send no answer", 0 for admitted, or else the result to refuse with. Silence
// wins over a forced loginResult, and that wins over the credentials. An expected userID or
// checkCode of 0 accepts whatever the client sends.
std::optional<uint16_t> FileTestServer::AdmitLogin(Session& s, uint32_t userID, uint32_t checkCode)
{
    if (!s.control)
        ++m_counters.controlSessions;
    s.control = true;
    if (m_behaviour.silentLogin)
        return std::nullopt;
    if (m_behaviour.loginResult != 0)
        return m_behaviour.loginResult;
    if ((m_behaviour.userID != 0 && userID != m_behaviour.userID) ||
        (m_behaviour.checkCode != 0 && checkCode != m_behaviour.checkCode))
        return kResultBadLogin;
    return 0;
}

void FileTestServer::AnswerLogin(uint16_t session, const std::vector<uint8_t>& message)
{
    // Held logins of both kinds wait in one list, so the kind is told apart here and not at
    // arrival.
    if (MessageType(message.data(), message.size()) == kRecvLoginReq)
    {
        HandleDownloadLogin(session, message.data(), message.size());
        return;
    }
    const auto login = ReadLoginRequest(message.data(), message.size());
    if (!login)
        return;
    Session& s = m_sessions[session];
    const auto admitted = AdmitLogin(s, login->userID, login->checkCode);
    if (!admitted)
        return;
    uint16_t result = *admitted;
    const std::string guid = GuidText(login->guid);
    if (result == 0)
    {
        s.guid = guid;
        // An existing entry is updated and not replaced: sub-files from an earlier login with the
        // same GUID remain, which lets a client log in again and resume.
        StoredUpload& upload = m_uploads[guid];
        upload.userID = login->userID;
        upload.displayName = login->name;
        upload.totalSize = login->totalSize;
        upload.count = login->count;
        FrameCreateDirectory((m_store + guid).c_str());
    }
    Reply(session, LoginReply(result, result == 0 ? "kfs://" + guid : std::string()));
}

// Answers an upload request with a new channel or a refusal. Requests are ignored unless the
// session has logged in as a control session.
void FileTestServer::HandleRequest(uint16_t session, const uint8_t* p, size_t n)
{
    const auto request = ReadSubFileRequest(p, n);
    auto it = m_sessions.find(session);
    if (!request || it == m_sessions.end() || !it->second.control)
        return;
    Session& s = it->second;
    ++s.requests;
    auto upload = m_uploads.find(s.guid);
    // Recorded before silence, refusal or bye is decided, so requestOrder shows what the client
    // asked for, not what was granted.
    if (upload != m_uploads.end())
        upload->second.requestOrder.push_back(request->index);
    // With a setting of 3, two requests are handled normally and the third and later ones get a
    // bye.
    if (m_behaviour.byeAfterRequests != 0 && s.requests >= m_behaviour.byeAfterRequests)
    {
        Reply(session, ByeMessage());
        return;
    }
    if (m_behaviour.silentRequests)
        return;
    uint16_t result = m_behaviour.requestResult;
    // The count announced at login bounds the index: a count of 2 allows 0 and 1. The name is
    // checked before it is used to build a path.
    if (result == 0 && (upload == m_uploads.end() || request->index >= upload->second.count ||
                        !SafeName(request->name)))
        result = kResultBadRequest;
    if (result != 0)
    {
        Reply(session, SubFileReply(result, request->index, 0, 0));
        return;
    }
    StoredSubFile& sub = upload->second.subFiles[request->index];
    // A sub-file announced again with another size starts from nothing; otherwise what was
    // stored before is kept, and its channel resumes from the first missing byte.
    if (sub.size != request->size || sub.name != request->name)
        m_covered.erase({s.guid, request->index});
    sub.name = request->name;
    sub.size = request->size;
    sub.compressed = request->compressed != 0;
    const std::string path = StoredPath(s.guid, request->name);
    const size_t slash = path.rfind('/');
    // HandleStart's open creates a file but no folders, so the parent has to exist first: for
    // "a/b.txt" that is a below the GUID's folder. The path contains at least the slashes from
    // StoredPath, so rfind finds one.
    FrameCreateDirectory(path.substr(0, slash).c_str());

    const uint32_t id = m_nextChannel++;
    Channel channel;
    channel.guid = s.guid;
    channel.index = request->index;
    channel.size = request->size;
    // The product wraps at 32 bits, giving a tag that differs from the id: id 1 gives 0x9E37275C.
    // The client must return it in its start message.
    channel.tag = id * 2654435761u ^ 0x5EEDu;
    m_channels[id] = channel;
    Reply(session, SubFileReply(0, request->index, id, channel.tag));
}

// Binds an upload channel to the session and tells the client where to begin sending. The channel
// must be for an upload, carry the same tag and be free; after a cut it is free again and can be
// started once more.
void FileTestServer::HandleStart(uint16_t session, const uint8_t* p, size_t n)
{
    const auto start = ReadChannelStart(p, n);
    if (!start)
        return;
    auto it = m_channels.find(start->channelID);
    if (it == m_channels.end() || it->second.download || it->second.tag != start->tag || it->second.session != 0)
    {
        // Unknown channel or forged tag: nothing is stored through this session.
        ++m_counters.refusedStarts;
        m_sessions.erase(session);
        m_manager->CloseSession(session);
        return;
    }
    Session& s = m_sessions[session];
    if (s.startedChannel)
        ++m_counters.reusedSessionStarts;
    else
        ++m_counters.channelSessions;
    s.startedChannel = true;
    // A session carries one channel at a time: one it carried before is left.
    for (auto& [id, other] : m_channels)
        if (other.session == session)
        {
            CloseChannelFile(other);
            other.session = 0;
        }
    Channel& channel = it->second;
    channel.session = session;
    // The file is opened without truncation below, because bytes stored before a cut must survive
    // for the resume.
    const StoredSubFile& sub = m_uploads[channel.guid].subFiles[channel.index];
    // A link planted in the store is not followed: the bytes stay in the store, or the channel
    // is refused.
    channel.fd = open(StoredPath(channel.guid, sub.name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (channel.fd < 0)
    {
        ++m_counters.refusedStarts;
        channel.session = 0;
        m_sessions.erase(session);
        m_manager->CloseSession(session);
        return;
    }
    // The cut goes to the first channel long enough to be cut part-way.
    if (m_behaviour.cutAfterBytesOnce != 0 && channel.size > m_behaviour.cutAfterBytesOnce)
    {
        channel.cutAfter = m_behaviour.cutAfterBytesOnce;
        m_behaviour.cutAfterBytesOnce = 0;
    }
    if (m_behaviour.pauseReadingMsOnce != 0)
    {
        channel.pauseMs = m_behaviour.pauseReadingMsOnce;
        m_behaviour.pauseReadingMsOnce = 0;
    }
    // Normally the first missing byte. The overrides come in order: seekPastSizeTimes sends an
    // offset just outside the file, 101 for a size of 100, and otherwise seekFromOnce is used one
    // time, capped at the size.
    uint32_t offset = FirstGap(channel.guid, channel.index, channel.size);
    if (m_behaviour.seekPastSizeTimes != 0)
    {
        offset = channel.size + 1;
        --m_behaviour.seekPastSizeTimes;
    }
    else if (m_behaviour.seekFromOnce)
    {
        offset = std::min(*m_behaviour.seekFromOnce, channel.size);
        m_behaviour.seekFromOnce.reset();
    }
    Reply(session, SeekMessage(start->channelID, offset));
}

// Stores one chunk and notes its range. Chunks for a channel not bound to this session, or without
// an open file, are dropped without an answer.
void FileTestServer::HandleChunk(uint16_t session, const uint8_t* p, size_t n)
{
    const auto chunk = ReadFileChunk(p, n);
    if (!chunk)
        return;
    auto it = m_channels.find(chunk->channelID);
    if (it == m_channels.end() || it->second.session != session || it->second.fd < 0)
        return;
    Channel& channel = it->second;
    // Added in 64 bits: offset 0xFFFFFFFF with length 2 would wrap to 1 in 32 bits and pass.
    if (static_cast<uint64_t>(chunk->offset) + chunk->length > channel.size)
        return;
    // A failed or short write returns before Cover, so the range stays a gap and HandleSendOK asks
    // for it again. With discardData nothing is written, yet the range still counts as received.
    if (chunk->length > 0 && !m_behaviour.discardData &&
        pwrite(channel.fd, chunk->data, chunk->length, static_cast<off_t>(chunk->offset)) !=
            static_cast<ssize_t>(chunk->length))
        return;
    Cover(channel.guid, channel.index, chunk->offset, static_cast<uint64_t>(chunk->offset) + chunk->length);
    channel.bytes += chunk->length;
    if (channel.pauseMs != 0)
    {
        m_sessions[session].pausedUntil = WBASELIB::GetMilliseconds() + channel.pauseMs;
        channel.pauseMs = 0;
        ++m_counters.pauses;
    }
    // Checked after the chunk is stored, so the cut falls on a chunk's end: a limit of 1000 with
    // chunks of 400 cuts at 1200. Those bytes stay covered, and resetting cutAfter lets the
    // resumed channel finish.
    if (channel.cutAfter && channel.bytes >= *channel.cutAfter)
    {
        ++m_counters.cuts;
        CloseChannelFile(channel);
        channel.session = 0;
        channel.cutAfter.reset();
        m_sessions.erase(session);
        m_manager->CloseSession(session);
    }
}

// The client claims to be finished, but the covered ranges decide. While a gap remains the answer
// is another seek to it; otherwise the sub-file becomes complete, which is what makes it
// downloadable. A size of 0 has no gap and completes at once.
void FileTestServer::HandleSendOK(uint16_t session, const uint8_t* p, size_t n)
{
    const auto id = ReadSendOK(p, n);
    if (!id)
        return;
    auto it = m_channels.find(*id);
    if (it == m_channels.end() || it->second.session != session)
        return;
    Channel& channel = it->second;
    const uint32_t gap = FirstGap(channel.guid, channel.index, channel.size);
    if (gap < channel.size)
    {
        Reply(session, SeekMessage(*id, gap));
        return;
    }
    CloseChannelFile(channel);
    m_uploads[channel.guid].subFiles[channel.index].complete = true;
    Reply(session, RecvOKMessage(*id));
    // The channel is done; its session stays for the next SendStart.
    m_channels.erase(it);
}

void FileTestServer::CloseChannelFile(Channel& channel)
{
    if (channel.fd >= 0)
        close(channel.fd);
    channel.fd = -1;
}

// Walks the ranges in order of their start until one begins beyond the bytes reached so far. With
// [0,100) and [150,200) the answer is 100; when everything is covered it is size.
uint32_t FileTestServer::FirstGap(const std::string& guid, uint16_t index, uint32_t size)
{
    const auto& ranges = m_covered[{guid, index}];
    uint64_t at = 0;
    for (const auto& [from, to] : ranges)
    {
        if (from > at)
            break;
        at = std::max(at, to);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(at, size));
}

// Keeps the ranges sorted, disjoint and not even touching. Adding [100,200) to [0,100) and
// [200,300) leaves the single range [0,300). An empty range is ignored.
void FileTestServer::Cover(const std::string& guid, uint16_t index, uint64_t from, uint64_t to)
{
    if (from >= to)
        return;
    auto& ranges = m_covered[{guid, index}];
    // Merge with every range that touches [from, to).
    auto it = ranges.upper_bound(from);
    // upper_bound skips a range starting at or before from, so the one just before must be looked
    // at too; it joins if its end reaches from.
    if (it != ranges.begin() && std::prev(it)->second >= from)
        --it;
    while (it != ranges.end() && it->first <= to)
    {
        from = std::min(from, it->first);
        to = std::max(to, it->second);
        it = ranges.erase(it);
    }
    ranges.emplace(from, to);
}

} // namespace testbed::file

namespace testbed::file {

// Answers a download login. The GUID is looked up with find, so an unknown one creates no upload,
// and the session gets its guid only on success.
void FileTestServer::HandleDownloadLogin(uint16_t session, const uint8_t* p, size_t n)
{
    const auto login = ReadDownloadLogin(p, n);
    if (!login)
        return;
    Session& s = m_sessions[session];
    const auto admitted = AdmitLogin(s, login->userID, login->checkCode);
    if (!admitted)
        return;
    uint16_t result = *admitted;
    const std::string guid = GuidText(login->guid);
    auto upload = m_uploads.find(guid);
    if (result == 0 && upload == m_uploads.end())
        result = kResultUnknownFile;
    if (result != 0)
    {
        Reply(session, DownloadLoginReply(result, 0, 0, std::string()));
        return;
    }
    s.guid = guid;
    const std::string url = m_behaviour.downloadUrl.empty() ? "kfs://" + guid : m_behaviour.downloadUrl;
    Reply(session, DownloadLoginReply(0, upload->second.totalSize, upload->second.count, url));
}

void FileTestServer::HandleDownloadRequest(uint16_t session, const uint8_t* p, size_t n)
{
    const auto index = ReadDownloadRequest(p, n);
    auto it = m_sessions.find(session);
    if (!index || it == m_sessions.end() || !it->second.control)
        return;
    Session& s = it->second;
    ++s.requests;
    auto upload = m_uploads.find(s.guid);
    if (upload != m_uploads.end())
        upload->second.downloadOrder.push_back(*index);
    if (m_behaviour.byeAfterRequests != 0 && s.requests >= m_behaviour.byeAfterRequests)
    {
        Reply(session, ByeMessage());
        return;
    }
    if (m_behaviour.silentRequests)
        return;
    SubFileGrant grant;
    grant.index = *index;
    uint16_t result = m_behaviour.requestResult;
    // An index the server never received in full is refused.
    auto sub = upload != m_uploads.end() ? upload->second.subFiles.find(*index)
                                         : std::map<uint16_t, StoredSubFile>::iterator{};
    if (result == 0 && (upload == m_uploads.end() || sub == upload->second.subFiles.end() || !sub->second.complete))
        result = (upload != m_uploads.end() && m_behaviour.notReadyWhileIncomplete) ? kResultNotReady : kResultBadRequest;
    // Spent only on requests that would otherwise be granted: with 2, the first two such requests
    // are told to wait and the next one gets a channel.
    if (result == 0 && m_behaviour.notReadyTimes != 0)
    {
        --m_behaviour.notReadyTimes;
        ++m_counters.notReadyAnswers;
        result = kResultNotReady;
    }
    if (result != 0)
    {
        Reply(session, DownloadSubFileReply(result, grant));
        return;
    }
    const uint32_t id = m_nextChannel++;
    Channel channel;
    channel.guid = s.guid;
    channel.index = *index;
    channel.size = sub->second.size;
    // Mixed with another constant than an upload's tag, so the same id gives another value: id 1
    // gives 0x9E3774BB here.
    channel.tag = id * 2654435761u ^ 0xD0Au;
    channel.download = true;
    m_channels[id] = channel;
    grant.channelID = id;
    grant.tag = channel.tag;
    grant.size = channel.size;
    grant.compressed = sub->second.compressed ? 1 : 0;
    grant.mainName = sub->second.mainName ? 1 : 0;
    grant.name = sub->second.name;
    Reply(session, DownloadSubFileReply(0, grant));
}

void FileTestServer::HandleDownloadStart(uint16_t session, const uint8_t* p, size_t n)
{
    const auto start = ReadChannelStart(p, n, kRecvStart);
    if (!start)
        return;
    auto it = m_channels.find(start->channelID);
    if (it == m_channels.end() || !it->second.download || it->second.tag != start->tag || it->second.session != 0)
    {
        ++m_counters.refusedStarts;
        m_sessions.erase(session);
        m_manager->CloseSession(session);
        return;
    }
    // The channel keeps session 0 and its tag, so the client can try the same start again. It
    // counts as a cut, not as a refused start.
    if (m_behaviour.dropDownloadStarts != 0)
    {
        --m_behaviour.dropDownloadStarts;
        ++m_counters.cuts;
        m_sessions.erase(session);
        m_manager->CloseSession(session);
        return;
    }
    Session& s = m_sessions[session];
    if (s.startedChannel)
        ++m_counters.reusedSessionStarts;
    else
        ++m_counters.channelSessions;
    s.startedChannel = true;
    ++m_counters.downloadChannels;
    for (auto& [id, other] : m_channels)
        if (other.session == session)
        {
            CloseChannelFile(other);
            other.session = 0;
            // A channel left sending would still be picked up by Run and pumped towards session 0.
            other.sending = false;
        }
    Channel& channel = it->second;
    channel.session = session;
    const StoredSubFile& sub = m_uploads[channel.guid].subFiles[channel.index];
    // A failed open is not answered here; fd stays negative and Pump cuts the channel when the
    // client's seek arrives.
    channel.fd = open(StoredPath(channel.guid, sub.diskName.empty() ? sub.name : sub.diskName).c_str(),
                      O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (m_behaviour.cutAfterBytesOnce != 0 && channel.size > m_behaviour.cutAfterBytesOnce)
    {
        channel.cutAfter = m_behaviour.cutAfterBytesOnce;
        m_behaviour.cutAfterBytesOnce = 0;
    }
    channel.wrongOffset = std::exchange(m_behaviour.wrongOffsetOnce, false);
    channel.pastSize = std::exchange(m_behaviour.pastSizeOnce, false);
    channel.stall = std::exchange(m_behaviour.stallDownloadOnce, false);
    // The data follows the client's FileSeek.
}

void FileTestServer::HandleFileSeek(uint16_t session, const uint8_t* p, size_t n)
{
    const auto seek = ReadFileSeek(p, n);
    if (!seek)
        return;
    auto it = m_channels.find(seek->first);
    if (it == m_channels.end() || !it->second.download || it->second.session != session)
        return;
    // The offset is recorded as the client sent it and capped only for sending. A seek to 150 in a
    // sub-file of 100 is noted as 150, and Pump then has nothing but the SendOK to send.
    m_counters.downloadSeeks.push_back(seek->second);
    it->second.sendFrom = std::min(seek->second, it->second.size);
    it->second.sending = true;
    Pump(seek->first);
}

// The client confirms the whole sub-file, and only now is the channel forgotten. Until then it
// could still seek back and have data sent again.
void FileTestServer::HandleRecvOK(uint16_t session, const uint8_t* p, size_t n)
{
    const auto id = ReadRecvOK(p, n);
    if (!id)
        return;
    auto it = m_channels.find(*id);
    if (it == m_channels.end() || !it->second.download || it->second.session != session)
        return;
    CloseChannelFile(it->second);
    m_channels.erase(it);
}

// Drops the connection in the middle of a transfer but keeps the channel entry, so the client can
// start it again. The session number is saved first because the channel's own copy is cleared
// before it is needed.
void FileTestServer::CutChannel(Channel& channel)
{
    ++m_counters.cuts;
    const uint16_t session = channel.session;
    CloseChannelFile(channel);
    channel.session = 0;
    channel.sending = false;
    channel.cutAfter.reset();
    m_sessions.erase(session);
    m_manager->CloseSession(session);
}

// Sends chunks from sendFrom on, then a SendOK. Returns true while there is more to send, because
// the window is full or the burst is used up, and false when the channel has nothing to do until
// the client acts. With a size of 2500 and chunks of 1000 it sends 1000, 1000 and 500 bytes.
bool FileTestServer::Pump(uint32_t channelID)
{
    auto it = m_channels.find(channelID);
    if (it == m_channels.end() || !it->second.sending)
        return false;
    Channel& channel = it->second;
    // At least one byte, since a block of 0 would never move sendFrom forward.
    std::vector<uint8_t> block(std::max<uint32_t>(m_behaviour.downloadChunk, 1));
    // A bounded burst per call, so one channel cannot hold the server's thread.
    for (int burst = 0; burst < 64; ++burst)
    {
        if (channel.sendFrom >= channel.size)
        {
            const auto ok = SendOKMessage(channelID);
            // On a full window sending stays true, so a later call comes straight back here and
            // tries the SendOK again.
            if (m_manager->SendData(channel.session, ok.data(), static_cast<int32_t>(ok.size())) == SESSION_E_PENDING)
                return true;
            channel.sending = false;
            return false;
        }
        const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(block.size()), channel.size - channel.sendFrom);
        const ssize_t got = channel.fd >= 0 ? pread(channel.fd, block.data(), length, channel.sendFrom) : -1;
        if (got != static_cast<ssize_t>(length))
        {
            // The stored file went missing or shrank: the channel ends.
            CutChannel(channel);
            return false;
        }
        if (channel.pastSize)
        {
            // One chunk whose end lies past the sub-file: a client must drop it.
            const auto bad = FileDataMessage(channelID, channel.size - 1, block.data(), 2);
            m_manager->SendData(channel.session, bad.data(), static_cast<int32_t>(bad.size()));
            channel.pastSize = false;
        }
        uint32_t offset = channel.sendFrom;
        // Waits for a chunk past the start, because offset 0 has no byte before it to point at.
        const bool wrong = channel.wrongOffset && channel.sendFrom > 0;
        if (wrong)
            offset = channel.sendFrom - 1; // still inside the sub-file, one byte early
        const auto message = FileDataMessage(channelID, offset, block.data(), length);
        // sendFrom has not moved yet, so a chunk that did not fit is read and sent again by the
        // next call. The wrong-offset flag likewise survives until its chunk has gone out.
        if (m_manager->SendData(channel.session, message.data(), static_cast<int32_t>(message.size())) ==
            SESSION_E_PENDING)
            return true;
        if (wrong)
        {
            // The client asks again from its own offset; until then nothing more is sent.
            channel.wrongOffset = false;
            channel.sending = false;
            return false;
        }
        channel.sendFrom += length;
        channel.bytes += length;
        // The flag is not cleared, so after every further seek one more chunk goes out and the
        // channel stalls again.
        if (channel.stall)
        {
            channel.sending = false;
            return false;
        }
        if (channel.cutAfter && channel.bytes >= *channel.cutAfter)
        {
            CutChannel(channel);
            return false;
        }
    }
    return true;
}

} // namespace testbed::file
