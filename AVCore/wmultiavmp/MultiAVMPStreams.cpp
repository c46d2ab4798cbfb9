// Local sources with their senders, and subscribed remote streams with their receivers: the
// operations of both interfaces (ids as text), the server's replies that start them, the
// client-to-client flags, and the whole-set operations of Logout, login and the tick.
#include "wmultiavmp/MultiAVMPImpl.h"

#include "wmultiavmp/MediaLog.h"
#include "wmultiavmp/session/MediaReceiver.h"
#include "wmultiavmp/session/MediaSender.h"
#include "wmultiavmp/commands/MediaText.h"

#include "WAVDevice/IAudioDevice.h"
#include "WAVDevice/IAudioEncSource.h"
#include "WVideo/IVideoDevice.h"
#include "WVideo/IVideoEncSource.h"
#include "WVideo/IVideoRenderManager.h"

#include <algorithm>
#include <vector>

namespace wmultiavmp {

namespace {

// Keeps the local sources with their senders and the subscribed remote streams with their
// receivers, and carries both through setup, start, pause and stop. Integer ids are turned into
// text first, so both interfaces reach the same entries. Adding a source or subscribing prepares
// the sender or receiver; the connection itself starts when the server's reply or a stored grant
// supplies the channel or stream login. Receivers are guarded by m_receiverLock, sources by their
// manager's own lock, and the login state and global sink by m_stateMutex.
uint32_t SessionTypeOf(int32_t mode)
{
    return mode == 0 || mode == 1 || mode == 2 ? static_cast<uint32_t>(mode) : MEDIA_SESSION_TYPE_UDP;
}

// The stream id a capture source reports; 0 when it is not a device of its media type.
uint32_t SourceStreamId(uint8_t mediaType, IUnknown* source)
{
    void* p = nullptr;
    if (mediaType == MULTIAV_MEDIATYPE_AUDIO)
    {
        // An S_OK answer with a null pointer is treated as a failure too, since the pointer is
        // used right below.
        if (source->QueryInterface(IID_IAudioDevice, &p) != S_OK || !p)
        {
            AVMP_LOG("WAR:CMultiAVMPImpl::AddSource Query Audio Device Fail!\n");
            return 0;
        }
        auto* device = static_cast<IAudioDevice*>(p);
        const uint32_t id = device->GetStreamID();
        // Balances the reference QueryInterface added; the id has been read by then, and the
        // device is not used again.
        device->Release();
        return id;
    }
    // Whatever is not audio is handled as video here, which relies on AddSourceText having turned
    // other media types away.
    if (source->QueryInterface(IID_IVideoDevice, &p) != S_OK || !p)
    {
        AVMP_LOG("WAR:CMultiAVMPImpl::AddSource Query Video Device Fail!\n");
        return 0;
    }
    auto* device = static_cast<IVideoDevice*>(p);
    const uint32_t id = device->GetStreamId();
    device->Release();
    return id;
}

} // namespace

HRESULT CMultiAVMPImpl::AddSource(uint8_t mediaType, int32_t mediaId, IUnknown* source)
{
    // Without an explicit type the source gets session type 1, which SessionTypeOf passes through
    // unchanged.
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
    // The overload without a mode subscribes with mode 1, the same value the text interface
    // passes.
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

uint32_t CMultiAVMPImpl::ListenFor(uint8_t mediaType) const
{
    // With port reuse off the answer is 0 whatever the listens hold. With it on, a type other than
    // audio gets the video listen.
    if (!m_bReuseUdpPort.load())
        return 0;
    return mediaType == MULTIAV_MEDIATYPE_AUDIO ? m_nAudioListen.load() : m_nVideoListen.load();
}

// ---- sources ----

HRESULT CMultiAVMPImpl::AddSourceText(uint8_t mediaType, const std::string& mediaId, IUnknown* source,
                                      int32_t eType)
{
    AVMP_LOG("INF:CMultiAVMPImpl::AddSource,MediaType = %d,MediaID = %s,Source = %p,eType = %d.\n", mediaType,
             mediaId.c_str(), static_cast<void*>(source), eType);
    if (!source)
        return E_POINTER;
    if (mediaType != MULTIAV_MEDIATYPE_AUDIO && mediaType != MULTIAV_MEDIATYPE_VIDEO)
        return E_FAIL;
    {
        m_sources.Lock();
        // A source is identified by media type and id, not by its pointer. Adding a second source
        // under a known pair keeps the first one with its sender and still answers S_OK, so
        // replacing a source takes a RemoveSource first.
        const bool known = m_sources.FindSource(mediaType, mediaId.c_str()) != nullptr;
        m_sources.Unlock();
        if (known)
        {
            AVMP_LOG("WAR:CMultiAVMPImpl::AddSource,has been added,MediaType = %d,\t\t\t\t\t\t\t\t\tMediaID = "
                     "%s,Source = %p.\n",
                     mediaType, mediaId.c_str(), static_cast<void*>(source));
            return S_OK;
        }
    }
    // A stream id of 0 does not end the call: the source is still added, and the encoder query
    // further down decides whether it can be used.
    const uint32_t streamId = SourceStreamId(mediaType, source);
    // A type outside 0 to 2 falls back to UDP in SessionTypeOf, so an eType of 7 creates a UDP
    // sender instead of failing.
    SourceItem* item = m_sources.AddSource(streamId, mediaType, mediaId.c_str(), source, SessionTypeOf(eType));
    if (!item || !item->sender)
    {
        AVMP_LOG("ERR:CMultiAVMPImpl::AddSource add sorce fail,MediaType = %d,\t\t\t\t\t\tMediaID = %s,Source = "
                 "%p.\n",
                 mediaType, mediaId.c_str(), static_cast<void*>(source));
        return E_FAIL;
    }
    // The item lives until RemoveSource, which only the owner's thread calls.
    std::shared_ptr<CMediaSender> sender = item->sender;
    const LoginState state = Snapshot();
    // The sender gets its identity, the shared interfaces and the server mode before it is given
    // the encoder source and before a grant can start it.
    sender->SetUserId(state.userIdText.c_str());
    sender->SetMediaType(mediaType);
    sender->SetMediaId(mediaId.c_str());
    sender->SetGlobalInterface(&m_global, ConfigCenter());
    sender->SetStreamServerMode(IsStreamServerMode());

    void* enc = nullptr;
    const IID& encIid = mediaType == MULTIAV_MEDIATYPE_AUDIO ? IID_IAudioEncSource : IID_IVideoEncSource;
    const HRESULT hr = source->QueryInterface(encIid, &enc);
    if (hr != S_OK || !enc)
    {
        AVMP_LOG(mediaType == MULTIAV_MEDIATYPE_AUDIO ? "ERR:CMultiAVMPImpl::AddSource Query Audio Enc Source Fail!\n"
                                                       : "ERR:CMultiAVMPImpl::AddSource Query Video Enc Source Fail!\n");
        // An S_OK answer with a null pointer would otherwise be returned as success, so it is
        // turned into E_NOINTERFACE.
        return hr != S_OK ? hr : E_NOINTERFACE;
    }
    // The sender holds its own reference from here on.
    bool initialised = false;
    if (mediaType == MULTIAV_MEDIATYPE_AUDIO)
    {
        auto* audio = static_cast<IAudioEncSource*>(enc);
        initialised = sender->InitAudio(audio);
        // Gives back the reference from QueryInterface whether or not InitAudio succeeded; the
        // video branch does the same.
        audio->Release();
    }
    else
    {
        auto* video = static_cast<IVideoEncSource*>(enc);
        initialised = sender->InitVideo(video);
        video->Release();
    }
    if (!initialised)
    {
        AVMP_LOG(mediaType == MULTIAV_MEDIATYPE_AUDIO ? "ERR:CMultiAVMPImpl::AddSource InitAudio Fail!\n"
                                                       : "ERR:CMultiAVMPImpl::AddSource InitVideo Fail!\n");
        return E_FAIL;
    }
    {
        // The sink and its value are read under one lock so that they belong together. This is how
        // a sink set earlier for user 0 reaches a source added later.
        std::lock_guard<std::mutex> guard(m_stateMutex);
        if (m_pGlobalSink)
            sender->SetDataSink(m_pGlobalSink, m_nGlobalSinkValue);
    }
    // The server may have granted sending before the source existed. In that case the sender
    // starts right away from the stored grant; otherwise it waits, fully set up, for
    // ActOnSendGrant or ActOnStreamServer.
    if (std::optional<SendGrant> grant = m_grants.Find(mediaType, mediaId))
        StartGrantedSender(*sender, *grant);
    return S_OK;
}

// Channel, user id and, in stream-server mode, the login info are set before Start, which opens
// the connection on their basis. The address comes from the grant in stream-server mode and from
// the current login otherwise.
void CMultiAVMPImpl::StartGrantedSender(CMediaSender& sender, const SendGrant& grant)
{
    const LoginState state = Snapshot();
    sender.SetChannel(grant.channelId, grant.channelCheckCode);
    sender.SetUserId(state.userIdText.c_str());
    const bool streamServer = IsStreamServerMode();
    if (streamServer)
        sender.SetLoginInfo(grant.streamId.c_str(), grant.publishToken.c_str(), state.userToken.c_str(),
                            grant.streamServer.c_str(), 0, m_nControlSessionId.load());
    // Refers to a string inside the grant or the local state copy, both of which outlive the Start
    // call.
    const std::string& addr = streamServer ? grant.streamServer : state.currentServerAddr;
    sender.Start(state.appId, addr.c_str(), ListenFor(grant.mediaType));
}

HRESULT CMultiAVMPImpl::RemoveSourceText(uint8_t mediaType, const std::string& mediaId)
{
    AVMP_LOG("INF:CMultiAVMPImpl::RemoveSource,MediaType = %d,MediaID = %s.\n", mediaType, mediaId.c_str());
    // Removing an unknown source is not an error: the caller gets S_OK either way.
    m_sources.RemoveSource(mediaType, mediaId.c_str());
    return S_OK;
}

HRESULT CMultiAVMPImpl::RemoveAllSources()
{
    m_sources.RemoveAll();
    return S_OK;
}

namespace {

// Runs fn on the sender of the source, under the source list's lock; false when unknown.
template <typename Fn>
bool WithSender(CSourceManager& sources, uint8_t mediaType, const std::string& mediaId, Fn fn)
{
    // The lock is held while fn runs, so the source cannot be removed under it. The unlock is a
    // plain call, so fn must return normally and not throw. An item without a sender counts as not
    // found, and fn is then not called.
    sources.Lock();
    SourceItem* item = sources.FindSource(mediaType, mediaId.c_str());
    const bool found = item && item->sender;
    if (found)
        fn(*item->sender);
    sources.Unlock();
    return found;
}

} // namespace

HRESULT CMultiAVMPImpl::EnableSendText(uint8_t mediaType, const std::string& mediaId, bool enable)
{
    // S_OK means that the sender exists and was told, E_FAIL that no such source is listed.
    if (WithSender(m_sources, mediaType, mediaId, [&](CMediaSender& sender) { sender.EnableSend(enable); }))
        return S_OK;
    AVMP_LOG("ERR:CMultiAVMPImpl::EnableSend MediaID[%s] Not Exist.\n", mediaId.c_str());
    return E_FAIL;
}

HRESULT CMultiAVMPImpl::EnableAutoAdjust(uint8_t mediaType, uint8_t mediaId, bool enable)
{
    // The numeric id is turned into the list's text key: 3 finds the source added as 3 through the
    // integer interface or as "3" through the text one.
    if (WithSender(m_sources, mediaType, IntToString(mediaId),
                   [&](CMediaSender& sender) { sender.EnableAutoAdjust(enable); }))
        return S_OK;
    AVMP_LOG("ERR:CMultiAVMPImpl::EnableAutoAdjust Fail,MediaType = %d,\t\t\tMediaID = %d,Enable = %d.\n",
             mediaType, mediaId, enable ? 1 : 0);
    return E_FAIL;
}

HRESULT CMultiAVMPImpl::EnableAdaptiveBandwidth(uint8_t mediaType, uint8_t mediaId, bool enable)
{
    if (WithSender(m_sources, mediaType, IntToString(mediaId),
                   [&](CMediaSender& sender) { sender.EnableAdaptiveBandwidth(enable); }))
        return S_OK;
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
    if (WithSender(m_sources, MULTIAV_MEDIATYPE_VIDEO, IntToString(mediaId), [](CMediaSender&) {}))
        return S_OK;
    AVMP_LOG("ERR:CMultiAVMPImpl::SetVideoSourceMaxParam MediaID[%d] Not Exist.\n", mediaId);
    return E_FAIL;
}

// Acts on the server's permission to send, or its withdrawal, for one source. If the source is
// unknown the lambda does not run, so no reply is written and nothing is started; AddSourceText
// covers the case of a grant that arrived earlier.
void CMultiAVMPImpl::ActOnSendGrant(const MediaServerCmd& cmd, uint16_t sessionId)
{
    const LoginState state = Snapshot();
    std::shared_ptr<CMediaSender> sender;
    WithSender(m_sources, cmd.mediaType, cmd.mediaId, [&](CMediaSender& s) {
        // Started and stopped below under the same lock, as RemoveSource would otherwise race it.
        if (cmd.send)
        {
            // Set before Start so that the login uses the granted channel. A repeated grant
            // updates the channel even when the sender is already logged in.
            s.SetChannel(cmd.channelId, cmd.channelCheckCode);
            s.SetUserId(state.userIdText.c_str());
            Writer().WriteSendRepCmd(cmd.mediaType, cmd.mediaId.c_str(), state.guidText.c_str(),
                                     state.userIdText.c_str(), true, sessionId);
            // A sender that is logged in keeps its connection; starting it again on a repeated
            // grant would disturb a running stream.
            if (!s.IsLoggedIn())
                s.Start(state.appId, state.currentServerAddr.c_str(), ListenFor(cmd.mediaType));
        }
        else
        {
            // The withdrawal is answered with false before the sender stops, mirroring the grant,
            // where the answer also precedes Start.
            Writer().WriteSendRepCmd(cmd.mediaType, cmd.mediaId.c_str(), state.guidText.c_str(),
                                     state.userIdText.c_str(), false, sessionId);
            s.Stop();
        }
    });
}

// The stream-server counterpart of ActOnSendGrant: the sender logs in to the server named in the
// command with the publish token, and no reply is written back from here.
void CMultiAVMPImpl::ActOnStreamServer(const MediaServerCmd& cmd, uint16_t sessionId)
{
    WithSender(m_sources, cmd.mediaType, cmd.mediaId, [&](CMediaSender& s) {
        const std::string userToken = BuildUserToken();
        {
            // Stored so that StartGrantedSender, which takes the token from the login state, can
            // use it for a source started later.
            std::lock_guard<std::mutex> guard(m_stateMutex);
            m_state.userToken = userToken;
        }
        const LoginState state = Snapshot();
        s.SetStreamServerMode(IsStreamServerMode());
        // The login info has to be in place before Start below, and it is refreshed even if the
        // sender is already logged in and Start is skipped.
        s.SetLoginInfo(cmd.streamId.c_str(), cmd.publishToken.c_str(), userToken.c_str(), cmd.streamServer.c_str(),
                       cmd.send, sessionId);
        if (cmd.send)
        {
            s.SetUserId(state.userIdText.c_str());
            if (!s.IsLoggedIn())
                s.Start(state.appId, cmd.streamServer.c_str(), ListenFor(cmd.mediaType));
        }
        else
        {
            s.Stop();
        }
    });
}

void CMultiAVMPImpl::StopAllSenders()
{
    m_sources.StopAll();
}

// ---- receivers ----

ReceiverItem* CMultiAVMPImpl::FindReceiver(const std::string& remoteUserId, uint8_t mediaType,
                                           const std::string& mediaId)
{
    // The caller must hold m_receiverLock and keep it for as long as it uses the returned pointer,
    // because StopRecvText and StopAllReceivers take items out of the list. At most one item can
    // match, as StartRecvText refuses a second one with the same user, type and id.
    for (ReceiverItem& item : m_receivers)
        if (item.mediaType == mediaType && item.remoteUserId == remoteUserId && item.mediaId == mediaId)
            return &item;
    return nullptr;
}

// Asks the server to begin or end delivery of one remote stream. It names the local user as the
// requester and the item's remote user as the origin, and reads the login state and session id at
// the time of the call, so a restart after a new login uses the new values.
void CMultiAVMPImpl::SendRecvRequest(const ReceiverItem& item, bool recv)
{
    const LoginState state = Snapshot();
    Writer().WriteRecvCmd(IsStreamServerMode(), item.mediaType, item.mediaId.c_str(), state.guidText.c_str(),
                          state.userIdText.c_str(), recv, item.remoteUserId.c_str(), GetSessionId());
}

// Callers pass the item's combined Paused() state rather than the user's wish alone, because a
// client-to-client flag can hold the stream paused as well.
void CMultiAVMPImpl::SendPauseRequest(const ReceiverItem& item, bool pause)
{
    const LoginState state = Snapshot();
    Writer().WritePauseCmd(item.mediaType, item.mediaId.c_str(), state.guidText.c_str(), state.userIdText.c_str(),
                           item.remoteUserId.c_str(), pause, GetSessionId());
}

size_t CMultiAVMPImpl::ReceiverCount()
{
    WBASELIB::WAutoLock guard(&m_receiverLock);
    return m_receivers.size();
}

// Lists a receiver for the remote stream and asks the server for it. No media connection is opened
// here: the server's answer arrives in OnRecvRep or OnStreamRecvRep, which finds the listed item
// and starts it. A second subscription to the same stream fails with E_FAIL and leaves the first
// untouched.
HRESULT CMultiAVMPImpl::StartRecvText(const std::string& remoteUserId, uint8_t mediaType, const std::string& mediaId,
                                      int32_t renderId, int32_t mode)
{
    AVMP_LOG("INF:CMultiAVMPImpl::StartRecvMedia RemoteUserID[%s] MediaType[%d] MediaID[%s] RenderID[%d].\n",
             remoteUserId.c_str(), mediaType, mediaId.c_str(), renderId);
    WBASELIB::WAutoLock guard(&m_receiverLock);
    if (FindReceiver(remoteUserId, mediaType, mediaId))
    {
        AVMP_LOG("ERR:CMultiAVMPImpl::StartRecvMedia,Receiver has been existed,\t\t\tRemoteUserID = %s,MediaType = "
                 "%d,MediaID = %s.\n",
                 remoteUserId.c_str(), mediaType, mediaId.c_str());
        return E_FAIL;
    }
    uint32_t qosStreamId = 0;
    bool target = false;
    IAudioDevice* audio = m_global.AudioDevice();
    IVideoRenderManager* renders = m_global.RenderManager();
    const auto render = static_cast<uint32_t>(renderId);
    if (mediaType == MULTIAV_MEDIATYPE_AUDIO)
    {
        // For audio the playback source must already exist in the device, and its stream id is
        // read only then.
        target = audio && audio->SourceIsExist(render) != 0;
        qosStreamId = target ? audio->GetSourceStreamID(render) : 0;
    }
    else if (mediaType == MULTIAV_MEDIATYPE_VIDEO)
    {
        // Video has no separate existence check: a stream id of 0 from the render manager means
        // there is no target.
        qosStreamId = renders ? renders->GetStreamID(render) : 0;
        target = qosStreamId != 0;
    }
    else
    {
        AVMP_LOG("ERR:CMultiAVMPImpl::StartRecvMedia MediaType[%d] Error.\n", mediaType);
        return E_FAIL;
    }
    // A missing target is logged but does not end the call: the receiver is still created, with
    // stream id 0, and the stream is requested.
    if (!target)
        AVMP_LOG("ERR:CMultiAVMPImpl::StartRecvMedia Get Stm Fail, RemoteUserID[%s] MediaType[%d]\t\t\t "
                 "MediaID[%s] RenderID[%d] RenderM[%p] AudioD[%p].\n",
                 remoteUserId.c_str(), mediaType, mediaId.c_str(), renderId, static_cast<void*>(renders),
                 static_cast<void*>(audio));
    ReceiverItem item;
    item.remoteUserId = remoteUserId;
    item.mediaType = mediaType;
    item.mediaId = mediaId;
    item.receiver = std::make_shared<CMediaReceiver>(SessionTypeOf(mode));
    // Refers to the receiver object, not to the item, so it stays valid after the item is moved
    // into the list; the shared pointer moved with it keeps the object alive.
    CMediaReceiver& receiver = *item.receiver;
    receiver.SetUserId(remoteUserId.c_str());
    receiver.SetMediaType(mediaType);
    receiver.SetMediaId(mediaId.c_str());
    // The remote user's audio and video share one play clock.
    receiver.SetRecvInfo(qosStreamId, render, remoteUserId.c_str());
    receiver.SetGlobalInterface(&m_global, ConfigCenter());
    {
        // The state mutex is taken while the receiver lock is held. Code that holds m_stateMutex
        // must therefore not go on to take m_receiverLock, or two threads could block each other.
        std::lock_guard<std::mutex> sinkGuard(m_stateMutex);
        if (m_pGlobalSink)
            receiver.SetDataSink(m_pGlobalSink, m_nGlobalSinkValue);
    }
    m_receivers.push_back(std::move(item));
    receiver.OnConnectStart();
    // The item has to be in the list before the request goes out, or a quick reply would find no
    // receiver. The local item has been moved from, so the list's copy is used.
    SendRecvRequest(m_receivers.back(), true);
    return S_OK;
}

HRESULT CMultiAVMPImpl::StopRecvText(const std::string& remoteUserId, uint8_t mediaType, const std::string& mediaId)
{
    AVMP_LOG("INF:CMultiAVMPImpl::StopRecvMedia,RemoteUserID = %s,MediaType = %d, MediaID = %s.\n",
             remoteUserId.c_str(), mediaType, mediaId.c_str());
    std::list<ReceiverItem> removed;
    {
        WBASELIB::WAutoLock guard(&m_receiverLock);
        for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it)
        {
            if (it->mediaType != mediaType || it->remoteUserId != remoteUserId || it->mediaId != mediaId)
                continue;
            // Splicing moves the node without copying it. From here on a late server reply no
            // longer finds the receiver and cannot start it again.
            removed.splice(removed.end(), m_receivers, it);
            // The iterator now belongs to the other list, so the loop must not advance it.
            break;
        }
    }
    // Stopping joins the receiver's thread: with no lock held, so that nothing that thread
    // waits for can wait for this call.
    for (ReceiverItem& item : removed)
    {
        // The receiver is stopped first and the server told afterwards. If nothing matched, the
        // list is empty, no request is sent and the call still answers S_OK.
        item.receiver->Stop();
        SendRecvRequest(item, false);
    }
    return S_OK;
}

HRESULT CMultiAVMPImpl::PauseRecvText(const std::string& remoteUserId, uint8_t mediaType, const std::string& mediaId,
                                      bool pause)
{
    AVMP_LOG("INF:CMultiAVMPImpl::PauseRecvMedia,RemoteUserID = %s,MediaType = %d, MediaID = %s,Pause = %d.\n",
             remoteUserId.c_str(), mediaType, mediaId.c_str(), pause ? 1 : 0);
    WBASELIB::WAutoLock guard(&m_receiverLock);
    ReceiverItem* item = FindReceiver(remoteUserId, mediaType, mediaId);
    if (!item)
        return S_OK;
    // A request goes out only when the combined state changes, so pausing twice in a row sends one
    // request. An unknown receiver is ignored with S_OK.
    const bool before = item->Paused();
    item->userPause = pause;
    if (item->Paused() != before)
        SendPauseRequest(*item, item->Paused());
    return S_OK;
}

HRESULT CMultiAVMPImpl::SetDataSink(uint32_t userId, uint64_t userValue, uint8_t mediaType, uint8_t mediaId,
                                    IMediaDataSink* sink)
{
    AVMP_LOG("INF:CMultiAVMPImpl::SetDataSink,UserID = %u,MediaType = %d, MediaID = %d,Sink = %p.\n", userId,
             mediaType, mediaId, static_cast<void*>(sink));
    const std::string userText = UIntToString(userId);
    const std::string mediaText = IntToString(mediaId);
    const LoginState state = Snapshot();
    // User 0 addresses the local senders and the remote receivers alike, and media type and id are
    // then ignored. The local user's own id selects one of the senders, and another id selects one
    // receiver.
    if (userId == 0)
    {
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            // Stored before the lists are walked, so a stream added meanwhile either takes the new
            // sink from here or is already listed and gets it from the loops below. With a null
            // sink, later streams get none.
            m_pGlobalSink = sink;
            m_nGlobalSinkValue = userValue;
        }
        m_sources.ForEach([&](SourceItem& item) {
            if (item.sender)
            {
                item.sender->SetUserId(state.userIdText.c_str());
                item.sender->SetDataSink(sink, userValue);
            }
        });
        WBASELIB::WAutoLock guard(&m_receiverLock);
        for (ReceiverItem& item : m_receivers)
            item.receiver->SetDataSink(sink, userValue);
    }
    else if (userText == state.userIdText)
    {
        m_sources.ForEach([&](SourceItem& item) {
            if (item.sender && item.mediaType == mediaType && item.mediaId == mediaText)
                item.sender->SetDataSink(sink, userValue);
        });
    }
    else
    {
        WBASELIB::WAutoLock guard(&m_receiverLock);
        // A sink for a single stream is not remembered: if the stream is not listed yet, the call
        // does nothing and still answers S_OK.
        if (ReceiverItem* item = FindReceiver(userText, mediaType, mediaText))
            item->receiver->SetDataSink(sink, userValue);
    }
    return S_OK;
}

