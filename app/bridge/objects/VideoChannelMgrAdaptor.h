// One participant's video channels as the windows see them: a wrapper over a copy of the
// participant's CVideoChannelManager, which the adaptor owns from the moment it is handed over.
// The meeting window, the participant panel and the video tiles ask it for the channel map, the
// channel count and single channels, as VideoChannelObj copies.
//
// Without a manager every method does nothing and answers false, 0, null, -1 for the virtual
// device and 255 for a channel state (what the manager answers for a channel it does not hold).
// Main thread only.
#pragma once

#include "bridge/objects/ChannelObjects.h"
#include "meetingcore/records/VideoChannelManager.h"

#include <QtGlobal>

#include <memory>
#include <optional>

class VideoChannelMgrAdaptor
{
public:
    VideoChannelMgrAdaptor();
    ~VideoChannelMgrAdaptor();
    VideoChannelMgrAdaptor(const VideoChannelMgrAdaptor&) = delete;
    VideoChannelMgrAdaptor& operator=(const VideoChannelMgrAdaptor&) = delete;

    // The manager held, or null; it stays the adaptor's.
    CVideoChannelManager* videoChannelManager() const { return m_videoChannelManager.get(); }
    // Takes the manager over; a manager held before is freed.
    void setVideoChannelManager(std::unique_ptr<CVideoChannelManager> manager);

    bool isRecvVideo(quint8 id) const;
    // Whether any channel's video is being received.
    bool isRecvVideo() const;
    // Adds the converted channel under its id, replacing a channel of that id; a null object
    // adds nothing.
    void addChannel(const std::shared_ptr<VideoChannelObj>& channel);
    void rmvChannel(quint8 id);
    // Does nothing.
    void operateAllChannel(int operation);
    void clear();
    // Announces through the writer that each sending channel of the user closed; the states
    // stay. Nothing is sent without a writer (the conference message writer of the container).
    void clearStateDone(quint64 userID, IVideoStateWriter* writer = nullptr);
    // Replaces the channel of that id with the converted object; false when there is none, and
    // false without change for a null object.
    bool motifyChannel(quint8 id, const std::shared_ptr<VideoChannelObj>& channel);
    // Fills the object from the channel of that id (from an empty channel when there is none,
    // then false).
    bool getChannel(quint8 id, const std::shared_ptr<VideoChannelObj>& channel) const;
    quint8 getChannelState(quint8 id) const;
    bool setChannelState(quint8 id, quint8 state);
    bool setChannelDevIndex(quint8 id, int index);
    // Whether any channel is in the done (sending) state.
    bool hasStateDone() const;
    quint64 getChannelCount() const;
    void setCurVirtualDev(int device);
    int getCurVirtualDev() const;
    // A new map of copies of every channel; none without a manager.
    std::optional<VideoChannelObjMap> getChannelMap() const;
    // Whether the participant has at least one video channel.
    bool hasVideo() const;

private:
    std::unique_ptr<CVideoChannelManager> m_videoChannelManager;
};
