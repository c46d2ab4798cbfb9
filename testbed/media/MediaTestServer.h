// A loopback media server, stream side, for tests and for trying the client by hand. Media
// sessions log in with binary frames (1 send, 2 receive: channel id and check code; answered
// with 17 and 18) or with TLV packets (command 10 publish, 12 subscribe: stream id and token;
// answered with 11 and 13). A login is accepted only when its channel id and check code, or
// stream id and token, were registered by the test; anything else is refused. The server keeps
// the stop frames and the media and QoS data each session sends, and can be told to refuse,
// stay silent or answer with a reply of the wrong length.
//
// It relays each stream: media and QoS data (frames 5 and 6, TLV commands 20 and 21) from the
// logged-in sender go to every logged-in receiver of the same channel or stream, in each
// receiver's own framing, and the receivers' QoS data goes back to the sender. On request it
// drops or delays what it forwards by a seeded rule, and rewrites the receivers' reports with
// relay figures and a bandwidth pair, as a loaded relay would report them.
//
// A sender's media reaches nobody while the control side has its source closed (handed out
// there and not granted, or a grant taken back).
//
// It listens on TCP and on UDP; the UDP port also serves reliable-UDP (KCP) sessions.
#pragma once

#include "testbed/media/MediaControlSide.h"

#include "frameclient/IComponentFactory.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/common/LoopbackSessionHost.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testbed::media {

enum class LoginReply
{
    Answer,      // accept what matches a registration, refuse the rest
    Refuse,      // refuse every login with refuseResult
    Silent,      // answer nothing
    WrongLength, // a classic reply of 7 bytes, a TLV reply whose item runs past its end
};

struct MediaServerBehaviour
{
    LoginReply reply = LoginReply::Answer;
    uint8_t refuseResult = 5;
    uint32_t silentFirstLogins = 0; // ignore so many logins, then answer as told
};

// What the relay does to what it forwards. The same seed gives the same drops for the same
// traffic.
struct RelayRule
{
    uint32_t seed = 1;
    uint32_t dropPercent = 0; // of forwarded messages, 0 to 100
    uint32_t delayMs = 0;     // every forwarded message waits so long
};

// Figures written into every receiver report on its way to the sender: the downstream fields
// a relay fills in and the stream and path bandwidth pair (kbit/s; the report's flag bit 1 is
// set and the report grown to carry them).
struct ReportRewrite
{
    bool enabled = false;
    uint8_t downOverload = 0;
    uint8_t downLossRate = 0;
    uint8_t downLostDuration = 0;
    uint8_t downFecLossRate = 0;
    uint16_t downCount = 1;
    uint16_t streamBandwidth = 0xFF00;
    uint16_t pathBandwidth = 0xFF00;
};

// What one client session has sent.
struct MediaSessionRecord
{
    uint32_t logins = 0;        // login messages received
    bool loggedIn = false;      // a login was accepted
    bool tlv = false;
    bool sender = false;        // the accepted login was a send or publish login
    std::string stream;         // channel id (classic) or stream id (TLV) of the accepted login
    uint32_t sendStops = 0;
    uint32_t recvStops = 0;
    uint32_t stopsBeforeLogin = 0;
    // The latest payloads of frame 5 / TLV command 20 and of frame 6 / TLV command 21, at most
    // kKeptPayloads of each: a sender that streams for hours is not kept whole.
    static constexpr size_t kKeptPayloads = 1024;
    std::deque<std::vector<uint8_t>> media;
    std::deque<std::vector<uint8_t>> qos;
    uint32_t malformed = 0;     // messages that parse as neither form
};

class MediaTestServer : private common::LoopbackSessionHost
{
public:
    MediaTestServer();
    ~MediaTestServer();
    MediaTestServer(const MediaTestServer&) = delete;
    MediaTestServer& operator=(const MediaTestServer&) = delete;

    // Creates its own session manager, registers the application id and listens on free
    // loopback ports. False when any step fails.
    bool Start(IComponentFactory* factory, uint16_t appID);
    void Stop();

