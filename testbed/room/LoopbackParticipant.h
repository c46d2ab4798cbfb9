// A participant who is always in the room, so that a person trying the client alone sees remote
// video: a scripted participant of the room server with video channel 0 open, whose picture is
// a camera of the process's camera list (camera 0 unless told another; the program puts
// synthetic cameras there), captured
// and encoded by a video device component and published on that channel by a media processor
// component to the room's media server. The media server admits it with the check code the
// room issued for its media block, registered for this participant's own user id, and grants it
// the channel while anyone receives it: with no receiver the camera is stopped.
#pragma once

#include "testbed/room/RoomParticipant.h"

#include "frameclient/IComponentFactory.h"
#include "framework/FrameGuid.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class IMultiAVMP;
class IVideoDevice;
class ISessionManager2;

namespace testbed::media {
class MediaTestServer;
}

namespace testbed::room {

class RoomTestServer;

// Where the participant publishes: the room's media server and the values of its media block.
struct LoopbackMedia
{
    GUID guid{};            // the room's media id (the block's Guid)
    uint32_t checkCode = 0; // the check code the room issued for the block
    int32_t sessionType = 1; // 0 TCP, 1 UDP, 2 reliable UDP
};

class LoopbackParticipant
{
public:
    static constexpr uint8_t kVideoChannel = 0;

    // `record` names the participant (its user id must be no account's); channel 0 is added.
    // It captures from entry `cameraIndex` of the camera list.
    LoopbackParticipant(RoomTestServer& room, media::MediaTestServer& media, ParticipantRecord record,
                        int32_t cameraIndex = 0);
    ~LoopbackParticipant();
    LoopbackParticipant(const LoopbackParticipant&) = delete;
    LoopbackParticipant& operator=(const LoopbackParticipant&) = delete;

    // Makes its components through the factory, logs in at the media server, joins the room and
    // publishes. False, with the reason in `problem`, when a step fails; Stop then undoes the rest.
    bool Start(IComponentFactory* factory, const LoopbackMedia& media, std::string* problem = nullptr);
    // Stops publishing, leaves the room and releases its components.
    void Stop();

    uint32_t UserID() const { return m_record.userID; }
    // The stream id of its video device, 0 before Start.
    uint32_t StreamID() const;

private:
    static bool OnMediaNotify(uint32_t msgID, void* result, uint64_t, uint32_t, void* user);
    bool Fail(std::string* problem, const std::string& what);

    RoomTestServer& m_room;
    media::MediaTestServer& m_media;
    ParticipantRecord m_record;
    const int32_t m_cameraIndex;
    bool m_joined = false;
    ISessionManager2* m_sessions = nullptr;
    IVideoDevice* m_camera = nullptr;
    IMultiAVMP* m_publisher = nullptr;

    std::mutex m_loginMutex;
    std::condition_variable m_loginChanged;
    bool m_loginHeard = false; // under m_loginMutex
    bool m_loggedIn = false;   // under m_loginMutex
};

} // namespace testbed::room
