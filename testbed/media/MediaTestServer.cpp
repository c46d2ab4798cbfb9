/*
 * Runs a media server's stream side on one worker thread, which drains each session that has
 * events and hands its bytes to the control side when they are XML, else to the classic or the TLV
 * parser. Both parsers update the session's record, check logins against the registered pairs and
 * pass payloads to Forward, which finds the other end by comparing stream keys. Tests call in from
 * their own threads, so records, registrations, rules and counters are shared under m_stateMutex.
 * Delayed messages wait in a time-ordered map that the worker empties between drains.
 */
#include "testbed/media/MediaTestServer.h"

#include "testbed/media/StreamWire.h"

#include <algorithm>
#include <chrono>

namespace testbed::media {

namespace {

// The newest payload kept, the oldest let go past the bound.
void Keep(std::deque<std::vector<uint8_t>>& kept, std::vector<uint8_t> payload)
{
    // Checked before the push, so a deque never exceeds the bound: at 1024 entries the front goes
    // and the new payload makes it 1024 again.
    if (kept.size() >= MediaSessionRecord::kKeptPayloads)
        kept.pop_front();
    kept.push_back(std::move(payload));
}

// The wire numbers, written out here rather than taken from the client's headers: the server
// is a peer of its own.
constexpr uint8_t kSendLogin = 1, kRecvLogin = 2, kSendStop = 3, kRecvStop = 4, kMedia = 5, kQos = 6;
constexpr uint8_t kSendLoginRep = 17, kRecvLoginRep = 18;
constexpr uint8_t kTlvCommand = 10, kTlvResult = 11, kTlvStream = 20, kTlvToken = 21, kTlvMedia = 30, kTlvQos = 31;
constexpr uint8_t kPublish = 10, kPublishRep = 11, kSubscribe = 12, kSubscribeRep = 13, kTlvMediaCmd = 20,
                  kTlvQosCmd = 21;

// A media (qos false) or QoS payload in the framing of the session it goes to.
std::vector<uint8_t> Framed(bool tlv, bool qos, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> message;
    if (tlv)
    {
        // The command item goes first, the place HandleData looks at to recognise a TLV packet.
        PutItem(message, kTlvCommand, {qos ? kTlvQosCmd : kTlvMediaCmd});
        PutItem(message, qos ? kTlvQos : kTlvMedia, payload);
    }
    else
    {
        // Room made first, as in ConfWire's Pack (GCC 12's -Warray-bounds false positive).
        message.reserve(message.size() + 1 + payload.size());
        // A classic frame is one type byte and the bare payload: 3 bytes of media become 4,
        // starting with 5, or with 6 for QoS.
        message.push_back(qos ? kQos : kMedia);
        message.insert(message.end(), payload.begin(), payload.end());
    }
    return message;
}

} // namespace

// The callbacks capture this and use the other members. m_control is declared last, so those
// members are built before it and destroyed after it; keep it last.
MediaTestServer::MediaTestServer()
    : m_control(StreamAdmission{
          [this](uint32_t channel, uint32_t code) { RegisterChannel(channel, code); },
          [this](const std::string& stream, const std::string& token) { RegisterStream(stream, token); },
          [this](uint16_t session, const std::string& bytes) {
              // A null manager counts as a refused send.
              return m_manager && m_manager->SendData(session, reinterpret_cast<const uint8_t*>(bytes.data()),
                                                      static_cast<int32_t>(bytes.size())) == S_OK;
          },
          {}})
{
}

MediaTestServer::~MediaTestServer()
{
    // Stopping has to happen here and not in the base's destructor: Run is an override that uses
    // this class's members, and they are gone by the time the base is destroyed.
    Stop();
}

bool MediaTestServer::Start(IComponentFactory* factory, uint16_t appID)
{
    if (!OpenManager(factory))
        return false;
    m_appID = appID;
    CallbackNotify(m_notify, &QueueSession, static_cast<LoopbackSessionHost*>(this));
    // The steps run in order and the first failure ends the chain, a port of 0 meaning failure.
    // UDP is asked for at the port after TCP's, so TCP on 5000 asks for UDP on 5001.
    if (m_manager->RegisterApplication(appID, &m_notify, 0) != S_OK || (m_tcpPort = ListenTcp(0)) == 0 ||
        (m_udpPort = ListenUdp(static_cast<uint16_t>(m_tcpPort + 1))) == 0)
    {
        Stop();
        return false;
    }
    // The link names both ports, so it can be built only after both listens; it is set before the
    // worker starts so that the first command handled already finds it.
    m_control.SetStreamServerLink(AddrLink());
    StartWorker();
    return true;
}

void MediaTestServer::Stop()
{
    StopHost();
}

void MediaTestServer::RegisterChannel(uint32_t channelID, uint32_t checkCode)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    // The set holds whole pairs, so a channel registered with two check codes admits both.
    // RegisterStream differs: a new token replaces the stream's old one.
    m_channels.emplace(channelID, checkCode);
}

