// The text-keyed second interface with connect mode, and the client-to-client relay hooks.
#include "wmultiavmp/MultiAVMPImpl.h"

#include "wmultiavmp/session/AddrLinkFilter.h"
#include "wmultiavmp/MediaLog.h"
#include "wmultiavmp/commands/MediaText.h"

#include <string>

namespace wmultiavmp {

namespace {

// Adapts the text-keyed interface to the operations shared with the integer-keyed one: a null text
// pointer becomes an empty string, and the call goes on to the matching Text method. Connect
// records the login state, switches to stream-server mode and runs the connection attempt under
// the connect mutex. The two client-to-client hooks change no stream themselves; they pack their
// arguments into a message, and ProcessMessage unpacks it and applies the flag to the sender or
// receiver concerned.
std::string TextOr(const char* text)
{
    return text ? std::string(text) : std::string();
}

// Message 201/202: media type in bits 24..31, media id in 16..23, the flag in 0..15.
uint64_t PackC2C(uint8_t mediaType, uint8_t mediaId, uint16_t flag)
{
    // Widened before the shift, because a uint8_t is promoted to int and a type of 128 or more
    // shifted by 24 would run into the sign bit. Type 1, id 2 and flag 1 give 0x01020001.
    return static_cast<uint64_t>(mediaType) << 24 | static_cast<uint64_t>(mediaId) << 16 | flag;
}

} // namespace

HRESULT CMultiAVMPImpl::Connect(const char* serverAddrLink, const char* tokenPrefix, const char* guid,
                                const char* userId, IKvpAVMPListener* listener)
{
    AVMP_LOG("INF:CMultiAVMPImpl::Connect ServerAddrLink[%s] listener[%p]\n", serverAddrLink ? serverAddrLink : "",
             static_cast<void*>(listener));
    // The address and the listener are required; the token prefix, guid and user id may be null
    // and are then stored as empty text.
    if (!serverAddrLink || !listener)
        return E_POINTER;
    HRESULT hr = E_FAIL;
    {
        // Held until DoConnect returns, so that two Connect calls cannot mix their login state,
        // mode and listens. The state mutex inside covers just the field writes and is free again
        // before DoConnect runs.
        std::lock_guard<std::mutex> serial(m_connectMutex);
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            m_state.loginAddr = serverAddrLink;
            m_state.listener = listener;
            m_state.tokenPrefix = TextOr(tokenPrefix);
            m_state.guidText = TextOr(guid);
            m_state.userIdText = TextOr(userId);
            m_state.appId = 1;
            m_state.currentServerAddr = CAddrLinkFilter::Filter(serverAddrLink, true, true, true);
        }
        SetStreamServerMode(true);
        m_bConnectMode.store(true);
        OpenUdpListens("Connect");
        hr = DoConnect();
    }
    // The tick starts after a successful attempt, with the connect mutex already released.
    if (hr == S_OK)
        StartTickTimer();
    AVMP_LOG("INF:CMultiAVMPImpl::Connect result, Audio udp listen[%d], Video udp listen[%d], C2C[%p] addr[%s] "
             "%d.\n",
             static_cast<int>(m_nAudioListen.load()), static_cast<int>(m_nVideoListen.load()),
             static_cast<void*>(m_global.C2CTransfer()), serverAddrLink, static_cast<int>(hr));
    return hr;
}

HRESULT CMultiAVMPImpl::Disconnect()
{
    CloseCurrentSession();
    return S_OK;
}

HRESULT CMultiAVMPImpl::Send(const uint8_t* data, uint32_t length)
{
    return Writer().Send(GetSessionId(), data, length) ? S_OK : E_FAIL;
}

HRESULT CMultiAVMPImpl::NotifyCpConnectResult(bool success)
{
    AVMP_LOG("INF:CMultiAVMPImpl::NotifyCpConnectResult %d\n", success ? 1 : 0);
    // The reported result decides the next step: success goes on to the login handling, failure
    // closes the session. The answer is S_OK in both cases.
    if (success)
        OnLoginEstablished();
    else
        CloseCurrentSession();
    return S_OK;
}

