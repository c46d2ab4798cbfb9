// A loopback file-transfer server for tests and for trying the client by hand: the upload side
// (login, sub-file requests, channel sessions, Bye) and the download side (login, sub-file
// requests, channel sessions that stream the data). Each upload is stored on disk below the
// store folder, one folder per file GUID ("{guid}/" followed by the sub-file's name); stored
// uploads and trees a test seeds are served for download. It checks the user id, the check
// code and every channel's tag, and can be told to misbehave: refuse with a given result,
// answer "not ready", pause reading, seek from a chosen offset or past the size, send data at a
// wrong offset or past the size, cut a channel, send Bye, malformed messages or unsafe names,
// or stay silent.
#pragma once

#include "frameclient/IComponentFactory.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/common/LoopbackSessionHost.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testbed::file {

// Results this server answers with where the protocol leaves the value to the server.
constexpr uint16_t kResultBadLogin = 4101; // unknown user or wrong check code
constexpr uint16_t kResultBadRequest = 4104; // not logged in, bad index, size or name

// What the server does besides serving. Every field may be changed while it runs; the
// "once" behaviours apply to the next occasion and then reset themselves.
struct FileServerBehaviour
{
    uint32_t userID = 0;    // the user id a login must carry; 0 accepts any
    uint32_t checkCode = 0; // the check code a login must carry; 0 accepts any
    uint16_t loginResult = 0;   // non-zero: refuse every login with it
    uint16_t requestResult = 0; // non-zero: refuse every sub-file request with it
    bool silentLogin = false;
    bool holdLogins = false; // answer logins only once this is cleared again
    bool silentRequests = false;
    bool malformedReplies = false; // send broken copies before every reply
    uint32_t byeAfterRequests = 0; // non-zero: Bye on the control session after that many requests
    uint32_t pauseReadingMsOnce = 0; // stop reading a channel for so long at its first data
    std::optional<uint32_t> seekFromOnce;  // the next channel is first asked from this offset
    uint32_t seekPastSizeTimes = 0;       // so many next channels are asked from past their size
    bool discardData = false; // benchmarks: take the bytes of a channel without storing them
    uint32_t cutAfterBytesOnce = 0;       // non-zero: close the next longer channel once it moved so much
    uint32_t notReadyTimes = 0;   // downloads: answer so many next sub-file requests with 8199
    bool wrongOffsetOnce = false; // downloads: the next channel sends one chunk at a wrong offset
    bool pastSizeOnce = false;    // downloads: the next channel also sends a chunk running past the size
    uint32_t downloadChunk = 32768; // bytes of data per FileData message
    uint32_t dropDownloadStarts = 0; // downloads: close so many next channel sessions at their RecvStart
    bool stallDownloadOnce = false;  // downloads: the next channel sends one chunk, then nothing more
    std::string downloadUrl;         // downloads: the URL a login gets; empty: "kfs://{guid}"
    // downloads: a sub-file not held whole yet is "not ready" (8199) instead of refused, as for
    // a file that is still being uploaded while others fetch it
    bool notReadyWhileIncomplete = false;
};

// Results the download side answers with where the protocol leaves the value to the server.
constexpr uint16_t kResultUnknownFile = 4102; // a login for a file the server does not hold
constexpr uint16_t kResultNotReady = 8199;

// One sub-file of a seeded download. Its bytes lie at <store>/{guid}/<diskName>; the name the
// server announces may differ from it (unsafe or over-long names are sent as they stand).
struct SeedSubFile
{
    std::string name;
    std::string diskName; // empty: the name
    bool compressed = false;
    bool mainName = false;
    std::optional<uint32_t> size; // announced size; by default the file's size on disk
    bool complete = true;         // false: announced at login, but never received in full
};

struct StoredSubFile
{
    std::string name;
    uint32_t size = 0;
    bool compressed = false;
    bool complete = false;
    bool mainName = false;
    std::string diskName; // empty: the name
};

struct StoredUpload
{
    uint32_t userID = 0;
    std::string displayName;
    uint32_t totalSize = 0;
    uint16_t count = 0;
    std::map<uint16_t, StoredSubFile> subFiles;
    std::vector<uint16_t> requestOrder; // indexes in the order they were asked for
    std::vector<uint16_t> downloadOrder; // download requests, in order (8199 answers included)
};

struct FileServerCounters
{
    uint32_t controlSessions = 0; // logins received
    uint32_t channelSessions = 0;   // sessions that carried at least one SendStart
    uint32_t reusedSessionStarts = 0; // SendStart on a session that already carried a channel
    uint32_t refusedStarts = 0;     // unknown channel or wrong tag
    uint32_t cuts = 0;
    uint32_t pauses = 0;
    uint32_t downloadChannels = 0; // RecvStart accepted
    uint32_t notReadyAnswers = 0;
    std::vector<uint32_t> downloadSeeks; // offsets the download channels asked from, in order
};

