/*
 * Plays the server end of a media control protocol of small XML commands: it checks logins against
 * registered ones, hands out channels and streams for media sources, and tells clients when they
 * may send. HandleCommand parses and records each command, then passes logins, receive requests
 * and pauses to handlers that change the shared maps under m_mutex and only queue their replies.
 * Flush runs afterwards without the mutex, registers new channels and streams through the
 * admission callbacks and sends what was queued. Grants, closed sessions and raw sends take the
 * same path of locking, queueing and flushing. A source gets one handout when first needed, and
 * its sender and receivers share it.
 */
#include "testbed/media/MediaControlSide.h"

#include <tinyxml2.h>

#include <chrono>
#include <cstdlib>

namespace testbed::media {

namespace {

// The commands this side reads or answers; the clients' answers to a send grant (8706) and to a
// stream-server choice (8722) need nothing of it.
constexpr uint16_t kLogin = 8701, kLoginRep = 8702, kRecv = 8703, kRecvRep = 8704, kSendEnable = 8705,
                   kPause = 8707, kPauseRep = 8708, kBye = 8709, kRecvStream = 8715, kRecvStreamRep = 8716,
                   kSelectStreamServer = 8721;

// A command element built value by value, printed compact.
class CommandWriter
{
public:
    // The document owns the element, so m_cmd is a plain pointer that stays valid as long as the
    // writer does.
    explicit CommandWriter(uint16_t id)
    {
        m_cmd = m_doc.NewElement("cmd");
        m_cmd->SetAttribute("id", id);
        m_doc.InsertEndChild(m_cmd);
    }
    // Adds a child whose value sits in its "val" attribute, the form ParseCommand reads back.
    // Returning the writer lets calls be chained, and the children are printed in call order.
    CommandWriter& Text(const char* name, const std::string& value)
    {
        tinyxml2::XMLElement* child = m_doc.NewElement(name);
        child->SetAttribute("val", value.c_str());
        m_cmd->InsertEndChild(child);
        return *this;
    }
    CommandWriter& Int(const char* name, int64_t value) { return Text(name, std::to_string(value)); }
    std::string Print()
    {
        tinyxml2::XMLPrinter printer(nullptr, true);
        m_doc.Print(&printer);
        // CStrSize counts the terminating zero, so one is taken off: a text of 20 characters
        // reports 21. The test for a positive size keeps an empty printer from wrapping round to a
        // huge length.
        return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
    }

private:
    tinyxml2::XMLDocument m_doc;
    tinyxml2::XMLElement* m_cmd = nullptr;
};

// The command within exactly n bytes; false for anything but <cmd id="..."> with value children.
bool ParseCommand(const uint8_t* p, uint32_t n, ControlCommand& out)
{
    tinyxml2::XMLDocument doc;
    // The length is passed along because the received bytes need not end in a zero.
    if (doc.Parse(reinterpret_cast<const char*>(p), n) != tinyxml2::XML_SUCCESS)
        return false;
    tinyxml2::XMLElement* root = doc.RootElement();
    unsigned id = 0;
    // The range check comes before the narrowing below; without it an id of 74237 would wrap to
    // 8701 and pass as a login.
    if (!root || std::string(root->Name()) != "cmd" || root->QueryUnsignedAttribute("id", &id) != tinyxml2::XML_SUCCESS ||
        id > 0xFFFF)
        return false;
    out.id = static_cast<uint16_t>(id);
    for (tinyxml2::XMLElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        const char* val = child->Attribute("val");
        // A child without a "val" attribute is kept with an empty value, so it does not make the
        // command malformed.
        out.fields.emplace(child->Name(), val ? val : "");
    }
    return true;
}

// Text that is not a number gives 0, and larger values keep their low eight bits, so 257 reads as
// 1.
uint8_t TypeOf(const ControlCommand& cmd)
{
    return static_cast<uint8_t>(std::strtol(cmd.Field("MediaType").c_str(), nullptr, 10));
}

} // namespace

void MediaControlSide::RegisterLogin(const std::string& guid, const std::string& userId, uint32_t checkCode)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The three values are stored as one entry, and a login must match all of them together: a
    // right code with another user's id is refused.
    m_logins.emplace(guid, userId, checkCode);
}

