/*
 * Drives login, reception and shutdown on top of CBaseSession. The setters supply identity and
 * login values first; OnSessionCreated then arms the retry timer and sends the first login through
 * the virtual SendLogin. Incoming data enters at OnSessionData, which picks the binary or the TLV
 * reader, and from there goes to OnLoginReply or to the virtual OnAVData and OnQosMsg. The session
 * thread, the timer thread and callers meet here, so the timer id, the channel and the flags are
 * atomic and the sink pair has a mutex. Stop writes the stop commands while the session still
 * counts as logged in, and only then closes it.
 */
#include "wmultiavmp/session/MediaSession.h"

#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/IC2CTransfer.h"
#include "wmultiavmp/IMediaDataSink.h"
#include "wmultiavmp/MediaLog.h"
#include "wmultiavmp/commands/MediaText.h"

#include "framework/IConfigCenter.h"
#include "framework/ITimerAllocator.h"

namespace wmultiavmp {

CMediaSession::CMediaSession(uint32_t streamId, uint32_t sessionType)
    : CBaseSession(sessionType), m_nStreamId(streamId)
{
}

CMediaSession::~CMediaSession()
{
    // The thread may still be inside a callback of this class, and the timer thread inside
    // OnTimer: end both before the members go.
    CloseCurrentSession();
    if (IsRunning())
        WThread::Stop();
    // Killed last: until the thread has ended, OnSessionCreated could still arm a timer.
    KillLoginTimer();
}

bool CMediaSession::SetLoginInfo(const char* streamId, const char* token, const char* userToken,
                                 const char* streamServer, uint8_t sendFlag, uint16_t controlSessionId)
{
    // Only these two are required; a null user token or server is kept as empty text. A refused
    // call has changed no field.
    if (!streamId || !token)
        return false;
    m_strStreamId = streamId;
    m_strToken = token;
    m_strUserToken = userToken ? userToken : "";
    m_strStreamServer = streamServer ? streamServer : "";
    m_nSendFlag = sendFlag;
    m_nControlSessionId = controlSessionId;
    // The stream server hands out no channel: the device stream id names the session in logs
    // and in the QoS client's channel text, and stays the same for the session's life.
    m_nChannelId = m_nStreamId;
    return true;
}

void CMediaSession::SetDataSink(IMediaDataSink* sink, uint64_t userValue)
{
    {
        std::lock_guard<std::mutex> guard(m_sinkMutex);
        m_pDataSink = sink;
        m_nSinkUserValue = userValue;
    }
    // Called with the mutex released, since an override that asks HasDataSink would lock the same
    // non-recursive mutex again.
    UpdateSinks();
}

void CMediaSession::ForwardToDataSink(const uint8_t* data, uint32_t length)
{
    IMediaDataSink* sink = nullptr;
    uint64_t userValue = 0;
    {
        // Both values are copied under one lock so that they come from the same SetDataSink call.
        // The sink is then called without the lock, so a slow one does not hold up SetDataSink.
        std::lock_guard<std::mutex> guard(m_sinkMutex);
        sink = m_pDataSink;
        userValue = m_nSinkUserValue;
    }
    if (sink)
        sink->OnMediaData(m_nMediaType, NumericMediaId(), data, length, NumericUserId(), userValue);
}

bool CMediaSession::HasDataSink()
{
    std::lock_guard<std::mutex> guard(m_sinkMutex);
    return m_pDataSink != nullptr;
}

uint32_t CMediaSession::NumericUserId() const
{
    return StringToUInt(m_strUserId.c_str());
}

uint8_t CMediaSession::NumericMediaId() const
{
    return StringToUInt8(m_strMediaId.c_str());
}

void CMediaSession::KillLoginTimer()
{
    // The exchange hands the id to a single caller: when Stop and a login reply get here together,
    // one takes the id and the other sees 0 and returns.
    const uint32_t timer = m_nLoginTimer.exchange(0);
    if (timer == 0)
        return;
    if (ITimerAllocator* timers = Global() ? Global()->TimerAllocator() : nullptr)
        timers->KillTimer(timer);
}

void CMediaSession::OnSessionCreated(uint16_t sessionId)
{
    AVMP_LOG("INF:CMediaSession::OnSessionCreated stmid[%d] sessionid[%d] mediaid[%s]\t\t    mediatype[%d]\n",
             static_cast<int>(m_nStreamId), sessionId, m_strMediaId.c_str(), m_nMediaType);
    // An event for a session other than the one held ends here, before it can arm the login timer.
    const uint16_t held = GetSessionId();
    if (sessionId != held)
    {
        AVMP_LOG("ERR:CMediaSession::OnSessionCreated stmid[%d] sessionid[d!=%d] \t\t\t   error!\n",
                 static_cast<int>(m_nStreamId), sessionId);
        return;
    }
    // A timer already held is kept; a second one would overwrite its id, and the first could no
    // longer be killed.
    if (m_nLoginTimer.load() == 0)
    {
        ITimerAllocator* timers = Global() ? Global()->TimerAllocator() : nullptr;
        const WBASE_NOTIFY notify = FrameTimerNotify(static_cast<IWTimer*>(this));
        // Without an allocator the id is 0. OnTimer(0) still matches the stored 0, so the first
        // login goes out, but no retry follows.
        const uint32_t timer = timers ? timers->SetTimer(kLoginRetryMs, &notify) : 0;
        m_nLoginTimer.store(timer);
        // The first login goes out now, not one period later.
        OnTimer(timer);
    }
    if (IConfigCenter* centre = ConfigCenter())
    {
        bool value = false;
        if (centre->GetBool("avcore.trans.audioheader.v1", &value) && value)
            m_nAudioHeaderVer.store(1);
        // Reset so that the audio answer cannot stand in for the video one; a version stays 0
        // unless its own switch is read as true.
        value = false;
        if (centre->GetBool("avcore.trans.videoheader.v1", &value) && value)
            m_nVideoHeaderVer.store(1);
    }
    AVMP_LOG("INF:CMediaSession::OnSessionCreated m_nVideoHeaderVer: %d\n",
             static_cast<int>(m_nVideoHeaderVer.load()));
}

HRESULT CMediaSession::OnTimer(uint32_t timerId)
{
    // A tick already under way when the timer was killed carries the old id, say 7 against a
    // stored 0, and sends nothing.
    if (timerId == m_nLoginTimer.load() && !IsLoggedIn() && GetSessionId() != 0)
        SendLogin();
    return S_OK;
}

void CMediaSession::OnLoginReply(uint8_t result)
{
    // A refusal ends the retries as well. OnLoginResult then gets the present state, so a late
    // refusal does not undo a login accepted earlier.
    KillLoginTimer();
    if (result == 0)
    {
        SetLoggedIn(true);
        OnLoginResult(true);
    }
    else
    {
        OnLoginResult(IsLoggedIn());
    }
}

void CMediaSession::OnLoginResult(bool success)
{
    IC2CTransfer* c2c = Global() ? Global()->C2CTransfer() : nullptr;
    if (success && c2c)
        c2c->AddStream(NumericUserId(), m_nMediaType, NumericMediaId());
}

int CMediaSession::OnSessionData(const uint8_t* data, uint32_t length, uint16_t sessionId)
{
    // Three bytes at least, so that the kind in data[0] and a result in data[1] can be read;
    // shorter data is dropped.
    if (!data || length < kMinSessionData || sessionId == 0)
        return 0;
    if (IsStreamServerMode())
        OnTlvPacket(data, length);
    else
        OnClassicFrame(data, length, sessionId);
    return 0;
}

void CMediaSession::OnClassicFrame(const uint8_t* data, uint32_t length, uint16_t sessionId)
{
    switch (data[0])
    {
    case MEDIA_FRAME_AV_DATA:
        OnAVData(data + 1, length - 1);
        break;
    case MEDIA_FRAME_QOS_DATA:
        OnQosMsg(data + 1, length - 1);
        break;
    case MEDIA_FRAME_SEND_LOGIN_REP:
        if (length != kLoginRepFrameSize)
            break;
        AVMP_LOG("INF:CMediaSession::OnSessionData stmid[%d] OnSendLoginRep sessionid[%d] "
                 "\t\t\t\t\t\t\t\t\tchannelid[%d] mediaid[%s] mediatype[%d] result[%d].\n",
                 static_cast<int>(m_nStreamId), sessionId, static_cast<int>(m_nChannelId.load()), m_strMediaId.c_str(),
                 m_nMediaType, data[1]);
        OnLoginReply(data[1]);
        m_bSenderKind.store(true);
        break;
    case MEDIA_FRAME_RECV_LOGIN_REP:
        if (length != kLoginRepFrameSize)
            break;
        AVMP_LOG("INF:CMediaSession::OnSessionData stmid[%d] OnRecvLoginRep sessionid[%d] channelid[%d] "
                 "mediaid[%s] mediatype[%d] result[%d].\n",
                 static_cast<int>(m_nStreamId), sessionId, static_cast<int>(m_nChannelId.load()), m_strMediaId.c_str(),
                 m_nMediaType, data[1]);
        OnLoginReply(data[1]);
        m_bSenderKind.store(false);
        break;
    default:
        break;
    }
}

void CMediaSession::OnTlvPacket(const uint8_t* data, uint32_t length)
{
    uint8_t command = 0;
    if (!m_tlvPacket.Parse(data, length) || !m_tlvPacket.GetByte(TLV_TYPE_COMMAND, &command))
        return;
    const uint8_t* value = nullptr;
    uint32_t valueLength = 0;
    switch (command)
    {
    case TLV_CMD_PUBLISH_REP:
    {
        // Starts as a refusal, for a reply that carries no result.
        uint8_t result = 1;
        m_tlvPacket.GetByte(TLV_TYPE_RESULT, &result);
        OnLoginReply(result);
        if (result == 0)
            m_bSenderKind.store(true);
        Writer().WriteStreamRepCmd(0, m_strStreamId.c_str(), m_nSendFlag != 0, m_nControlSessionId);
        break;
    }
    case TLV_CMD_SUBSCRIBE_REP:
    {
        uint8_t result = 1;
        m_tlvPacket.GetByte(TLV_TYPE_RESULT, &result);
        OnLoginReply(result);
        if (result == 0)
            m_bSenderKind.store(false);
        break;
    }
    case TLV_CMD_MEDIA:
        if (m_tlvPacket.GetData(TLV_TYPE_MEDIA, &value, &valueLength))
            OnAVData(value, valueLength);
        break;
    case TLV_CMD_QOS:
        if (m_tlvPacket.GetData(TLV_TYPE_QOS, &value, &valueLength))
            OnQosMsg(value, valueLength);
        break;
    default:
        break;
    }
}

void CMediaSession::Stop()
{
    AVMP_LOG("INF:CMediaSession::Stop stmid[%d]\n", static_cast<int>(m_nStreamId));
    if (IC2CTransfer* c2c = Global() ? Global()->C2CTransfer() : nullptr)
        c2c->RemoveStream(NumericUserId(), m_nMediaType, NumericMediaId());
    KillLoginTimer();
    // The stop commands need the session id and the logged-in state, so they are written before
    // the state is cleared and the session closed. A receiver writes its command three times, a
    // sender once.
    const uint16_t sessionId = GetSessionId();
    if (IsLoggedIn() && sessionId != 0)
    {
        if (m_bSenderKind.load())
            Writer().WriteSendStop(sessionId);
        else
            for (int i = 0; i < kRecvStopRepeat; ++i)
                Writer().WriteRecvStop(sessionId);
    }
    SetLoggedIn(false);
    CBaseSession::Stop();
    // The session thread may have armed a new login timer between the kill above and the
    // thread's end, or taken a login reply the closed session left queued: a stopped session
    // must neither retry nor count as logged in, or a new grant would never start it again.
    KillLoginTimer();
    SetLoggedIn(false);
}

} // namespace wmultiavmp