HRESULT CMultiAVMPImpl::GetQosState(MultiAVQosState* state)
{
    if (!state)
        return E_POINTER;
    *state = MultiAVQosState{};
    // Minimum, maximum and integer mean of the loss rates of one side.
    struct Span
    {
        int count = 0;
        int64_t sum = 0;
        int32_t min = 0;
        int32_t max = 0;
        void Add(int32_t v)
        {
            // The first value sets both limits. Starting from the initial 0 instead would hold the
            // minimum at 0 whatever the streams report.
            min = count == 0 ? v : std::min(min, v);
            max = count == 0 ? v : std::max(max, v);
            sum += v;
            ++count;
        }
    };
    Span down;
    {
        WBASELIB::WAutoLock guard(&m_receiverLock);
        for (ReceiverItem& item : m_receivers)
        {
            AVQosState qos{};
            // Streams that deliver no state are left out and do not pull the mean down as zeros
            // would.
            if (item.receiver->GetQosState(&qos))
                down.Add(static_cast<int32_t>(qos.uiLossRate));
        }
    }
    Span up;
    m_sources.ForEach([&](SourceItem& item) {
        AVQosState qos{};
        if (item.sender && item.sender->GetQosState(&qos))
            up.Add(static_cast<int32_t>(qos.uiLossRate));
    });
    // Without a single value the zeros set at the start remain, and the division by the count is
    // avoided.
    if (down.count)
    {
        state->nDownMaxLostRate = down.max;
        state->nDownMinLostRate = down.min;
        // Integer division drops the fraction: loss rates 2, 3 and 6 give minimum 2, maximum 6 and
        // mean 11 / 3 = 3.
        state->nDownAvgLostRate = static_cast<int32_t>(down.sum / down.count);
    }
    if (up.count)
    {
        state->nUpMaxLostRate = up.max;
        state->nUpMinLostRate = up.min;
        state->nUpAvgLostRate = static_cast<int32_t>(up.sum / up.count);
    }
    return S_OK;
}

