// The coded-video render on the tick seam with ffmpeg's streams: the decoder opened, kept and
// replaced only at key frames, the notification before each decoder's first picture, the last
// key frame, a hidden render, every kind of bad frame leaving the render usable, pictures held
// to the size their stream announced, a written frame taken at its write, and a thread that
// sleeps while nothing comes.
#include "PeerStreams.h"
#include "RenderTestUtil.h"
#include "TestClock.h"
#include "VideoModuleFixture.h"
#include "WVideo/render/HeadlessRenderTarget.h"
#include "WVideo/render/RenderProxyCodecVideo.h"
#include "WVideo/render/RenderProxyManager.h"
#include "wbase/WClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

using namespace wvideo_test;
using wvideo::HeadlessRenderTarget;
using wvideo::IRenderTarget;

namespace {

constexpr auto kCodedLimit = std::chrono::minutes(1);

class CodecRenderProxyTest : public VideoModuleFixture
{
protected:
    void SetUp() override
    {
        VideoModuleFixture::SetUp();
        SetTestTick(500000);
        m_manager = std::make_unique<wvideo::RenderProxyManager>(&TestTick);
        const WBASE_NOTIFY notify = m_observer.Notify(31);
        m_id = m_manager->AddDecoderRender(static_cast<IRenderTarget*>(&m_target), &notify, 17);
        m_manager->SetRawDataCallback(m_id, m_observer.UserValue(), &RenderObserver::OnRaw);
    }
    void TearDown() override
    {
        m_manager.reset();
        VideoModuleFixture::TearDown();
    }

    // Writes one frame 40 ms after the last, with the tick moved along, so it is due at once
    // once the render's clock was anchored on its first frame (wait for that frame first).
    void WriteCoded(const std::vector<uint8_t>& payload, bool key, uint8_t codec = 3, uint16_t w8 = 22,
                    uint16_t h8 = 18, uint8_t extCount = 0)
    {
        AdvanceTestTick(40);
        m_ts += 40;
        const std::vector<uint8_t> frame = MakeCodedFrame({m_ts, key, w8, h8, codec, extCount}, payload);
        ASSERT_TRUE(m_manager->Write(m_id, frame.data(), static_cast<uint32_t>(frame.size())));
    }
    // The same for another render of the manager.
    void WriteCodedTo(uint32_t id, const std::vector<uint8_t>& payload, bool key)
    {
        AdvanceTestTick(40);
        m_ts += 40;
        const std::vector<uint8_t> frame = MakeCodedFrame({m_ts, key, 22, 18, 3, 0}, payload);
        ASSERT_TRUE(m_manager->Write(id, frame.data(), static_cast<uint32_t>(frame.size())));
    }
    // Waits until the render logged the line (its answer to a frame it refused).
    bool WaitForLine(const std::string& text)
    {
        return WaitFor([&] { return Logged(text); });
    }
    static bool WaitFor(const std::function<bool()>& state)
    {
        const auto deadline = std::chrono::steady_clock::now() + kCodedLimit;
        while (!state())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A render of the manager's kind, opened on the window, whose state the test reads itself.
    std::unique_ptr<wvideo::RenderProxyCodecVideo> OpenProxy(HeadlessRenderTarget& window, RenderObserver& observer)
    {
        const WBASE_NOTIFY notify = observer.Notify();
        auto proxy = std::make_unique<wvideo::RenderProxyCodecVideo>(
            1, static_cast<IRenderTarget*>(&window), &notify, &m_manager->Allocator(), 5, &TestTick);
        proxy->SetRawDataCallback(observer.UserValue(), &RenderObserver::OnRaw);
        EXPECT_TRUE(proxy->Open());
        return proxy;
    }
    void WriteTo(wvideo::RenderProxyCodecVideo& proxy, const std::vector<uint8_t>& payload, bool key, uint16_t w8,
                 uint16_t h8)
    {
        AdvanceTestTick(40);
        m_ts += 40;
        const std::vector<uint8_t> frame = MakeCodedFrame({m_ts, key, w8, h8, 3, 0}, payload);
        proxy.Write(frame.data(), static_cast<uint32_t>(frame.size()), nullptr);
    }
    size_t CountLogged(const std::string& text)
    {
        size_t n = 0;
        for (const std::string& line : LoggedLines())
            n += line.find(text) != std::string::npos;
        return n;
    }

    HeadlessRenderTarget m_target{352, 288};
    RenderObserver m_observer;
    std::unique_ptr<wvideo::RenderProxyManager> m_manager;
    uint32_t m_id = 0;
    uint32_t m_ts = 100000;
};

TEST_F(CodecRenderProxyTest, KeyFrameOpensTheDecoderAndPicturesAreFfmpegs)
{
    const PeerStream& s = GetPeerStream("h264");
    ASSERT_EQ(s.frames.size(), 8u);
    for (size_t i = 0; i < s.frames.size(); ++i)
    {
        WriteCoded(s.frames[i], i == 0);
        ASSERT_TRUE(m_observer.WaitForPictures(i + 1)) << i;
    }
    ASSERT_TRUE(m_target.WaitForPresents(8, kCodedLimit));
    const auto pictures = m_observer.Pictures();
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        EXPECT_TRUE(pictures[i] == s.pictures[i]) << "picture " << i;
    }
    EXPECT_EQ(CountLogged("Created Remote Video Decoder,Width:176,Height:144,CodecID:3."), 1u);
    RenderState state{};
    ASSERT_TRUE(m_manager->GetState(m_id, &state));
    EXPECT_EQ(state.nEncoderID, 3);
    EXPECT_EQ(state.dwWidth, 176u);
    EXPECT_EQ(state.dwHeight, 144u);
    ASSERT_TRUE(m_observer.WaitForNotices(1));
    const auto notices = m_observer.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].msgId, 31u);
    EXPECT_EQ(notices[0].event, RENDER_NOTIFY_FORMAT);
    EXPECT_EQ(notices[0].renderId, m_id);
    EXPECT_EQ(notices[0].picturesBefore, 0u) << "before the decoder's first picture";
}