HRESULT CMultiAVMPImpl::AddSource(uint8_t mediaType, const char* mediaId, IUnknown* source)
{
    return AddSourceText(mediaType, TextOr(mediaId), source, 1);
}

HRESULT CMultiAVMPImpl::RemoveSource(uint8_t mediaType, const char* mediaId)
{
    return RemoveSourceText(mediaType, TextOr(mediaId));
}

HRESULT CMultiAVMPImpl::EnableSend(uint8_t mediaType, const char* mediaId, bool enable)
{
    return EnableSendText(mediaType, TextOr(mediaId), enable);
}

HRESULT CMultiAVMPImpl::StartRecvMedia(const char* remoteUserId, uint8_t mediaType, const char* mediaId,
                                       int32_t renderId)
{
    return StartRecvText(TextOr(remoteUserId), mediaType, TextOr(mediaId), renderId, 1);
}

HRESULT CMultiAVMPImpl::StopRecvMedia(const char* remoteUserId, uint8_t mediaType, const char* mediaId)
{
    return StopRecvText(TextOr(remoteUserId), mediaType, TextOr(mediaId));
}

HRESULT CMultiAVMPImpl::PauseRecvMedia(const char* remoteUserId, uint8_t mediaType, const char* mediaId, bool pause)
{
    return PauseRecvText(TextOr(remoteUserId), mediaType, TextOr(mediaId), pause);
}

HRESULT CMultiAVMPImpl::OnRecvFromC2C(uint32_t mediaUserId, uint8_t mediaType, uint8_t mediaId, uint16_t recv)
{
    // The user id travels in the pointer argument as a number, not as an address; ProcessMessage
    // casts it back, and nothing may dereference it.
    PostMessageIfRunning(MSG_RECV_FROM_C2C, reinterpret_cast<void*>(static_cast<uintptr_t>(mediaUserId)),
                         PackC2C(mediaType, mediaId, recv));
    return S_OK;
}

HRESULT CMultiAVMPImpl::OnSendToC2C(uint32_t mediaUserId, uint8_t mediaType, uint8_t mediaId, uint16_t send)
{
    PostMessageIfRunning(MSG_SEND_TO_C2C, reinterpret_cast<void*>(static_cast<uintptr_t>(mediaUserId)),
                         PackC2C(mediaType, mediaId, send));
    return S_OK;
}

void CMultiAVMPImpl::ProcessMessage(uint32_t id, void* p, uint64_t v)
{
    const uint32_t mediaUserId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    // Undoes PackC2C by narrowing after the shift: for 0x01020001 the shift by 16 leaves 0x0102,
    // and the cast keeps 2 as the media id.
    const uint8_t mediaType = static_cast<uint8_t>(v >> 24);
    const uint8_t mediaId = static_cast<uint8_t>(v >> 16);
    const uint8_t flag = static_cast<uint8_t>(v);
    if (id == MSG_RECV_FROM_C2C)
    {
        // Sources and receivers are looked up by text, so user 1001 becomes "1001" here, the form
        // the integer interface uses for its keys too.
        ApplyRecvFromC2C(UIntToString(mediaUserId), mediaType, IntToString(mediaId), flag != 0);
        AVMP_LOG("CMultiAVMPImpl::ProcessMessage RecvFromC2C,MediaUserID = %u,MediaType = %d,MediaID = %d,Recv = "
                 "%d.\n",
                 mediaUserId, mediaType, mediaId, flag);
    }
    else if (id == MSG_SEND_TO_C2C)
    {
        ApplySendToC2C(UIntToString(mediaUserId), mediaType, IntToString(mediaId), flag != 0);
        AVMP_LOG("CMultiAVMPImpl::ProcessMessage SendToC2C,MediaUserID = %u,MediaType = %d,MediaID = %d,Send = "
                 "%d.\n",
                 mediaUserId, mediaType, mediaId, flag);
    }
}

} // namespace wmultiavmp