HRESULT CMultiAVMPImpl::WriteMediaSample(uint32_t userId, uint8_t mediaType, uint8_t mediaId, const uint8_t* data,
                                         uint32_t length)
{
    WBASELIB::WAutoLock guard(&m_receiverLock);
    ReceiverItem* item = FindReceiver(UIntToString(userId), mediaType, IntToString(mediaId));
    if (!item)
    {
        AVMP_LOG("ERR:CMultiAVMPImpl::WriteMediaSample FindReceiver(%d,%d,%d) Fail!\n", static_cast<int>(userId),
                 mediaType, mediaId);
        return E_FAIL;
    }
    // A null pointer is accepted together with length 0 and refused with any other length. The
    // receiver is looked up first, so an unknown stream answers E_FAIL even then.
    if (!data && length)
        return E_POINTER;
    if (mediaType == MULTIAV_MEDIATYPE_AUDIO)
        item->receiver->OnAudioSample(data, length, "0", "0");
    else if (mediaType == MULTIAV_MEDIATYPE_VIDEO)
        item->receiver->OnVideoSample(data, length, "0", "0");
    else
        return E_FAIL;
    return S_OK;
}

HRESULT CMultiAVMPImpl::SimulationLogin(uint32_t userId, uint8_t mediaType, uint8_t mediaId)
{
    WBASELIB::WAutoLock guard(&m_receiverLock);
    ReceiverItem* item = FindReceiver(UIntToString(userId), mediaType, IntToString(mediaId));
    if (!item)
    {
        AVMP_LOG("ERR:CMultiAVMPImpl::SimulationLogin FindReceiver(%d,%d,%d) Fail!\n", static_cast<int>(userId),
                 mediaType, mediaId);
        return E_FAIL;
    }
    item->receiver->SimulateLoginResult(true);
    return S_OK;
}

