// A loopback file-list server for tests and for trying the client by hand: logins checked
// against the accounts and room passwords a test configures, each room's files and folders,
// upload announcements answered with the transfer server's application id and address and a
// fresh check code, download requests answered with the file's, list changes answered to the
// requester and pushed to every logged-in client of the room, conversion reports on demand.
// It can be told to refuse a command with a chosen result, stay silent or send malformed
// replies first.
//
// With conversion enabled it also converts: an upload announced with "NeedConvert" is accepted,
// and once the transfer server holds all of it the pages are made as the sub-files of a new file
// on that server (copies of a small PNG of the testbed), the uploader hears an in-progress and a
// finished report, and the list-add of the converted document enters the new file.
#pragma once

#include "testbed/common/LoopbackSessionHost.h"
#include "testbed/conf/ConfWire.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace testbed::file {
class FileTestServer;
}

namespace testbed::filelist {

struct FileListBehaviour
{
    // Request id (8700 …) → the result every such request is refused with.
    std::map<uint16_t, uint32_t> refuse;
    bool silent = false;           // answer nothing at all
    bool malformedReplies = false; // send broken payloads before every reply
    uint8_t enableSaveFile = 1;
};

struct FileListCounters
{
    uint32_t logins = 0;
    uint32_t refusedLogins = 0;
    uint32_t requests = 0;
    uint32_t cancels = 0;     // 8716 requests received
    uint32_t conversions = 0; // uploads converted
};

class FileListTestServer : private common::LoopbackSessionHost
{
public:
    FileListTestServer() = default;
    ~FileListTestServer() override;

    // Own session manager, the application id registered, a loopback listen; the transfer
    // server that upload and download replies name. False when any step fails.
    bool Start(IComponentFactory* factory, uint16_t appID, uint16_t transferAppID, const std::string& transferLink,
               uint16_t port = 0);
    void Stop();

    std::string AddressLink() const { return m_link; }
    uint16_t AppID() const { return m_appID; }

    // A user node id that may log in only with this password; unknown users are accepted.
    void AddAccount(const std::string& userNodeID, const std::string& password);
    // A room that may be entered only with this password.
    void SetRoomPassword(const std::string& roomNodeID, const std::string& password);
    void SetBehaviour(const FileListBehaviour& behaviour);
    // The transfer server this server names (it must outlive this one). Once known, a download
    // request for a file whose upload was announced but has not reached it yet is answered
    // when the upload has begun there, as a real file server would.
    void SetTransferServer(file::FileTestServer* transfer);
    // Converts uploads announced for conversion into `pages` page images, served by `transfer`.
    void EnableConversion(file::FileTestServer* transfer, uint16_t pages);
    // Pushes one conversion report for the file to every client of the room; false when no
    // client of that room is logged in. `extra` values are added as they stand.
    bool PushConvertReport(const std::string& roomNodeID, const std::string& guidText, int32_t status,
                           const std::map<std::string, std::string>& extra = {});
    // A file the room holds from the start, stored on the transfer server under this check code.
    void SeedFile(const std::string& roomNodeID, const std::string& guidText, const std::string& name,
                  uint32_t checkCode);
    // Names of the files and folders of a room ("file:<name>", "dir:<name>").
    std::vector<std::string> Entries(const std::string& roomNodeID);
    FileListCounters Counters();

private:
    struct Client
    {
        std::string room;
        uint32_t userID = 0;
        bool loggedIn = false;
    };
    struct Entry
    {
        bool folder = false;
        std::string parent;
        std::string name;
        uint32_t checkCode = 0;
        // The record's values as the client sent them, re-sent in pushes.
        std::vector<std::pair<std::string, std::string>> values;
    };
    // An upload waiting to be converted, and the file a conversion made.
    struct PendingConversion
    {
        uint16_t session = 0; // the uploader
    };
    struct Converted
    {
        std::string guid; // of the new file
        uint32_t checkCode = 0;
        uint16_t pages = 0;
    };
    struct Room
    {
        std::map<std::string, Entry> entries; // by GUID text
        std::map<std::string, uint32_t> pendingUploads; // GUID text → check code handed out
        std::map<std::string, PendingConversion> conversions; // by the upload's GUID text
        std::map<std::string, Converted> converted;           // by the upload's GUID text
    };

    static void AddRecord(conf::Command& push, const Entry& entry);
    void Run() override;
    void Drain(uint16_t session);
    void Handle(uint16_t session, const conf::ReceivedCommand& command);
    void Send(uint16_t session, const conf::Command& command);
    void PushToRoom(const std::string& room, const conf::Command& command);
    // Worker: converts every awaited upload the transfer server now holds whole.
    void ConvertArrivedUploads();
    // Worker: answers the download requests that waited for their upload to begin.
    void AnswerDeferredDownloads();
    // Whether either of the two above has something to wait for.
    bool AwaitsTransfers();
    // Makes the pages of a new file on the transfer server; its GUID text, empty on failure.
    std::string MakePages(uint16_t pages);
    // The entry a list-add of a converted upload enters: the new file, whatever the client says.
    Entry ConvertedEntry(const conf::ReceivedCommand& command, const Converted& converted);
    static bool SessionNotify(uint32_t msgID, void* event, uint64_t session, uint32_t reserved, void* user);

    uint16_t m_appID = 0;
    uint16_t m_transferApp = 0;
    std::string m_transferLink;
    std::string m_link;
    WBASE_NOTIFY m_notify{};

    std::mutex m_stateMutex;
    FileListBehaviour m_behaviour;
    std::map<std::string, std::string> m_accounts;
    std::map<std::string, std::string> m_roomPasswords;
    std::map<uint16_t, Client> m_clients;
    std::map<std::string, Room> m_rooms;
    FileListCounters m_counters;
    uint32_t m_nextUserID = 1000;
    file::FileTestServer* m_transferServer = nullptr;
    bool m_convert = false;
    uint16_t m_convertPages = 0;
    struct DeferredDownload
    {
        uint16_t session = 0;
        std::string guid;
        uint32_t checkCode = 0;
    };
    std::vector<DeferredDownload> m_deferredDownloads;
    std::mt19937 m_random{std::random_device{}()};
};

} // namespace testbed::filelist
