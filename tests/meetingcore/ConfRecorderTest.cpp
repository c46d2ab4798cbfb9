#include "meetingcore/recording/ConfRecorder.h"
#include "meetingcore/recording/ConfRecorderHost.h"
#include "meetingcore/config/DeviceParams.h"
#include "meetingcore/recording/StandardConfRecorder.h"

#include "ModuleLogCapture.h"
#include "TempDir.h"
#include "WAVDevice/IAudioGroup.h"
#include "WRecordFile/IScreenRecorder.h"
#include "fakes/FakeAudioDevice.h"
#include "frameclient/IComponentFactory.h"
#include "platform/x11/ScreenGeometry.h"
#include "wbase/WSysUtil.h"
#include "wmultiavmp/IMultiAVMP.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>
#include <tuple>

namespace {

// The host reports this as the local user, so media arriving under any other id, such as 8, counts
// as somebody else's.
constexpr uint32_t kLocalUser = 7;

// Counts references, so a test sees every component given back.
template <typename Interface>
class Counted : public Interface
{
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The count starts at 0, not at the usual 1 for a creator, and Release deletes nothing because
    // the objects are members of TestFactory. After a stop, 0 therefore means balanced calls; a
    // leaked reference shows as 1 and one Release too many as -1.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    std::atomic<int> refs{0};
};

// Creates its file when started, as the real one does, so names already taken show.
class TestScreenRecorder final : public Counted<IScreenRecorder>
{
public:
    HRESULT StartScreenRecord(const ScreenRecordShortParam*, const wchar_t*) override { return E_NOTIMPL; }
    HRESULT StartRecord(const ScreenRecordParam* p, const wchar_t* fileName) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The parameters are copied, so a test can still read them after StartRecord has returned
        // to a caller whose struct may be gone.
        param = *p;
        file = WBASELIB::WideToUtf8(fileName);
        files.push_back(file);
        // The name is noted before this check, so a refused start still appears in files, but
        // nothing is created on disk.
        if (FAILED(startResult))
            return startResult;
        // The temporary stream closes at the end of this statement, so the file exists by the time
        // the call returns. A second start within the same second depends on that to find the name
        // taken.
        std::ofstream(file) << "recording";
        return S_OK;
    }
    HRESULT PauseRecord(bool pause) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        pauses.push_back(pause);
        return S_OK;
    }
    HRESULT StopRecord() override
    {
        ++stops;
        return S_OK;
    }
    HRESULT WriteAudioData(const void* data, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Each block is stored as its own copy, which lets a test check both the number of writes
        // and where one ends and the next begins.
        written.emplace_back(bytes, bytes + length);
        return S_OK;
    }
    // A fixed, recognisable value: seeing 42 come out of the recorder shows that it was passed
    // through and not measured elsewhere.
    uint32_t GetRecordTime() override { return 42; }
    int32_t GetWriteError() override { return writeError.load(); }
    uint32_t GetKeptTime() override { return keptMs.load(); }

    // Tests change these two while a recording is running, to act out a disk failure without
    // needing a full disk.
    std::atomic<int32_t> writeError{0};
    std::atomic<uint32_t> keptMs{0};
    std::mutex mutex;
    HRESULT startResult = S_OK;
    ScreenRecordParam param{};
    std::string file;
    std::vector<std::string> files;
    std::vector<bool> pauses;
    std::vector<std::vector<uint8_t>> written;
    std::atomic<int> stops{0};
};

