// The audio device adaptor against the fake audio device: every method's operation and
// arguments as the fake records them, the answers written through the out-arguments (names as
// UTF-8 of at most 255 bytes, the capture input type's low half in and the answer
// zero-extended, the playback format copied field by field), the results widened with their
// sign, and, once the container has released the device, 0 from every method with the
// out-arguments untouched and the released device not called.
#include "MediaAdaptorFixture.h"

#include "bridge/media/AudioDataSinkAdaptor.h"
#include "bridge/media/AudioDeviceAdaptor.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <functional>

namespace audiodevicetest {

using namespace mediatest;

// What the methods write through their out-arguments; each test starts from sentinels.
struct Outs
{
    // The answers checked in this file are never negative, so a field still at -5 after a call
    // shows that nothing was written to it.
    int a = -5, b = -5, c = -5;
    bool on = false;
    // Bit 32 is set on purpose: the device must be handed only 5, and the answer written back must
    // clear the upper half as well.
    quint64 inputType = 0x100000005ull;
    QString name = QStringLiteral("untouched");
    char param[4] = {1, 2, 3, 4};
};

// One adaptor call with what it should cause. `op` is the trace label and also the key under which
// a test makes that operation fail, so it has to match the operation's name in the log without its
// "AudioDevice." prefix.
struct Row
{
    const char* op;
    // The result is converted to 64 bits here, so the type a method returns matters: E_FAIL from a
    // signed result arrives as -2147467259, while an unsigned 32-bit one would arrive as
    // 2147500037.
    std::function<qint64(AudioDeviceAdaptor&, Outs&)> call;
    Calls logged;
};

// SetUp only fills in settings and leaves Create() to each test, because a test may still change
// names, results or failures before the device is made.
class AudioDeviceAdaptorTest : public MediaAdaptorTest
{
protected:
    void SetUp() override
    {
        MediaAdaptorTest::SetUp();
        components.settings.audio.recordQueries = true;
        // Two names, so that index 1 in the encoder calls exists and the count of 2 can be
        // checked.
        components.settings.audio.encoderNames = {L"Opus", L"G.711"};
        // The top bit is set so that a sign extension would show: 0xFFFFFFF0 must not come back as
        // 0xFFFFFFFFFFFFFFF0.
        components.settings.audio.capInputType = 0xFFFFFFF0u;
        components.settings.audio.capEnergy = 33;
    }