HRESULT CMultiAVMPImpl::OnC2CData(uint32_t mediaUserId, uint8_t mediaType, uint8_t mediaId, const uint8_t* data,
                                  uint16_t length)
{
    // Empty data is dropped with S_OK, and so is data for a stream without a receiver, so the
    // caller cannot tell from the result whether the data was delivered.
    if (!data || length == 0)
        return S_OK;
    WBASELIB::WAutoLock guard(&m_receiverLock);
    if (ReceiverItem* item = FindReceiver(UIntToString(mediaUserId), mediaType, IntToString(mediaId)))
        item->receiver->DeliverC2CData(data, length);
    return S_OK;
}

// Completes a subscription made by StartRecvText or by one of the restart methods, using the
// channel the server assigned. The source user, type and id in the reply must match a listed item;
// a reply that comes after StopRecvText is logged and dropped.
void CMultiAVMPImpl::OnRecvRep(const MediaServerCmd& cmd, uint16_t sessionId)
{
    AVMP_LOG("INF:CMultiAVMPImpl::OnSessionData OnRecvRep,sessionid = %d,recv = %d,channelid = %d,srcuserid = "
             "%s,mediaid = %s,mediatype = %d.\n",
             sessionId, cmd.recv, static_cast<int>(cmd.channelId), cmd.srcUserId.c_str(), cmd.mediaId.c_str(),
             cmd.mediaType);
    WBASELIB::WAutoLock guard(&m_receiverLock);
    ReceiverItem* item = FindReceiver(cmd.srcUserId, cmd.mediaType, cmd.mediaId);
    if (!item)
    {
        AVMP_LOG("ERR:CMultiAVMPImpl::OnSessionData OnRecvRep,Receiver is not existed.\n");
        return;
    }
    CMediaReceiver& receiver = *item->receiver;
    if (cmd.recv == 0)
    {
        // Ends the connection but leaves the item listed, so a later reply with recv set can start
        // the same receiver again.
        receiver.Stop();
        return;
    }
    const LoginState state = Snapshot();
    receiver.SetChannel(cmd.channelId, cmd.channelCheckCode);
    // Receiving on the channel is requested only after Start succeeded. A failure is logged and
    // the item stays listed.
    if (receiver.Start(state.appId, state.currentServerAddr.c_str(), ListenFor(cmd.mediaType)))
        receiver.StartRecv(cmd.channelId, cmd.channelCheckCode);
    else
        AVMP_LOG("ERR:CMultiAVMPImpl::OnSessionData Receiver connect failed,recv = %d,channelid = %d,srcuserid = "
                 "%s,mediaid = %s,mediatype = %d.\n",
                 cmd.recv, static_cast<int>(cmd.channelId), cmd.srcUserId.c_str(), cmd.mediaId.c_str(),
                 cmd.mediaType);
}

