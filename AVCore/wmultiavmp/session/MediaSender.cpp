/*
 * Moves encoded frames from a local source to the network. The encoder calls OnVideoData or
 * OnAudioData, which pass the frame to the QoS client; the client returns finished units through
 * SendDataUnit, which writes them at once or queues them for OnIdle to release at the paced rate.
 * Feedback runs the other way: OnQosMsg feeds the client, whose reports reach the adjuster, and
 * OnREMBChange turns its bandwidth figure into the pacing rate. InitVideo or InitAudio comes
 * first, a successful login creates the client, and UpdateSinks decides whether the encoder should
 * be calling at all.
 */
#include "wmultiavmp/session/MediaSender.h"

#include "wmultiavmp/adjust/AVAutoAdjustParam.h"
#include "wmultiavmp/adjust/AudioParamAdjust.h"
#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/IC2CTransfer.h"
#include "wmultiavmp/MediaLog.h"
#include "wmultiavmp/commands/MediaText.h"
#include "wmultiavmp/adjust/VideoParamAdjust.h"

#include "WAVDevice/IAudioEncSource.h"
#include "WVideo/IVideoEncSource.h"
#include "avcommon/AVTransHeader.h"
#include "avqostransfer/AVQosManager.h"
#include "sessionmanager/isessionmanager.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace wmultiavmp {

CMediaSender::CMediaSender(uint32_t streamId, uint32_t sessionType, const avqos_transfer::IQosClock& clock)
    : CMediaSession(streamId, sessionType), m_clock(clock), m_dwWindowStart(clock.Now())
{
}

CMediaSender::~CMediaSender()
{
    // Within a destructor this runs the Stop of this class, while its members still exist. The
    // base destructor could no longer reach the override.
    Stop();
    // A data sink keeps a stopped sender at its source; a sender that goes away must leave it
    // even then, or the encoder calls freed memory.
    m_bLeaving.store(true);
    UpdateSinks();
    // The adjuster stops reaching the source before the source may go.
    if (m_adjust)
    {
        m_adjust->DetachSource();
        // The listener is this sender, so it is cleared before the adjuster could call
        // OnREMBChange on an object being torn down.
        if (m_pVideoAdjust)
            m_pVideoAdjust->SetListener(nullptr);
    }
    if (m_pAudioSource)
        m_pAudioSource->Release();
    if (m_pVideoSource)
        m_pVideoSource->Release();
    m_pAudioSource = nullptr;
    m_pVideoSource = nullptr;
    m_adjust.reset();
    // The base destructor ends the thread; nothing may pace any more.
    m_queue.SetClosing(true);
}

bool CMediaSender::InitVideo(IVideoEncSource* source)
{
    // A sender serves one source of one kind for its whole life, so a second Init of either kind
    // is refused and the first source stays in use.
    if (!source || m_pVideoSource || m_pAudioSource)
        return false;
    source->AddRef();
    m_pVideoSource = source;
    auto adjust = std::make_unique<CVideoParamAdjust>(GetStreamId());
    adjust->SetVideoSource(source);
    // Passes on the switch as it stands now, so EnableAdaptiveBandwidth has the same effect
    // whether it was called before or after Init.
    adjust->EnableAdaptiveBandwidth(m_bAdaptiveBandwidth.load());
    adjust->SetListener(this);
    // The raw pointer is taken before ownership moves to m_adjust. It keeps the video type, which
    // SetListener needs in the destructor, and is valid only as long as m_adjust holds the object.
    m_pVideoAdjust = adjust.get();
    m_adjust = std::move(adjust);
    return true;
}

bool CMediaSender::InitAudio(IAudioEncSource* source)
{
    if (!source || m_pVideoSource || m_pAudioSource)
        return false;
    source->AddRef();
    m_pAudioSource = source;
    auto adjust = std::make_unique<CAudioParamAdjust>(GetStreamId());
    adjust->SetAudioSource(source);
    adjust->EnableAdaptiveBandwidth(m_bAdaptiveBandwidth.load());
    m_adjust = std::move(adjust);
    return true;
}