TEST_F(CodecRenderProxyTest, FirstFrameThatIsNotAKeyFrameIsRejected)
{
    const PeerStream& s = GetPeerStream("h264");
    WriteCoded(s.frames[1], false);
    ASSERT_TRUE(WaitForLine("ERR:RenderProxyCodecData::SoftDecAndDraw:wh[0,0 to 22,18] chage!"));
    EXPECT_EQ(m_observer.PictureCount(), 0u);
    EXPECT_EQ(m_target.Presents(), 0u) << "nothing is drawn before a key frame";
    WriteCoded(s.frames[0], true);
    ASSERT_TRUE(m_observer.WaitForPictures(1));
    EXPECT_TRUE(m_observer.Pictures()[0] == s.pictures[0]);
}

TEST_F(CodecRenderProxyTest, CodecOrSizeChangesOnlyAtKeyFrames)
{
    const PeerStream& h264 = GetPeerStream("h264");
    const PeerStream& vp8 = GetPeerStream("vp8");
    const PeerStream& small = GetPeerStream("h264_small");
    WriteCoded(h264.frames[0], true);
    ASSERT_TRUE(m_observer.WaitForPictures(1));

    // Another codec without a key frame: warned, refused; the open decoder carries on.
    WriteCoded(vp8.frames[1], false, 6);
    ASSERT_TRUE(WaitForLine("but is not keyframe."));
    EXPECT_TRUE(Logged("WAR:Remote Video Format Changed,Width Height CodecID pre[22,18,3] cur[22,18,6]."));
    WriteCoded(h264.frames[1], false);
    ASSERT_TRUE(m_observer.WaitForPictures(2));
    EXPECT_TRUE(m_observer.Pictures()[1] == h264.pictures[1]);

    // A key frame of another codec replaces the decoder.
    WriteCoded(vp8.frames[0], true, 6);
    ASSERT_TRUE(m_observer.WaitForPictures(3));
    EXPECT_TRUE(m_observer.Pictures()[2] == vp8.pictures[0]);
    EXPECT_EQ(CountLogged("Created Remote Video Decoder"), 2u);

    // A key frame of another size as well; the size reaches the state and the pictures.
    WriteCoded(small.frames[0], true, 3, 20, 15);
    ASSERT_TRUE(m_observer.WaitForPictures(4));
    EXPECT_TRUE(m_observer.Pictures()[3] == small.pictures[0]);
    RenderState state{};
    m_manager->GetState(m_id, &state);
    EXPECT_EQ(state.dwWidth, 160u);
    EXPECT_EQ(state.dwHeight, 120u);

    // One notification per decoder, each before that decoder's first picture.
    const auto notices = m_observer.Notices();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].picturesBefore, 0u);
    EXPECT_EQ(notices[1].picturesBefore, 2u);
    EXPECT_EQ(notices[2].picturesBefore, 3u);
    for (const auto& n : notices)
    {
        EXPECT_NE(n.thread, std::this_thread::get_id());
    }
}

