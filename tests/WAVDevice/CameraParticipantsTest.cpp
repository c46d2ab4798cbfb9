// A meeting where everyone's camera is on: camera participants join the room with their video
// open, each sends its own camera through its own media session, and a viewer that receives
// them all tells their pictures apart by the sender's mark and counts each one's frames in order.
#include "RoomComponentFixture.h"
#include "VideoPatternWindow.h"

#include "WVideo/IVideoRenderManager.h"
#include "platform/camera/SyntheticCamera.h"
#include "testbed/room/CameraParticipants.h"
#include "testbed/room/RoomTestServer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using namespace avmptest;
using testbed::room::CameraParticipants;
using testbed::room::LoopbackParticipant;
using testbed::room::ParticipantRecord;

constexpr uint32_t kViewer = 1002;
constexpr uint32_t kRoomCheckCode = 0x5151;
constexpr std::array<uint32_t, 2> kSenders = {5001, 5002};
constexpr size_t kPicturesEach = 10;

class CameraParticipantsTest : public RoomComponentFixture
{
protected:
    void StopParticipants() override { m_cameras.reset(); }

    std::unique_ptr<CameraParticipants> m_cameras;
};

TEST_F(CameraParticipantsTest, EachSendsItsOwnCameraAndTheViewerTellsThemApart)
{
    const GUID mediaGuid = TestGuid(9);
    m_cameras = std::make_unique<CameraParticipants>(m_room, m_server, m_home.Factory(),
                                                     testbed::room::LoopbackMedia{mediaGuid, kRoomCheckCode, 1},
                                                     platform::CameraList{});
    for (uint32_t sender : kSenders)
    {
        ParticipantRecord record;
        record.userID = sender;
        record.name = "camera" + std::to_string(sender);
        record.displayName = record.name;
        std::string problem;
        ASSERT_TRUE(m_cameras->Add(record, &problem)) << problem;
        // In the room with its video open, so that every client learns of its camera.
        const std::optional<ParticipantRecord> listed = m_room.Record(sender);
        ASSERT_TRUE(listed.has_value()) << sender;
        EXPECT_EQ(listed->videos.count(LoopbackParticipant::kVideoChannel), 1u) << sender;
    }
    EXPECT_EQ(m_cameras->Count(), kSenders.size());
    std::string refused;
    ParticipantRecord again;
    again.userID = kSenders[0];
    EXPECT_FALSE(m_cameras->Add(again, &refused));
    EXPECT_EQ(refused, std::to_string(kSenders[0]) + " is in the room");
    ParticipantRecord wide;
    wide.userID = 70000;
    EXPECT_FALSE(m_cameras->Add(wide, &refused)) << "an id past the mark's 16 bits was taken";
    // Each participant's camera is its own entry of the process's camera list; a refused one
    // took none.
    EXPECT_EQ(platform::ListCameras().size(), kSenders.size());

    // One viewer receives both, each into a window of its own.
    m_server.Control().RegisterLogin(GuidText(9), std::to_string(kViewer), kRoomCheckCode);
    void* made = nullptr;
    ASSERT_EQ(m_home.Factory()->CreateComponent(CLSID_VideoRenderManager, IID_IVideoRenderManager, nullptr, &made),
              S_OK);
    auto* renders = static_cast<IVideoRenderManager*>(made);
    const WBASE_NOTIFY renderNotify = vdtest::IgnoredRenderNotice();
    std::array<vdtest::PatternWindow, kSenders.size()> windows;
    std::array<uint32_t, kSenders.size()> renderIds{};
    for (size_t i = 0; i < kSenders.size(); ++i)
        ASSERT_EQ(renders->AddRender(static_cast<wvideo::IRenderTarget*>(&windows[i]), &renderNotify, &renderIds[i]),
                  S_OK);
    IMultiAVMP* viewer = Create(nullptr, renders);
    ASSERT_NE(viewer, nullptr);
    const WBASE_NOTIFY notify = m_probes[0].Notify();
    ASSERT_EQ(viewer->Login2(mediaGuid, kViewer, kRoomCheckCode, kMediaApp, m_server.AddrLink().c_str(), &notify, false),
              S_OK);
    ASSERT_TRUE(m_probes[0].WaitCount(1));
    ASSERT_EQ(m_probes[0].Results()[0], 1u) << "the viewer was not admitted";
    for (size_t i = 0; i < kSenders.size(); ++i)
        ASSERT_EQ(viewer->StartRecvMedia(kSenders[i], MULTIAV_MEDIATYPE_VIDEO, LoopbackParticipant::kVideoChannel,
                                         static_cast<int32_t>(renderIds[i]), 1),
                  S_OK);
    for (size_t i = 0; i < kSenders.size(); ++i)
    {
        ASSERT_TRUE(windows[i].WaitFor([](const auto& shown) { return shown.size() >= kPicturesEach; }))
            << kSenders[i] << ": " << windows[i].All().size() << " pictures shown";
        // Every picture is its sender's, its frames counted in order.
        int32_t previous = -1;
        for (const vdtest::PatternWindow::Shown& shown : windows[i].All())
        {
            EXPECT_EQ(shown.tag, static_cast<int32_t>(kSenders[i]));
            EXPECT_GT(shown.number, previous) << kSenders[i];
            previous = shown.number;
        }
    }
    for (size_t i = 0; i < kSenders.size(); ++i)
    {
        EXPECT_EQ(viewer->StopRecvMedia(kSenders[i], MULTIAV_MEDIATYPE_VIDEO, LoopbackParticipant::kVideoChannel), S_OK);
        EXPECT_EQ(renders->RemoveRender(renderIds[i]), S_OK);
    }
    renders->Release();

    // Stopping takes them out of the room.
    m_cameras->Stop();
    for (uint32_t sender : kSenders)
        EXPECT_FALSE(m_room.Record(sender).has_value()) << sender;
}

} // namespace
