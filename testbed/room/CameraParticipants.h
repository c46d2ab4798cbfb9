// A meeting where everyone's camera is on: participants of the room each sending a camera of
// their own, each a loopback participant (its own components and media session) whose camera
// is a synthetic one marked with the participant's user id and every frame's capture time, so
// that a receiver tells their frames apart, counts them and times them. Like the loopback
// participant's, each camera runs only while someone receives it, at the size and rate the
// automatic profile takes from the viewers.
//
// It answers for the process's camera list while it lives: the cameras given first (the
// loopback participant's), then one per participant in the order they joined. A participant
// stays until Stop: its camera's place in the list must not move under a running capture.
#pragma once

#include "testbed/room/LoopbackParticipant.h"

#include "platform/camera/Camera.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testbed::room {

class CameraParticipants
{
public:
    // Most participants one room may hold: a driver of the server cannot make it hold cameras,
    // sessions and encoders without bound.
    static constexpr size_t kMaxCameras = 64;

    CameraParticipants(RoomTestServer& room, media::MediaTestServer& media, IComponentFactory* factory,
                       LoopbackMedia mediaValues, platform::CameraList first);
    ~CameraParticipants(); // Stop, and the machine's camera list back
    CameraParticipants(const CameraParticipants&) = delete;
    CameraParticipants& operator=(const CameraParticipants&) = delete;

    // Adds a participant with its camera and lets it join; false, with the reason in `problem`,
    // when kMaxCameras were added (started or not), the id is taken or a step of the start
    // failed. The user id must fit the
    // mark's sixteen bits.
    bool Add(const ParticipantRecord& record, std::string* problem = nullptr);
    size_t Count() const;
    // They leave and their cameras stop.
    void Stop();

private:
    platform::CameraList Cameras() const;

    RoomTestServer& m_room;
    media::MediaTestServer& m_media;
    IComponentFactory* const m_factory;
    const LoopbackMedia m_mediaValues;
    mutable std::mutex m_camerasMutex; // the list is read on capture threads
    platform::CameraList m_cameras;
    const size_t m_firstCameras;
    std::vector<std::unique_ptr<LoopbackParticipant>> m_participants; // Add and Stop: one thread
};

} // namespace testbed::room
