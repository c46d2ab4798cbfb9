// The encode chain and mixing group components, made by their create functions as the device
// module's class table will make them.
#include "CaptureLogMgr.h"

#include "WAVDevice/AudioGroupWrap.h"
#include "WAVDevice/AudioProcessWrap.h"
#include "WAVDevice/IAudioGroup.h"
#include "WAVDevice/IAudioProcessor.h"

#include "avcommon/AVPlaySyncTime.h"
#include "framework/ConfigCenter.h"
#include "waudiofilter/encoding/AudioProcesserParam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

// Stands in for the framework object: answers IUnknown and, when it has one, the
// configuration centre.
class FakeFramework final : public IUnknown
{
public:
    // The configuration centre is borrowed: no reference is taken here, so the test must hold its
    // own for as long as the framework is in use.
    explicit FakeFramework(IConfigCenter* config = nullptr) : m_pConfig(config) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IConfigCenter && m_pConfig)
        {
            // The caller receives a counted reference and has to release it, as COM requires of
            // QueryInterface.
            m_pConfig->AddRef();
            *out = m_pConfig;
            return S_OK;
        }
        if (iid == IID_IUnknown)
        {
            AddRef();
            *out = this;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because the tests keep this object on the stack.
    uint32_t Release() override { return --refs; }
    std::atomic<uint32_t> refs{0};

private:
    IConfigCenter* m_pConfig;
};

