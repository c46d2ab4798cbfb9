// The component fixture with the loopback room server beside the media server, holding room 101
// with its token, and the video device's stand-in for the sound streams: the ground on which the
// room's own participants (the loopback camera, camera participants) send to a viewer.
#pragma once

#include "ComponentHarness.h"
#include "VideoDeviceHarness.h"

#include "testbed/room/RoomTestServer.h"

#include <gtest/gtest.h>

namespace avmptest {

class RoomComponentFixture : public ComponentFixture
{
protected:
    static constexpr uint16_t kRoomApp = 12;

    void SetUp() override
    {
        WAudioSetCreateForTesting(&vdtest::MakeVideoDeviceAudio);
        ComponentFixture::SetUp();
    }
    void StartMoreServers() override
    {
        ASSERT_TRUE(m_room.Start(m_home.Factory(), kRoomApp));
        testbed::room::MeetingRoom room;
        room.roomID = 101;
        room.token = "room-token";
        m_room.SetRoom(room);
    }
    void StopMoreServers() override
    {
        // The participants leave before the room they joined goes.
        StopParticipants();
        m_room.Stop();
    }
    void TearDown() override
    {
        ComponentFixture::TearDown();
        WAudioSetCreateForTesting(nullptr);
    }

    virtual void StopParticipants() = 0;

    testbed::room::RoomTestServer m_room;
};

} // namespace avmptest
