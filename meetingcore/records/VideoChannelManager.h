// One participant's cameras: each a video channel with a one-byte id, kept in id order.
// Embedded in every participant record and copied with it.
#pragma once

#include "meetingcore/records/VideoChannel.h"

#include <cstdint>
#include <map>
#include <string>

// Where ClearStateDone announces that a channel closed; the conference message writer of the
// data container implements it.
class IVideoStateWriter
{
public:
    virtual void WriteUserVideoState(uint32_t userID, uint8_t channelID, uint8_t state) = 0;

protected:
    ~IVideoStateWriter() = default;
};

class CVideoChannelManager
{
public:
    using ChannelMap = VideoChannelMap;
    static constexpr uint8_t STATE_DONE = 2;
    static constexpr uint8_t kNoChannelState = 255;

    CVideoChannelManager() = default;
    CVideoChannelManager(const CVideoChannelManager&) = default;
    CVideoChannelManager& operator=(const CVideoChannelManager&) = default;
    CVideoChannelManager(CVideoChannelManager&&) = default;
    CVideoChannelManager& operator=(CVideoChannelManager&&) = default;
    virtual ~CVideoChannelManager();

    bool IsRecvVideo(uint8_t id) const;
    bool IsRecvVideo() const;
    // Inserts, or overwrites the entry of the same id.
    void AddChannel(const VideoChannel& channel);
    bool RemoveChannel(uint8_t id);
    int Clear();
    // Tells the room that every sending channel is closed; the local states stay. Nothing is
    // sent without a writer.
    void ClearStateDone(uint32_t userID, IVideoStateWriter* writer) const;
    // Overwrites an existing entry only.
    bool ModifyChannel(uint8_t id, const VideoChannel& channel);
    bool GetChannel(uint8_t id, VideoChannel& channel) const;
    uint8_t GetChannelState(uint8_t id) const; // kNoChannelState when absent
    bool SetChannelState(uint8_t id, uint8_t state);
    bool SetChannelDevIndex(uint8_t id, int32_t index);
    bool HasStateDone() const;
    uint32_t GetChannelCount() const;
    ChannelMap* GetChannelMap() { return &m_mapChannel; }
    const ChannelMap* GetChannelMap() const { return &m_mapChannel; }

    // The user's current virtual device; the application's channel adaptor reads and sets it.
    int32_t m_nCurVirtualDev = -1;

private:
    VideoChannel* Find(uint8_t id);
    const VideoChannel* Find(uint8_t id) const;

    ChannelMap m_mapChannel;
};