    // Builds the table anew on each call and touches no device, so it may be used before Create().
    // Some lambdas hold `this` for the sink and the clock, so the rows must not outlive the
    // fixture. The three counts, addSource, sourceIsExist and getPlayDataFormat have no row and
    // are checked by hand in the tests that follow.
    std::vector<Row> Rows()
    {
        using A = AudioDeviceAdaptor;
        // The name rows pass 3 or 0 as the last argument, yet the device is asked for 256, so the
        // caller's length does not reach it. StartCapture logs two calls because the adaptor stops
        // a running capture first. The rows that add the sink come before those that remove it, so
        // a full pass leaves it registered nowhere.
        return {
            {"GetCapDeviceInfo", [](A& a, Outs& o) { return a.getCapDeviceInfo(1, &o.name, 3); },
             {"AudioDevice.GetCapDeviceInfo(1,256)"}},
            {"GetPlayDeviceInfo", [](A& a, Outs& o) { return a.getPlayDeviceInfo(0, &o.name, 3); },
             {"AudioDevice.GetPlayDeviceInfo(0,256)"}},
            {"GetEncoderInfo", [](A& a, Outs& o) { return a.getEncoderInfo(1, &o.a, &o.b, &o.name, 0); },
             {"AudioDevice.GetEncoderInfo(1,256)"}},
            {"StartCapture", [](A& a, Outs&) { return a.startCapture(3); },
             {"AudioDevice.StopCapture()", "AudioDevice.StartCapture(3)"}},
            {"StopCapture", [](A& a, Outs&) { return a.stopCapture(); }, {"AudioDevice.StopCapture()"}},
            {"StartPlay", [](A& a, Outs&) { return a.startPlay(2); }, {"AudioDevice.StartPlay(2)"}},
            {"StopPlay", [](A& a, Outs&) { return a.stopPlay(); }, {"AudioDevice.StopPlay()"}},
            {"AddCapDataSink", [this](A& a, Outs&) { return a.addCapDataSink(&m_sink, 0x100000009ull); },
             {"AudioDevice.AddCapDataSink(ptr,4294967305)"}},
            {"RemoveCapDataSink", [this](A& a, Outs&) { return a.removeCapDataSink(&m_sink); },
             {"AudioDevice.RemoveCapDataSink(ptr)"}},
            {"AddPlayDataSink", [this](A& a, Outs&) { return a.addPlayDataSink(&m_sink, 4); },
             {"AudioDevice.AddPlayDataSink(ptr,4)"}},
            {"RemovePlayDataSink", [this](A& a, Outs&) { return a.removePlayDataSink(&m_sink); },
             {"AudioDevice.RemovePlayDataSink(ptr)"}},
            {"SetParam",
             [](A& a, Outs&) {
                 // The log shows 32000, not an address, so the pointer must lead to four readable
                 // bytes during the call. The length 4 is the size of this int32_t.
                 int32_t value = 32000;
                 return a.setParam(4117, &value, 4);
             },
             {"AudioDevice.SetParam(4117,32000,4)"}},
            {"GetParam", [](A& a, Outs& o) { return a.getParam(4117, o.param, 4); }, {"AudioDevice.GetParam(4117,4)"}},
            {"SetSyncTime", [this](A& a, Outs&) { return a.setSyncTime(5, &m_clock); },
             {"AudioDevice.SetSyncTime(5,ptr)"}},
            {"RemoveSource", [](A& a, Outs&) { return a.removeSource(5); }, {"AudioDevice.RemoveSource(5)"}},
            {"WriteSource",
             [](A& a, Outs&) {
                 // Only the source and the length are logged, so the row proves that 3 is passed
                 // on but does not compare the bytes.
                 const char bytes[3] = {1, 2, 3};
                 return a.writeSource(6, bytes, 3);
             },
             {"AudioDevice.WriteSource(6,3)"}},
            {"SetSourceVolume", [](A& a, Outs&) { return a.setSourceVolume(6, 40); },
             {"AudioDevice.SetSourceVolume(6,40)"}},
            {"GetSourceVolume", [](A& a, Outs& o) { return a.getSourceVolume(6, &o.a, &o.b, &o.c); },
             {"AudioDevice.GetSourceVolume(6)"}},
            {"GetSourceEnergy", [](A& a, Outs& o) { return a.getSourceEnergy(6, &o.a, &o.b, &o.c); },
             {"AudioDevice.GetSourceEnergy(6)"}},
            {"GetCapEnergy", [](A& a, Outs& o) { return a.getCapEnergy(&o.a, &o.b, &o.c); },
             {"AudioDevice.GetCapEnergy()"}},
            {"GetPlayEnergy", [](A& a, Outs& o) { return a.getPlayEnergy(&o.a, &o.b, &o.c); },
             {"AudioDevice.GetPlayEnergy()"}},
            {"SetCapVolume", [](A& a, Outs&) { return a.setCapVolume(60); }, {"AudioDevice.SetCapVolume(60)"}},
            {"GetCapVolume", [](A& a, Outs& o) { return a.getCapVolume(&o.a, &o.b, &o.c); },
             {"AudioDevice.GetCapVolume()"}},
            {"SetPlayVolume", [](A& a, Outs&) { return a.setPlayVolume(70); }, {"AudioDevice.SetPlayVolume(70)"}},
            {"GetPlayVolume", [](A& a, Outs& o) { return a.getPlayVolume(&o.a, &o.b, &o.c); },
             {"AudioDevice.GetPlayVolume()"}},
            {"SetCapMute", [](A& a, Outs&) { return a.setCapMute(true); }, {"AudioDevice.SetCapMute(true)"}},
            {"GetCapMute", [](A& a, Outs& o) { return a.getCapMute(&o.on); }, {"AudioDevice.GetCapMute()"}},
            {"SetPlayMute", [](A& a, Outs&) { return a.setPlayMute(false); }, {"AudioDevice.SetPlayMute(false)"}},
            {"GetPlayMute", [](A& a, Outs& o) { return a.getPlayMute(&o.on); }, {"AudioDevice.GetPlayMute()"}},
            {"SetCapInputType", [](A& a, Outs&) { return a.setCapInputType(0xFFFFFFFFu); },
             {"AudioDevice.SetCapInputType(4294967295)"}},
            {"GetCapInputType", [](A& a, Outs& o) { return a.getCapInputType(&o.inputType); },
             {"AudioDevice.GetCapInputType(5)"}},
            {"SetPlayLocal", [](A& a, Outs&) { return a.setPlayLocal(true); }, {"AudioDevice.SetPlayLocal(true)"}},
            {"GetPlayLocal", [](A& a, Outs& o) { return a.getPlayLocal(&o.on); }, {"AudioDevice.GetPlayLocal()"}},
            {"SetPlaySoftMute", [](A& a, Outs&) { return a.setPlaySoftMute(true); },
             {"AudioDevice.SetPlaySoftMute(true)"}},
            {"GetPlaySoftMute", [](A& a, Outs& o) { return a.getPlaySoftMute(&o.on); },
             {"AudioDevice.GetPlaySoftMute()"}},
            {"SetAudioEngine", [](A& a, Outs&) { return a.setAudioEngine(2); }, {"AudioDevice.SetAudioEngine(2)"}},
            {"StartAudioDevice", [](A& a, Outs&) { return a.startAudioDevice(1, 0); },
             {"AudioDevice.StartAudioDevice(1,0)"}},
            {"StopAudioDevice", [](A& a, Outs&) { return a.stopAudioDevice(); }, {"AudioDevice.StopAudioDevice()"}},
            {"UpdateAudioDevice", [](A& a, Outs&) { return a.audioDeviceChanged(); },
             {"AudioDevice.UpdateAudioDevice()"}},
        };
    }