TEST_F(CodecRenderProxyTest, ReadLastFrameAsksForTheSizeThenCopies)
{
    uint64_t length = 99;
    bool read = true;
    ASSERT_TRUE(m_manager->ReadLastFrame(m_id, nullptr, &length, &read));
    EXPECT_FALSE(read);
    EXPECT_EQ(length, 0u) << "no key frame yet";

    const PeerStream& s = GetPeerStream("h264");
    WriteCoded(s.frames[0], true);
    const std::vector<uint8_t> key = MakeCodedFrame({m_ts, true, 22, 18, 3}, s.frames[0]);
    // The render anchors its clock on its first frame: later frames are due as the tick moves.
    ASSERT_TRUE(m_observer.WaitForPictures(1));
    WriteCoded(s.frames[1], false);
    ASSERT_TRUE(m_observer.WaitForPictures(2));

    length = 0;
    ASSERT_TRUE(m_manager->ReadLastFrame(m_id, nullptr, &length, &read));
    EXPECT_FALSE(read);
    EXPECT_EQ(length, key.size()) << "the first call reports the size";
    std::vector<uint8_t> small(key.size() - 1);
    uint64_t smallLength = small.size();
    m_manager->ReadLastFrame(m_id, small.data(), &smallLength, &read);
    EXPECT_FALSE(read);
    EXPECT_EQ(smallLength, key.size());
    std::vector<uint8_t> buffer(length);
    ASSERT_TRUE(m_manager->ReadLastFrame(m_id, buffer.data(), &length, &read));
    EXPECT_TRUE(read);
    EXPECT_EQ(buffer, key) << "the whole key frame, header included";
    EXPECT_EQ(length, key.size());
}

TEST_F(CodecRenderProxyTest, HiddenRenderStillDecodesAndSaysSoInItsRecord)
{
    const PeerStream& s = GetPeerStream("h264");
    ASSERT_TRUE(m_manager->Show(m_id, false));
    WriteCoded(s.frames[0], true);
    ASSERT_TRUE(m_observer.WaitForPictures(1));
    // The decode window closes after 5 s: the next frame writes the record.
    AdvanceTestTick(5000);
    m_ts += 5000;
    WriteCoded(s.frames[1], false);
    ASSERT_TRUE(m_observer.WaitForPictures(2));
    ASSERT_TRUE(WaitForLine("\"title\":\"vidrenderdec\""));
    EXPECT_TRUE(Logged("{\"title\":\"vidrenderdec\",\"stmid\":17,\"dectype\":\"soft\",\"decw\":176,\"dech\":144,"
                       "\"decid\":3,"));
    EXPECT_TRUE(Logged("\"render\":\"false\""));
    EXPECT_TRUE(m_observer.Pictures()[1] == s.pictures[1]);
    EXPECT_EQ(m_target.Presents(), 0u) << "hidden: decoded and delivered, never drawn";
    ASSERT_TRUE(m_manager->Show(m_id, true));
    ASSERT_TRUE(m_manager->OnDraw(m_id));
    EXPECT_TRUE(m_target.WaitForPresents(1, kCodedLimit)) << "a redraw shows the last picture";
}

