// The media adaptors over the meeting's real device components, made by the container through the
// device module (the other components stay the fakes): the audio device on the fake stream layer,
// the video device on a synthetic camera, and the meeting's render manager drawing what that
// device encoded into a headless window. One smoke run each: the adaptor reaches the component,
// data comes back through the bridge's sinks and notifications, and once the container has
// released the components every adaptor answers "no component".
#include "MediaAdaptorFixture.h"

#include "bridge/media/AudioDataSinkAdaptor.h"
#include "bridge/media/AudioDeviceAdaptor.h"
#include "bridge/media/VideoDeviceAdaptor.h"
#include "bridge/media/VideoRenderManagerAdaptor.h"

#include "fakes/FakeAudioManager.h"
#include "fakes/FakeCamera.h"

#include "WAVDevice/AudioDevice.h"
#include "WAVDevice/VideoDevice.h"
#include "WAVDevice/VideoRenderManager.h"
#include "WVideo/IVideoDataSink.h"
#include "WVideo/RenderState.h"
#include "WVideo/render/HeadlessRenderTarget.h"
#include "modules/ModuleList.h"
#include "platform/camera/SyntheticCamera.h"
#include "waudio/WAudio.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace realmediatest {

using namespace mediatest;

// The stream layer the device's audio engine is made on: one headset that takes 16 and 48 kHz.
std::atomic<fakes::ManagerOnFakes*> g_streams{nullptr};

waudio::CAudioManagerBase* MakeStreams()
{
    auto* made = new fakes::ManagerOnFakes({fakes::FakeSoundDevice{"Headset", 2, 2, {{16000, 1}, {48000, 1}}}});
    g_streams.store(made);
    return made;
}

class RealDevicesTest : public MediaAdaptorTest
{
protected:
    void SetUp() override
    {
        WAudioSetCreateForTesting(&MakeStreams);
        MediaAdaptorTest::SetUp();
    }
    void TearDown() override
    {
        MediaAdaptorTest::TearDown();
        WAudioSetCreateForTesting(nullptr);
        g_streams.store(nullptr);
    }
    // The device module in front of the fakes: its audio device, video devices and render
    // manager are the ones the container makes.
    std::vector<FRAMEWORKSDK::FrameModuleGetter> ComponentModules() const override
    {
        std::vector<FRAMEWORKSDK::FrameModuleGetter> modules = ComponentModuleList();
        modules.erase(std::remove(modules.begin(), modules.end(), &WAVDevice_GetFuncTable), modules.end());
        modules = fakes::FakeModuleFirst(std::move(modules));
        modules.insert(modules.begin(), &WAVDevice_GetFuncTable);
        return modules;
    }

    std::shared_ptr<platform::SyntheticCamera> camera = std::make_shared<platform::SyntheticCamera>();
    kes_fakes::ScopedCameraList cameras{{camera}};
};

// Keeps what the audio sink hands over, with the thread it came on.
class AudioReceiver final : public IAudioDataSinkAdaptor
{
public:
    quint32 onAudioData(const void*, quint32 dataLen, quint64 userData) override
    {
        std::lock_guard lock(mutex);
        blocks.push_back(dataLen);
        users.push_back(userData);
        threads.push_back(std::this_thread::get_id());
        return 0;
    }
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return blocks.size();
    }
    std::mutex mutex;
    std::vector<quint32> blocks;
    std::vector<quint64> users;
    std::vector<std::thread::id> threads;
};

// The encoded frames of a video device, copied as the device's encoder thread hands them over.
class FrameKeeper final : public IVideoDataSinkAdaptor, public IVideoDataSink
{
public:
    struct Frame
    {
        std::vector<uint8_t> bytes;
        bool key = false;
    };
    IVideoDataSink* getVideoDataSink() override { return this; }
    HRESULT OnVideoData(uint64_t userValue, const void* data, uint32_t length, bool keyFrame) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        {
            std::lock_guard lock(m_mutex);
            m_frames.push_back({std::vector<uint8_t>(bytes, bytes + length), keyFrame});
            m_users.push_back(userValue);
        }
        m_more.notify_all();
        return S_OK;
    }
    // From the first key frame on, once `count` frames have come (false when they did not).
    bool WaitForFramesFromKey(size_t count, std::vector<Frame>* out)
    {
        std::unique_lock lock(m_mutex);
        const auto firstKey = [this] {
            return std::find_if(m_frames.begin(), m_frames.end(), [](const Frame& f) { return f.key; });
        };
        if (!m_more.wait_for(lock, std::chrono::seconds(60), [&] {
                const auto key = firstKey();
                return key != m_frames.end() && static_cast<size_t>(m_frames.end() - key) >= count;
            }))
            return false;
        out->assign(firstKey(), m_frames.end());
        return true;
    }
    std::vector<uint64_t> Users()
    {
        std::lock_guard lock(m_mutex);
        return m_users;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_more;
    std::vector<Frame> m_frames;
    std::vector<uint64_t> m_users;
};