void CMultiAVMPImpl::OnStreamRecvRep(const MediaServerCmd& cmd, uint16_t sessionId)
{
    AVMP_LOG("INF:CMultiAVMPImpl::OnSessionData GetStreamRep,Result = %d, Recv=%d, srcuserid = %s,mediaid = "
             "%s,mediatype = %d.\n",
             cmd.result, cmd.recv, cmd.srcUserId.c_str(), cmd.mediaId.c_str(), cmd.mediaType);
    WBASELIB::WAutoLock guard(&m_receiverLock);
    ReceiverItem* item = FindReceiver(cmd.srcUserId, cmd.mediaType, cmd.mediaId);
    if (!item)
    {
        AVMP_LOG("ERR:CMultiAVMPImpl::OnSessionData(KVP) OnRecvRep,Receiver is not existed.\n");
        return;
    }
    CMediaReceiver& receiver = *item->receiver;
    // A refusal and an end of delivery are treated alike: the receiver stops and its item remains
    // in the list.
    if (cmd.result != 0 || cmd.recv == 0)
    {
        receiver.Stop();
        return;
    }
    const std::string userToken = BuildUserToken();
    const LoginState state = Snapshot();
    receiver.SetStreamServerMode(IsStreamServerMode());
    // Start connects to the stream server with these credentials, so they must be set first. The
    // subscribe token applies to this stream, while the user token is built anew for the reply.
    receiver.SetLoginInfo(cmd.streamId.c_str(), cmd.subscribeToken.c_str(), userToken.c_str(),
                          cmd.streamServer.c_str(), 0, sessionId);
    if (receiver.Start(state.appId, cmd.streamServer.c_str(), ListenFor(cmd.mediaType)))
        receiver.StartRecv(0, 0);
    else
        AVMP_LOG("ERR:CMultiAVMPImpl::OnSessionData(KVP) Receiver connect failed,recv = %d,\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
                 "\t\t\t\t\t\tstrmID = %s,srcuserid = %s,mediaid = %s,mediatype = %d.\n",
                 cmd.recv, cmd.streamId.c_str(), cmd.srcUserId.c_str(), cmd.mediaId.c_str(), cmd.mediaType);
}