void MediaTestServer::RegisterStream(const std::string& streamID, const std::string& token)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_streams[streamID] = token;
}

void MediaTestServer::SetBehaviour(const MediaServerBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    // This also replaces the silentFirstLogins count that Answer runs down, so setting the same
    // behaviour again restarts it.
    m_behaviour = behaviour;
}

size_t MediaTestServer::ReceivingSessions()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    size_t receiving = 0;
    for (const auto& [session, record] : m_sessions)
        receiving += record.loggedIn && !record.sender ? 1 : 0;
    return receiving;
}

std::map<uint16_t, MediaSessionRecord> MediaTestServer::Sessions()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    // Returns a copy, kept payloads included, so the caller reads it without the lock and sees no
    // later changes.
    return m_sessions;
}

uint32_t MediaTestServer::TotalLogins()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_loginsSeen;
}

bool MediaTestServer::WaitFor(const std::function<bool(const std::map<uint16_t, MediaSessionRecord>&)>& done,
                              int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    // The condition runs with m_stateMutex held, so it must look only at the map it is given:
    // calling Sessions or another locking method from it would deadlock. HandleData wakes the
    // wait, and the condition is tested once more at the timeout.
    return m_stateCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(m_sessions); });
}

bool MediaTestServer::SendMedia(uint16_t session, const std::vector<uint8_t>& payload)
{
    // This goes around Forward: the relay rule does not drop or delay the message, and it is not
    // counted as forwarded.
    std::vector<uint8_t> message;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        auto it = m_sessions.find(session);
        if (it == m_sessions.end() || !it->second.loggedIn)
            return false;
        message = Framed(it->second.tlv, false, payload);
    }
    return m_manager->SendData(session, message.data(), static_cast<int32_t>(message.size())) == S_OK;
}

void MediaTestServer::CloseSession(uint16_t session)
{
    // The control side is told before the session is closed, the same order as Drain keeps for a
    // close from the client.
    m_control.OnSessionClosed(session);
    if (m_manager)
        m_manager->CloseSession(session);
}

void MediaTestServer::Run()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    bool delayed = false;
    while (!m_quit)
    {
        // Delayed messages are looked at every millisecond while any wait; otherwise only a
        // session's event wakes the thread.
        const auto ready = [&] { return m_quit || !m_pending.empty(); };
        if (delayed)
            m_cv.wait_for(lock, std::chrono::milliseconds(1), ready);
        else
            m_cv.wait(lock, ready);
        // Taking the whole set at once lets new events queue while the lock is off. A session
        // appears once however many events it has, which is enough because Drain reads until none
        // is left.
        std::set<uint16_t> sessions;
        sessions.swap(m_pending);
        lock.unlock();
        for (uint16_t session : sessions)
            Drain(session);
        // Without the queue's lock: under the state lock the relay sends, and sending may queue
        // a session under the queue's lock.
        delayed = FlushDelayed();
        lock.lock();
    }
}

void MediaTestServer::SetRelayRule(const RelayRule& rule)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_rule = rule;
    m_rule.dropPercent = std::min<uint32_t>(rule.dropPercent, 100);
    // Seeding here restarts the drop sequence each time a rule is set, even an unchanged one.
    // Messages already delayed keep the time they were given.
    m_random.seed(rule.seed);
}

