// The media server's control side: the XML commands a media processor sends on its control
// session (login 8701, receive requests 8703 and 8715, pause 8707, send replies 8706 and stream
// replies 8722) and the commands the server sends it (8702, 8704, 8716, 8705, 8721, 8708, 8709).
//
// A login is accepted only for a (Guid, user, check code) the test registered; the others are
// refused with the behaviour's result. Every source (user, media type, media id) gets one
// channel with its check code and one stream id with its token, made the first time a grant or
// a receive request names it: the grant hands them to the publisher, each receive reply to a
// subscriber, so the stream side relays between them. They are registered with the stream side
// before the client hears of them, so the media session that presents them is admitted. On request the side refuses, stays
// silent, pauses forwarding with 8707, sends 8709, or sends malformed or unknown commands.
// A source can be granted only while it has receivers, as a relay that spares idle senders.
// The room grants and takes back its participants' sources (FollowRoomGrant), as a conference
// server tells its media server: a grant reaches the user at once and again after each later
// login (a login forgets earlier grants). A source handed out here is sent on only while it is
// granted: the stream side forwards nothing from its sender otherwise (SendingClosed).
//
// The wire numbers and names are written out here rather than taken from the client's headers:
// the server is a peer of its own. Every command is parsed within its given length.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace testbed::media {

enum class ControlReply
{
    Answer, // accept what matches a registration, refuse the rest
    Refuse, // refuse every login with refuseResult
    Silent, // answer no login and no request
};

struct GrantPolicyEntry
{
    uint8_t mediaType = 0;
    std::string mediaId;
};

struct MediaControlBehaviour
{
    ControlReply reply = ControlReply::Answer;
    int32_t refuseResult = 3;
    // A non-empty CpVersion in the login reply puts the client in stream-server mode.
    std::string cpVersion;
    int32_t mixerUserId = 0;
    // Granted to every client right after its login is accepted.
    std::vector<GrantPolicyEntry> grantOnLogin;
    // Refuse receive replies (8716 Result, or 8704 Recv 0).
    bool refuseRecv = false;
};

// One command the client sent: its id and every field's "val".
struct ControlCommand
{
    uint16_t session = 0;
    uint16_t id = 0;
    std::map<std::string, std::string> fields;
    std::string Field(const std::string& name) const
    {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
};

// What the stream side must admit: called under no lock of the control side.
struct StreamAdmission
{
    std::function<void(uint32_t channelId, uint32_t checkCode)> registerChannel;
    std::function<void(const std::string& streamId, const std::string& token)> registerStream;
    // Sends bytes on a session; false when the session layer refused them.
    std::function<bool(uint16_t session, const std::string& bytes)> send;
    // The links a stream-server reply names (the server's own).
    std::string streamServerLink;
};

class MediaControlSide
{
public:
    explicit MediaControlSide(StreamAdmission admission) : m_admission(std::move(admission)) {}

    void RegisterLogin(const std::string& guid, const std::string& userId, uint32_t checkCode);
    void SetBehaviour(const MediaControlBehaviour& behaviour);
    void SetStreamServerLink(const std::string& link);

    // True when the bytes are a control command (they start with '<'); such bytes are consumed.
    static bool IsControl(const uint8_t* p, uint32_t n) { return n > 0 && p[0] == '<'; }
    void HandleCommand(uint16_t session, const uint8_t* p, uint32_t n);
    void OnSessionClosed(uint16_t session);

    // Grants (or withdraws) sending of a source to a logged-in user: 8705 with a fresh channel, or
    // in stream-server mode 8721 with a fresh stream. False when the user has no control session.
    bool Grant(const std::string& userId, uint8_t mediaType, const std::string& mediaId, bool send);
    // Grants sending of a source only while someone receives it, so that a source nobody watches
    // costs its sender nothing: granted as by Grant when its first subscriber asks for it (at once
    // when one already does), withdrawn when the last one unsubscribes or loses its control
    // session. False when the user has no control session.
    bool GrantWhileReceived(const std::string& userId, uint8_t mediaType, const std::string& mediaId);
    // The room granted (or took back) the user's source: the grant (8705, or 8721 in stream-server
    // mode) goes to the user now when logged in, and after each of its later logins while the
    // room's grant stands; taking it back sends Send 0 when logged in and closes the source to
    // its sender in any case.
    void FollowRoomGrant(const std::string& userId, uint8_t mediaType, const std::string& mediaId, bool granted);
    // True when the stream side's stream key ("channel:ID" of a binary login, "stream:ID" of a
    // TLV one) names a source handed out here that is not granted now: what its sender sends is
    // not forwarded. Channels and streams a test registered itself are never closed.
    bool SendingClosed(const std::string& streamKey);
    // The subscribers that receive a source now.
    size_t ReceiverCount(const std::string& srcUserId, uint8_t mediaType, const std::string& mediaId);
    bool SendBye(const std::string& userId);
    // Any bytes on the user's control session (malformed or unknown commands).
    bool SendRaw(const std::string& userId, const std::string& bytes);