void CMediaSender::EnableAdaptiveBandwidth(bool enable)
{
    m_bAdaptiveBandwidth.store(enable);
    if (m_adjust)
        m_adjust->EnableAdaptiveBandwidth(enable);
}

// Gates the QoS client only. The data sink receives frames even while this is false, which is why
// the frame handlers test it around the client call and not at their start.
bool CMediaSender::CanSendFrames() const
{
    return m_bSendEnabled.load() && IsLoggedIn() && GetSessionId() != 0;
}

HRESULT CMediaSender::OnVideoData(uint64_t, const void* data, uint32_t length, bool keyFrame)
{
    // The length is returned on every path, including frames that are skipped, so the encoder sees
    // no failure.
    if (!data)
        return static_cast<HRESULT>(length);
    auto* frame = static_cast<uint8_t*>(const_cast<void*>(data));
    if (GetVideoHeaderVer() == 1)
    {
        {
            // The shared lock keeps the client alive for the duration of the call, since
            // DestroyQosClient needs the exclusive lock to take the pointer. It is released before
            // the data sink runs, so a slow sink cannot hold up Stop.
            std::shared_lock<std::shared_mutex> guard(m_clientLock);
            if (m_pClient && CanSendFrames())
                m_pClient->WriteVideoSample(frame, length, keyFrame);
        }
        ForwardToDataSink(frame, length);
        return static_cast<HRESULT>(length);
    }
    {
        // The compact header is written into the frame and the caller's bytes come back when
        // this scope ends, before the data sink sees the frame as it came.
        avcommon::CompactVideoFrame compact(frame, length);
        // A frame that cannot be given a compact header is dropped altogether: neither the client
        // nor the data sink gets it.
        if (!compact.Valid())
            return static_cast<HRESULT>(length);
        std::shared_lock<std::shared_mutex> guard(m_clientLock);
        if (m_pClient && CanSendFrames())
            m_pClient->WriteVideoSample(compact.Data(), compact.Length(), keyFrame);
    }
    ForwardToDataSink(frame, length);
    return static_cast<HRESULT>(length);
}

int32_t CMediaSender::OnAudioData(const void* data, uint32_t length, uint64_t)
{
    if (!data)
        return static_cast<int32_t>(length);
    auto* frame = static_cast<uint8_t*>(const_cast<void*>(data));
    if (GetAudioHeaderVer() == 1)
    {
        // The duration comes from the full header, so the frame must hold one.
        if (length < avcommon::kFullAudioHeaderSize)
            return static_cast<int32_t>(length);
        const uint32_t durationMs =
            avcommon::DurationMsFromIndex(avcommon::AudioFrameHeader::Read(frame).durationIndex);
        {
            std::shared_lock<std::shared_mutex> guard(m_clientLock);
            if (m_pClient && CanSendFrames())
                m_pClient->WriteAudioSample(frame, length, durationMs);
        }
        ForwardToDataSink(frame, length);
        return static_cast<int32_t>(length);
    }
    {
        // The compact form also supplies the duration, so this path needs no header read of its
        // own. The length check is left to Valid().
        avcommon::CompactAudioFrame compact(frame, length);
        if (!compact.Valid())
            return static_cast<int32_t>(length);
        std::shared_lock<std::shared_mutex> guard(m_clientLock);
        if (m_pClient && CanSendFrames())
            m_pClient->WriteAudioSample(compact.Data(), compact.Length(), compact.DurationMs());
    }
    // The scope above has ended, so the sink gets the frame with its full header back in place.
    ForwardToDataSink(frame, length);
    return static_cast<int32_t>(length);
}