// Takes effect with the next command handled; replies and grants already sent are not revised.
void MediaControlSide::SetBehaviour(const MediaControlBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_behaviour = behaviour;
}

void MediaControlSide::SetStreamServerLink(const std::string& link)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The link is read whenever a stream reply or grant is built, so set it before clients ask for
    // streams; commands sent earlier keep the old one.
    m_admission.streamServerLink = link;
}

// Parsing, recording and the state change happen under one lock, so waiting tests see whole steps.
// Replies are collected in out and sent once the lock is released.
void MediaControlSide::HandleCommand(uint16_t session, const uint8_t* p, uint32_t n)
{
    ControlCommand cmd;
    std::vector<Outgoing> out;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!ParseCommand(p, n, cmd))
        {
            // Broken bytes are counted but neither recorded nor answered. Waiters are woken all
            // the same and check their condition again.
            ++m_malformed;
            m_cv.notify_all();
            return;
        }
        cmd.session = session;
        // Recorded before the handlers run, so commands that get no answer, as in silent mode or
        // before a login, can still be found by Commands and WaitForCommands.
        m_commands.push_back(cmd);
        switch (cmd.id)
        {
        case kLogin:
            OnLogin(cmd, out);
            break;
        case kRecv:
        case kRecvStream:
            OnRecv(cmd, cmd.id == kRecvStream, out);
            break;
        case kPause:
            OnPause(cmd, out);
            break;
        default: // 8706 and 8722 are only recorded
            break;
        }
    }
    // Waiters are woken before the replies go out, so a test that has seen a command cannot yet
    // assume that its reply was sent.
    m_cv.notify_all();
    Flush(out);
}

void MediaControlSide::OnLogin(const ControlCommand& cmd, std::vector<Outgoing>& out)
{
    if (m_behaviour.reply == ControlReply::Silent)
        return;
    const std::string user = cmd.Field("FrontUserID");
    // Read as 64 bits because a check code may exceed a signed 32-bit long: "3000000000" must
    // arrive as 3000000000, not clipped to 2147483647.
    const uint32_t code = static_cast<uint32_t>(std::strtoll(cmd.Field("CheckCode").c_str(), nullptr, 10));
    const bool known = m_logins.count({cmd.Field("Guid"), user, code}) != 0;
    // The result is 0 only for a registered login in Answer mode. Everything else gets
    // refuseResult, which has to be non-zero to refuse, since the test further down looks at the
    // result alone.
    const int32_t result =
        m_behaviour.reply == ControlReply::Answer && known ? 0 : m_behaviour.refuseResult;
    CommandWriter reply(kLoginRep);
    reply.Int("Result", result).Text("Guid", cmd.Field("Guid")).Text("FrontUserID", user).Int("MixerUserID",
                                                                                               m_behaviour.mixerUserId);
    if (!m_behaviour.cpVersion.empty())
        reply.Text("CpVersion", m_behaviour.cpVersion);
    // Queued ahead of the grants below; Flush keeps the order, so the client learns that it is
    // logged in before it is told to send.
    out.push_back({cmd.session, reply.Print()});
    if (result != 0)
        return;
    ++m_loginsAccepted;
    // One control session per user: a new login replaces the earlier one.
    if (auto it = m_userSessions.find(user); it != m_userSessions.end())
        m_sessionUsers.erase(it->second);
    // Set after the old session was erased, so a repeated login on the same session keeps its
    // entry. A replaced session is no longer in m_sessionUsers, so its later requests go
    // unanswered and its closing changes nothing.
    m_userSessions[user] = cmd.session;
    m_sessionUsers[cmd.session] = user;
    // These entries name no user: whoever logs in is granted them under their own id.
    for (const GrantPolicyEntry& entry : m_behaviour.grantOnLogin)
        out.push_back({cmd.session, GrantCommand(user, entry.mediaType, entry.mediaId, true)});
    // The client forgets its grants as it logs in: the room's that stand are given anew.
    for (const auto& [grantee, mediaType, mediaId] : m_roomGrants)
        if (grantee == user)
            out.push_back({cmd.session, GrantCommand(user, mediaType, mediaId, true)});
}