void CMultiAVMPImpl::ApplyRecvFromC2C(const std::string& userId, uint8_t mediaType, const std::string& mediaId,
                                      bool recv)
{
    WBASELIB::WAutoLock guard(&m_receiverLock);
    ReceiverItem* item = FindReceiver(userId, mediaType, mediaId);
    if (!item)
        return;
    // While the user has the stream paused the flag is just noted, with no request. When the user
    // resumes, PauseRecvText compares Paused() before and after and decides whether the server
    // must be told.
    if (item->userPause)
    {
        item->c2cPause = recv;
        return;
    }
    const bool before = item->Paused();
    // Data arriving from the other client pauses the server's delivery: recv true sets the flag,
    // and a change in the combined state sends one request. A repeated flag with the same value
    // sends nothing.
    item->c2cPause = recv;
    if (item->Paused() != before)
        SendPauseRequest(*item, item->Paused());
}

void CMultiAVMPImpl::ApplySendToC2C(const std::string& userId, uint8_t mediaType, const std::string& mediaId, bool send)
{
    // The local user's id selects one of the senders, another id the receiver of that remote user;
    // an unknown stream is ignored in both cases.
    if (userId == Snapshot().userIdText)
    {
        WithSender(m_sources, mediaType, mediaId, [&](CMediaSender& sender) { sender.SetC2CForwarding(send); });
        return;
    }
    WBASELIB::WAutoLock guard(&m_receiverLock);
    if (ReceiverItem* item = FindReceiver(userId, mediaType, mediaId))
        item->receiver->SetC2CForwarding(send);
}