class RenderTarget
{
public:
    void onRender(const QVariantMap& info) { notices.push_back(info); }
    std::vector<QVariantMap> notices;
};

// The device's own defaults at 320 x 240, through the object the windows fill.
std::shared_ptr<Video_CapEnc_ParamObj> CaptureAt320x240()
{
    Video_CapEnc_Param record;
    record.capParam.nWidth = 320;
    record.capParam.nHeight = 240;
    auto param = std::make_shared<Video_CapEnc_ParamObj>();
    VideoDeviceAdaptor::Video_CapEnc_ParamToVideo_CapEnc_ParamObj(&record, param);
    return param;
}

TEST_F(RealDevicesTest, AudioDeviceListsStartsAndHandsEncodedCaptureToTheSinkOnItsThread)
{
    Create();
    auto audio = AudioDeviceAdaptor::init();
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(dynamic_cast<av_device::CAudioDevice*>(container.GetAudioDevice()), nullptr);
    EXPECT_EQ(audio->vptr_audioDevice(), container.GetAudioDevice());

    EXPECT_EQ(audio->getCapDevicesCount(), 1);
    EXPECT_EQ(audio->getPlayDevicesCount(), 1);
    QString name;
    EXPECT_EQ(audio->getCapDeviceInfo(0, &name, 0), 0);
    EXPECT_EQ(name, QStringLiteral("Headset"));
    EXPECT_EQ(audio->setCapMute(true), 0);
    bool mute = false;
    EXPECT_EQ(audio->getCapMute(&mute), 0);
    EXPECT_TRUE(mute);
    EXPECT_EQ(audio->setCapMute(false), 0);

    auto receiver = std::make_shared<AudioReceiver>();
    AudioDataSinkAdaptor sink;
    sink.setIAudioDataSinkAdaptor(receiver);
    ASSERT_EQ(audio->addCapDataSink(&sink, 0x100000007ull), 0);
    ASSERT_EQ(audio->startCapture(0), 0);
    fakes::ManagerOnFakes* streams = g_streams.load();
    ASSERT_NE(streams, nullptr);
    ASSERT_TRUE(streams->CaptureOpen());
    // 10 ms blocks on the stream clock; the device encodes 20 ms frames on its worker.
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] {
        streams->AdvanceMs(10);
        return receiver->Count() >= 3;
    }));
    EXPECT_EQ(audio->removeCapDataSink(&sink), 0);
    EXPECT_EQ(audio->stopCapture(), 0);
    {
        std::lock_guard lock(receiver->mutex);
        for (size_t i = 0; i < receiver->blocks.size(); ++i)
        {
            EXPECT_GT(receiver->blocks[i], 0u);
            EXPECT_EQ(receiver->users[i], 0x100000007ull);
            EXPECT_NE(receiver->threads[i], std::this_thread::get_id());
        }
    }

    container.DestroyComponent();
    EXPECT_EQ(audio->getCapDevicesCount(), 0);
    name = QStringLiteral("kept");
    EXPECT_EQ(audio->getCapDeviceInfo(0, &name, 0), 0);
    EXPECT_EQ(name, QStringLiteral("kept"));
}