// Handles both receive forms, which share the bookkeeping and differ in the reply: stream mode
// names a stream and token, the other a channel and check code.
void MediaControlSide::OnRecv(const ControlCommand& cmd, bool streamMode, std::vector<Outgoing>& out)
{
    auto user = m_sessionUsers.find(cmd.session);
    if (user == m_sessionUsers.end() || m_behaviour.reply == ControlReply::Silent)
        return; // requests before a login are not answered
    // Any value but "1", a missing one included, counts as a request to stop receiving.
    const bool recv = cmd.Field("Recv") == "1";
    const StreamKey key{user->second, cmd.Field("SrcUserID"), TypeOf(cmd), cmd.Field("MediaID")};
    const SourceKey source{cmd.Field("SrcUserID"), TypeOf(cmd), cmd.Field("MediaID")};
    // Taken before the subscription changes, so that FollowReceivers can tell a first or last
    // receiver from one among several.
    const size_t receiversBefore = ReceiversOf(source);
    if (!recv)
    {
        // Stopping also clears the pause, so a later subscription does not start out paused. No
        // reply is sent for it.
        m_subscriptions.erase(key);
        m_paused.erase(key);
        FollowReceivers(source, receiversBefore, out);
        return;
    }
    const bool refuse = m_behaviour.refuseRecv;
    if (streamMode)
    {
        // A refused request gets an empty handout and creates nothing; an earlier subscription to
        // the same source stays as it was.
        const Handout handout = refuse ? Handout{} : SourceHandout(source);
        if (!refuse)
            m_subscriptions[key] = handout;
        // Runs before the reply is queued, so a source waiting for its first receiver is told to
        // send before that receiver hears its answer.
        FollowReceivers(source, receiversBefore, out);
        CommandWriter reply(kRecvStreamRep);
        // Here a refusal shows in Result while Recv stays 1; the channel reply below has no Result
        // and reports a refusal as Recv 0.
        reply.Text("SrcUserID", cmd.Field("SrcUserID"))
            .Text("UserID", user->second)
            .Text("MediaID", cmd.Field("MediaID"))
            .Int("MediaType", TypeOf(cmd))
            .Int("Result", refuse ? m_behaviour.refuseResult : 0)
            .Int("Recv", 1)
            .Text("StreamID", handout.streamId)
            .Text("GroupID", "1")
            .Text("SubscribeToken", handout.token)
            .Text("StreamServer", m_admission.streamServerLink);
        out.push_back({cmd.session, reply.Print()});
        return;
    }
    const Handout handout = refuse ? Handout{} : SourceHandout(source);
    // Asking again for the same source stores the same handout under the same key, so the receiver
    // count does not rise and no second grant follows.
    if (!refuse)
        m_subscriptions[key] = handout;
    FollowReceivers(source, receiversBefore, out);
    CommandWriter reply(kRecvRep);
    reply.Text("Guid", cmd.Field("Guid"))
        .Text("FrontUserID", user->second)
        .Text("MediaID", cmd.Field("MediaID"))
        .Int("MediaType", TypeOf(cmd))
        .Text("SrcUserID", cmd.Field("SrcUserID"))
        .Int("ChannelID", handout.channelId)
        .Int("ChannelCheckCode", handout.checkCode)
        .Int("Recv", refuse ? 0 : 1);
    out.push_back({cmd.session, reply.Print()});
}

// Only records the pause and confirms it. The subscription is not looked up, and a paused receiver
// still counts as one in ReceiversOf.
void MediaControlSide::OnPause(const ControlCommand& cmd, std::vector<Outgoing>& out)
{
    auto user = m_sessionUsers.find(cmd.session);
    if (user == m_sessionUsers.end() || m_behaviour.reply == ControlReply::Silent)
        return;
    const StreamKey key{user->second, cmd.Field("SrcUserID"), TypeOf(cmd), cmd.Field("MediaID")};
    const bool pause = cmd.Field("Pause") == "1";
    if (pause)
        m_paused.insert(key);
    else
        m_paused.erase(key);
    CommandWriter reply(kPauseRep);
    reply.Text("Guid", cmd.Field("Guid"))
        .Text("SrcUserID", cmd.Field("SrcUserID"))
        .Text("MediaID", cmd.Field("MediaID"))
        .Int("MediaType", TypeOf(cmd))
        .Int("Pause", pause ? 1 : 0)
        .Int("Result", 0);
    out.push_back({cmd.session, reply.Print()});
}

