// The audio data sink against the fake audio device: blocks reach the receiver on the device's
// audio thread with their bytes, the receiver's answer is the sink's, and once the receiver is
// released, or the adaptor is gone while the device still holds its sink, the sink answers 0 and
// calls nobody (the retired sink stays valid for the device).
#include "MediaAdaptorFixture.h"

#include "bridge/media/AudioDataSinkAdaptor.h"
#include "bridge/media/AudioDeviceAdaptor.h"

#include "fakes/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace audiosinktest {

using namespace mediatest;

class BlockRecorder final : public IAudioDataSinkAdaptor
{
public:
    quint32 onAudioData(const void* data, quint32 dataLen, quint64 userData) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto* bytes = static_cast<const uint8_t*>(data);
        blocks.emplace_back(bytes, bytes + dataLen);
        users.push_back(userData);
        threads.push_back(std::this_thread::get_id());
        return 9;
    }
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<quint64> users;
    std::vector<std::thread::id> threads;
};

class AudioDataSinkAdaptorTest : public MediaAdaptorTest
{
protected:
    fakes::FakeAudioDevice* Device() { return dynamic_cast<fakes::FakeAudioDevice*>(container.GetAudioDevice()); }
};

TEST_F(AudioDataSinkAdaptorTest, BlocksReachTheReceiverOnTheAudioThreadUntilItIsReleased)
{
    Create();
    auto device = AudioDeviceAdaptor::init();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(Device(), nullptr);
    auto receiver = std::make_shared<BlockRecorder>();
    AudioDataSinkAdaptor sink;
    sink.setIAudioDataSinkAdaptor(receiver);
    ASSERT_EQ(device->addPlayDataSink(&sink, 0x100000003ull), 0);

    Device()->PlayOnOwnThread({{1, 2, 3}, {4, 5}});
    EXPECT_EQ(receiver->blocks, (std::vector<std::vector<uint8_t>>{{1, 2, 3}, {4, 5}}));
    EXPECT_EQ(receiver->users, (std::vector<quint64>{0x100000003ull, 0x100000003ull}));
    ASSERT_EQ(receiver->threads.size(), 2u);
    EXPECT_NE(receiver->threads[0], std::this_thread::get_id());
    // The receiver's answer is the sink's.
    const uint8_t byte = 7;
    EXPECT_EQ(sink.getAudioDataSinkPtr()->OnAudioData(&byte, 1, 0), 9);

    std::weak_ptr<BlockRecorder> gone = receiver;
    receiver.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(sink.getAudioDataSinkPtr()->OnAudioData(&byte, 1, 0), 0);
    Device()->PlayOnOwnThread({{6}});
    device->removePlayDataSink(&sink);
}

TEST_F(AudioDataSinkAdaptorTest, ASinkTheDeviceStillHoldsOutlivesItsAdaptorAndCallsNobody)
{
    Create();
    auto device = AudioDeviceAdaptor::init();
    ASSERT_NE(device, nullptr);
    auto receiver = std::make_shared<BlockRecorder>();
    IAudioDataSink* core = nullptr;
    const size_t retired = RetiredNotifyCount();
    {
        AudioDataSinkAdaptor sink;
        sink.setIAudioDataSinkAdaptor(receiver);
        core = sink.getAudioDataSinkPtr();
        ASSERT_EQ(device->addPlayDataSink(&sink, 1), 0);
    }
    EXPECT_EQ(RetiredNotifyCount(), retired + 1);
    Device()->PlayOnOwnThread({{1, 2, 3}});
    EXPECT_TRUE(receiver->blocks.empty());
    const uint8_t byte = 7;
    EXPECT_EQ(core->OnAudioData(&byte, 1, 0), 0);
}

} // namespace audiosinktest
