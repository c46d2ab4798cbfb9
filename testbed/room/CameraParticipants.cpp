/*
 * Fills a room with participants that each send a synthetic camera of their own. Add puts a camera
 * in the shared list, then starts a loopback participant that refers to it by its index in that
 * list. The platform reads the list through the lister set in the constructor, so m_camerasMutex
 * guards it, while m_participants has no lock.
 */
#include "testbed/room/CameraParticipants.h"

#include "testbed/room/RoomTestServer.h"

#include "platform/camera/SyntheticCamera.h"

#include <utility>

namespace testbed::room {

CameraParticipants::CameraParticipants(RoomTestServer& room, media::MediaTestServer& media,
                                       IComponentFactory* factory, LoopbackMedia mediaValues,
                                       platform::CameraList first)
    : m_room(room), m_media(media), m_factory(factory), m_mediaValues(mediaValues), m_cameras(std::move(first)),
      m_firstCameras(m_cameras.size())
{
    // The lister captures this, so the destructor has to take it back before the object goes.
    platform::SetCameraLister([this] { return Cameras(); });
}

CameraParticipants::~CameraParticipants()
{
    // Participants stop while the lister is still in place, so a capture that is running down can
    // still look up its camera.
    Stop();
    platform::SetCameraLister(nullptr);
}

platform::CameraList CameraParticipants::Cameras() const
{
    std::lock_guard lock(m_camerasMutex);
    return m_cameras;
}

size_t CameraParticipants::Count() const
{
    return m_participants.size();
}

bool CameraParticipants::Add(const ParticipantRecord& record, std::string* problem)
{
    const auto refuse = [problem](const std::string& why) {
        if (problem)
            *problem = why;
        return false;
    };
    if (record.userID == 0 || record.userID > UINT16_MAX)
        return refuse("a camera participant's id must fit 16 bits");
    if (m_room.Record(record.userID))
        return refuse(std::to_string(record.userID) + " is in the room");
    int32_t index = 0;
    {
        // The lock ends with this block, before Start: a login may take many seconds, and capture
        // threads need the list meanwhile.
        std::lock_guard lock(m_camerasMutex);
        // Counts cameras, not participants, so failed starts use up places too: with 1 first
        // camera, a list of 65 refuses the next.
        if (m_cameras.size() - m_firstCameras >= kMaxCameras)
            return refuse("too many cameras");
        // Taken before the push, so it is the new camera's own place: with 1 first camera, the
        // first participant added gets index 1.
        index = static_cast<int32_t>(m_cameras.size());
        platform::CameraInfo info{"synthetic:" + std::to_string(record.userID), record.displayName + " camera",
                                  "test pattern marked with the participant"};
        m_cameras.push_back(std::make_shared<platform::SyntheticCamera>(std::move(info), std::vector<platform::CameraSize>{},
                                                                        nullptr, static_cast<uint16_t>(record.userID)));
    }
    // The camera keeps its place even when its participant fails to start: the places after it
    // stay those of their participants.
    auto participant = std::make_unique<LoopbackParticipant>(m_room, m_media, record, index);
    if (!participant->Start(m_factory, m_mediaValues, problem))
        return false;
    m_participants.push_back(std::move(participant));
    return true;
}

void CameraParticipants::Stop()
{
    for (auto& participant : m_participants)
        participant->Stop();
    m_participants.clear();
}

} // namespace testbed::room
