// The loopback login site a client reaches through its login address link: one listening
// port that serves the entrance server (request 1000, reply 1100), the front server (user
// login 30000 with the accounts a test configures, room list 30002, room login 30004 and room
// logout 30008 for the rooms it grants, logout 30010) and the
// update server ("UPDT" requests on plain TCP connections, answered with command 10010). Each
// can be told to refuse, stay silent or answer with malformed bytes.
#pragma once

#include "frameclient/IComponentFactory.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/common/LoopbackSessionHost.h"
#include "testbed/conf/ConfWire.h"
#include "wnetwork/IWNetwork.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testbed::conf {

// How a server answers the next requests.
enum class Answer
{
    Normal,
    Refuse,    // entrance: closes the session; front: a non-zero result; update: closes the connection
    Silent,    // reads and answers nothing
    Malformed, // a payload that is no command (an unknown flag byte, then text that is no XML)
};

struct EntranceBehaviour
{
    Answer answer = Answer::Normal;
    bool malformedFirst = false; // the malformed payloads go out before the answer
    // Each is left out of the reply when empty (absent), sent as it stands otherwise.
    std::optional<std::string> platformType = std::string("kestrune");
    std::optional<std::string> configCenterAddr = std::string("http://127.0.0.1:8080/config");
    std::vector<std::pair<std::string, std::string>> extraValues; // further values of the reply
};

struct TestAccount
{
    std::string password;
    uint32_t userID = 0;
    std::string nodeID;
};

struct TestRoomService
{
    std::string addr;
    std::string name;
};

struct TestRoom
{
    uint32_t roomID = 0;
    uint16_t appID = 0;
    std::string name;
    uint32_t maxUsers = 0;
    uint32_t curUsers = 0;
    std::vector<std::pair<std::string, std::string>> extraValues; // further RoomInfo values
    std::vector<TestRoomService> services;                        // "Server" children
};

// What the front server's room login (30004) grants for one room: the reply 30005.
struct TestRoomGrant
{
    int32_t userRight = 2;   // the participant's right: 1 listener, 2 attender, 3 chair
    int32_t verifyMode = 1;  // RoomVerifyMode
    std::optional<uint32_t> roomUserID; // the user's id in the room; unset: the account's user id
    std::string token;                  // handed on to the room server, which checks it
    std::string roomSrvNodeID = "room-srv-1";
    std::vector<TestRoomService> servers; // the room servers ("Server" children); may be empty
};

// Results this server answers with where the protocol leaves the value to the server.
constexpr int32_t kResultUnknownUser = 30101;
constexpr int32_t kResultWrongPassword = 30102;
constexpr int32_t kResultNotLoggedIn = 30103; // a room login on a session without a user login
constexpr int32_t kResultNoSuchRoom = 30301;  // a room login for a room without a grant

struct FrontBehaviour
{
    std::map<std::string, TestAccount> accounts; // by user name
    Answer login = Answer::Normal;
    int32_t refuseResult = 30100; // the result of a refused login
    Answer roomList = Answer::Normal;
    int32_t roomListRefuseResult = 30200;
    bool omitNodeID = false; // a successful login reply without LocalNodeID
    std::string roomNodeID = "room-node-1";
    int32_t isTopNode = 1;
    std::vector<TestRoom> rooms;
    // Room login: granted only on a session whose user login succeeded, for a room listed here.
    Answer roomLogin = Answer::Normal;
    int32_t roomLoginRefuseResult = 30300;
    std::map<uint32_t, TestRoomGrant> grants; // by room id
    bool compress = false; // send replies zlib-compressed
};

struct UpdateBehaviour
{
    enum class Kind
    {
        Normal,
        Refuse,       // closes the connection
        Silent,       // answers nothing
        NotXml,       // a framed reply whose text is no XML
        WrongCommand, // a framed 10011
        TooLong,      // a reply of 2049 bytes
        Split,        // the normal reply in three writes
    };
    Kind kind = Kind::Normal;
    std::optional<std::string> newVersion;
    std::optional<std::string> minVersion;
    std::vector<std::string> downloadUrls;
};

struct UpdateRequest
{
    std::string productID;
    std::string version;
    uint16_t id = 0;
};

// What an update request names: the root's "id", the "val" of ProductID and Version. Text that
// is no XML names nothing.
UpdateRequest ReadUpdateRequest(const std::string& xml);