// Builds the command that gives or withdraws the right to send and, beyond what its name says,
// updates m_grants as well. Call it with m_mutex held and only when the result will be queued. A
// configured cpVersion selects the stream form (8721), an empty one the channel form (8705).
std::string MediaControlSide::GrantCommand(const std::string& userId, uint8_t mediaType, const std::string& mediaId,
                                           bool send)
{
    const SourceKey key{userId, mediaType, mediaId};
    if (!m_behaviour.cpVersion.empty())
    {
        // A withdrawal carries an empty handout, but the source keeps its entry in m_sources, so a
        // later grant names the same stream again.
        const Handout handout = send ? SourceHandout(key) : Handout{};
        if (send)
            m_grants[key] = handout;
        else
            m_grants.erase(key);
        CommandWriter cmd(kSelectStreamServer);
        cmd.Text("StreamID", handout.streamId)
            .Text("PublishToken", handout.token)
            .Text("StreamServer", m_admission.streamServerLink)
            .Text("MediaID", mediaId)
            .Int("MediaType", mediaType)
            .Int("Send", send ? 1 : 0);
        return cmd.Print();
    }
    const Handout handout = send ? SourceHandout(key) : Handout{};
    if (send)
        m_grants[key] = handout;
    else
        m_grants.erase(key);
    CommandWriter cmd(kSendEnable);
    cmd.Text("Guid", "")
        .Text("FrontUserID", userId)
        .Text("MediaID", mediaId)
        .Int("MediaType", mediaType)
        .Int("Send", send ? 1 : 0)
        .Int("ChannelID", handout.channelId)
        .Int("ChannelCheckCode", handout.checkCode);
    return cmd.Print();
}

// Returns the source's handout, making it on first need, whether a sender or a receiver comes
// first. That is how both ends meet on the same channel or stream. Needs m_mutex held.
MediaControlSide::Handout MediaControlSide::SourceHandout(const SourceKey& source)
{
    auto it = m_sources.find(source);
    if (it != m_sources.end())
        return it->second;
    Handout handout;
    handout.channelId = m_nextChannel++;
    // Neither code nor token follows from the ids, so a client cannot guess another's.
    m_nextToken = m_nextToken * 1664525u + 1013904223u;
    handout.checkCode = m_nextToken;
    handout.streamId = "stream-" + std::to_string(m_nextStream++);
    // Stepped a second time so that the token's number is not simply the check code again.
    m_nextToken = m_nextToken * 1664525u + 1013904223u;
    handout.token = "token-" + std::to_string(m_nextToken);
    // Both forms are noted whichever one the client uses, and wait here for the next Flush to
    // register them.
    m_newChannels.emplace_back(handout.channelId, handout.checkCode);
    m_newStreams.emplace_back(handout.streamId, handout.token);
    m_sources.emplace(source, handout);
    return handout;
}

// Goes through all subscriptions, since their keys begin with the subscriber and cannot be looked
// up by source.
size_t MediaControlSide::ReceiversOf(const SourceKey& source) const
{
    size_t count = 0;
    for (const auto& [key, handout] : m_subscriptions)
        count += SourceOf(key) == source ? 1 : 0;
    return count;
}

MediaControlSide::SourceKey MediaControlSide::SourceOf(const StreamKey& subscription)
{
    const auto& [subscriber, srcUserId, mediaType, mediaId] = subscription;
    return {srcUserId, mediaType, mediaId};
}

// Grants or withdraws sending as a source gains its first or loses its last receiver. It acts only
// for sources entered through GrantWhileReceived.
void MediaControlSide::FollowReceivers(const SourceKey& source, size_t receiversBefore, std::vector<Outgoing>& out)
{
    if (m_grantedWhileReceived.count(source) == 0)
        return;
    const bool received = ReceiversOf(source) > 0;
    // Only a change between none and some matters: from 1 to 2 receivers nothing is sent, from 0
    // to 1 a grant, from 1 to 0 a withdrawal.
    if (received == (receiversBefore > 0))
        return;
    const auto& [userId, mediaType, mediaId] = source;
    auto session = m_userSessions.find(userId);
    if (session == m_userSessions.end())
        return;
    out.push_back({session->second, GrantCommand(userId, mediaType, mediaId, received)});
}