// Its mixed output is 0x0101 per sample; mixing two blocks adds them.
class TestAudioGroup final : public Counted<IAudioGroup>
{
public:
    HRESULT MixTwo(int16_t* a, const int16_t* b, uint32_t count) override
    {
        // The sum is written back into the first block, and count is in 16-bit samples, not bytes.
        // A played sample 0x0202 plus a mixed one 0x0101 gives 0x0303.
        for (uint32_t i = 0; i < count; ++i)
            a[i] = static_cast<int16_t>(a[i] + b[i]);
        return S_OK;
    }
    HRESULT MixThree(int16_t*, const int16_t*, const int16_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT Create(const WaveFormatEx* f) override
    {
        format = *f;
        return createResult;
    }
    HRESULT Destroy() override { return S_OK; }
    bool SourceIsExist(uint32_t) override { return false; }
    uint32_t AddSource(uint32_t, const WaveFormatEx*) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Ids count up from 1 and are not reused after a removal, so the first stream hooked in a
        // test gets source 1. Expectations on sources and written rely on this.
        sources.push_back(++lastSource);
        return lastSource;
    }
    HRESULT SetSyncTime(uint32_t, IPlaySyncTime*) override { return S_OK; }
    HRESULT RemoveSource(uint32_t id) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::erase(sources, id);
        return S_OK;
    }
    HRESULT WriteSourceData(uint32_t id, const void* data, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Indexing creates an entry for whatever id is written, even one that was not added. The
        // size of the map therefore gives away audio sent to a wrong source.
        written[id].insert(written[id].end(), bytes, bytes + length);
        return S_OK;
    }
    uint32_t ReadSourceData(uint32_t, void*, uint32_t) override { return 0; }
    HRESULT SetSourceVolume(uint32_t, int32_t) override { return S_OK; }
    int32_t GetSourceVolume(uint32_t) override { return 0; }
    HRESULT EnableSourceCalEnergy(uint32_t, bool) override { return S_OK; }
    int32_t GetSourceEnergy(uint32_t) override { return 0; }
    uint32_t Mix(void* buffer, uint32_t length) override
    {
        // Filling with the byte 1 makes each 16-bit sample 0x0101 whatever the byte order, and the
        // return value claims the whole buffer was filled.
        std::memset(buffer, 1, length);
        return length;
    }
    int32_t GetEnergy() override { return 0; }
    HRESULT EnableCalEnergy(bool) override { return S_OK; }

    std::mutex mutex;
    HRESULT createResult = S_OK;
    WaveFormatEx format{};
    std::vector<uint32_t> sources;
    std::map<uint32_t, std::vector<uint8_t>> written;
    uint32_t lastSource = 0;
};

// Hands out the same screen recorder and audio group on each request instead of building new ones.
// Whatever they have logged therefore carries over from one recording to the next in a test, and
// clearing a have flag makes that component's creation fail.
class TestFactory final : public Counted<IComponentFactory>
{
public:
    HRESULT CreateComponent(REFCLSID clsid, REFIID, IUnknown*, void** out) override
    {
        *out = nullptr;
        // The cast to the interface comes before the conversion to void*, so the stored address is
        // that of the interface the caller will cast back to. With a flag cleared or another class
        // id, *out stays null and the call ends in E_FAIL.
        if (clsid == CLSID_ScreenRecorder && haveScreenRecorder)
            *out = static_cast<IScreenRecorder*>(&screenRecorder);
        else if (clsid == CLSID_AudioGroup && haveAudioGroup)
            *out = static_cast<IAudioGroup*>(&audioGroup);
        if (!*out)
            return E_FAIL;
        // The caller receives its own reference, as COM creation requires. This is the count that
        // has to be back at 0 once the recording is over.
        static_cast<IUnknown*>(*out)->AddRef();
        return S_OK;
    }
    HRESULT EnumComponent(const GUID*, EnumComponentProc, void*) override { return E_NOTIMPL; }

    bool haveScreenRecorder = true;
    bool haveAudioGroup = true;
    TestScreenRecorder screenRecorder;
    TestAudioGroup audioGroup;
};