void CMediaSender::OnSessionCreated(uint16_t sessionId)
{
    ISessionManager2* manager = Global() ? Global()->SessionManager() : nullptr;
    if (GetMediaType() == kMediaVideo && manager)
    {
        const int32_t options[2] = {SESSION_OPT_SNDBUF, SESSION_OPT_SEND_QUEUE};
        int32_t got[2] = {0, 0};
        int32_t gotSize[2] = {sizeof(int32_t), sizeof(int32_t)};
        HRESULT setResult[2] = {S_OK, S_OK};
        HRESULT getResult[2] = {S_OK, S_OK};
        for (int i = 0; i < 2; ++i)
        {
            const int32_t value = static_cast<int32_t>(kSenderSocketBuffer);
            setResult[i] = manager->SetSessionOption(sessionId, options[i], &value, sizeof(value));
            getResult[i] = manager->GetSessionOption(sessionId, options[i], &got[i], &gotSize[i]);
        }
        AVMP_LOG("INF:CMediaSender::OnSessionCreated stmid[%d] socket buff[%d,%d] \t\t\t   return[%d,%d]\n",
                 static_cast<int>(GetStreamId()), got[0], gotSize[0], static_cast<int>(setResult[0]),
                 static_cast<int>(getResult[0]));
        AVMP_LOG("INF:CMediaSender::OnSessionCreated stmid[%d] buff[%d,%d] return[%d,%d]\n",
                 static_cast<int>(GetStreamId()), got[1], gotSize[1], static_cast<int>(setResult[1]),
                 static_cast<int>(getResult[1]));
    }
    // Has no effect on the first session, when no client exists yet; OnLoginResult calls it again
    // after creating one. On a later session the client is already there and its FEC setting is
    // brought in line with the new transport.
    AdjustQos();
    CMediaSession::OnSessionCreated(sessionId);
}

void CMediaSender::OnSessionReconnected(uint16_t sessionId)
{
    AdjustQos();
    CMediaSession::OnSessionReconnected(sessionId);
}

void CMediaSender::SendLogin()
{
    const uint16_t sessionId = GetSessionId();
    if (IsStreamServerMode())
        Writer().WriteSendLoginTlv(GetStreamIdText().c_str(), GetTokenText().c_str(), GetUserTokenText().c_str(),
                                   sessionId);
    else
        Writer().WriteSendLogin(GetChannelId(), GetChannelCheckCode(), sessionId);
}

void CMediaSender::OnLoginResult(bool success)
{
    if (!success)
    {
        CloseCurrentSession();
    }
    else
    {
        {
            // Exclusive because m_pClient is written here. The client is also configured under
            // this lock, so an encoder thread waiting for it cannot send a frame through a
            // half-configured client.
            std::unique_lock<std::shared_mutex> guard(m_clientLock);
            if (!m_pClient)
            {
                const std::string channel = UIntToString(GetChannelId());
                const std::string session = IntToString(GetSessionId());
                m_pClient = CreateQosClientS(GetMediaType(), channel.c_str(), session.c_str());
                if (m_pClient)
                {
                    m_pClient->SetStreamID(GetStreamId());
                    // The callbacks are set before SendCfgMsg, so whatever that call emits has a
                    // way out.
                    m_pClient->SetCallback(this, this);
                    if (GetSessionType() != MEDIA_SESSION_TYPE_UDP)
                        m_pClient->SetNackParam(false);
                    const CAVAutoAdjustParam& params = CAVAutoAdjustParam::Module();
                    uint8_t body[8] = {};
                    CAVAutoAdjustParam::ConfigBytes(
                        GetMediaType() == kMediaAudio ? params.Audio() : params.Video(), body);
                    m_pClient->SendCfgMsg(body);
                }
            }
        }
        // Called after the exclusive lock is released: AdjustQos takes the same mutex shared, and
        // a thread must not lock a std::shared_mutex it already holds.
        AdjustQos();
    }
    UpdateSinks();
    CMediaSession::OnLoginResult(success);
}