class FileTestServer : private common::LoopbackSessionHost
{
public:
    FileTestServer() = default;
    ~FileTestServer();
    FileTestServer(const FileTestServer&) = delete;
    FileTestServer& operator=(const FileTestServer&) = delete;

    // Creates its own session manager through the factory, registers the application id and
    // listens on the loopback address (port 0: a free port). False when any step fails.
    bool Start(IComponentFactory* factory, uint16_t appID, const std::string& storeFolder, uint16_t port = 0);
    void Stop();

    // "TCP:127.0.0.1:<port>;", the address link a client connects to.
    std::string AddressLink() const { return m_link; }
    uint16_t AppID() const { return m_appID; }

    void SetBehaviour(const FileServerBehaviour& behaviour);
    FileServerBehaviour Behaviour();
    std::optional<StoredUpload> Upload(const std::string& guidText);
    // Makes a tree that lies below <store>/{guid}/ downloadable as one file of the given count
    // of sub-files, in the given order. False when a listed file is missing and no size given.
    bool SeedDownload(const std::string& guidText, const std::vector<SeedSubFile>& subFiles);
    // Where a sub-file of an upload is stored.
    std::string StoredPath(const std::string& guidText, const std::string& name) const;
    FileServerCounters Counters();

private:
    struct Channel
    {
        std::string guid;
        uint16_t index = 0;
        uint32_t size = 0;
        uint32_t tag = 0;
        uint16_t session = 0; // 0 until its SendStart
        uint64_t bytes = 0;   // moved on this channel
        std::optional<uint32_t> cutAfter;
        uint32_t pauseMs = 0;
        int fd = -1;
        // Downloads: the channel streams from sendFrom while sending.
        bool download = false;
        bool sending = false;
        uint32_t sendFrom = 0;
        bool wrongOffset = false;
        bool pastSize = false;
        bool stall = false;
    };
    struct Session
    {
        bool control = false;
        bool startedChannel = false;
        std::string guid; // control: the upload it logged in for
        uint32_t requests = 0;
        uint32_t pausedUntil = 0; // millisecond clock; 0 when reading
    };

    void Run() override;
    void Drain(uint16_t session);
    void HandleData(uint16_t session, const uint8_t* p, size_t n);
    void HandleLogin(uint16_t session, const uint8_t* p, size_t n);
    // Marks the session as a control session and answers the login's result: the refusal the
    // behaviour sets, a bad-login result for a wrong user or check code, or 0. Nothing when
    // the server is to stay silent.
    std::optional<uint16_t> AdmitLogin(Session& s, uint32_t userID, uint32_t checkCode);
    void AnswerLogin(uint16_t session, const std::vector<uint8_t>& message);
    void HandleRequest(uint16_t session, const uint8_t* p, size_t n);
    void HandleStart(uint16_t session, const uint8_t* p, size_t n);
    void HandleChunk(uint16_t session, const uint8_t* p, size_t n);
    void HandleSendOK(uint16_t session, const uint8_t* p, size_t n);
    void HandleDownloadLogin(uint16_t session, const uint8_t* p, size_t n);
    void HandleDownloadRequest(uint16_t session, const uint8_t* p, size_t n);
    void HandleDownloadStart(uint16_t session, const uint8_t* p, size_t n);
    void HandleFileSeek(uint16_t session, const uint8_t* p, size_t n);
    void HandleRecvOK(uint16_t session, const uint8_t* p, size_t n);
    // Streams the channel's data until the session's window is full; true while more is left.
    bool Pump(uint32_t channelID);
    void CutChannel(Channel& channel);
    void Reply(uint16_t session, const std::vector<uint8_t>& message);
    void SendMalformed(uint16_t session, const std::vector<uint8_t>& message);
    void CloseChannelFile(Channel& channel);
    // The first byte of the sub-file not stored yet, the size when none is missing.
    uint32_t FirstGap(const std::string& guid, uint16_t index, uint32_t size);
    void Cover(const std::string& guid, uint16_t index, uint64_t from, uint64_t to);

    uint16_t m_appID = 0;
    std::string m_link;
    std::string m_store;
    WBASE_NOTIFY m_notify{};


    std::mutex m_stateMutex;
    FileServerBehaviour m_behaviour;
    std::map<std::string, StoredUpload> m_uploads;
    // Byte ranges [from, to) stored, per upload and sub-file.
    std::map<std::pair<std::string, uint16_t>, std::map<uint64_t, uint64_t>> m_covered;
    std::map<uint32_t, Channel> m_channels;
    std::map<uint16_t, Session> m_sessions;
    FileServerCounters m_counters;
    uint32_t m_nextChannel = 1;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> m_heldLogins;
};

} // namespace testbed::file