void MediaTestServer::SetReportRewrite(const ReportRewrite& rewrite)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_rewrite = rewrite;
}

namespace {

// A receiver report: type 2 in the low nibble of byte 0, flags above it; 16 bytes, 20 with the
// round trip (bytes 14-17), 22 with the bandwidth pair (bytes 18-21, little-endian).
constexpr size_t kReportBaseLength = 16;

bool IsReceiverReport(const std::vector<uint8_t>& payload)
{
    constexpr uint8_t kReportType = 2;
    // The mask ignores the flags: a first byte of 0x22 is a report as much as 0x02 is, while any
    // payload of 15 bytes is not.
    return payload.size() >= kReportBaseLength && (payload[0] & 0x0F) == kReportType;
}

} // namespace

uint32_t MediaTestServer::Forwarded()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_forwarded;
}

uint32_t MediaTestServer::ReportsForwarded()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_reportsForwarded;
}

uint32_t MediaTestServer::Dropped()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_dropped;
}

// The payload comes by value because RewriteReport may change it, while the copy kept in the
// session's record must stay as the client sent it.
void MediaTestServer::Forward(uint16_t from, const MediaSessionRecord& record, bool qos, std::vector<uint8_t> payload)
{
    if (!record.loggedIn)
        return;
    // Receivers' QoS data goes to the sender; a receiver's media goes nowhere.
    if (!record.sender && !qos)
        return;
    // A sender whose source is not granted (or no longer) reaches nobody, whatever it sends.
    if (record.sender && m_control.SendingClosed(record.stream))
        return;
    if (!record.sender && m_rewrite.enabled)
        RewriteReport(payload);
    for (const auto& [to, other] : m_sessions)
    {
        // Only the opposite role on the same stream key is served. The key's prefix keeps channel
        // 7 ("channel:7") apart from a stream named 7 ("stream:7").
        if (to == from || !other.loggedIn || other.sender == record.sender || other.stream != record.stream)
            continue;
        // Drawn once for each target, not once per message: three receivers take three draws. At
        // 25 percent the remainders 0 to 24 are dropped. The test for 0 comes first, so no number
        // is drawn while dropping is off.
        if (m_rule.dropPercent != 0 && m_random() % 100 < m_rule.dropPercent)
        {
            ++m_dropped;
            continue;
        }
        // Counted when the message is taken on, so a delayed one counts before it is sent.
        ++m_forwarded;
        if (qos && !record.sender && IsReceiverReport(payload))
            ++m_reportsForwarded;
        std::vector<uint8_t> message = Framed(other.tlv, qos, payload);
        if (m_rule.delayMs == 0)
        {
            Reply(to, message);
            continue;
        }
        // The key is the due time, and the multimap keeps equal keys in insertion order, so
        // messages due at the same moment leave in the order they came.
        m_delayed.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(m_rule.delayMs),
                          Delayed{to, std::move(message)});
    }
}

bool MediaTestServer::FlushDelayed()
{
    std::vector<Delayed> due;
    bool left;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        const auto now = std::chrono::steady_clock::now();
        // The earliest message is at the front, so the loop ends at the first one not yet due. Due
        // messages are moved out here and sent after the lock is let go.
        while (!m_delayed.empty() && m_delayed.begin()->first <= now)
        {
            due.push_back(std::move(m_delayed.begin()->second));
            m_delayed.erase(m_delayed.begin());
        }
        left = !m_delayed.empty();
    }
    for (const Delayed& message : due)
        Reply(message.to, message.message);
    return left;
}