    std::vector<ControlCommand> Commands(uint16_t id = 0);
    // The control session of a logged-in user, 0 when none.
    uint16_t SessionOf(const std::string& userId);
    // Forwarding of (source user, type, id) to the subscriber is paused (8707 Pause 1).
    bool IsPaused(const std::string& subscriber, const std::string& srcUserId, uint8_t mediaType,
                  const std::string& mediaId);
    uint32_t MalformedCount();
    uint32_t LoginsAccepted();
    // The channel or stream handed out last for a subscription or grant, for tests that drive
    // the stream side themselves.
    struct Handout
    {
        uint32_t channelId = 0;
        uint32_t checkCode = 0;
        std::string streamId;
        std::string token;
    };
    std::optional<Handout> SubscriptionOf(const std::string& subscriber, const std::string& srcUserId,
                                          uint8_t mediaType, const std::string& mediaId);
    std::optional<Handout> GrantOf(const std::string& userId, uint8_t mediaType, const std::string& mediaId);

    // Waits until at least count commands of the id arrived; false after timeoutMs.
    bool WaitForCommands(uint16_t id, size_t count, int timeoutMs = 10000);

private:
    using StreamKey = std::tuple<std::string, std::string, uint8_t, std::string>; // user, src, type, id
    using SourceKey = std::tuple<std::string, uint8_t, std::string>;              // user, type, id

    struct Outgoing
    {
        uint16_t session = 0;
        std::string bytes;
    };

    // Under m_mutex: the replies to send once it is let go.
    void OnLogin(const ControlCommand& cmd, std::vector<Outgoing>& out);
    void OnRecv(const ControlCommand& cmd, bool streamMode, std::vector<Outgoing>& out);
    void OnPause(const ControlCommand& cmd, std::vector<Outgoing>& out);
    std::string GrantCommand(const std::string& userId, uint8_t mediaType, const std::string& mediaId, bool send);
    // The source's channel and stream, made on first use.
    Handout SourceHandout(const SourceKey& source);
    static SourceKey SourceOf(const StreamKey& subscription);
    size_t ReceiversOf(const SourceKey& source) const;
    // A source granted while received whose receivers went from none to some, or from some to
    // none, is granted or withdrawn on its user's control session.
    void FollowReceivers(const SourceKey& source, size_t receiversBefore, std::vector<Outgoing>& out);
    void Flush(std::vector<Outgoing>& out);

    StreamAdmission m_admission;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    MediaControlBehaviour m_behaviour;
    std::set<std::tuple<std::string, std::string, uint32_t>> m_logins;
    std::map<std::string, uint16_t> m_userSessions;
    std::map<uint16_t, std::string> m_sessionUsers;
    std::map<StreamKey, Handout> m_subscriptions;
    std::map<SourceKey, Handout> m_sources;
    std::map<SourceKey, Handout> m_grants;
    std::set<SourceKey> m_grantedWhileReceived;
    std::set<SourceKey> m_roomGrants;
    std::set<StreamKey> m_paused;
    std::vector<ControlCommand> m_commands;
    std::vector<std::pair<uint32_t, uint32_t>> m_newChannels;
    std::vector<std::pair<std::string, std::string>> m_newStreams;
    uint32_t m_malformed = 0;
    uint32_t m_loginsAccepted = 0;
    uint32_t m_nextChannel = 0x100;
    uint32_t m_nextStream = 1;
    uint32_t m_nextToken = 0x6A09E667;
};

} // namespace testbed::media
