/*
 * Takes one remote stream from login to playback. StartRecv binds the play clock and sizes the
 * video socket buffers, SendLogin asks for the stream, and a successful OnLoginResult creates the
 * QoS client. From then on OnAVData and OnQosMsg feed that client, which hands recovered frames
 * back through OnAudioSample and OnVideoSample for the device or renderer and the data sink.
 * SetRecvInfo has to come before StartRecv, because its render id and sync key choose what is
 * bound. Stop undoes this in an order that keeps the client alive until the session has ended.
 */
#include "wmultiavmp/session/MediaReceiver.h"

#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/IC2CTransfer.h"
#include "wmultiavmp/MediaLog.h"

#include "WAVDevice/IAudioDevice.h"
#include "WVideo/IVideoRenderManager.h"
#include "avcommon/AVTransHeader.h"
#include "avqostransfer/AVQosManager.h"
#include "sessionmanager/isessionmanager.h"

#include <limits>

namespace wmultiavmp {

CMediaReceiver::CMediaReceiver(uint32_t sessionType, const avqos_transfer::IQosClock& clock)
    : CMediaSession(0, sessionType), m_clock(clock)
{
}

CMediaReceiver::~CMediaReceiver()
{
    Stop();
}

bool CMediaReceiver::SetRecvInfo(uint32_t qosStreamId, uint32_t renderId, const char* syncKey)
{
    m_nQosStreamId = qosStreamId;
    m_nRenderId = renderId;
    // A std::string cannot be built from a null pointer, so a null key is stored as an empty one.
    m_strSyncKey = syncKey ? syncKey : "";
    return true;
}

void CMediaReceiver::BindClock(IPlaySyncTime* clock)
{
    // Does nothing without the global interface or the matching device, so binding and unbinding
    // can both be called when playback was never set up. A null clock is the unbind request that
    // Stop makes.
    if (!Global())
        return;
    if (GetMediaType() == kMediaAudio && Global()->AudioDevice())
        Global()->AudioDevice()->SetSyncTime(m_nRenderId, clock);
    else if (GetMediaType() == kMediaVideo && Global()->RenderManager())
        Global()->RenderManager()->SetSyncTime(m_nRenderId, clock);
}

bool CMediaReceiver::StartRecv(uint32_t channelId, uint32_t checkCode)
{
    if (Global())
        BindClock(Global()->GetPlaySyncTime(m_strSyncKey.c_str()));
    ISessionManager2* manager = Global() ? Global()->SessionManager() : nullptr;
    if (GetMediaType() == kMediaVideo && manager)
    {
        const int32_t options[2] = {SESSION_OPT_RCVBUF, SESSION_OPT_RECV_QUEUE};
        int32_t got[2] = {0, 0};
        int32_t gotSize[2] = {sizeof(int32_t), sizeof(int32_t)};
        HRESULT setResult[2] = {S_OK, S_OK};
        HRESULT getResult[2] = {S_OK, S_OK};
        const uint16_t sessionId = GetSessionId();
        // Each option is set and then read back, because the value in force can differ from the
        // one requested. The results are only logged: a refused buffer size does not make
        // StartRecv fail.
        for (int i = 0; i < 2; ++i)
        {
            const int32_t value = static_cast<int32_t>(kReceiverSocketBuffer);
            setResult[i] = manager->SetSessionOption(sessionId, options[i], &value, sizeof(value));
            getResult[i] = manager->GetSessionOption(sessionId, options[i], &got[i], &gotSize[i]);
        }
        AVMP_LOG("INF:CMediaReceiver::StartRecv socket buff[%d,%d] return[%d,%d]\n", got[0], gotSize[0],
                 static_cast<int>(setResult[0]), static_cast<int>(getResult[0]));
        AVMP_LOG("INF:CMediaReceiver::StartRecv buff[%d,%d] return[%d,%d]\n", got[1], gotSize[1],
                 static_cast<int>(setResult[1]), static_cast<int>(getResult[1]));
    }
    // In stream server mode the login is built from the stream id and tokens, so the channel and
    // check code are not stored. Otherwise SendLogin reads them back from here.
    if (!IsStreamServerMode())
        SetChannel(channelId, checkCode);
    return true;
}

void CMediaReceiver::SendLogin()
{
    const uint16_t sessionId = GetSessionId();
    if (IsStreamServerMode())
        Writer().WriteRecvLoginTlv(GetStreamIdText().c_str(), GetTokenText().c_str(), GetUserTokenText().c_str(),
                                   sessionId);
    else
        Writer().WriteRecvLogin(GetChannelId(), GetChannelCheckCode(), sessionId);
}

void CMediaReceiver::OnLoginResult(bool success)
{
    if (success)
    {
        // A login repeated after a reconnect finds the client already present and keeps it, along
        // with its receive state.
        if (!m_pClient.load())
        {
            IAVQosClientR* client =
                CreateQosClientR(GetMediaType(), GetUserIdText().c_str(), GetMediaIdText().c_str());
            if (client)
            {
                client->SetStreamID(m_nQosStreamId);
                // The stream id, callbacks and NACK setting are in place before the pointer is
                // stored, so code that loads m_pClient gets a configured client.
                client->SetCallback(this, this);
                if (GetSessionType() != MEDIA_SESSION_TYPE_UDP)
                    client->SetNackParam(false);
                m_pClient.store(client);
            }
        }
        m_reconnect.onConnectEstablished();
    }
    else
    {
        CloseCurrentSession();
    }
    CMediaSession::OnLoginResult(success);
}

void CMediaReceiver::OnQosMsg(const uint8_t* data, uint32_t length)
{
    if (IAVQosClientR* client = m_pClient.load())
        client->OnRecvMsg(data, length);
}

void CMediaReceiver::OnAVData(const uint8_t* data, uint32_t length)
{
    if (IAVQosClientR* client = m_pClient.load())
        client->OnRecvData(data, length);
    IC2CTransfer* c2c = Global() ? Global()->C2CTransfer() : nullptr;
    // The C2C call takes a 16-bit length. A packet above 65535 bytes is left out of the forwarding
    // rather than cut short by the cast; the local client above has already received it.
    if (IsC2CForwarding() && c2c && length <= std::numeric_limits<uint16_t>::max())
        c2c->SendData(NumericUserId(), GetMediaType(), NumericMediaId(), data, static_cast<uint16_t>(length));
}

int CMediaReceiver::SendQosMsg(const uint8_t* data, uint32_t length, const char*, const char*)
{
    const uint16_t sessionId = GetSessionId();
    // Without a session or a completed login there is nowhere to send the message. It is dropped
    // and still reported as 0, so the client sees no error.
    if (sessionId == 0 || !IsLoggedIn())
        return 0;
    if (IsStreamServerMode())
        Writer().WriteQosDataTlv(data, length, sessionId);
    else
        Writer().WriteQosData(data, length, sessionId);
    return 0;
}

int CMediaReceiver::SendDataUnit(uint8_t, const uint8_t*, uint32_t, const char*, const char*)
{
    return E_NOTIMPL;
}

void CMediaReceiver::OnAudioSample(const uint8_t* data, uint32_t length, const char*, const char*)
{
    // Requires at least one byte beyond the compact header, since a frame with no payload has
    // nothing to play.
    if (!data || length < avcommon::kCompactAudioHeaderSize + 1)
        return;
    auto* frame = const_cast<uint8_t*>(data);
    std::lock_guard<std::mutex> guard(m_frameLock);
    // A compact header becomes the full one in place; the client's bytes come back at the end
    // of this scope.
    avcommon::ExpandedAudioFrame expanded(frame, length);
    if (IAudioDevice* device = Global() ? Global()->AudioDevice() : nullptr)
        device->WriteSource(m_nRenderId, frame, length);
    ForwardToDataSink(frame, length);
}

void CMediaReceiver::OnVideoSample(const uint8_t* data, uint32_t length, const char*, const char*)
{
    if (!data || length < avcommon::kFullVideoHeaderSize)
        return;
    std::lock_guard<std::mutex> guard(m_frameLock);
    const uint8_t* frame = data;
    uint32_t frameLength = length;
    std::vector<uint8_t>& conversion = ConversionBuffer();
    // On success the frame lives in the shared conversion buffer, which m_frameLock keeps from
    // being overwritten until the renderer and the sink are done. On failure the input is passed
    // on as it came, and its length is set again in case the call changed frameLength.
    if (avcommon::ExpandCompactVideo(data, length, conversion, &frameLength))
        frame = conversion.data();
    else
        frameLength = length;
    if (IVideoRenderManager* render = Global() ? Global()->RenderManager() : nullptr)
    {
        render->Write(m_nRenderId, frame, frameLength);
        ReportWindowSize();
    }
    ForwardToDataSink(frame, frameLength);
}

// Runs with m_frameLock held by OnVideoSample, which also guarantees a render manager. A steady
// 640x360 window is looked at no more than once per 500 ms and requested again once 5000 ms have
// passed since the last request; a resize is requested at the next check.
void CMediaReceiver::ReportWindowSize()
{
    const uint32_t now = m_clock.Now();
    // Unsigned subtraction stays right when the tick wraps: now = 100 and a last check at
    // 4294967196 give 200 ms, so the check waits.
    if (now - m_dwLastSizeCheck < kSizeCheckMs)
        return;
    m_dwLastSizeCheck = now;
    WRect rect;
    // A failed query yields an empty rectangle, whose zero width falls below the minimum and ends
    // the check without a request.
    if (Global()->RenderManager()->GetWndRect(m_nRenderId, &rect) != S_OK)
        rect = WRect{};
    const auto width = static_cast<uint16_t>(rect.right - rect.left);
    const int32_t height = rect.bottom - rect.top;
    if (width < kMinReportWidth || width > kMaxReportWidth || height < kMinReportHeight ||
        height > kMaxReportHeight)
        return;
    IAVQosClientR* client = m_pClient.load();
    if (width != m_nReportedWidth || height != m_nReportedHeight)
    {
        if (client)
            client->RequestResolution(width, static_cast<uint32_t>(height));
        m_nReportedWidth = width;
        m_nReportedHeight = static_cast<uint16_t>(height);
        m_dwLastSizeReport = now;
        AVMP_LOG("CMediaReceiver::OnVideoSample windows size changd:%d, %d\n", width, static_cast<int>(height));
    }
    else if (now - m_dwLastSizeReport >= kSizeRepeatMs)
    {
        // The size is unchanged, but it is repeated so that a lost request or a client created
        // later still learns it.
        if (client)
            client->RequestResolution(width, static_cast<uint32_t>(height));
        m_dwLastSizeReport = now;
    }
}

bool CMediaReceiver::GetQosState(AVQosState* state)
{
    if (!state)
        return false;
    *state = AVQosState{};
    IAVQosClientR* client = m_pClient.load();
    if (!client)
        return false;
    client->GetQosState(state);
    return true;
}

void CMediaReceiver::OnSessionClosed(uint16_t sessionId)
{
    // The reconnect state changes before the base handler runs, so code reached from that handler
    // sees the new state.
    m_reconnect.onSessionClosed();
    CMediaSession::OnSessionClosed(sessionId);
}

void CMediaReceiver::OnSessionCreatFailed(uint16_t sessionId)
{
    m_reconnect.onSessionCreateFail();
    CMediaSession::OnSessionCreatFailed(sessionId);
}

void CMediaReceiver::Stop()
{
    // The session ends first so that it no longer feeds the client destroyed below. The exchange
    // leaves null behind, which makes a second Stop, such as the destructor's, destroy nothing
    // twice.
    CMediaSession::Stop();
    if (m_nRenderId != 0)
        BindClock(nullptr);
    if (IAVQosClientR* client = m_pClient.exchange(nullptr))
        DestroyQosClientR(client);
}

} // namespace wmultiavmp