void MediaTestServer::RewriteReport(std::vector<uint8_t>& payload) const
{
    constexpr uint8_t kHasBandwidth = 2;
    constexpr size_t kFullLength = 22;
    if (!IsReceiverReport(payload))
        return;
    // Shorter reports grow with zeros and longer ones are cut, so the bandwidth pair at bytes 18
    // to 21 always has room.
    payload.resize(kFullLength, 0);
    // The flag lands in the high nibble and leaves the type and the other flags alone: 0x02
    // becomes 0x22.
    payload[0] = static_cast<uint8_t>(payload[0] | (kHasBandwidth << 4));
    payload[4] = m_rewrite.downOverload;
    payload[5] = m_rewrite.downLossRate;
    payload[6] = m_rewrite.downLostDuration;
    payload[7] = m_rewrite.downFecLossRate;
    // Low byte first: a count of 0x0123 is written as 0x23, then 0x01.
    payload[8] = static_cast<uint8_t>(m_rewrite.downCount);
    payload[9] = static_cast<uint8_t>(m_rewrite.downCount >> 8);
    payload[18] = static_cast<uint8_t>(m_rewrite.streamBandwidth);
    payload[19] = static_cast<uint8_t>(m_rewrite.streamBandwidth >> 8);
    payload[20] = static_cast<uint8_t>(m_rewrite.pathBandwidth);
    payload[21] = static_cast<uint8_t>(m_rewrite.pathBandwidth >> 8);
}

void MediaTestServer::Drain(uint16_t session)
{
    // Each case leaves by break, never by return, so that every event reaches FreeSessionEvent.
    // The data belongs to the event, so handlers must copy what they keep.
    while (SESSION_EVENT2* event = m_manager->GetSessionEvent(session))
    {
        switch (event->dwEvent)
        {
        case SESSION_EVENT_ACCEPTED:
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            m_sessions.emplace(session, MediaSessionRecord{});
            break;
        }
        case SESSION_EVENT_DATA:
            if (event->pData)
                HandleData(session, event->pData, event->dwDataLen);
            break;
        case SESSION_EVENT_CLOSED:
            m_control.OnSessionClosed(session);
            m_manager->CloseSession(session);
            break;
        default:
            break;
        }
        m_manager->FreeSessionEvent(session, event);
    }
}

void MediaTestServer::HandleData(uint16_t session, const uint8_t* p, uint32_t n)
{
    // Control commands are XML text; media frames and TLV packets never start with '<'.
    if (MediaControlSide::IsControl(p, n))
    {
        // Handled without m_stateMutex, because the control side calls back into RegisterChannel
        // and RegisterStream, which lock it.
        m_control.HandleCommand(session, p, n);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        MediaSessionRecord& record = m_sessions[session];
        // The stop frames are binary in both protocols; the rest follows the session's login.
        const bool stop = n == 2 && (p[0] == kSendStop || p[0] == kRecvStop) && p[1] == 0;
        // A TLV packet opens with a one-byte command item, the bytes 10, 0, 0, 0, 1. No classic
        // frame type is 10, so the first byte cannot be mistaken.
        if (!stop && n >= 5 && p[0] == kTlvCommand && ReadU32Be(p + 1) == 1)
            HandleTlv(session, record, p, n);
        else
            HandleClassic(session, record, p, n);
    }
    m_stateCv.notify_all();
}

void MediaTestServer::HandleClassic(uint16_t session, MediaSessionRecord& record, const uint8_t* p, uint32_t n)
{
    if (n == 0)
    {
        ++record.malformed;
        return;
    }
    switch (p[0])
    {
    case kSendLogin:
    case kRecvLogin:
    {
        // The frame is the type, one byte not looked at here, the channel id at 2 to 5 and the
        // check code at 6 to 9, both big-endian.
        if (n != 10)
        {
            ++record.malformed;
            return;
        }
        ++record.logins;
        const bool matches = m_channels.count({ReadU32Be(p + 2), ReadU32Be(p + 6)}) != 0;
        Answer(session, record, false, p[0] == kSendLogin, matches);
        // This must follow Answer, which sets loggedIn: a session whose login was refused or left
        // unanswered gets no stream key.
        if (record.loggedIn && record.stream.empty())
            record.stream = "channel:" + std::to_string(ReadU32Be(p + 2));
        break;
    }
    case kSendStop:
    case kRecvStop:
        if (n != 2)
        {
            ++record.malformed;
            return;
        }
        (p[0] == kSendStop ? record.sendStops : record.recvStops)++;
        if (!record.loggedIn)
            ++record.stopsBeforeLogin;
        break;
    case kMedia:
        // The type byte is stripped. The payload is kept even before a login; Forward is what
        // turns such a session away.
        Keep(record.media, std::vector<uint8_t>(p + 1, p + n));
        Forward(session, record, false, record.media.back());
        break;
    case kQos:
        Keep(record.qos, std::vector<uint8_t>(p + 1, p + n));
        Forward(session, record, true, record.qos.back());
        break;
    default:
        ++record.malformed;
        break;
    }
}

