// A loopback file-list server for tests and for trying the client by hand: logins checked
// against the accounts and room passwords a test configures, each room's files and folders,
// upload announcements answered with the transfer server's application id and address and a
// fresh check code, download requests answered with the file's, list changes answered to the
// requester and pushed to every logged-in client of the room, conversion reports on demand.
// It can be told to refuse a command with a chosen result, stay silent or send malformed
// replies first.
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
    struct Room
    {
        std::map<std::string, Entry> entries; // by GUID text
        std::map<std::string, uint32_t> pendingUploads; // GUID text → check code handed out
    };

    static void AddRecord(conf::Command& push, const Entry& entry);
    void Run() override;
    void Drain(uint16_t session);
    void Handle(uint16_t session, const conf::ReceivedCommand& command);
    void Send(uint16_t session, const conf::Command& command);
    void PushToRoom(const std::string& room, const conf::Command& command);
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
    std::mt19937 m_random{std::random_device{}()};
};

} // namespace testbed::filelist