TEST_F(RealDevicesTest, VideoDeviceNamesTheCameraAndHandsEncodedFramesToTheSink)
{
    Create();
    auto video = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(dynamic_cast<av_device::CVideoDevice*>(container.GetVideoDevice(0)), nullptr);
    EXPECT_EQ(video->videoDevice(), container.GetVideoDevice(0));

    EXPECT_EQ(video->getCapDevicesCount(), 1);
    QString name;
    EXPECT_EQ(video->getCapDeviceInfo(0, &name, 0), 0);
    EXPECT_EQ(name, QString::fromStdString(camera->Info().name));
    EXPECT_GE(video->GetCapDeviceIDByIndex(0), 0);
    EXPECT_EQ(video->GetCapDeviceIDByIndex(1), -1);

    FrameKeeper keeper;
    ASSERT_EQ(video->addDataSink(&keeper, 0x100000009ull), 0);
    const auto param = CaptureAt320x240();
    ASSERT_EQ(video->startCapture(param), 0);
    std::vector<FrameKeeper::Frame> frames;
    EXPECT_TRUE(keeper.WaitForFramesFromKey(3, &frames));
    for (uint64_t user : keeper.Users())
        EXPECT_EQ(user, 0x100000009ull);
    auto running = std::make_shared<Video_CapEnc_ParamObj>();
    EXPECT_EQ(video->getParam(running), 0);
    EXPECT_EQ(running->videoCaptureParamObj->nWidth, 320);
    EXPECT_EQ(running->videoCaptureParamObj->nHeight, 240);
    EXPECT_EQ(video->removeDataSink(&keeper), 0);
    EXPECT_EQ(video->stopCapture(), 0);

    container.DestroyComponent();
    EXPECT_EQ(video->getCapDevicesCount(), 0);
    EXPECT_EQ(video->GetCapDeviceIDByIndex(0), -1);
    EXPECT_EQ(video->stopCapture(), 1);
}

TEST_F(RealDevicesTest, RenderManagerDrawsTheDevicesFramesAndNotifiesTheTargetOnTheMainThread)
{
    Create();
    auto video = VideoDeviceAdaptor::initWithIndex(0);
    auto tile = VideoRenderManagerAdaptor::initForRemoteRenderManager();
    ASSERT_NE(video, nullptr);
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(dynamic_cast<av_device::CVideoRenderManager*>(container.m_pRemoteRenderManager), nullptr);
    EXPECT_EQ(tile->videoRenderManager(), container.m_pRemoteRenderManager);

    // The camera's coded frames, from a key frame on.
    FrameKeeper keeper;
    ASSERT_EQ(video->addDataSink(&keeper, 0), 0);
    ASSERT_EQ(video->startCapture(CaptureAt320x240()), 0);
    std::vector<FrameKeeper::Frame> frames;
    ASSERT_TRUE(keeper.WaitForFramesFromKey(5, &frames));
    EXPECT_EQ(video->removeDataSink(&keeper), 0);
    EXPECT_EQ(video->stopCapture(), 0);

    wvideo::HeadlessRenderTarget window(320, 240);
    auto target = std::make_shared<RenderTarget>();
    quint32 renderId = 0;
    ASSERT_EQ(tile->addRender(static_cast<wvideo::IRenderTarget*>(&window), &renderId, target,
                              MemberCallback(&RenderTarget::onRender)),
              0u);
    EXPECT_NE(renderId, 0u);
    EXPECT_EQ(tile->show(renderId, true), 0);
    for (const FrameKeeper::Frame& frame : frames)
        EXPECT_EQ(tile->write(renderId, frame.bytes.data(), static_cast<qint64>(frame.bytes.size())), 0);

    // The decoder's first picture is announced from the render's thread; the target hears of it
    // on the main thread.
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return !target->notices.empty(); }));
    const QVariantMap& first = target->notices.front();
    EXPECT_EQ(first.value(QStringLiteral("wParam")).toULongLong(), RENDER_NOTIFY_FORMAT);
    EXPECT_EQ(first.value(QStringLiteral("lParam")).toULongLong(), renderId);
    EXPECT_TRUE(first.contains(QStringLiteral("nMsgID")));
    EXPECT_TRUE(first.contains(QStringLiteral("dwReserved")));
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return window.Presents() > 0; }));
    auto state = std::make_shared<VideoRender_StateObj>();
    EXPECT_EQ(tile->getState(renderId, state), 0);
    EXPECT_EQ(state->dwWidth, 320u);
    EXPECT_EQ(state->dwHeight, 240u);
    EXPECT_EQ(tile->removeRender(renderId), 0);

    container.DestroyComponent();
    state = std::make_shared<VideoRender_StateObj>();
    EXPECT_EQ(tile->getState(renderId, state), 0);
    EXPECT_EQ(state->dwWidth, 0u);
    EXPECT_EQ(tile->write(renderId, frames.front().bytes.data(), 1), 0);
}

} // namespace realmediatest