void CMultiAVMPImpl::StopAllReceivers()
{
    std::list<ReceiverItem> gone;
    {
        WBASELIB::WAutoLock guard(&m_receiverLock);
        // Empties the list in one step, so that lookups from other threads find nothing while the
        // receivers are being stopped. Unlike StopRecvText, this sends the server no request to
        // end delivery.
        gone.swap(m_receivers);
    }
    // Joined with no lock held, as in StopRecvText.
    for (ReceiverItem& item : gone)
        item.receiver->Stop();
}

void CMultiAVMPImpl::RestartAllReceivers()
{
    WBASELIB::WAutoLock guard(&m_receiverLock);
    for (ReceiverItem& item : m_receivers)
    {
        // The items stay in the list with their identity and sink; just the connection is dropped.
        // A new request follows, and the server's reply starts the receiver again as after a first
        // subscription.
        item.receiver->Stop();
        item.receiver->OnConnectStart();
        SendRecvRequest(item, true);
    }
}

void CMultiAVMPImpl::ReconnectLostReceivers()
{
    // The listener is the host's code: it hears of the due receivers before the lock is taken
    // for their restart, never under it.
    struct Key
    {
        // Holds copies of the identifying values instead of item pointers, which could dangle once
        // the lock is released between the two passes.
        std::string remoteUserId;
        uint8_t mediaType;
        std::string mediaId;
    };
    std::vector<Key> due;
    {
        WBASELIB::WAutoLock guard(&m_receiverLock);
        for (const ReceiverItem& item : m_receivers)
            if (item.receiver->ShouldReconnect())
                due.push_back({item.remoteUserId, item.mediaType, item.mediaId});
    }
    if (due.empty())
        return;
    // Without a listener the notice is skipped, but the receivers are restarted all the same.
    if (IKvpAVMPListener* listener = Snapshot().listener)
        for (const Key& key : due)
            listener->OnReceiverReconnect(key.remoteUserId.c_str(), key.mediaType, key.mediaId.c_str(), 3);
    WBASELIB::WAutoLock guard(&m_receiverLock);
    for (const Key& key : due)
    {
        ReceiverItem* item = FindReceiver(key.remoteUserId, key.mediaType, key.mediaId);
        // Looked up and tested again, because the lock was free in between: the listener or
        // another thread may have removed the receiver, or it may have been restarted already.
        if (!item || !item->receiver->ShouldReconnect())
            continue;
        AVMP_LOG("start to reconnect receiver: meidatype:%d, mediaid:%s", item->mediaType, item->mediaId.c_str());
        item->receiver->Stop();
        item->receiver->OnConnectStart();
        SendRecvRequest(*item, true);
    }
}

} // namespace wmultiavmp