    std::string TcpLink() const { return "TCP:127.0.0.1:" + std::to_string(m_tcpPort) + ";"; }
    std::string UdpLink() const { return "UDP:127.0.0.1:" + std::to_string(m_udpPort) + ";"; }
    std::string KcpLink() const { return "KCP:127.0.0.1:" + std::to_string(m_udpPort) + ";"; }
    uint16_t AppID() const { return m_appID; }

    void RegisterChannel(uint32_t channelID, uint32_t checkCode);
    void RegisterStream(const std::string& streamID, const std::string& token);
    void SetBehaviour(const MediaServerBehaviour& behaviour);

    // Every session seen so far, by the server's session id.
    std::map<uint16_t, MediaSessionRecord> Sessions();
    uint32_t TotalLogins();
    // Waits until the condition over the sessions holds; false after timeoutMs.
    bool WaitFor(const std::function<bool(const std::map<uint16_t, MediaSessionRecord>&)>& done,
                 int timeoutMs = 10000);

    void SetRelayRule(const RelayRule& rule);
    void SetReportRewrite(const ReportRewrite& rewrite);
    // Logged-in sessions that receive a stream: the streams the relay forwards.
    size_t ReceivingSessions();
    // Messages forwarded and dropped by the relay so far.
    uint32_t Forwarded();
    uint32_t Dropped();
    // Receiver reports among the forwarded messages: each one reaches the sender's adjuster.
    uint32_t ReportsForwarded();

    // Sends a media payload (frame 5, or TLV command 20 for a TLV session) to a logged-in
    // session.
    bool SendMedia(uint16_t session, const std::vector<uint8_t>& payload);

    // Admits a media login (8701) of this Guid text, user id and check code; the room server
    // calls it for every check code it issues.
    void RegisterLogin(const std::string& guid, const std::string& userId, uint32_t checkCode)
    {
        m_control.RegisterLogin(guid, userId, checkCode);
    }
    // Closes a session from the server's end, as a server that drops a client.
    void CloseSession(uint16_t session);

    // The control side: XML commands on any session of the server's application.
    MediaControlSide& Control() { return m_control; }
    // Every link of the server, as a client's login address.
    std::string AddrLink() const { return TcpLink() + UdpLink() + KcpLink(); }

private:
    void Run() override;
    void Drain(uint16_t session);
    void HandleData(uint16_t session, const uint8_t* p, uint32_t n);
    void HandleClassic(uint16_t session, MediaSessionRecord& record, const uint8_t* p, uint32_t n);
    void HandleTlv(uint16_t session, MediaSessionRecord& record, const uint8_t* p, uint32_t n);
    // The reply the behaviour asks for; nothing when silent.
    void Answer(uint16_t session, MediaSessionRecord& record, bool tlv, bool sender, bool matches);
    void Reply(uint16_t session, const std::vector<uint8_t>& message);
    // Relays a media (qos false) or QoS payload from a logged-in session to the other side of
    // its stream. Called with m_stateMutex held; it asks the control side, which never calls
    // this side under its own lock.
    void Forward(uint16_t from, const MediaSessionRecord& record, bool qos, std::vector<uint8_t> payload);
    void RewriteReport(std::vector<uint8_t>& payload) const;
    // Sends the delayed messages whose time came; true while others still wait.
    bool FlushDelayed();

    uint16_t m_appID = 0;
    uint16_t m_tcpPort = 0;
    uint16_t m_udpPort = 0;
    WBASE_NOTIFY m_notify{};


    std::mutex m_stateMutex;
    std::condition_variable m_stateCv;
    MediaServerBehaviour m_behaviour;
    std::set<std::pair<uint32_t, uint32_t>> m_channels;
    std::map<std::string, std::string> m_streams;
    std::map<uint16_t, MediaSessionRecord> m_sessions;
    uint32_t m_loginsSeen = 0;

    RelayRule m_rule;
    ReportRewrite m_rewrite;
    std::mt19937 m_random{1};
    uint32_t m_forwarded = 0;
    uint32_t m_dropped = 0;
    uint32_t m_reportsForwarded = 0;
    struct Delayed
    {
        uint16_t to;
        std::vector<uint8_t> message;
    };
    std::multimap<std::chrono::steady_clock::time_point, Delayed> m_delayed;
    MediaControlSide m_control;
};

} // namespace testbed::media