void MediaTestServer::HandleTlv(uint16_t session, MediaSessionRecord& record, const uint8_t* p, uint32_t n)
{
    std::map<uint8_t, std::vector<uint8_t>> items;
    // Indexing a missing item creates an empty one, so a packet without a command has size 0 here
    // and counts as malformed. A login without a stream item likewise yields empty text and is
    // refused.
    if (!ReadTlv(p, n, items) || items[kTlvCommand].size() != 1)
    {
        ++record.malformed;
        return;
    }
    switch (items[kTlvCommand][0])
    {
    case kPublish:
    case kSubscribe:
    {
        ++record.logins;
        const std::string stream = TextOf(items[kTlvStream]);
        auto it = m_streams.find(stream);
        const bool matches = !stream.empty() && it != m_streams.end() && it->second == TextOf(items[kTlvToken]);
        Answer(session, record, true, items[kTlvCommand][0] == kPublish, matches);
        if (record.loggedIn && record.stream.empty())
            record.stream = "stream:" + stream;
        break;
    }
    case kTlvMediaCmd:
        // Tested with count, so an item that is present but empty still passes as a payload.
        if (!items.count(kTlvMedia))
            ++record.malformed;
        else
        {
            Keep(record.media, std::move(items[kTlvMedia]));
            Forward(session, record, false, record.media.back());
        }
        break;
    case kTlvQosCmd:
        if (!items.count(kTlvQos))
            ++record.malformed;
        else
        {
            Keep(record.qos, std::move(items[kTlvQos]));
            Forward(session, record, true, record.qos.back());
        }
        break;
    default:
        ++record.malformed;
        break;
    }
}

void MediaTestServer::Answer(uint16_t session, MediaSessionRecord& record, bool tlv, bool sender, bool matches)
{
    // Counted before the silent cases return, so TotalLogins includes logins that got no answer.
    ++m_loginsSeen;
    // One count for the whole server, not one per session: with 2, the first two logins are
    // ignored whoever sends them.
    if (m_behaviour.silentFirstLogins > 0)
    {
        --m_behaviour.silentFirstLogins;
        return;
    }
    uint8_t result = matches ? 0 : m_behaviour.refuseResult;
    switch (m_behaviour.reply)
    {
    case LoginReply::Silent:
        return;
    case LoginReply::Refuse:
        result = m_behaviour.refuseResult;
        break;
    default:
        break;
    }
    const bool wrongLength = m_behaviour.reply == LoginReply::WrongLength;
    std::vector<uint8_t> message;
    if (tlv)
    {
        PutItem(message, kTlvCommand, {sender ? kPublishRep : kSubscribeRep});
        PutItem(message, kTlvResult, {result});
        if (wrongLength)
            message[message.size() - 2] = 9; // the result item claims 9 bytes, 1 follows
    }
    else
    {
        message = {sender ? kSendLoginRep : kRecvLoginRep, result, 0, 0, 0, 0};
        if (wrongLength)
            message.push_back(0);
    }
    // Only an acceptance sent in its proper form logs the session in. A later refusal does not log
    // it out.
    if (result == 0 && !wrongLength)
    {
        record.loggedIn = true;
        record.tlv = tlv;
        record.sender = sender;
    }
    // A refused TLV login also marks the session as TLV.
    record.tlv = record.tlv || tlv;
    Reply(session, message);
}

void MediaTestServer::Reply(uint16_t session, const std::vector<uint8_t>& message)
{
    // Called both with m_stateMutex held (Answer, Forward) and without it (FlushDelayed), so it
    // must not lock it. A failed send is ignored and the message is lost.
    m_manager->SendData(session, message.data(), static_cast<int32_t>(message.size()));
}

} // namespace testbed::media