// Must be called without m_mutex held: it locks the mutex itself, which is not recursive, and the
// callbacks run unlocked so that they may call back into this object.
void MediaControlSide::Flush(std::vector<Outgoing>& out)
{
    std::vector<std::pair<uint32_t, uint32_t>> channels;
    std::vector<std::pair<std::string, std::string>> streams;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Swapping empties the shared lists, so each new channel or stream is registered once even
        // when several calls flush.
        channels.swap(m_newChannels);
        streams.swap(m_newStreams);
    }
    // Admitted before the client hears of them, so its media session is never refused.
    for (const auto& [id, code] : channels)
        if (m_admission.registerChannel)
            m_admission.registerChannel(id, code);
    for (const auto& [id, token] : streams)
        if (m_admission.registerStream)
            m_admission.registerStream(id, token);
    for (const Outgoing& o : out)
        if (m_admission.send)
            m_admission.send(o.session, o.bytes);
}

void MediaControlSide::OnSessionClosed(uint16_t session)
{
    std::vector<Outgoing> out;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_sessionUsers.find(session);
        if (it == m_sessionUsers.end())
            return;
        // Copied because the erase below destroys the string the iterator refers to.
        const std::string userId = it->second;
        m_sessionUsers.erase(it);
        auto user = m_userSessions.find(userId);
        if (user == m_userSessions.end() || user->second != session)
            return; // a later login of the user took over: its subscriptions stand
        // Removed before the loop so that FollowReceivers queues nothing for the closed session
        // when the user was receiving a source of their own. Room grants stay recorded, and
        // OnLogin repeats them.
        m_userSessions.erase(user);
        // A user without a control session receives nothing: it asks again when it is back.
        for (auto sub = m_subscriptions.begin(); sub != m_subscriptions.end();)
        {
            if (std::get<0>(sub->first) != userId)
            {
                ++sub;
                continue;
            }
            // The source and its count are taken while the entry still exists, because the erase
            // below invalidates the key.
            const SourceKey source = SourceOf(sub->first);
            const size_t receiversBefore = ReceiversOf(source);
            m_paused.erase(sub->first);
            sub = m_subscriptions.erase(sub);
            // Safe for the loop's iterator, as this may change m_grants and m_sources but not
            // m_subscriptions.
            FollowReceivers(source, receiversBefore, out);
        }
    }
    Flush(out);
}

// Sends one grant or withdrawal now; false when the user has no session. Unlike a room grant, it
// is not repeated at the next login.
bool MediaControlSide::Grant(const std::string& userId, uint8_t mediaType, const std::string& mediaId, bool send)
{
    std::vector<Outgoing> out;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_userSessions.find(userId);
        if (it == m_userSessions.end())
            return false;
        out.push_back({it->second, GrantCommand(userId, mediaType, mediaId, send)});
    }
    Flush(out);
    return true;
}

bool MediaControlSide::GrantWhileReceived(const std::string& userId, uint8_t mediaType, const std::string& mediaId)
{
    std::vector<Outgoing> out;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_userSessions.find(userId);
        if (it == m_userSessions.end())
            return false;
        const SourceKey source{userId, mediaType, mediaId};
        // Stays entered when the user logs out. When the call fails for lack of a session, nothing
        // is entered and it has to be made again.
        m_grantedWhileReceived.insert(source);
        // A source that already has receivers is granted at once, since FollowReceivers reacts
        // only to later changes.
        if (ReceiversOf(source) > 0)
            out.push_back({it->second, GrantCommand(userId, mediaType, mediaId, true)});
    }
    Flush(out);
    return true;
}

// Records the room's decision even when the user is not logged in; OnLogin then delivers the
// grants that stand.
void MediaControlSide::FollowRoomGrant(const std::string& userId, uint8_t mediaType, const std::string& mediaId,
                                       bool granted)
{
    std::vector<Outgoing> out;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const SourceKey source{userId, mediaType, mediaId};
        // A second identical grant fails to insert and a second withdrawal erases nothing, so
        // repeated calls send no command.
        if (granted ? !m_roomGrants.insert(source).second : m_roomGrants.erase(source) == 0)
            return; // the room's word has not changed
        auto session = m_userSessions.find(userId);
        if (session != m_userSessions.end())
            out.push_back({session->second, GrantCommand(userId, mediaType, mediaId, granted)});
        else if (!granted)
            m_grants.erase(source); // no session to tell, but its sender may still send
    }
    Flush(out);
}

