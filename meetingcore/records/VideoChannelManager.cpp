/*
 * Stores a participant's channels in a map keyed by channel id and answers questions about their
 * sending and receiving states. Lookups by id go through Find, and the methods that change an
 * existing channel return false for a missing id instead of creating one; of the methods defined
 * here, only AddChannel inserts. Changes stay local, and only ClearStateDone reports anything,
 * through the writer it is given.
 */
#include "meetingcore/records/VideoChannelManager.h"

#include <algorithm>

CVideoChannelManager::~CVideoChannelManager() = default;

// The pointer leads into the map: it survives insertions of other channels but not the removal of
// its own entry.
VideoChannel* CVideoChannelManager::Find(uint8_t id)
{
    auto it = m_mapChannel.find(id);
    return it == m_mapChannel.end() ? nullptr : &it->second;
}

const VideoChannel* CVideoChannelManager::Find(uint8_t id) const
{
    auto it = m_mapChannel.find(id);
    return it == m_mapChannel.end() ? nullptr : &it->second;
}

bool CVideoChannelManager::IsRecvVideo(uint8_t id) const
{
    const VideoChannel* channel = Find(id);
    return channel && channel->bRecvVideo;
}

bool CVideoChannelManager::IsRecvVideo() const
{
    return std::any_of(m_mapChannel.begin(), m_mapChannel.end(),
                       [](const auto& entry) { return entry.second.bRecvVideo != 0; });
}

void CVideoChannelManager::AddChannel(const VideoChannel& channel)
{
    m_mapChannel[channel.bID] = channel;
}

bool CVideoChannelManager::RemoveChannel(uint8_t id)
{
    return m_mapChannel.erase(id) != 0;
}

int CVideoChannelManager::Clear()
{
    m_mapChannel.clear();
    return 0;
}

void CVideoChannelManager::ClearStateDone(uint32_t userID, IVideoStateWriter* writer) const
{
    if (!writer)
        return;
    for (const auto& [key, channel] : m_mapChannel)
    {
        // Only channels in state 2 are announced, each with state 0. HasStateDone still returns
        // true afterwards, because the stored states are not changed.
        if (channel.bState == STATE_DONE)
            writer->WriteUserVideoState(userID, channel.bID, 0);
    }
}

bool CVideoChannelManager::ModifyChannel(uint8_t id, const VideoChannel& channel)
{
    VideoChannel* stored = Find(id);
    if (!stored)
        return false;
    *stored = channel;
    // The entry stays under its key: a record naming another id must not leave the map with a
    // channel whose id disagrees with where it is filed.
    stored->bID = id;
    return true;
}

bool CVideoChannelManager::GetChannel(uint8_t id, VideoChannel& channel) const
{
    const VideoChannel* stored = Find(id);
    if (!stored)
        return false;
    channel = *stored;
    return true;
}

uint8_t CVideoChannelManager::GetChannelState(uint8_t id) const
{
    const VideoChannel* stored = Find(id);
    // The special value keeps a missing channel apart from a stored one whose state is 0.
    return stored ? stored->bState : kNoChannelState;
}

bool CVideoChannelManager::SetChannelState(uint8_t id, uint8_t state)
{
    VideoChannel* stored = Find(id);
    if (!stored)
        return false;
    stored->bState = state;
    return true;
}

bool CVideoChannelManager::SetChannelDevIndex(uint8_t id, int32_t index)
{
    VideoChannel* stored = Find(id);
    if (!stored)
        return false;
    stored->nCapDevIndex = index;
    return true;
}

bool CVideoChannelManager::HasStateDone() const
{
    return std::any_of(m_mapChannel.begin(), m_mapChannel.end(),
                       [](const auto& entry) { return entry.second.bState == STATE_DONE; });
}

uint32_t CVideoChannelManager::GetChannelCount() const
{
    return static_cast<uint32_t>(m_mapChannel.size());
}
