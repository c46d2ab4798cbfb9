// A loopback whiteboard server for tests and for trying the client by hand. It keeps one tree
// per 16-byte whiteboard id (the room id a client logs in with):
//
//   login 5376 -> 5392 with 0 when the id is registered and the check code matches, else a
//                 refusal;
//   5379       -> the tree in 5395 fragments of a set size;
//   5380-5383  -> applied to the tree and relayed unchanged to every other logged-in client of
//                 the whiteboard, never back to the sender (its own change would arrive twice);
//   5377 or a closed session forgets the client.
//
// On request it refuses or ignores logins, sends bye (5377) or clear (5380), sends malformed
// or disordered fragments, and stops reading a client (its session's window then fills).
// Every length of a received message is checked before a byte is read; a malformed message is
// dropped and counted.
#pragma once

#include "frameclient/IComponentFactory.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/common/LoopbackSessionHost.h"
#include "testbed/common/TcpRelay.h"
#include "testbed/whiteboard/WBTree.h"

#include <cstdint>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace testbed::whiteboard {

enum class WBLoginReply
{
    Answer, // 0 for a registered id and check code, refuseResult otherwise
    Refuse, // refuseResult for every login
    Ignore, // no reply at all
};

enum class WBFragments
{
    Good,
    LengthOverTotal,   // the first fragment carries more bytes than the total it announces
    WrongContinuation, // the first fragment is marked as a continuation
    Reversed,          // the fragments go out last first
};

struct WBServerBehaviour
{
    WBLoginReply login = WBLoginReply::Answer;
    uint16_t refuseResult = 1;
    uint32_t fragmentSize = 60000; // tree bytes per 5395 fragment, 1 to 65000
    WBFragments fragments = WBFragments::Good;
};

class WBTestServer : private common::LoopbackSessionHost
{
public:
    static constexpr uint16_t kDefaultAppID = 7;

    WBTestServer() = default;
    ~WBTestServer() override;

    // Its own session manager, the application id registered, a loopback port listened on
    // (0: a free one). False when any step fails.
    bool Start(IComponentFactory* factory, uint16_t appID = kDefaultAppID, uint16_t port = 0);
    void Stop();

    std::string Link() const { return "TCP:127.0.0.1:" + std::to_string(m_port) + ";"; }
    uint16_t AppID() const { return m_appID; }

    void RegisterBoard(const GUID& whiteboard, uint32_t checkCode);
    void SetBehaviour(const WBServerBehaviour& behaviour);

    std::string TreeText(const GUID& whiteboard);
    size_t LoggedIn(const GUID& whiteboard);
    uint64_t ChangesApplied(const GUID& whiteboard);
    uint32_t Logins();
    uint32_t Malformed();
    // Trees sent so far, each in its fragments.
    uint32_t TreesSent();

    // To every logged-in client of the whiteboard; false when there is none. A clear also
    // empties the tree.
    bool SendBye(const GUID& whiteboard);
    bool SendClear(const GUID& whiteboard);
    bool SendTree(const GUID& whiteboard);
    // Stops (or resumes) reading the user's connections: the relay in front of the session
    // layer carries none of their bytes, so the session layer reads (and acknowledges) nothing
    // more of them and the client's send window fills; what had arrived waits unhandled.
    void PauseReading(uint32_t userId, bool paused);

    // Waits until done() holds, looking again after every change the server sees; false after
    // timeoutMs. done() may call the server's own getters.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);

private:
    struct Client
    {
        bool loggedIn = false;
        std::string whiteboard; // the 16 id bytes
        uint32_t userId = 0;
    };
    struct Board
    {
        uint32_t checkCode = 0;
        WBTree tree;
        uint64_t changes = 0;
    };

    void Run() override;
    void Drain(uint16_t session);
    void HandlePayload(uint16_t session, const uint8_t* p, uint32_t n);
    void HandleLogin(uint16_t session, const uint8_t* body, uint32_t n);
    void ApplyChange(uint16_t session, const uint8_t* body, uint32_t n, const uint8_t* payload,
                     uint32_t payloadLength);
    // Sessions logged in to the whiteboard, the one given left out. Under m_stateMutex.
    std::vector<uint16_t> Members(const std::string& whiteboard, uint16_t except);
    void SendBody(uint16_t session, const std::vector<uint8_t>& body);
    void SendTreeTo(uint16_t session, const std::string& text, const WBServerBehaviour& behaviour);
    void Changed();

    uint16_t m_appID = 0;
    uint16_t m_port = 0; // the relay's
    std::unique_ptr<common::TcpRelay> m_relay; // in front of the session layer's listen
    WBASE_NOTIFY m_notify{};

    std::mutex m_stateMutex; // guards everything below, and orders the sends of relays
    WBServerBehaviour m_behaviour;
    std::map<std::string, Board> m_boards;
    std::map<uint16_t, Client> m_clients;
    std::set<uint32_t> m_pausedUsers;
    uint32_t m_logins = 0;
    uint32_t m_malformed = 0;
    uint32_t m_treesSent = 0;
    uint64_t m_generation = 0;
    std::condition_variable m_changed;
    std::set<uint16_t> m_held; // paused sessions with events waiting (under m_queueMutex)
};

} // namespace testbed::whiteboard
