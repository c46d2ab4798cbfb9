// Local sources and remote subscriptions. The sender and receiver classes are not part of this
// build yet: the component holds no stream, and every operation answers as it does for a source
// or subscription it does not know.
#include "wmultiavmp/MultiAVMPImpl.h"

#include "wmultiavmp/MediaLog.h"
#include "wmultiavmp/MediaText.h"

namespace wmultiavmp {

HRESULT CMultiAVMPImpl::AddSource(uint8_t mediaType, int32_t mediaId, IUnknown* source)
{
    return AddSourceText(mediaType, IntToString(mediaId), source, 1);
}

HRESULT CMultiAVMPImpl::AddSource(uint8_t mediaType, int32_t mediaId, IUnknown* source, int32_t eType)
{
    return AddSourceText(mediaType, IntToString(mediaId), source, eType);
}

HRESULT CMultiAVMPImpl::RemoveSource(uint8_t mediaType, int32_t mediaId)
{
    return RemoveSourceText(mediaType, IntToString(mediaId));
}

HRESULT CMultiAVMPImpl::EnableSend(uint8_t mediaType, int32_t mediaId, bool enable)
{
    return EnableSendText(mediaType, IntToString(mediaId), enable);
}

HRESULT CMultiAVMPImpl::StartRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId, int32_t renderId)
{
    return StartRecvText(UIntToString(userId), mediaType, IntToString(mediaId), renderId, 1);
}

HRESULT CMultiAVMPImpl::StartRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId, int32_t renderId,
                                       int32_t mode)
{
    return StartRecvText(UIntToString(userId), mediaType, IntToString(mediaId), renderId, mode);
}

HRESULT CMultiAVMPImpl::StopRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId)
{
    return StopRecvText(UIntToString(userId), mediaType, IntToString(mediaId));
}

HRESULT CMultiAVMPImpl::PauseRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId, bool pause)
{
    return PauseRecvText(UIntToString(userId), mediaType, IntToString(mediaId), pause);
}

HRESULT CMultiAVMPImpl::AddSourceText(uint8_t mediaType, const std::string& mediaId, IUnknown* source,
                                      int32_t eType)
{
    AVMP_LOG("INF:CMultiAVMPImpl::AddSource,MediaType = %d,MediaID = %s,Source = %p,eType = %d.\n", mediaType,
             mediaId.c_str(), static_cast<void*>(source), eType);
    if (!source)
        return E_POINTER;
    if (mediaType != MULTIAV_MEDIATYPE_AUDIO && mediaType != MULTIAV_MEDIATYPE_VIDEO)
        return E_FAIL;
    AVMP_LOG("ERR:CMultiAVMPImpl::AddSource add sorce fail,MediaType = %d,\t\t\t\t\t\tMediaID = %s,Source = %p.\n",
             mediaType, mediaId.c_str(), static_cast<void*>(source));
    return E_FAIL;
}

HRESULT CMultiAVMPImpl::RemoveSourceText(uint8_t mediaType, const std::string& mediaId)
{
    AVMP_LOG("INF:CMultiAVMPImpl::RemoveSource,MediaType = %d,MediaID = %s.\n", mediaType, mediaId.c_str());
    return S_OK;
}

HRESULT CMultiAVMPImpl::RemoveAllSources()
{
    return S_OK;
}

HRESULT CMultiAVMPImpl::EnableSendText(uint8_t, const std::string& mediaId, bool)
{
    AVMP_LOG("ERR:CMultiAVMPImpl::EnableSend MediaID[%s] Not Exist.\n", mediaId.c_str());
    return E_FAIL;
}

HRESULT CMultiAVMPImpl::EnableAutoAdjust(uint8_t mediaType, uint8_t mediaId, bool enable)
{
    AVMP_LOG("ERR:CMultiAVMPImpl::EnableAutoAdjust Fail,MediaType = %d,\t\t\tMediaID = %d,Enable = %d.\n",
             mediaType, mediaId, enable ? 1 : 0);
    return E_FAIL;
}

HRESULT CMultiAVMPImpl::EnableAdaptiveBandwidth(uint8_t mediaType, uint8_t mediaId, bool enable)
{
    AVMP_LOG("ERR:CMultiAVMPImpl::EnableAdaptiveBandwidth Fail,MediaType = %d,\t\t\tMediaID = %d,Enable = %d.\n",
             mediaType, mediaId, enable ? 1 : 0);
    return E_FAIL;
}

HRESULT CMultiAVMPImpl::SetVideoSourceMaxParam(uint8_t mediaId, const VideoSourceMaxParam* param)
{
    if (!param)
        return E_POINTER;
    AVMP_LOG("INF:CMultiAVMPImpl::SetVideoSourceMaxParam MediaID[%d] Width[%d] Height[%d] FrameRate[%d] "
             "Bitrate[%d].\n",
             mediaId, param->nWidth, param->nHeight, param->nFrameRate, param->nBitrate);
    AVMP_LOG("ERR:CMultiAVMPImpl::SetVideoSourceMaxParam MediaID[%d] Not Exist.\n", mediaId);
    return E_FAIL;
}