TEST_F(CodecRenderProxyTest, NewDecoderWithoutAPictureDeliversNothing)
{
    // A decode without a picture redraws the last one; a new decoder has none yet, and its
    // buffer, made without filling, is not shown before a picture was copied into it.
    const PeerStream& s = GetPeerStream("h264");
    const std::vector<uint8_t> garbage(300, 0x5A);
    WriteCoded(garbage, true);
    ASSERT_TRUE(m_observer.WaitForNotices(1));
    EXPECT_EQ(m_observer.Notices()[0].picturesBefore, 0u);
    WriteCoded(s.frames[0], true);
    ASSERT_TRUE(m_observer.WaitForPictures(1));
    ASSERT_TRUE(m_target.WaitForPresents(1, kCodedLimit));
    EXPECT_TRUE(m_observer.Pictures()[0] == s.pictures[0]) << "the first picture delivered is the key frame's";
    EXPECT_EQ(m_target.Presents(), 1u);
}

// A render without a size asked of its sender (a shared media file's) takes what its stream's
// key frames announce as the bound: a picture decoding larger is refused with a line, and the
// decode buffer is made only for a picture that decoded, at its size, never at the size a
// header claims.
TEST_F(CodecRenderProxyTest, PicturesAreHeldToTheAnnouncedSize)
{
    const PeerStream& s = GetPeerStream("h264"); // 176 x 144
    struct Case
    {
        const char* why;
        uint16_t w8, h8;  // the key frames' header
        const char* line; // null: no line
        uint32_t shown;   // bytes of the picture shown, 0 for none
    };
    const uint32_t whole = 176 * 144 * 3 / 2;
    const Case cases[] = {
        {"the size it decodes to", 22, 18, nullptr, whole},
        {"one block narrower, which H.264 crops its pictures to", 21, 18, nullptr, 168 * 144 * 3 / 2},
        {"two blocks narrower, within the codec's alignment", 20, 18,
         "ERR:_DllDecDecode: picture larger than 160x144 refused.", 0},
        {"smaller beyond the codec's alignment", 20, 15, "ERR:_DllDecDecode: picture larger than 160x120 refused.",
         0},
        {"as large as any coding level allows", 960, 579, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        RenderObserver observer;
        HeadlessRenderTarget target(100, 100);
        auto proxy = OpenProxy(target, observer);
        ASSERT_TRUE(WaitFor([&] { return proxy->IdleWaits() >= 1; }));
        ClearLoggedLines();
        const uint64_t idle = proxy->IdleWaits();
        WriteTo(*proxy, s.frames[0], true, c.w8, c.h8);
        // Back asleep: the frame has been handled.
        ASSERT_TRUE(WaitFor([&] { return proxy->IdleWaits() > idle; }));
        if (c.line)
        {
            EXPECT_TRUE(Logged(c.line));
        }
        if (c.shown != 0)
        {
            ASSERT_EQ(observer.PictureCount(), 1u);
            EXPECT_EQ(observer.Pictures()[0].size(), c.shown);
            EXPECT_TRUE(c.shown != whole || observer.Pictures()[0] == s.pictures[0]);
            EXPECT_EQ(proxy->DecodeBufferBytes(), c.shown) << "room for the picture, as it decoded";
            EXPECT_TRUE(target.WaitForPresents(1, kCodedLimit));
        }
        else
        {
            EXPECT_EQ(observer.PictureCount(), 0u);
            EXPECT_EQ(target.Presents(), 0u);
            EXPECT_EQ(proxy->DecodeBufferBytes(), 0u) << "no room made for a picture that was refused";
        }
        proxy->Close();
    }
}

TEST_F(CodecRenderProxyTest, BadFramesAreDroppedAndTheNextKeyFrameShows)
{
    const PeerStream& s = GetPeerStream("h264");
    struct Case
    {
        const char* why;
        std::vector<uint8_t> frame; // empty: a null pointer
        uint32_t length;
        const char* line; // null: dropped without a message
        size_t pictures;  // raw pictures the bad frame delivers
    };
    const std::vector<uint8_t> garbage(300, 0x5A);
    auto frame = [&](CodedFrameSpec spec, const std::vector<uint8_t>& payload) {
        spec.timestamp = 0; // stamped when written
        return MakeCodedFrame(spec, payload);
    };
    const std::vector<uint8_t> headerOnly = frame({0, true, 22, 18, 3, 0}, s.frames[0]);
    const std::vector<uint8_t> withExt = frame({0, true, 22, 18, 3, 2}, s.frames[0]);
    const Case cases[] = {
        {"null", {}, 100, nullptr, 0},
        {"header only", headerOnly, 8, nullptr, 0},
        {"extension bytes and nothing after", withExt, 10, nullptr, 0},
        {"zero width", frame({0, true, 0, 18, 3, 0}, s.frames[0]), 0,
         "ERR:RenderProxyCodecData::SoftDecAndDraw:width[0] or height[18] error!", 0},
        {"zero height", frame({0, true, 22, 0, 3, 0}, s.frames[0]), 0,
         "ERR:RenderProxyCodecData::SoftDecAndDraw:width[22] or height[0] error!", 0},
        {"size change without a key frame", frame({0, false, 20, 15, 3, 0}, s.frames[1]), 0,
         "ERR:RenderProxyCodecData::SoftDecAndDraw:wh[22,18 to 20,15] chage!", 0},
        {"a codec no decoder opens", frame({0, true, 22, 18, 5, 0}, s.frames[0]), 0,
         "ERR:Start Decompress Failed,Encoder Type = 5,Width = 176,Height = 144.", 0},
        {"a size beyond any coding level", frame({0, true, 4095, 4095, 3, 0}, s.frames[0]), 0,
         "ERR:Start Decompress Failed,Encoder Type = 3,Width = 32760,Height = 32760.", 0},
        // A decode without a picture delivers the last picture again.
        {"a payload no decoder understands", frame({0, false, 22, 18, 3, 0}, garbage), 0, nullptr, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const WBASE_NOTIFY notify = m_observer.Notify();
        RenderObserver observer;
        HeadlessRenderTarget target(100, 100);
        const uint32_t id = m_manager->AddDecoderRender(static_cast<IRenderTarget*>(&target), &notify, 1);
        m_manager->SetRawDataCallback(id, observer.UserValue(), &RenderObserver::OnRaw);
        auto write = [&](std::vector<uint8_t> bytes, uint32_t length) {
            AdvanceTestTick(40);
            m_ts += 40;
            if (bytes.empty())
            {
                ASSERT_TRUE(m_manager->Write(id, nullptr, length));
                return;
            }
            avcommon::VideoFrameHeader h = avcommon::VideoFrameHeader::Read(bytes.data());
            h.timestamp = m_ts;
            h.Write(bytes.data());
            ASSERT_TRUE(m_manager->Write(id, bytes.data(), length ? length : static_cast<uint32_t>(bytes.size())));
        };
        const std::vector<uint8_t> key = frame({0, true, 22, 18, 3, 0}, s.frames[0]);
        write(key, 0);
        ASSERT_TRUE(observer.WaitForPictures(1));
        ClearLoggedLines();
        write(c.frame, c.length);
        if (c.line)
        {
            ASSERT_TRUE(WaitForLine(c.line));
        }
        // The next key frame, then a frame whose picture differs from it: its arrival means
        // everything written before has been handled.
        write(key, 0);
        write(frame({0, false, 22, 18, 3, 0}, s.frames[1]), 0);
        ASSERT_TRUE(observer.WaitForPictures(3 + c.pictures)) << "the render stays usable";
        ASSERT_TRUE(target.WaitForPresents(3 + c.pictures, kCodedLimit));
        const auto pictures = observer.Pictures();
        ASSERT_EQ(pictures.size(), 3 + c.pictures) << "the bad frame delivered nothing of its own";
        EXPECT_TRUE(pictures[pictures.size() - 2] == s.pictures[0]) << "the next key frame shows";
        EXPECT_TRUE(pictures.back() == s.pictures[1]);
        if (c.pictures != 0)
        {
            EXPECT_TRUE(pictures[1] == s.pictures[0]) << "the last picture, again";
        }
        if (!c.line)
        {
            EXPECT_FALSE(Logged("ERR:")) << "dropped without a message";
        }
        m_manager->DestroyRender(id);
    }
}

// A sender asked for a picture of some size may announce any other in its frame headers: a key
// frame beyond the asked size (either way round) is refused as a decoder that does not open,
// and a bound made smaller than the open decoder's picture closes it.
TEST_F(CodecRenderProxyTest, KeyFramesBeyondTheAskedSizeAreRefused)
{
    const PeerStream& s = GetPeerStream("h264");
    struct Case
    {
        const char* why;
        uint32_t width, height; // the bound
        uint16_t w8, h8;        // the key frame's header
        bool decoded;
    };
    const Case cases[] = {
        {"exactly the asked size", 176, 144, 22, 18, true},
        {"the asked size turned", 144, 176, 22, 18, true},
        {"an asked size not of whole blocks", 170, 140, 22, 18, true},
        {"one block wider", 168, 144, 22, 18, false},
        {"one block higher", 176, 136, 22, 18, false},
        {"no bound", 0, 0, 22, 18, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        RenderObserver observer;
        HeadlessRenderTarget target(100, 100);
        const WBASE_NOTIFY notify = m_observer.Notify();
        const uint32_t id = m_manager->AddDecoderRender(static_cast<IRenderTarget*>(&target), &notify, 1);
        m_manager->SetRawDataCallback(id, observer.UserValue(), &RenderObserver::OnRaw);
        ASSERT_TRUE(m_manager->SetMaxPictureSize(id, c.width, c.height));
        ClearLoggedLines();
        AdvanceTestTick(40);
        m_ts += 40;
        std::vector<uint8_t> key = MakeCodedFrame({m_ts, true, c.w8, c.h8, 3, 0}, s.frames[0]);
        ASSERT_TRUE(m_manager->Write(id, key.data(), static_cast<uint32_t>(key.size())));
        if (c.decoded)
        {
            ASSERT_TRUE(observer.WaitForPictures(1));
            EXPECT_TRUE(observer.Pictures()[0] == s.pictures[0]);
        }
        else
        {
            // Two lines, logged one after the other by the render's thread.
            ASSERT_TRUE(WaitForLine("ERR:Start Decompress Failed,Encoder Type = 3,Width = 176,Height = 144."));
            EXPECT_TRUE(WaitForLine("RenderProxyCodecVideo::DecAndDraw:Start Decompress Failed,Encoder Type = 3,"
                                    "Width = 176,Height = 144."));
            EXPECT_FALSE(Logged("Created Remote Video Decoder"));
            EXPECT_EQ(observer.PictureCount(), 0u);
        }
        m_manager->DestroyRender(id);
    }

    // A bound below the open decoder's picture closes it: the frames after it show nothing
    // until a key frame that fits.
    RenderObserver observer;
    HeadlessRenderTarget target(100, 100);
    const WBASE_NOTIFY notify = m_observer.Notify();
    const uint32_t id = m_manager->AddDecoderRender(static_cast<IRenderTarget*>(&target), &notify, 1);
    m_manager->SetRawDataCallback(id, observer.UserValue(), &RenderObserver::OnRaw);
    WriteCodedTo(id, s.frames[0], true);
    ASSERT_TRUE(observer.WaitForPictures(1));
    ASSERT_TRUE(m_manager->SetMaxPictureSize(id, 160, 120));
    ClearLoggedLines();
    WriteCodedTo(id, s.frames[1], false);
    ASSERT_TRUE(WaitForLine("but is not keyframe."));
    EXPECT_EQ(observer.PictureCount(), 1u);
    m_manager->DestroyRender(id);
}

// Stops the base library's clock, which times the render thread's waits: while it stands, a
// wait that has begun never runs out, so nothing but a wake brings the thread round.
class FrozenWaits
{
public:
    FrozenWaits() { WBASELIB::FreezeClockForTesting(true); }
    ~FrozenWaits() { WBASELIB::FreezeClockForTesting(false); }
    FrozenWaits(const FrozenWaits&) = delete;
    FrozenWaits& operator=(const FrozenWaits&) = delete;
};

TEST_F(CodecRenderProxyTest, AWrittenFrameIsTakenAtItsWriteWhenDue)
{
    using namespace std::chrono_literals;
    const PeerStream& s = GetPeerStream("h264");
    WriteCoded(s.frames[0], true);
    ASSERT_TRUE(m_observer.WaitForPictures(1));
    auto frozen = std::make_unique<FrozenWaits>();
    // A wait begun before the freeze has run out by now; the thread waits on the frozen clock.
    std::this_thread::sleep_for(100ms);

    WriteCoded(s.frames[1], false);
    ASSERT_TRUE(m_observer.WaitForPictures(2, 5s)) << "taken at its write, not at a later look";
    EXPECT_TRUE(m_observer.Pictures()[1] == s.pictures[1]);

    // The write wakes the thread, but a frame ahead of the render's clock still waits its turn.
    m_ts += 200;
    WriteCoded(s.frames[2], false);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(m_observer.PictureCount(), 2u) << "not due yet";
    AdvanceTestTick(200);
    frozen.reset();
    ASSERT_TRUE(m_observer.WaitForPictures(3)) << "taken once due";
    EXPECT_TRUE(m_observer.Pictures()[2] == s.pictures[2]);
}

// The thread of a render that receives nothing sleeps until it has work: however far the clocks
// move it does not come round, a written frame or a window operation wakes it at once, and so
// does the stop. Its wakes are counted by the render, not timed.
TEST_F(CodecRenderProxyTest, IdleThreadWakesOnlyForWorkAndStop)
{
    struct ClockOffset
    {
        ~ClockOffset() { WBASELIB::SetClockOffsetForTesting(0); }
    } offset;
    const PeerStream& s = GetPeerStream("h264");
    RenderObserver observer;
    HeadlessRenderTarget target(100, 100);
    auto proxy = OpenProxy(target, observer);
    ASSERT_TRUE(WaitFor([&] { return proxy->IdleWaits() >= 1; })) << "asleep without a deadline";
    const uint64_t wakes = proxy->Wakes();

    // Every deadline a poll could have had passes; a thread asleep without one looks at the
    // clock and sleeps on.
    WBASELIB::SetClockOffsetForTesting(60000);
    AdvanceTestTick(60000);
    WBASELIB::SetClockOffsetForTesting(120000);

    WriteTo(*proxy, s.frames[0], true, 22, 18);
    ASSERT_TRUE(observer.WaitForPictures(1)) << "the written frame woke it";
    ASSERT_TRUE(WaitFor([&] { return proxy->IdleWaits() >= 2; }));
    EXPECT_EQ(proxy->Wakes(), wakes + 1) << "one wake, the frame's; none for the clocks";

    // A window operation is applied by the thread: it wakes for it too.
    HeadlessRenderTarget other(100, 100);
    proxy->SetRenderWnd(static_cast<IRenderTarget*>(&other));
    ASSERT_TRUE(WaitFor([&] { return other.Attaches() == 1; })) << "the new window taken at once";
    ASSERT_TRUE(WaitFor([&] { return proxy->IdleWaits() >= 3; }));
    EXPECT_EQ(proxy->Wakes(), wakes + 2);

    // The stop ends the sleep: the thread is joined.
    auto closed = std::async(std::launch::async, [&] { proxy->Close(); });
    EXPECT_EQ(closed.wait_for(kCodedLimit), std::future_status::ready);
    EXPECT_EQ(proxy->Wakes(), wakes + 2) << "the stop ends the loop, not a pass";
}

} // namespace