// Only the data sinks matter to a recording.
class SinkRecordingAVMP final : public IMultiAVMP
{
public:
    using Call = std::tuple<uint32_t, uint64_t, uint8_t, uint8_t, bool>;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are constants because this object lives inside the host and no test checks its
    // references.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT SetDataSink(uint32_t user, uint64_t value, uint8_t type, uint8_t id, IMediaDataSink* sink) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Only whether a sink was given is kept, not its address: true marks hooking a stream up,
        // false letting it go.
        calls.emplace_back(user, value, type, id, sink != nullptr);
        return S_OK;
    }
    // This and the remaining calls fail with E_NOTIMPL, so a recorder that came to depend on one
    // of them would get an error instead of a silent success.
    HRESULT Initialize(IUnknown*, IUnknown*, IUnknown*) override { return E_NOTIMPL; }
    HRESULT Initialize(IUnknown*, IUnknown*, IUnknown*, IConfigCenter*) override { return E_NOTIMPL; }
    HRESULT Login(const GUID&, uint32_t, uint32_t, uint16_t, const char*, const WBASE_NOTIFY*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Login2(const GUID&, uint32_t, uint32_t, uint16_t, const char*, const WBASE_NOTIFY*, bool) override
    {
        return E_NOTIMPL;
    }
    HRESULT Logout() override { return E_NOTIMPL; }
    HRESULT AddSource(uint8_t, int32_t, IUnknown*) override { return E_NOTIMPL; }
    HRESULT AddSource(uint8_t, int32_t, IUnknown*, int32_t) override { return E_NOTIMPL; }
    HRESULT RemoveSource(uint8_t, int32_t) override { return E_NOTIMPL; }
    HRESULT RemoveAllSources() override { return E_NOTIMPL; }
    HRESULT EnableAutoAdjust(uint8_t, uint8_t, bool) override { return E_NOTIMPL; }
    HRESULT EnableAdaptiveBandwidth(uint8_t, uint8_t, bool) override { return E_NOTIMPL; }
    HRESULT SetVideoSourceMaxParam(uint8_t, const VideoSourceMaxParam*) override { return E_NOTIMPL; }
    HRESULT EnableSend(uint8_t, int32_t, bool) override { return E_NOTIMPL; }
    HRESULT StartRecvMedia(uint32_t, uint8_t, int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT StartRecvMedia(uint32_t, uint8_t, int32_t, int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT StopRecvMedia(uint32_t, uint8_t, int32_t) override { return E_NOTIMPL; }
    HRESULT PauseRecvMedia(uint32_t, uint8_t, int32_t, bool) override { return E_NOTIMPL; }
    HRESULT GetMixerUserID(int32_t*) override { return E_NOTIMPL; }
    HRESULT GetQosState(MultiAVQosState*) override { return E_NOTIMPL; }
    HRESULT EnableReuseUdpPort(bool) override { return E_NOTIMPL; }
    HRESULT WriteMediaSample(uint32_t, uint8_t, uint8_t, const uint8_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SimulationLogin(uint32_t, uint8_t, uint8_t) override { return E_NOTIMPL; }

    std::mutex mutex;
    std::vector<Call> calls;
};

// Owns everything the recorder asks for and returns plain pointers to its own members, so it has
// to stay alive for as long as a recorder is bound to it.
class TestHost final : public IConfRecorderHost
{
public:
    IComponentFactory* RecorderComponentFactory() override { return &factory; }
    IMultiAVMP* RecorderMediaProcessor() override { return haveMedia ? &media : nullptr; }
    // A null device stands for a machine without audio; one of the failed starts uses it.
    IAudioDevice* RecorderAudioDevice() override { return haveAudioDevice ? &audioDevice : nullptr; }
    bool ReadRecorderParam(RecordParam& out) override
    {
        // Tests may change param after Bind, as the audio-only one does, and still see the change
        // take effect at the next StartRecord.
        out = param;
        return true;
    }
    platform::IScreenGeometry* RecorderScreenGeometry() override { return &screen; }
    uint32_t RecorderLocalUserID() override { return kLocalUser; }

    TestFactory factory;
    SinkRecordingAVMP media;
    fakes::FakeAudioDevice audioDevice{1};
    // At quality 2 this size gives the 2500000 bit rate that the screen recording test expects;
    // another size may change that number.
    platform::FixedScreenGeometry screen{platform::ScreenSize{2880, 1800}};
    RecordParam param;
    bool haveMedia = true;
    bool haveAudioDevice = true;
};

// Freezes the clock, so file names are predictable and two starts are certain to fall in the same
// second.
std::tm FixedTime()
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so month 2 appears as 3 and the name
    // begins with 2026-3-7.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 2;
    return t;
}

// Gives each test a bound recorder set to record the whole screen with audio into its own
// temporary folder. Tests adjust host.param first and then call StartRecord.
class ConfRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The time source is set through a static function and so outlasts the recorder; TearDown
        // has to put it back, or later tests in the process would run on the frozen clock.
        CStandardConfRecorder::SetLocalTimeSourceForTesting(&FixedTime);
        // Type 2 is video with audio in an .mp4, while type 3 would be audio only in a .wma. Rect
        // 1 takes the size of the screen.
        host.param.nRecordType = 2;
        host.param.nRecordQuality = 2;
        host.param.nRecordRect = 1;
        host.param.strRecordPath = dir.File("rec");
        recorder.Bind(&host);
    }
    void TearDown() override
    {
        // Some tests return with a recording still running, so the recorder is detached here while
        // the host and the folder still exist.
        recorder.Unbind();
        CStandardConfRecorder::SetLocalTimeSourceForTesting(nullptr);
    }

    bool Logged(const std::string& text) const
    {
        // A part of a line is enough, because the logged messages go on with values such as an
        // error code or a path that the tests don't spell out.
        for (const auto& line : log.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Every component handed out has been given back.
    void ExpectAllReleased()
    {
        // Holds only after a stop: during a recording these components are in use and the play
        // sink count is 1.
        EXPECT_EQ(host.factory.screenRecorder.refs, 0);
        EXPECT_EQ(host.factory.audioGroup.refs, 0);
        EXPECT_EQ(host.audioDevice.PlaySinkCount(), 0u);
    }

    conftest::ModuleLogCapture log;
    kes_test::TempDir dir{"kes-recorder"};
    TestHost host;
    // Declared last so that it is destroyed first, while the host it was bound to is still there.
    CConfRecorder recorder;
};

TEST(RecordFileName, FollowsTheClockWithoutPaddingAndNeverReplacesAFile)
{
    kes_test::TempDir dir("kes-recname");
    const std::string folder = dir.Path().string();
    // Single digits stay unpadded, so 9:05:02 becomes 9-5-2. The last argument picks the
    // extension, 2 for .mp4 and 3 for .wma.
    EXPECT_EQ(CStandardConfRecorder::RecordFileName(folder, FixedTime(), 2), folder + "/2026-3-7-9-5-2.mp4");
    EXPECT_EQ(CStandardConfRecorder::RecordFileName(folder, FixedTime(), 3), folder + "/2026-3-7-9-5-2.wma");
    // Creating the file is what makes the name count as taken. The next call then adds -1, and
    // once that exists too, -2.
    std::ofstream(folder + "/2026-3-7-9-5-2.mp4") << "x";
    EXPECT_EQ(CStandardConfRecorder::RecordFileName(folder, FixedTime(), 2), folder + "/2026-3-7-9-5-2-1.mp4");
    std::ofstream(folder + "/2026-3-7-9-5-2-1.mp4") << "x";
    EXPECT_EQ(CStandardConfRecorder::RecordFileName(folder, FixedTime(), 2), folder + "/2026-3-7-9-5-2-2.mp4");
}

// Checks how quality picks the frame rate and the bit rate per unit of area. At quality 2 a unit
// is worth 500000, so five units give 2500000, and an empty area still gets the minimum of two,
// 1000000. At quality 1 that minimum is 2 x 128000 = 256000. The last row has 10,000,000,000
// pixels, more than 32 bits can hold, and must end at INT32_MAX.
TEST(RecordVideoParam, QualityTableAndArea)
{
    struct Case
    {
        const char* name;
        int32_t quality, rect, screenW, screenH, areaW, areaH;
        int32_t frameRate, bitrate, width, height;
    };
    const Case cases[] = {
        {"2880x1800 screen at quality 2: five units", 2, 1, 2880, 1800, 0, 0, 6, 2500000, 2880, 1800},
        {"quality outside the table takes the first row", 7, 1, 1440, 720, 0, 0, 2, 256000, 1440, 720},
        {"quality 3", 3, 1, 1920, 1080, 0, 0, 15, 3000000, 1920, 1080},
        {"a small area still gets two units", 1, 3, 0, 0, 320, 240, 2, 256000, 320, 240},
        {"another rect value records no area", 2, 0, 2880, 1800, 0, 0, 6, 1000000, 0, 0},
        {"a huge area saturates instead of wrapping", 3, 3, 0, 0, 100000, 100000, 15, INT32_MAX, 100000, 100000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordParam param;
        param.nRecordQuality = c.quality;
        param.nRecordRect = c.rect;
        // Left and top differ from each other and from 0, so swapped or ignored offsets would
        // show.
        param.nRecordLeft = 5;
        param.nRecordTop = 6;
        param.nRecordWidth = c.areaW;
        param.nRecordHeight = c.areaH;
        const ScreenRecordParam out = CStandardConfRecorder::VideoParam(param, c.screenW, c.screenH);
        EXPECT_EQ(out.dwSize, 72u);
        EXPECT_EQ(out.bHasVideo, 1);
        EXPECT_EQ(out.nFrameRate, c.frameRate);
        EXPECT_EQ(out.nVideoBitrate, c.bitrate);
        EXPECT_EQ(out.nWidth, c.width);
        EXPECT_EQ(out.nHeight, c.height);
        // Only rect 3 uses the configured offsets: nLeft takes nRecordLeft, and nRecordTop is
        // expected in nRight. The other rect values leave both at 0.
        EXPECT_EQ(out.nLeft, c.rect == 3 ? 5 : 0);
        EXPECT_EQ(out.nRight, c.rect == 3 ? 6 : 0);
    }
}

TEST_F(ConfRecorderTest, ScreenRecordingWithAudio)
{
    ASSERT_EQ(recorder.StartRecord(), 1);
    auto& screen = host.factory.screenRecorder;
    EXPECT_EQ(screen.file, host.param.strRecordPath + "/2026-3-7-9-5-2.mp4");
    EXPECT_EQ(screen.param.nWidth, 2880);
    EXPECT_EQ(screen.param.nFrameRate, 6);
    EXPECT_EQ(screen.param.nVideoBitrate, 2500000);
    // The audio settings given to the screen recorder have to agree with the format the audio
    // group was created with, checked further down, since mixed blocks go into the same file.
    EXPECT_EQ(screen.param.bHasAudio, 1);
    EXPECT_EQ(screen.param.nSampleRate, 48000);
    EXPECT_EQ(screen.param.nChannels, 2);
    EXPECT_EQ(screen.param.nBitsPerSample, 16);
    EXPECT_EQ(screen.param.nAudioBitrate, 32000);
    EXPECT_EQ(host.factory.audioGroup.format.nSamplesPerSec, 48000u);
    EXPECT_EQ(host.audioDevice.PlaySinkCount(), 1u);
    EXPECT_EQ(recorder.GetRecordFilePath(), host.param.strRecordPath + "/2026-3-7-9-5-2.mp4");
    // The states are 0 for idle, 1 for paused and 2 for recording.
    EXPECT_EQ(recorder.GetRecordState(), 2);
    EXPECT_EQ(recorder.GetRecordTime(), 42u);

    // The stop has to come before the release check, because the recorder holds its components and
    // its play sink until then.
    recorder.StopRecord();
    EXPECT_EQ(recorder.GetRecordState(), 0);
    EXPECT_EQ(screen.stops, 1);
    ExpectAllReleased();
}

// A write of the file that failed is heard while the recording runs, still after its stop (with
// what of the file was kept), and no longer once the next recording starts.
TEST_F(ConfRecorderTest, AFailedWriteIsReportedUntilTheNextStart)
{
    auto& screen = host.factory.screenRecorder;
    ASSERT_EQ(recorder.StartRecord(), 1);
    EXPECT_EQ(recorder.GetRecordError(), 0);
    // The error is set only after a clean start, which shows that the recorder asks again during
    // the recording and doesn't keep the 0 it read first.
    screen.writeError = ENOSPC;
    screen.keptMs = 112000;
    EXPECT_EQ(recorder.GetRecordError(), ENOSPC);
    recorder.StopRecord();
    EXPECT_EQ(recorder.GetRecordError(), ENOSPC);
    EXPECT_EQ(recorder.GetRecordKeptTime(), 112000u);

    // Both recordings use the same screen recorder object, so its failure has to be cleared by
    // hand; otherwise the second recording would report ENOSPC as its own.
    screen.writeError = 0;
    screen.keptMs = 0;
    ASSERT_EQ(recorder.StartRecord(), 1);
    EXPECT_EQ(recorder.GetRecordError(), 0);
    EXPECT_EQ(recorder.GetRecordKeptTime(), 0u);
    recorder.StopRecord();
    EXPECT_EQ(recorder.GetRecordError(), 0);
    ExpectAllReleased();
}

TEST_F(ConfRecorderTest, PauseAndResumeOnlyFromTheirStates)
{
    recorder.RestoreRecord(); // nothing to resume
    ASSERT_EQ(recorder.StartRecord(), 1);
    recorder.RestoreRecord(); // recording: no effect
    recorder.PauseRecord();
    EXPECT_EQ(recorder.GetRecordState(), 1);
    recorder.PauseRecord(); // paused: no effect
    recorder.RestoreRecord();
    EXPECT_EQ(recorder.GetRecordState(), 2);
    // Of the five pause and resume calls only two may reach the screen recorder. The state alone
    // would not show this, as a repeated pause also leaves it at 1.
    EXPECT_EQ(host.factory.screenRecorder.pauses, (std::vector<bool>{true, false}));
}

TEST_F(ConfRecorderTest, FailedStartsLogReleaseAndReport)
{
    // Each case breaks one start in its own way and names the result and the log text expected. A
    // refusal by the screen recorder itself returns 255; the failures before that point return 0.
    struct Case
    {
        const char* name;
        std::function<void(TestHost&)> setUp;
        int32_t result;
        const char* line;
    };
    const Case cases[] = {
        {"no screen recorder", [](TestHost& h) { h.factory.haveScreenRecorder = false; }, 0,
         "Create Screen Recorder Failed."},
        {"audio only without an audio device",
         [](TestHost& h) {
             // Type 3 records no video, so once the device is missing too there is nothing left to
             // record.
             h.param.nRecordType = 3;
             h.haveAudioDevice = false;
         },
         0, "Start Screen Recorder failed,no audio and video."},
        {"no audio group", [](TestHost& h) { h.factory.haveAudioGroup = false; }, 0,
         "Create Audio Group Component Failed,hr = 0x"},
        {"screen recorder refuses", [](TestHost& h) { h.factory.screenRecorder.startResult = E_FAIL; }, 255,
         "Start Screen Recorder failed,StartRecord failed,wszFileName = "},
        {"folder cannot be made",
         [this](TestHost& h) {
             // A plain file stands where a parent folder is needed, so creating the folder fails
             // whatever rights the test runs with.
             std::ofstream(dir.File("plain")) << "a file";
             h.param.strRecordPath = dir.File("plain") + "/rec";
         },
         0, "Create Record Path "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new host for each case keeps switches and counts from carrying over; only the
        // parameters are copied, for the temporary folder and the usual settings.
        TestHost fresh;
        fresh.param = host.param;
        c.setUp(fresh);
        CConfRecorder failing;
        failing.Bind(&fresh);
        // Without this, a line logged by an earlier case could satisfy the check below.
        log.Clear();
        EXPECT_EQ(failing.StartRecord(), c.result);
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(failing.GetRecordState(), 0);
        EXPECT_EQ(fresh.factory.screenRecorder.refs, 0);
        EXPECT_EQ(fresh.factory.audioGroup.refs, 0);
        EXPECT_EQ(fresh.audioDevice.PlaySinkCount(), 0u);
        // Detaches the recorder before both locals go out of scope at the end of the round.
        failing.Unbind();
    }
}

TEST_F(ConfRecorderTest, AudioOnlyRecordsAWmaFile)
{
    host.param.nRecordType = 3;
    ASSERT_EQ(recorder.StartRecord(), 1);
    EXPECT_EQ(host.factory.screenRecorder.file, host.param.strRecordPath + "/2026-3-7-9-5-2.wma");
    EXPECT_EQ(host.factory.screenRecorder.param.bHasVideo, 0);
    EXPECT_EQ(host.factory.screenRecorder.param.bHasAudio, 1);
}

TEST_F(ConfRecorderTest, TwoStartsInOneSecondKeepBothFiles)
{
    ASSERT_EQ(recorder.StartRecord(), 1);
    // There is no stop in between: a start during a recording is accepted and begins a new file.
    // With the clock frozen both would get the same name, so the second must step aside for the
    // file already on disk.
    ASSERT_EQ(recorder.StartRecord(), 1);
    const auto& files = host.factory.screenRecorder.files;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0], files[1]);
    EXPECT_TRUE(std::filesystem::exists(files[0]));
    EXPECT_TRUE(std::filesystem::exists(files[1]));
}

TEST_F(ConfRecorderTest, LongFolderNamesAreKeptWhole)
{
    // The two names alone come to 301 characters with the slash, enough to overrun a path buffer
    // of 260, while each stays below the 255 bytes Linux file systems usually allow for one name.
    std::string folder = dir.File(std::string(200, 'a')) + "/" + std::string(100, 'b');
    host.param.strRecordPath = folder;
    ASSERT_EQ(recorder.StartRecord(), 1);
    EXPECT_EQ(host.factory.screenRecorder.file, folder + "/2026-3-7-9-5-2.mp4");
    EXPECT_TRUE(std::filesystem::exists(host.factory.screenRecorder.file));
}

TEST_F(ConfRecorderTest, StreamsAreHookedOnceAndTheLocalAudioIsMixed)
{
    // Before a start the stream is only remembered. StartRecord then sets its sink and adds its
    // audio source, so streams may be announced in either state.
    recorder.UpdateRecordStream(kLocalUser, 1, 0, true, 0);
    recorder.UpdateRecordStream(kLocalUser, 1, 0, true, 0); // twice: no change
    EXPECT_EQ(recorder.Streams().Streams().size(), 1u);
    EXPECT_TRUE(host.media.calls.empty()); // not recording yet

    ASSERT_EQ(recorder.StartRecord(), 1);
    // The whole list is compared, so a second hook caused by the repeated update above would fail
    // here.
    EXPECT_EQ(host.media.calls, (std::vector<SinkRecordingAVMP::Call>{{kLocalUser, 0, 1, 0, true}}));
    EXPECT_EQ(host.factory.audioGroup.sources, (std::vector<uint32_t>{1}));

    // The user's own audio goes into its source; anybody else's is not the recorder's.
    const uint8_t frame[] = {1, 2, 3};
    recorder.OnMediaData(1, 0, frame, 3, kLocalUser, 0);
    // Had this frame been accepted as well, source 1 would hold six bytes instead of three, or a
    // second entry would appear.
    recorder.OnMediaData(1, 0, frame, 3, kLocalUser + 1, 0);
    EXPECT_EQ(host.factory.audioGroup.written[1], (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(host.factory.audioGroup.written.size(), 1u);

    // Played blocks up to 2048 bytes carry the mix (0x0101 + the played sample); longer ones go
    // as played.
    host.audioDevice.Play(std::vector<uint8_t>(2048, 0x02));
    host.audioDevice.Play(std::vector<uint8_t>(2050, 0x02));
    const auto& written = host.factory.screenRecorder.written;
    ASSERT_EQ(written.size(), 2u);
    // Two bytes of 0x02 form the sample 0x0202; adding 0x0101 gives 0x0303, so each byte becomes
    // 0x03. The 2050-byte block is the shortest one of whole samples above the limit.
    EXPECT_EQ(written[0], std::vector<uint8_t>(2048, 0x03));
    EXPECT_EQ(written[1], std::vector<uint8_t>(2050, 0x02));

    // Removing the stream takes its source away; played audio then goes unmixed.
    recorder.UpdateRecordStream(kLocalUser, 1, 0, false, 0);
    EXPECT_TRUE(host.factory.audioGroup.sources.empty());
    host.audioDevice.Play(std::vector<uint8_t>(16, 0x02));
    // 16 bytes is well under the mixing limit, so only the missing source can explain why the
    // block arrives unchanged.
    EXPECT_EQ(written.back(), std::vector<uint8_t>(16, 0x02));

    recorder.StopRecord();
    EXPECT_EQ(std::get<4>(host.media.calls.back()), false); // every sink let go
    ExpectAllReleased();
}

// Playback and media threads feed the recorder while the main thread starts and stops it.
TEST_F(ConfRecorderTest, FeedingThreadsNeverMeetAReleasedRecording)
{
    // With the stream announced beforehand, each start below hooks it again, and the media thread
    // has a source to write to whenever a recording is running.
    recorder.UpdateRecordStream(kLocalUser, 1, 0, true, 0);
    std::atomic<bool> done{false};
    std::thread playback([&] {
        // 1024 bytes is within the mixing limit, so playback goes through the audio group as well
        // as the screen recorder, and both are used while the main thread releases them.
        const std::vector<uint8_t> block(1024, 0x02);
        while (!done)
            host.audioDevice.Play(block);
    });
    std::thread media([&] {
        const uint8_t frame[64] = {};
        while (!done)
            recorder.OnMediaData(1, 0, frame, sizeof frame, kLocalUser, 0);
    });
    // Many short recordings make it likely that a block or frame arrives right in the middle of a
    // start or a stop.
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_EQ(recorder.StartRecord(), 1);
        recorder.StopRecord();
    }
    // Both threads use locals and fixture members by reference, so they are joined before the test
    // ends, and before the counts are read so that no late call can still hold a component.
    done = true;
    playback.join();
    media.join();
    ExpectAllReleased();
}

} // namespace