void CMediaSender::AdjustQos()
{
    const uint16_t sessionId = GetSessionId();
    ISessionManager2* manager = Global() ? Global()->SessionManager() : nullptr;
    std::shared_lock<std::shared_mutex> guard(m_clientLock);
    if (sessionId == 0 || !manager || !m_pClient)
        return;
    const uint32_t k = NumericMediaId() == kFixedFecMediaId ? kFixedFecK : 0;
    // Zeroed first, so a query that fills nothing in reads as not TCP and leaves FEC on.
    SESSION_INFO info{};
    manager->GetSessionInfo(sessionId, &info);
    const bool tcp = info.dwTcp != 0;
    AVMP_LOG("INF:CMediaSender::AdjustQos stmid[%d] bTcp[%d] k[%d].\n", static_cast<int>(GetStreamId()),
             tcp ? 1 : 0, static_cast<int>(k));
    // TCP resends lost data itself, so redundancy packets would only cost bandwidth there. On
    // other transports FEC is on, with k = 16 for media id 240 and k = 0 for the rest.
    m_pClient->SetFEC(!tcp, k, 0);
}

bool CMediaSender::GetQosState(AVQosState* state)
{
    if (!state)
        return false;
    *state = AVQosState{};
    std::shared_lock<std::shared_mutex> guard(m_clientLock);
    if (!m_pClient)
        return false;
    m_pClient->GetQosState(state);
    return true;
}

bool CMediaSender::SinksRegistered()
{
    std::lock_guard<std::mutex> guard(m_sinkLock);
    return m_bSinksRegistered;
}

void CMediaSender::UpdateSinks()
{
    // A data sink keeps the registration even with sending disabled or no login, and only
    // m_bLeaving overrides it. EnableSend just stores its flag, so registration follows at the
    // next call here, while CanSendFrames obeys the flag at once.
    const bool wanted = !m_bLeaving.load() && (HasDataSink() || (m_bSendEnabled.load() && IsLoggedIn()));
    SetSinkRegistration(wanted);
}

void CMediaSender::SetSinkRegistration(bool wanted)
{
    std::lock_guard<std::mutex> guard(m_sinkLock);
    // Acts only on a change, so repeated calls from login, Stop and the destructor do not add or
    // remove the sink twice.
    if (wanted == m_bSinksRegistered || (!m_pAudioSource && !m_pVideoSource))
        return;
    if (GetMediaType() == kMediaAudio && m_pAudioSource)
    {
        // The two sink interfaces are separate bases with different addresses inside this object.
        // The casts make sure the pointer removed later is the very one that was added.
        if (wanted)
            m_pAudioSource->AddDataSink(static_cast<IAudioDataSink*>(this), reinterpret_cast<uintptr_t>(this));
        else
            m_pAudioSource->RemoveDataSink(static_cast<IAudioDataSink*>(this));
    }
    else if (GetMediaType() == kMediaVideo && m_pVideoSource)
    {
        if (wanted)
            m_pVideoSource->AddDataSink(static_cast<IVideoDataSink*>(this), reinterpret_cast<uintptr_t>(this));
        else
            m_pVideoSource->RemoveDataSink(static_cast<IVideoDataSink*>(this));
    }
    m_bSinksRegistered = wanted;
}

void CMediaSender::OnQosMsg(const uint8_t* data, uint32_t length)
{
    std::shared_lock<std::shared_mutex> guard(m_clientLock);
    if (!m_pClient)
        return;
    const std::string channel = UIntToString(GetChannelId());
    const std::string session = IntToString(GetSessionId());
    m_pClient->OnRecvMsg(data, length, channel.c_str(), session.c_str());
}