struct RoomLoginRequest
{
    std::optional<uint32_t> roomID;
    std::string roomNodeID;
    std::optional<uint32_t> roomAppID;
    std::optional<std::string> preferServer;
    std::string user; // the session's logged-in user, empty when none
};

// What the servers were asked, for tests to check.
struct LoginServerLog
{
    uint32_t entranceRequests = 0;
    std::vector<std::string> entranceValues; // "TerminalType=…" and the like, of the last request
    std::vector<std::pair<std::string, std::string>> logins; // user name, password
    uint32_t logouts = 0;
    std::vector<RoomLoginRequest> roomLogins; // the first 4096, as are the room logouts
    std::vector<std::pair<uint32_t, std::string>> roomLogouts; // room id, room node id
    // The id of every front-server command, in arrival order (the first 4096).
    std::vector<uint32_t> frontCommands;
    uint32_t roomListRequests = 0;
    std::vector<UpdateRequest> updates;
    uint32_t sessionsAccepted = 0;
    uint32_t sessionsClosed = 0;
};

class LoginTestServer : private common::LoopbackSessionHost
{
public:
    LoginTestServer() = default;
    ~LoginTestServer();
    LoginTestServer(const LoginTestServer&) = delete;
    LoginTestServer& operator=(const LoginTestServer&) = delete;

    // Creates its own session manager through the factory, registers both application ids and
    // the "UPDT" raw application, and listens on the loopback address (port 0: a free port).
    bool Start(IComponentFactory* factory, uint16_t entranceAppID, uint16_t frontAppID, uint16_t port = 0);
    void Stop();

    std::string AddressLink() const { return m_link; }
    std::string Host() const { return "127.0.0.1"; }
    uint16_t Port() const { return m_port; }

    void SetEntrance(const EntranceBehaviour& behaviour);
    void SetFront(const FrontBehaviour& behaviour);
    void SetUpdate(const UpdateBehaviour& behaviour);
    LoginServerLog Log();
    // Waits until `done` holds for the log (or the time is up).
    bool WaitFor(bool (*done)(const LoginServerLog&), int milliseconds = 10000);

private:
    static bool SessionNotify(uint32_t msgID, void* event, uint64_t session, uint32_t reserved, void* user);
    static bool RawNotify(uint32_t msgID, void* event, uint64_t sock, uint32_t reserved, void* user);
    void Run() override;
    void OnManagerStopping() override;
    void Drain(uint16_t session);
    void DrainRaw();
    void HandleCommand(uint16_t session, uint16_t app, const uint8_t* data, size_t length);
    void HandleEntrance(uint16_t session, const ReceivedCommand& command);
    void HandleFront(uint16_t session, const ReceivedCommand& command);
    void HandleRoomLogin(uint16_t session, const ReceivedCommand& command, const FrontBehaviour& behaviour,
                         const std::string& user);
    void HandleUpdateData(uint32_t sock, const uint8_t* data, size_t length);
    void Send(uint16_t session, const std::vector<uint8_t>& payload);
    void SendMalformed(uint16_t session);
    void SendRaw(uint32_t sock, const std::vector<uint8_t>& bytes);

    IWNetwork* m_network = nullptr;
    uint32_t m_rawApp = 0;
    uint16_t m_entranceApp = 0;
    uint16_t m_frontApp = 0;
    uint16_t m_port = 0;
    std::string m_link;
    WBASE_NOTIFY m_entranceNotify{}; // the message id tells the application of a session
    WBASE_NOTIFY m_frontNotify{};
    WBASE_NOTIFY m_rawNotify{};

    // Under the queue mutex, beside the pending sessions.
    std::map<uint16_t, uint16_t> m_sessionApp; // session -> application id
    bool m_rawPending = false;

    std::mutex m_stateMutex; // behaviours, the log, the sessions' applications
    EntranceBehaviour m_entrance;
    FrontBehaviour m_front;
    UpdateBehaviour m_update;
    LoginServerLog m_log;
    std::map<uint32_t, std::vector<uint8_t>> m_updateBuffers; // raw socket -> bytes so far
    std::map<uint16_t, std::string> m_frontUsers; // front session -> the user logged in on it
};

} // namespace testbed::conf