    // Shared by the four sink rows. The log writes "ptr" for it, since an address would differ
    // from run to run.
    AudioDataSinkAdaptor m_sink;
    ClockObject m_clock;
};

TEST_F(AudioDeviceAdaptorTest, EachMethodCallsItsOperationWithItsArguments)
{
    Create();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(adaptor, nullptr);
    // The adaptor works on the container's own device, which is why the container's release of it
    // matters in the last test.
    EXPECT_EQ(adaptor->vptr_audioDevice(), container.GetAudioDevice());
    for (const Row& row : Rows())
    {
        SCOPED_TRACE(row.op);
        // Cleared for each row, so that the comparison is exact: an extra call, a missing one or a
        // changed order fails the row that caused it.
        components.log.Clear();
        Outs outs;
        EXPECT_EQ(row.call(*adaptor, outs), 0);
        EXPECT_EQ(components.log.Calls(), row.logged);
    }
}

TEST_F(AudioDeviceAdaptorTest, TheDevicesResultsComeBackWidenedWithTheirSign)
{
    // The failures are keyed by operation and set before Create().
    for (const Row& row : Rows())
        components.settings.results["AudioDevice"][row.op] = E_FAIL;
    // startCapture calls StopCapture before StartCapture. Leaving StopCapture successful makes the
    // failure seen in the StartCapture row that of StartCapture itself.
    components.settings.results["AudioDevice"]["StopCapture"] = S_OK;
    Create();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(adaptor, nullptr);
    for (const Row& row : Rows())
    {
        // Its result was set back to S_OK above, so this row would answer 0 and not the failure
        // expected below.
        if (std::string(row.op) == "StopCapture")
            continue;
        SCOPED_TRACE(row.op);
        Outs outs;
        // The inner cast makes the value negative before it is widened. Without it the expected
        // number would be 2147500037.
        EXPECT_EQ(row.call(*adaptor, outs), static_cast<qint64>(static_cast<int32_t>(0x80004005u)));
    }
}

TEST_F(AudioDeviceAdaptorTest, TheDevicesAnswersReachTheOutArguments)
{
    components.settings.audio.capNames = {L"Mic 0", L"Mikrofon \u00fc"};
    // The numbers agree with each other: 1 channel of 16 bits gives blocks of 2 bytes, and 48000
    // of them a second give 96000 bytes.
    components.settings.audio.playFormat = WaveFormatEx{1, 1, 48000, 96000, 2, 16, 0};
    Create();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(adaptor, nullptr);
    EXPECT_EQ(adaptor->getCapDevicesCount(), 2);
    EXPECT_EQ(adaptor->getPlayDevicesCount(), 2);
    EXPECT_EQ(adaptor->getEncoderCount(), 2);

    Outs outs;
    // The length passed is 0 and the whole name is still expected, so that argument does not limit
    // the text.
    adaptor->getCapDeviceInfo(1, &outs.name, 0);
    EXPECT_EQ(outs.name, QString::fromUtf8("Mikrofon \u00fc"));
    // The text still holds the microphone's name here, so the next check also shows that it is
    // replaced and not added to.
    adaptor->getEncoderInfo(1, &outs.a, &outs.b, &outs.name, 0);
    EXPECT_EQ(outs.name, QStringLiteral("G.711"));
    EXPECT_EQ(outs.a, 101);
    EXPECT_EQ(outs.b, 32000);
    adaptor->getCapEnergy(&outs.a, &outs.b, &outs.c);
    EXPECT_EQ((std::vector<int>{outs.a, outs.b, outs.c}), (std::vector<int>{33, 100, 0}));
    adaptor->getPlayVolume(&outs.a, &outs.b, &outs.c);
    EXPECT_EQ((std::vector<int>{outs.a, outs.b, outs.c}), (std::vector<int>{7, 100, 1}));
    // `on` starts as false, so only a write by the call can make it true.
    adaptor->getCapMute(&outs.on);
    EXPECT_TRUE(outs.on);
    // The low half goes in (the fake recorded 5 above); the answer comes back zero-extended.
    adaptor->getCapInputType(&outs.inputType);
    // Keeping the old upper half would give 0x1FFFFFFF0, and extending the sign
    // 0xFFFFFFFFFFFFFFF0.
    EXPECT_EQ(outs.inputType, 0xFFFFFFF0ull);

    // The device is handed a zeroed record, whose fields reach the object unchanged.
    components.log.Clear();
    auto format = std::make_shared<WaveFormatExObj>();
    EXPECT_EQ(adaptor->getPlayDataFormat(format), 0);
    EXPECT_EQ(components.log.Calls(), Calls{"AudioDevice.GetPlayDataFormat(0)"});
    EXPECT_EQ(format->wFormatTag, 1);
    EXPECT_EQ(format->nChannels, 1);
    EXPECT_EQ(format->nSamplesPerSec, 48000u);
    EXPECT_EQ(format->nAvgBytesPerSec, 96000u);
    EXPECT_EQ(format->nBlockAlign, 2);
    EXPECT_EQ(format->wBitsPerSample, 16);
    EXPECT_EQ(format->cbSize, 0);

    // 0 is what addSource answers without a device, so a real source must have another number.
    const quint32 source = adaptor->addSource();
    EXPECT_NE(source, 0u);
    EXPECT_TRUE(adaptor->sourceIsExist(source));
    // An id that was not handed out shows that the answer depends on the id.
    EXPECT_FALSE(adaptor->sourceIsExist(source + 1));
}

TEST_F(AudioDeviceAdaptorTest, NamesAreUtf8OfAtMost255BytesCutAtACharacter)
{
    // 255 wide characters of two UTF-8 bytes each: 510 bytes, cut to 127 whole characters.
    components.settings.audio.capNames = {std::wstring(300, L'\u00e9'), std::wstring(300, L'a')};
    // 0xD800 is the first half of a surrogate pair. With no second half it stands for no character
    // and has no valid UTF-8 form.
    components.settings.audio.playNames = {std::wstring(1, static_cast<wchar_t>(0xD800))};
    Create();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(adaptor, nullptr);
    QString name;
    adaptor->getCapDeviceInfo(0, &name, 1000);
    // 127 characters take 254 bytes. The one byte left under the limit of 255 cannot hold another
    // two-byte character, so it stays unused and no character is split.
    EXPECT_EQ(name, QString(127, QChar(0x00e9)));
    adaptor->getCapDeviceInfo(1, &name, 1000);
    // With one byte per character the limit is met exactly. The 1000 passed in does not raise it.
    EXPECT_EQ(name, QString(255, QChar('a')));
    // A name that does not decode replaces the text with an empty one.
    adaptor->getPlayDeviceInfo(0, &name, 1000);
    // The text held 255 letters before the call, so an empty one was written by it.
    EXPECT_TRUE(name.isEmpty());
    // A null text is not written.
    EXPECT_EQ(adaptor->getCapDeviceInfo(0, nullptr, 0), 0);
}

// Covers both ways to have no device: the container has not been created yet, and it was created
// but the device's creation failed.
TEST_F(AudioDeviceAdaptorTest, WithoutADeviceThereIsNoAdaptor)
{
    EXPECT_EQ(AudioDeviceAdaptor::init(), nullptr);
    components.settings.failCreate = {"AudioDevice"};
    Create();
    EXPECT_EQ(AudioDeviceAdaptor::init(), nullptr);
}

TEST_F(AudioDeviceAdaptorTest, OnceTheContainerReleasedTheDeviceEveryMethodAnswersZeroAndTouchesNothing)
{
    Create();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(adaptor, nullptr);
    // Releases the device while the adaptor is still held, so the adaptor has to notice this at
    // each later call.
    container.DestroyComponent();
    ASSERT_TRUE(components.log.Has("AudioDevice.Released"));
    // Cleared once and not for each row, so that the check at the end covers every call made from
    // here on.
    components.log.Clear();
    for (const Row& row : Rows())
    {
        SCOPED_TRACE(row.op);
        Outs outs;
        // A successful call answers 0 too, so this check alone would not show that the device was
        // left out. The sentinels and the empty log do.
        EXPECT_EQ(row.call(*adaptor, outs), 0);
        EXPECT_EQ((std::vector<int>{outs.a, outs.b, outs.c}), (std::vector<int>{-5, -5, -5}));
        EXPECT_FALSE(outs.on);
        EXPECT_EQ(outs.inputType, 0x100000005ull);
        EXPECT_EQ(outs.name, QStringLiteral("untouched"));
    }
    EXPECT_EQ(adaptor->getCapDevicesCount(), 0);
    EXPECT_EQ(adaptor->getPlayDevicesCount(), 0);
    EXPECT_EQ(adaptor->getEncoderCount(), 0);
    EXPECT_EQ(adaptor->addSource(), 0u);
    EXPECT_FALSE(adaptor->sourceIsExist(1));
    auto format = std::make_shared<WaveFormatExObj>();
    EXPECT_EQ(adaptor->getPlayDataFormat(format), 0);
    EXPECT_EQ(format->nSamplesPerSec, 0u);
    EXPECT_TRUE(components.log.Calls().empty());
}

} // namespace audiodevicetest