// Takes no m_clientLock. The client may call this from inside a call made under that lock, such as
// SendCfgMsg in OnLoginResult, and locking again would deadlock.
int CMediaSender::SendQosMsg(const uint8_t* data, uint32_t length, const char*, const char*)
{
    if (IsStreamServerMode())
        Writer().WriteQosDataTlv(data, length, GetSessionId());
    else
        Writer().WriteQosData(data, length, GetSessionId());
    return 0;
}

int CMediaSender::SendDataUnit(uint8_t mediaType, const uint8_t* data, uint32_t length, const char*, const char*)
{
    // With pacing off, or when the pool has no free buffer to give, buffer is null and the unit is
    // written straight away instead of being lost.
    WBASELIB::WFlexBuffer* buffer = m_bCongestionCtrl.load() ? m_queue.GetFreeBuffer(0) : nullptr;
    if (buffer)
    {
        buffer->SetData(data, length);
        m_queue.PushDataBuffer(buffer);
        // The paced queue is drained by OnIdle: a thread asleep without idle work must know.
        WakeForIdleWork();
    }
    else if (IsStreamServerMode())
    {
        Writer().WriteAVDataTlv(data, length, GetSessionId());
    }
    else
    {
        Writer().WriteAVData(data, length, GetSessionId());
    }
    IC2CTransfer* c2c = Global() ? Global()->C2CTransfer() : nullptr;
    // The C2C copy goes out now, whether or not the server's copy was queued. Units above 65535
    // bytes are skipped because the length parameter has 16 bits.
    if (IsC2CForwarding() && c2c && length <= std::numeric_limits<uint16_t>::max())
        c2c->SendData(NumericUserId(), mediaType, NumericMediaId(), data, static_cast<uint16_t>(length));
    return 0;
}

void CMediaSender::OnQosState(const AVQosState& state, const char*, const char*)
{
    // Reports reach the adjuster whatever the auto-adjust switch says; only resolution and reduce
    // requests depend on it.
    if (m_adjust)
        m_adjust->OnQosState(state);
}

void CMediaSender::OnResolutionRequest(uint16_t width, uint16_t height, const char*, const char*)
{
    if (m_pVideoSource && m_bAutoAdjust.load())
        m_pVideoSource->AdjustVideoParamByWndSize(width, height);
}

int CMediaSender::GetEncodeParam(int* bitrate, int* frameRate)
{
    // An audio sender has no video source and answers E_FAIL. Either output pointer may be null
    // when the caller wants just the other value.
    if (!m_pVideoSource)
        return E_FAIL;
    Video_CapEnc_Param param;
    m_pVideoSource->GetParam(&param);
    if (bitrate)
        *bitrate = param.encParam.nBitRate;
    if (frameRate)
        *frameRate = param.encParam.nFrameRate;
    return 0;
}

void CMediaSender::OnRequestReduce(uint32_t arg1, uint32_t arg2)
{
    if (m_bAutoAdjust.load() && m_adjust)
        m_adjust->OnRequestReduce(arg1, arg2);
}

void CMediaSender::OnREMBChange(uint32_t kbps)
{
    // The adjuster's "no limit" figure must not wrap into a tiny rate.
    const uint32_t rate = kbps > std::numeric_limits<uint32_t>::max() - kPacingAddKbps
                              ? std::numeric_limits<uint32_t>::max()
                              : kbps + kPacingAddKbps;
    bool pacing = false;
    uint32_t interval = 0;
    {
        std::lock_guard<std::mutex> guard(m_pacingLock);
        // An unchanged estimate returns early and keeps the running window. Restarting it each
        // time would forget the bytes already sent and let more than the rate through.
        if (rate == m_dwBitrate)
            return;
        m_dwBitrate = rate;
        m_dwWindowStart = m_clock.Now();
        m_dwWindowBytes = 0;
        pacing = rate <= kPacingMaxKbps;
        // The window shrinks as the rate grows, between 1000 and 50 ms. An estimate of 800 gives a
        // rate of 832 and a window of 200000 / 832 = 240 ms; from 4000 upwards it stays at 50 ms.
        // Rates below 200 take the fixed 1000.
        m_dwCheckInterval = rate < 200 ? 1000 : std::max<uint32_t>(50, 200000 / rate);
        interval = m_dwCheckInterval;
        m_bCongestionCtrl.store(pacing);
    }
    // While pacing, the session thread waits only 2 ms for messages, so OnIdle gets its turns
    // often enough to spread the queue out. The call is made after m_pacingLock is released.
    SetMsgWait(pacing ? kPacingMsgWaitMs : kDefaultMsgWaitMs);
    AVMP_LOG("On RecvEstimated Bitrate,m_bCongestionCtrl=%d,m_dwBitrate=%d,m_dwCheckInterval=%d",
             pacing ? 1 : 0, static_cast<int>(rate), static_cast<int>(interval));
}