// Tells whether a known channel or stream has no standing grant. The key is "channel:" or
// "stream:" followed by the id, such as "channel:5"; a key that was never handed out gives false,
// not true.
bool MediaControlSide::SendingClosed(const std::string& streamKey)
{
    const auto names = [&](const Handout& handout) {
        return streamKey == "channel:" + std::to_string(handout.channelId) || streamKey == "stream:" + handout.streamId;
    };
    std::lock_guard<std::mutex> guard(m_mutex);
    bool handedOut = false;
    for (const auto& [source, handout] : m_sources)
        if ((handedOut = names(handout)))
            break;
    if (!handedOut)
        return false;
    // m_sources remembers all handouts, m_grants only those that may send now, so a match here
    // means sending is still open.
    for (const auto& [source, handout] : m_grants)
        if (names(handout))
            return false;
    return true;
}

size_t MediaControlSide::ReceiverCount(const std::string& srcUserId, uint8_t mediaType, const std::string& mediaId)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return ReceiversOf({srcUserId, mediaType, mediaId});
}

// Only sends the command; the user's session and subscriptions stay until OnSessionClosed is
// called.
bool MediaControlSide::SendBye(const std::string& userId)
{
    CommandWriter bye(kBye);
    bye.Text("Guid", "");
    return SendRaw(userId, bye.Print());
}

// The bytes go out unchecked and unrecorded, so a test can send a client malformed commands too.
bool MediaControlSide::SendRaw(const std::string& userId, const std::string& bytes)
{
    std::vector<Outgoing> out;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_userSessions.find(userId);
        if (it == m_userSessions.end())
            return false;
        out.push_back({it->second, bytes});
    }
    Flush(out);
    return true;
}

std::vector<ControlCommand> MediaControlSide::Commands(uint16_t id)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // An id of 0 selects all commands; either way the caller gets copies in order of arrival.
    if (id == 0)
        return m_commands;
    std::vector<ControlCommand> matching;
    for (const ControlCommand& cmd : m_commands)
        if (cmd.id == id)
            matching.push_back(cmd);
    return matching;
}

uint16_t MediaControlSide::SessionOf(const std::string& userId)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_userSessions.find(userId);
    // 0 stands for a user without a session.
    return it == m_userSessions.end() ? 0 : it->second;
}

bool MediaControlSide::IsPaused(const std::string& subscriber, const std::string& srcUserId, uint8_t mediaType,
                                const std::string& mediaId)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_paused.count({subscriber, srcUserId, mediaType, mediaId}) != 0;
}

uint32_t MediaControlSide::MalformedCount()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_malformed;
}

uint32_t MediaControlSide::LoginsAccepted()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Counts accepted logins, not users: one who logs in twice adds two.
    return m_loginsAccepted;
}

std::optional<MediaControlSide::Handout> MediaControlSide::SubscriptionOf(const std::string& subscriber,
                                                                          const std::string& srcUserId,
                                                                          uint8_t mediaType,
                                                                          const std::string& mediaId)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_subscriptions.find({subscriber, srcUserId, mediaType, mediaId});
    if (it == m_subscriptions.end())
        return std::nullopt;
    return it->second;
}

// Empty once the grant is withdrawn, even though the source's handout lives on in m_sources.
std::optional<MediaControlSide::Handout> MediaControlSide::GrantOf(const std::string& userId, uint8_t mediaType,
                                                                   const std::string& mediaId)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_grants.find({userId, mediaType, mediaId});
    if (it == m_grants.end())
        return std::nullopt;
    return it->second;
}

// Counts all commands recorded so far, not just those after the call: to wait for a second login,
// ask for a count of 2. Returns at once when enough have arrived, and false when the time runs out
// first.
bool MediaControlSide::WaitForCommands(uint16_t id, size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (const ControlCommand& cmd : m_commands)
            n += cmd.id == id ? 1 : 0;
        return n >= count;
    });
}

} // namespace testbed::media