// Creates a component without an outer object and asks its non-delegating unknown for the wanted
// interface. The reference gained by that query is the only one the tests hold, which is why they
// expect a single Release to return 0. Null comes back when creation fails, so callers assert on
// the result before using it.
template <typename TInterface>
TInterface* Make(FRAMEWORKSDK::INonDelegatingUnknown* (*create)(IUnknown*, IUnknown*, HRESULT*), REFIID iid,
                 IUnknown* framework)
{
    HRESULT hr = E_FAIL;
    FRAMEWORKSDK::INonDelegatingUnknown* unknown = create(nullptr, framework, &hr);
    EXPECT_EQ(hr, S_OK);
    if (!unknown)
        return nullptr;
    TInterface* out = nullptr;
    EXPECT_EQ(unknown->NonDelegatingQueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
    return out;
}

WaveFormatEx Pcm(uint32_t rate, uint16_t channels)
{
    WaveFormatEx format{};
    InitPcmWaveFormat(&format, rate, channels);
    return format;
}

TEST(AudioProcessWrap, CreateInstanceAndInterfaces)
{
    frametest::CaptureLogMgr log;
    EXPECT_EQ(av_device::CAudioProcessWrap::CreateInstance(nullptr, nullptr, nullptr), nullptr);
    FakeFramework framework; // no configuration centre
    IAudioProcessor* processor =
        Make<IAudioProcessor>(&av_device::CAudioProcessWrap::CreateInstance, IID_IAudioProcessor, &framework);
    ASSERT_NE(processor, nullptr);
    // One line comes from the null call above and one from Make.
    EXPECT_EQ(log.Count("Call Interface CAudioProcessWrap::CreateInstance"), 2u) << "logged before the check";
    // Only the creation that had a framework gets as far as asking for the configuration centre.
    // Its absence is logged as an error, yet the component is still made.
    EXPECT_EQ(log.Count("ERR:CAudioProcessWrap QueryInterface ConfigCenter Component failed."), 1u);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(processor->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // Gives back the reference the query added; otherwise the last Release of this test would not
    // return 0.
    unknown->Release();
    // The group interface belongs to the other component, so this one must not answer for it.
    EXPECT_EQ(processor->QueryInterface(IID_IAudioGroup, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
    EXPECT_EQ(processor->QueryInterface(IID_IAudioProcessor, nullptr), E_POINTER);
    EXPECT_EQ(processor->Release(), 0u);
}

TEST(AudioProcessWrap, EncodesWithAFixedCodec)
{
    frametest::CaptureLogMgr log;
    CConfigCenter* config = new CConfigCenter(nullptr);
    // This is the test's own reference. It keeps the centre alive until the end, where Release
    // must return 0 to show that nobody else still holds one.
    config->AddRef();
    config->Set("avcore.trans.audioheader.v1", "TRUE"); // admits Opus rows; ignored with a fixed codec
    FakeFramework framework(config);
    IAudioProcessor* processor =
        Make<IAudioProcessor>(&av_device::CAudioProcessWrap::CreateInstance, IID_IAudioProcessor, &framework);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(log.Count("ERR:CAudioProcessWrap"), 0u);

    // Until Create succeeds, the getters answer 0 and Encode fails, but a null argument is
    // reported as E_POINTER rather than E_FAIL.
    EXPECT_EQ(processor->GetFrameSize(), 0u) << "no processer yet";
    EXPECT_EQ(processor->GetEnergy(), 0);
    audio_filter::AudioCodecFrame frame{};
    EXPECT_EQ(processor->Encode(&frame), E_FAIL);
    EXPECT_EQ(processor->Encode(nullptr), E_POINTER);
    EXPECT_EQ(processor->Create(nullptr, nullptr), E_POINTER);

    const AudioProcesserParam amr{3, Pcm(16000, 1), Pcm(16000, 1)};
    ASSERT_EQ(processor->Create(&amr, nullptr), S_OK);
    EXPECT_EQ(log.Count("INF:Create CAudioProcesser UseOpus[1] UseStereo[0] Use48K[0]."), 1u)
        << "the framework's configuration centre was handed on";
    // 20 ms of 16 kHz mono at 16 bits: 320 samples of 2 bytes make 640 bytes.
    EXPECT_EQ(processor->GetFrameSize(), 640u);
    int32_t codec = 0;
    EXPECT_EQ(processor->GetParam(4102, &codec, 4), S_OK);
    EXPECT_EQ(codec, 3);
    // 6000 lies below the lowest AMR-WB rate, 6600 bit/s. The set call still succeeds, and the
    // read-back, which overwrites the same variable, shows the rate actually used.
    int32_t bitrate = 6000;
    EXPECT_EQ(processor->SetParam(4117, &bitrate, 4), S_OK);
    EXPECT_EQ(processor->GetParam(4117, &bitrate, 4), S_OK);
    EXPECT_EQ(bitrate, 6600);
    EXPECT_EQ(processor->SetParam(4100, &bitrate, 4), E_FAIL);
    EXPECT_EQ(log.Count("Call Interface CAudioProcessWrap::SetParam nParamType[4117]"), 1u);
    EXPECT_EQ(log.Count("Call Interface CAudioProcessWrap::GetParam nParamType[4102]"), 1u);

    // 640 samples are 1280 bytes, two frames of 640, so one Encode call covers two 20 ms frames.
    std::vector<int16_t> pcm(640, 0);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(i % 2 ? 3000 : -3000);
    std::vector<uint8_t> out(200);
    frame.input = reinterpret_cast<const uint8_t*>(pcm.data());
    frame.inputLength = 1280;
    frame.output = out.data();
    frame.outputCapacity = 200;
    EXPECT_EQ(processor->Encode(&frame), S_OK);
    // At 6600 bit/s a 20 ms frame has 132 bits, 17 bytes when rounded up, and its one-byte frame
    // header makes 18. Two of them and 6 further bytes give 42.
    EXPECT_EQ(frame.outputLength, 6 + 2 * 18);

    // This Create has to fail while a processer exists: the frame size of 0 afterwards shows that
    // a failed Create does not bring the previous one back.
    const AudioProcesserParam amrAt48k{3, Pcm(16000, 1), Pcm(48000, 1)};
    EXPECT_EQ(processor->Create(&amrAt48k, nullptr), E_FAIL) << "AMR-WB needs mono 16 kHz";
    EXPECT_EQ(processor->GetFrameSize(), 0u) << "the old processer went first";
    // The new centre has no audio header setting, so the log below turns from UseOpus[1] to
    // UseOpus[0], which tells the two centres apart.
    CConfigCenter* other = new CConfigCenter(nullptr);
    other->AddRef();
    ASSERT_EQ(processor->Create(&amr, other), S_OK);
    EXPECT_EQ(log.Count("INF:Create CAudioProcesser UseOpus[0]"), 1u) << "the given centre replaced the held one";
    EXPECT_EQ(processor->Destroy(), S_OK);
    EXPECT_EQ(processor->GetFrameSize(), 0u);
    // The processor goes first: it may still hold a centre, and the two counts below reach 0 only
    // once it has let go.
    EXPECT_EQ(processor->Release(), 0u);
    EXPECT_EQ(other->Release(), 0u) << "the component let go of the centre";
    EXPECT_EQ(config->Release(), 0u);
}

TEST(AudioGroupWrap, WithoutAGroup)
{
    frametest::CaptureLogMgr log;
    EXPECT_EQ(av_device::CAudioGroupWrap::CreateInstance(nullptr, nullptr, nullptr), nullptr);
    FakeFramework framework;
    IAudioGroup* group = Make<IAudioGroup>(&av_device::CAudioGroupWrap::CreateInstance, IID_IAudioGroup, &framework);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(log.Count("Call Interface CAudioGroupWrap::CreateInstance"), 2u) << "logged before the check";
    // 8 samples of 2 bytes, matching the 16 bytes passed in the calls below.
    int16_t buffer[8] = {};
    // Without a group each call answers with its own failure value: 0 for ids, byte counts,
    // volumes and energies, false for existence, E_FAIL for the rest.
    EXPECT_EQ(group->AddSource(1, nullptr), 0u);
    EXPECT_FALSE(group->SourceIsExist(1));
    EXPECT_EQ(group->SetSyncTime(1, nullptr), E_FAIL);
    EXPECT_EQ(group->RemoveSource(1), E_FAIL);
    EXPECT_EQ(group->WriteSourceData(1, buffer, 16), E_FAIL);
    EXPECT_EQ(group->ReadSourceData(1, buffer, 16), 0u);
    EXPECT_EQ(group->SetSourceVolume(1, 40), E_FAIL);
    EXPECT_EQ(group->GetSourceVolume(1), 0);
    EXPECT_EQ(group->EnableSourceCalEnergy(1, true), E_FAIL);
    EXPECT_EQ(group->GetSourceEnergy(1), 0);
    EXPECT_EQ(group->Mix(buffer, 16), 0u);
    EXPECT_EQ(group->GetEnergy(), 0);
    EXPECT_EQ(group->EnableCalEnergy(true), E_FAIL);
    EXPECT_EQ(group->Create(nullptr), E_POINTER);
    // The format is valid PCM in all but the sample width, so the refusal comes down to the 8
    // bits.
    WaveFormatEx eightBit = Pcm(16000, 1);
    eightBit.wBitsPerSample = 8;
    EXPECT_EQ(group->Create(&eightBit), E_FAIL);
    // The searched text is also the beginning of "CreateInstance", so those two lines are counted
    // as well.
    EXPECT_EQ(log.Count("Call Interface CAudioGroupWrap::Create"), 2u + 2) << "two Create and two CreateInstance";
    EXPECT_EQ(group->Release(), 0u);
}

TEST(AudioGroupWrap, RoutesToItsGroup)
{
    frametest::CaptureLogMgr log;
    FakeFramework framework;
    IAudioGroup* group = Make<IAudioGroup>(&av_device::CAudioGroupWrap::CreateInstance, IID_IAudioGroup, &framework);
    ASSERT_NE(group, nullptr);
    const WaveFormatEx format = Pcm(16000, 1);
    ASSERT_EQ(group->Create(&format), S_OK);
    // The returned id is 1 although the first argument is 2: later calls must use the returned
    // value, not that argument.
    const uint32_t id = group->AddSource(2, &format);
    ASSERT_EQ(id, 1u);
    EXPECT_TRUE(group->SourceIsExist(id));
    CAVPlaySyncTime clock;
    EXPECT_EQ(group->SetSyncTime(id, &clock), S_OK);
    // An unknown source is an error for SetSyncTime, whereas SetSourceVolume below accepts one,
    // here 99, and leaves the volume of the real source at 40.
    EXPECT_EQ(group->SetSyncTime(id + 1, &clock), E_FAIL);
    EXPECT_EQ(group->SetSourceVolume(id, 40), S_OK);
    EXPECT_EQ(group->SetSourceVolume(99, 40), S_OK) << "E_FAIL only without a group";
    EXPECT_EQ(group->GetSourceVolume(id), 40);
    EXPECT_EQ(log.Count("Call Interface CAudioGroupWrap::SetSourceVolume dwSourceID[1] nVolume[40]"), 1u);
    // The source plays once it holds its start delay, which grows with the spacing of arrivals
    // on the real clock: a busy machine spaces these writes, so fill the largest delay (300 ms).
    const std::vector<int16_t> chunk(160, 1000);
    // Both ends are included, so 31 chunks of 10 ms are written, 310 ms in all and just over the
    // largest delay.
    for (uint32_t ms = 0; ms <= 300; ms += 10)
        EXPECT_EQ(group->WriteSourceData(id, chunk.data(), 320), S_OK);
    std::vector<int16_t> out(160);
    EXPECT_EQ(group->Mix(out.data(), 320), 320u);
    EXPECT_EQ(out[0], 500) << "volume 40 halves";
    EXPECT_EQ(group->EnableCalEnergy(true), S_OK);
    EXPECT_EQ(group->EnableSourceCalEnergy(id, true), S_OK);
    EXPECT_EQ(group->RemoveSource(id), S_OK);
    // Counted before the second RemoveSource, which carries the same id.
    EXPECT_EQ(log.Count("Call Interface CAudioGroupWrap::RemoveSource dwSourceID[1]"), 1u);
    EXPECT_EQ(group->RemoveSource(id), E_FAIL);

    // The sums go into a and are clamped evenly on both sides: 30000 + 10000 gives 32767, and
    // -30000 - 10000 gives -32767, not -32768.
    int16_t a[3] = {30000, -30000, 5};
    const int16_t b[3] = {10000, -10000, 6};
    EXPECT_EQ(group->MixTwo(a, b, 3), S_OK);
    EXPECT_EQ(a[0], 32767);
    EXPECT_EQ(a[1], -32767);
    EXPECT_EQ(a[2], 11);
    const int16_t c[3] = {1, -16384, 32767};
    const int16_t d[3] = {2, -16384, 1};
    // The first argument is only the destination: a[0] held 32767 and becomes 1 + 2 = 3. The sum
    // -16384 - 16384 = -32768 would fit in 16 bits but is still clamped to -32767.
    EXPECT_EQ(group->MixThree(a, c, d, 3), S_OK);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[1], -32767);
    EXPECT_EQ(a[2], 32767);
    // Destroy drops the group but not the component, which can still be called and answers 0 for a
    // new source.
    EXPECT_EQ(group->Destroy(), S_OK);
    EXPECT_EQ(group->AddSource(1, nullptr), 0u);
    EXPECT_EQ(group->Release(), 0u);
}

} // namespace
