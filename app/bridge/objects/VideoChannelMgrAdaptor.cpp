/*
 * Forwards calls to the one manager it holds, testing the pointer first so that windows may call
 * before a manager is set. Channels cross as converted copies: an object passed in becomes a
 * VideoChannel record, and a record read out fills the caller's object or a new map. Editing an
 * object that was read therefore changes nothing in the manager until addChannel or motifyChannel
 * passes it back.
 */
#include "bridge/objects/VideoChannelMgrAdaptor.h"

#include "bridge/converters/ChannelConverters.h"

VideoChannelMgrAdaptor::VideoChannelMgrAdaptor() = default;

VideoChannelMgrAdaptor::~VideoChannelMgrAdaptor() = default;

void VideoChannelMgrAdaptor::setVideoChannelManager(std::unique_ptr<CVideoChannelManager> manager)
{
    // The move frees the previous manager, so a pointer taken earlier from videoChannelManager()
    // dangles after this. Passing null returns the adaptor to its answers for no manager.
    m_videoChannelManager = std::move(manager);
}

bool VideoChannelMgrAdaptor::isRecvVideo(quint8 id) const
{
    return m_videoChannelManager && m_videoChannelManager->IsRecvVideo(id);
}

bool VideoChannelMgrAdaptor::isRecvVideo() const
{
    return m_videoChannelManager && m_videoChannelManager->IsRecvVideo();
}

void VideoChannelMgrAdaptor::addChannel(const std::shared_ptr<VideoChannelObj>& channel)
{
    VideoChannel record;
    // The manager is tested first, so nothing is converted without one, and a failed conversion
    // keeps the default record from being added.
    if (m_videoChannelManager && OCTOCPP_VideoChannel(channel, &record))
        m_videoChannelManager->AddChannel(record);
}

void VideoChannelMgrAdaptor::rmvChannel(quint8 id)
{
    if (m_videoChannelManager)
        m_videoChannelManager->RemoveChannel(id);
}

void VideoChannelMgrAdaptor::operateAllChannel(int /*operation*/)
{
}

void VideoChannelMgrAdaptor::clear()
{
    if (m_videoChannelManager)
        m_videoChannelManager->Clear();
}

void VideoChannelMgrAdaptor::clearStateDone(quint64 userID, IVideoStateWriter* writer)
{
    // The id is cut to its low 32 bits: 4294967297 would reach the manager as 1.
    if (m_videoChannelManager)
        m_videoChannelManager->ClearStateDone(static_cast<uint32_t>(userID), writer);
}

bool VideoChannelMgrAdaptor::motifyChannel(quint8 id, const std::shared_ptr<VideoChannelObj>& channel)
{
    // A null object must not overwrite the channel with an empty one.
    VideoChannel record;
    if (!m_videoChannelManager || !OCTOCPP_VideoChannel(channel, &record))
        return false;
    return m_videoChannelManager->ModifyChannel(id, record);
}

bool VideoChannelMgrAdaptor::getChannel(quint8 id, const std::shared_ptr<VideoChannelObj>& channel) const
{
    // Leaves before touching the caller's object, unlike the case of an unknown id below.
    if (!m_videoChannelManager)
        return false;
    VideoChannel record;
    const bool found = m_videoChannelManager->GetChannel(id, record);
    // Runs even when found is false, so whatever the object held is overwritten; callers must
    // check the result before using it.
    CPPTOOC_VideoChannel(record, channel);
    return found;
}

quint8 VideoChannelMgrAdaptor::getChannelState(quint8 id) const
{
    return m_videoChannelManager ? m_videoChannelManager->GetChannelState(id) : CVideoChannelManager::kNoChannelState;
}

bool VideoChannelMgrAdaptor::setChannelState(quint8 id, quint8 state)
{
    return m_videoChannelManager && m_videoChannelManager->SetChannelState(id, state);
}

bool VideoChannelMgrAdaptor::setChannelDevIndex(quint8 id, int index)
{
    return m_videoChannelManager && m_videoChannelManager->SetChannelDevIndex(id, index);
}

bool VideoChannelMgrAdaptor::hasStateDone() const
{
    return m_videoChannelManager && m_videoChannelManager->HasStateDone();
}

quint64 VideoChannelMgrAdaptor::getChannelCount() const
{
    return m_videoChannelManager ? m_videoChannelManager->GetChannelCount() : 0;
}

void VideoChannelMgrAdaptor::setCurVirtualDev(int device)
{
    // Without a manager the value is dropped, not kept for a later one, and getCurVirtualDev goes
    // on answering -1.
    if (m_videoChannelManager)
        m_videoChannelManager->m_nCurVirtualDev = device;
}

int VideoChannelMgrAdaptor::getCurVirtualDev() const
{
    return m_videoChannelManager ? m_videoChannelManager->m_nCurVirtualDev : -1;
}

std::optional<VideoChannelObjMap> VideoChannelMgrAdaptor::getChannelMap() const
{
    // No value means no manager, while an empty map means a manager without channels; hasVideo
    // answers false to both.
    if (!m_videoChannelManager)
        return std::nullopt;
    VideoChannelObjMap channels;
    CPPTOOC_VideoChannelMap(*m_videoChannelManager->GetChannelMap(), &channels);
    return channels;
}

bool VideoChannelMgrAdaptor::hasVideo() const
{
    return m_videoChannelManager && !m_videoChannelManager->GetChannelMap()->empty();
}