HRESULT CMultiAVMPImpl::StartRecvText(const std::string& remoteUserId, uint8_t mediaType, const std::string& mediaId,
                                      int32_t renderId, int32_t)
{
    AVMP_LOG("INF:CMultiAVMPImpl::StartRecvMedia RemoteUserID[%s] MediaType[%d] MediaID[%s] RenderID[%d].\n",
             remoteUserId.c_str(), mediaType, mediaId.c_str(), renderId);
    if (mediaType != MULTIAV_MEDIATYPE_AUDIO && mediaType != MULTIAV_MEDIATYPE_VIDEO)
    {
        AVMP_LOG("ERR:CMultiAVMPImpl::StartRecvMedia MediaType[%d] Error.\n", mediaType);
        return E_FAIL;
    }
    AVMP_LOG("ERR:CMultiAVMPImpl::StartRecvMedia no receiver can be made in this build.\n");
    return E_NOTIMPL;
}

HRESULT CMultiAVMPImpl::StopRecvText(const std::string& remoteUserId, uint8_t mediaType, const std::string& mediaId)
{
    AVMP_LOG("INF:CMultiAVMPImpl::StopRecvMedia,RemoteUserID = %s,MediaType = %d, MediaID = %s.\n",
             remoteUserId.c_str(), mediaType, mediaId.c_str());
    return S_OK;
}

HRESULT CMultiAVMPImpl::PauseRecvText(const std::string& remoteUserId, uint8_t mediaType, const std::string& mediaId,
                                      bool pause)
{
    AVMP_LOG("INF:CMultiAVMPImpl::PauseRecvMedia,RemoteUserID = %s,MediaType = %d, MediaID = %s,Pause = %d.\n",
             remoteUserId.c_str(), mediaType, mediaId.c_str(), pause ? 1 : 0);
    return S_OK;
}

HRESULT CMultiAVMPImpl::SetDataSink(uint32_t userId, uint64_t userValue, uint8_t mediaType, uint8_t mediaId,
                                    IMediaDataSink* sink)
{
    AVMP_LOG("INF:CMultiAVMPImpl::SetDataSink,UserID = %u,MediaType = %d, MediaID = %d,Sink = %p.\n", userId,
             mediaType, mediaId, static_cast<void*>(sink));
    if (userId == 0)
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_pGlobalSink = sink;
        m_nGlobalSinkValue = userValue;
    }
    return S_OK;
}

HRESULT CMultiAVMPImpl::GetQosState(MultiAVQosState* state)
{
    if (!state)
        return E_POINTER;
    *state = MultiAVQosState{};
    return S_OK;
}

HRESULT CMultiAVMPImpl::WriteMediaSample(uint32_t userId, uint8_t mediaType, uint8_t mediaId, const uint8_t*,
                                         uint32_t)
{
    AVMP_LOG("ERR:CMultiAVMPImpl::WriteMediaSample FindReceiver(%d,%d,%d) Fail!\n", static_cast<int>(userId),
             mediaType, mediaId);
    return E_FAIL;
}

HRESULT CMultiAVMPImpl::SimulationLogin(uint32_t userId, uint8_t mediaType, uint8_t mediaId)
{
    AVMP_LOG("ERR:CMultiAVMPImpl::SimulationLogin FindReceiver(%d,%d,%d) Fail!\n", static_cast<int>(userId),
             mediaType, mediaId);
    return E_FAIL;
}

HRESULT CMultiAVMPImpl::OnC2CData(uint32_t, uint8_t, uint8_t, const uint8_t*, uint16_t)
{
    // No receiver: the bytes are dropped.
    return S_OK;
}

void CMultiAVMPImpl::OnRecvRep(const MediaServerCmd& cmd, uint16_t sessionId)
{
    AVMP_LOG("INF:CMultiAVMPImpl::OnSessionData OnRecvRep,sessionid = %d,recv = %d,channelid = %d,srcuserid = "
             "%s,mediaid = %s,mediatype = %d.\n",
             sessionId, cmd.recv, static_cast<int>(cmd.channelId), cmd.srcUserId.c_str(), cmd.mediaId.c_str(),
             cmd.mediaType);
    WBASELIB::WAutoLock guard(&m_receiverLock);
    AVMP_LOG("ERR:CMultiAVMPImpl::OnSessionData OnRecvRep,Receiver is not existed.\n");
}

void CMultiAVMPImpl::OnStreamRecvRep(const MediaServerCmd& cmd, uint16_t)
{
    AVMP_LOG("INF:CMultiAVMPImpl::OnSessionData GetStreamRep,Result = %d, Recv=%d, srcuserid = %s,mediaid = "
             "%s,mediatype = %d.\n",
             cmd.result, cmd.recv, cmd.srcUserId.c_str(), cmd.mediaId.c_str(), cmd.mediaType);
    WBASELIB::WAutoLock guard(&m_receiverLock);
    AVMP_LOG("ERR:CMultiAVMPImpl::OnSessionData(KVP) OnRecvRep,Receiver is not existed.\n");
}

void CMultiAVMPImpl::ActOnSendGrant(const MediaServerCmd&, uint16_t) {}

void CMultiAVMPImpl::ActOnStreamServer(const MediaServerCmd&, uint16_t) {}

void CMultiAVMPImpl::ApplyRecvFromC2C(const std::string&, uint8_t, const std::string&, bool) {}

void CMultiAVMPImpl::ApplySendToC2C(const std::string&, uint8_t, const std::string&, bool) {}

void CMultiAVMPImpl::StopAllReceivers() {}

void CMultiAVMPImpl::StopAllSenders() {}

void CMultiAVMPImpl::RestartAllReceivers() {}

void CMultiAVMPImpl::ReconnectLostReceivers() {}

} // namespace wmultiavmp