CMediaSender::PacingView CMediaSender::Pacing()
{
    std::lock_guard<std::mutex> guard(m_pacingLock);
    return {m_bCongestionCtrl.load(), m_dwBitrate, m_dwCheckInterval, m_dwWindowStart, m_dwWindowBytes};
}

// Looks at the queue and not at the pacing switch, so units queued before pacing was turned off
// are still sent.
bool CMediaSender::HasIdleWork() { return m_queue.PeekDataBuffer(0) != nullptr; }

void CMediaSender::OnIdle()
{
    if (!m_queue.PeekDataBuffer(0))
        return;
    std::lock_guard<std::mutex> guard(m_pacingLock);
    const uint32_t now = m_clock.Now();
    const uint32_t elapsed = now - m_dwWindowStart;
    // Kilobits per second times milliseconds gives bits, and dividing by 8 gives bytes. At a rate
    // of 832, 10 ms allow 1040 bytes.
    const uint32_t allowance = (m_dwBitrate * elapsed) / 8;
    // Sends at most one buffer per call, and may overshoot by part of it. At 832 a 1200-byte unit
    // leaves at 10 ms against an allowance of 1040; the next must wait until the allowance passes
    // 1200, which it does at 12 ms with 1248.
    if (allowance > m_dwWindowBytes)
    {
        if (WBASELIB::WFlexBuffer* buffer = m_queue.GetDataBuffer(0))
        {
            const auto length = static_cast<uint32_t>(buffer->GetDataLen());
            if (IsStreamServerMode())
                Writer().WriteQosDataTlv(buffer->GetBuffer(), length, GetSessionId());
            else
                Writer().WriteQosData(buffer->GetBuffer(), length, GetSessionId());
            m_dwWindowBytes += length;
            // The buffer goes back to the free list, or the pool would run dry and later units
            // would bypass pacing.
            m_queue.PushFreeBuffer(buffer);
        }
    }
    // Unused allowance is not carried over. After a long quiet spell the elapsed time is large,
    // but one buffer is sent and the window restarts in the same call, so the backlog does not
    // leave in a burst.
    if (elapsed >= m_dwCheckInterval)
    {
        m_dwWindowBytes = 0;
        m_dwWindowStart = now;
    }
}

void CMediaSender::DestroyQosClient()
{
    IAVQosClientS* client = nullptr;
    {
        // Waits for a frame or report still inside the client; later ones find none.
        std::unique_lock<std::shared_mutex> guard(m_clientLock);
        client = m_pClient;
        m_pClient = nullptr;
    }
    // Destroyed after the lock is released, so threads wanting the shared lock are not held up
    // meanwhile; they find a null pointer and skip the client.
    if (client)
        DestroyQosClientS(client);
}

void CMediaSender::Stop()
{
    CMediaSession::Stop();
    // Follows the base Stop so that the decision uses the ended session's login state. If a data
    // sink keeps the encoder calling, its frames still reach that sink after the client is gone.
    UpdateSinks();
    DestroyQosClient();
}

} // namespace wmultiavmp
