// The room's loopback participant: it joins the room with video channel 0 open, and whoever
// subscribes to that channel at the room's media server, with the check code the room issued,
// sees the synthetic camera's pattern in order; its camera runs only while someone receives
// the channel; it leaves the room when it stops.
#include "RoomComponentFixture.h"
#include "VideoPatternWindow.h"
#include "fakes/FakeCamera.h"

#include "WVideo/IVideoRenderManager.h"
#include "platform/camera/SyntheticCamera.h"
#include "testbed/room/LoopbackParticipant.h"
#include "testbed/room/RoomPuppet.h"
#include "testbed/room/RoomTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace avmptest;
using testbed::room::LoopbackParticipant;
using testbed::room::ParticipantRecord;

constexpr uint32_t kLoopbackUser = 9001;
constexpr uint32_t kViewer = 1002;
constexpr uint32_t kRoomCheckCode = 0x5150;
// Far longer than a grant's trip to the participant and its camera's start, on a loaded machine.
constexpr auto kCameraSettles = std::chrono::milliseconds(500);

// Whether `holds` is true at some moment within `bound`, looked at every few milliseconds.
bool Within(std::chrono::milliseconds bound, const std::function<bool()>& holds)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!holds())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class LoopbackParticipantTest : public RoomComponentFixture
{
protected:
    void StopParticipants() override { m_loopback.reset(); }

    std::shared_ptr<platform::SyntheticCamera> m_camera = std::make_shared<platform::SyntheticCamera>();
    kes_fakes::ScopedCameraList m_cameras{{m_camera}};
    vdtest::PatternWindow m_window;
    std::unique_ptr<LoopbackParticipant> m_loopback;
};

TEST_F(LoopbackParticipantTest, AViewerAloneInTheRoomSeesTheLoopbackCamera)
{
    ParticipantRecord record;
    record.userID = kLoopbackUser;
    record.name = "loopback";
    record.displayName = "Loopback camera";
    m_loopback = std::make_unique<LoopbackParticipant>(m_room, m_server, record);
    const GUID mediaGuid = TestGuid(7);
    std::string problem;
    ASSERT_TRUE(m_loopback->Start(m_home.Factory(), {mediaGuid, kRoomCheckCode, 1}, &problem)) << problem;

    // In the room with its channel open: a person who joins hears of it.
    const std::optional<ParticipantRecord> listed = m_room.Record(kLoopbackUser);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->videos.count(LoopbackParticipant::kVideoChannel), 1u);
    EXPECT_EQ(listed->videos.at(LoopbackParticipant::kVideoChannel).state, testbed::room::kStateDone);
    ParticipantRecord person;
    person.userID = kViewer;
    person.name = "viewer";
    testbed::room::RoomPuppet viewer = m_room.AddPuppet(person);
    viewer.Join();
    ASSERT_TRUE(viewer.WaitReceived(6602));
    bool heard = false;
    for (const auto& request : viewer.Received())
        heard = heard || (request.id == 6602 && request.text.find(std::to_string(kLoopbackUser)) != std::string::npos);
    EXPECT_TRUE(heard) << "the room's users did not name the loopback participant";

    // Nobody receives its channel yet: its camera is not drawing.
    EXPECT_FALSE(Within(kCameraSettles, [this] { return m_camera->Running() || m_camera->FramesDelivered() > 0; }))
        << "the camera ran with no receiver";

    // The viewer's media processor, admitted with the same check code, subscribes to channel 0.
    m_server.Control().RegisterLogin(GuidText(7), std::to_string(kViewer), kRoomCheckCode);
    void* made = nullptr;
    ASSERT_EQ(m_home.Factory()->CreateComponent(CLSID_VideoRenderManager, IID_IVideoRenderManager, nullptr, &made),
              S_OK);
    auto* renders = static_cast<IVideoRenderManager*>(made);
    const WBASE_NOTIFY renderNotify = vdtest::IgnoredRenderNotice();
    uint32_t renderId = 0;
    ASSERT_EQ(renders->AddRender(static_cast<wvideo::IRenderTarget*>(&m_window), &renderNotify, &renderId), S_OK);
    IMultiAVMP* subscriber = Create(nullptr, renders);
    ASSERT_NE(subscriber, nullptr);
    const WBASE_NOTIFY notify = m_probes[0].Notify();
    ASSERT_EQ(subscriber->Login2(mediaGuid, kViewer, kRoomCheckCode, kMediaApp, m_server.AddrLink().c_str(), &notify,
                                 false),
              S_OK);
    ASSERT_TRUE(m_probes[0].WaitCount(1));
    ASSERT_EQ(m_probes[0].Results()[0], 1u) << "the viewer was not admitted";
    ASSERT_EQ(subscriber->StartRecvMedia(kLoopbackUser, MULTIAV_MEDIATYPE_VIDEO, LoopbackParticipant::kVideoChannel,
                                         static_cast<int32_t>(renderId), 1),
              S_OK);
    ASSERT_TRUE(m_window.WaitFor([](const auto& shown) { return shown.size() >= 15; }))
        << m_window.All().size() << " pictures shown";
    const double worst = vdtest::ExpectInOrderNearPattern(m_window.All());
    RecordProperty("worst_psnr_db", std::to_string(worst));

    EXPECT_TRUE(m_camera->Running());

    // The last receiver gone, the camera stops and its frame count stays still.
    EXPECT_EQ(subscriber->StopRecvMedia(kLoopbackUser, MULTIAV_MEDIATYPE_VIDEO, LoopbackParticipant::kVideoChannel),
              S_OK);
    ASSERT_TRUE(Within(std::chrono::seconds(10), [this] { return !m_camera->Running(); }))
        << "the camera still runs with no receiver";
    const uint64_t stoppedAt = m_camera->FramesDelivered();
    EXPECT_FALSE(Within(kCameraSettles, [&] { return m_camera->FramesDelivered() != stoppedAt; }));
    EXPECT_EQ(renders->RemoveRender(renderId), S_OK);
    renders->Release();

    // Stopping takes it out of the room.
    m_loopback->Stop();
    EXPECT_FALSE(m_room.Record(kLoopbackUser).has_value());
}

} // namespace
