// Decoders opened, used and closed on several threads at once (the render proxies each own
// one), the module re-initialised meanwhile, and a VideoDecoderEx stopped from another thread
// while it decodes. Meant for the ThreadSanitizer tree as much as for the default one.
#include "PeerStreams.h"
#include "VideoModuleFixture.h"
#include "WVideo/codec/VideoCodecApi.h"
#include "WVideo/ffdec/VideoDecoderEx.h"
#include "WVideo/image/TImage.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <thread>
#include <vector>

using namespace wvideo_test;

namespace {

// Two tests that put codec state under contention. In the first, four threads each open a decoder
// of their own twice, compare its output with the reference pictures and bump one atomic total,
// while a fifth thread repeats WVideo_Initialize. In the second, one thread feeds a single
// VideoDecoderEx while another stops and restarts it. The totals are judged only after the joins,
// on the test's own thread.
class Concurrent : public VideoModuleFixture
{
protected:
    // The same key names the counter that the first test expects to be back at 0 once the last
    // decoder is closed.
    void Configure(IConfigCenter& centre) override { centre.Set("avcore.video.gpu.dec.num", "1"); }
};

} // namespace

TEST_F(Concurrent, DecodersOnSeveralThreadsEachGetTheirOwnPictures)
{
    av_log_set_level(AV_LOG_QUIET);
    const PeerStream& s = GetPeerStream("h264");
    ASSERT_EQ(s.pictures.size(), 8u);
    BitmapInfoHeader fmt{};
    TImage_MakeBitmapInfoHeader(kCsI420, s.width, s.height, &fmt);
    std::atomic<int> exact{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The captured s, fmt and exact belong to the test, so the threads must be joined before
        // it returns.
        threads.emplace_back([&] {
            for (int round = 0; round < 2; ++round) {
                VideoCodecHandle h = VIDEO_Decode_StartDecompress(kVideoCodecH264, &fmt);
                if (!h.hCodec)
                    continue;
                std::vector<uint8_t> out(s.pictures[0].size());
                for (size_t i = 0; i < s.frames.size(); ++i) {
                    VideoDecodeFrame f{s.frames[i].data(), static_cast<int32_t>(s.frames[i].size()),
                                       out.data(), 0};
                    // Frame i is compared with picture i, so a picture that came out one call late
                    // would not count.
                    if (VIDEO_Decode_Decompress(h.pFuncs, h.hCodec, &f) && out == s.pictures[i])
                        ++exact;
                }
                VIDEO_Decode_StopDecompress(&h);
            }
        });
    }
    // Another module entry initialises meanwhile (the last call wins; the table loads once).
    threads.emplace_back([&] {
        for (int i = 0; i < 3; ++i)
            WVideo_Initialize(9, CaptureLog, static_cast<IConfigCenter*>(m_centre.Get()));
    });
    for (std::thread& t : threads)
        t.join();
    // 4 threads x 2 rounds x 8 frames = 64. A failed open skips its round and costs 8; a refused
    // or differing picture costs 1.
    EXPECT_EQ(exact.load(), 4 * 2 * 8);
    EXPECT_EQ(Counter("avcore.video.gpu.dec.num"), 0) << "every hardware attempt gave its slot back";
}

TEST_F(Concurrent, VideoDecoderExStoppedWhileDecoding)
{
    av_log_set_level(AV_LOG_QUIET);
    const PeerStream& s = GetPeerStream("h264");
    struct Counter : IVideoDecoderExDelegate
    {
        void DecoderOutput(VideoDecoderEx*, const uint8_t*, size_t length) override
        {
            if (length > 0)
                ++pictures;
        }
        std::atomic<int> pictures{0};
    } delegate;
    // Declared after the delegate it points to, so it is destroyed first.
    VideoDecoderEx dec(&delegate);
    dec.SetInPicWidth(s.width);
    dec.SetInPicHeight(s.height);
    dec.SetOutputFormat(VideoDecoderEx::kOutputI420);
    dec.StartDecoder();
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    std::thread decoder([&] {
        // The flag is read only between passes, so the pass under way when the stopper finishes
        // still runs to its end.
        while (!done) {
            for (const auto& f : s.frames)
                dec.DecodeBuffer(f.data(), f.size());
            calls += static_cast<int>(s.frames.size());
        }
    });
    std::thread stopper([&] {
        for (int i = 0; i < 20; ++i) {
            dec.StopDecoder();
            dec.StartDecoder();
            std::this_thread::yield();
        }
        done = true;
    });
    stopper.join();
    decoder.join();
    // How many frames meet a stopped decoder depends on timing, so only the upper bound is fixed:
    // at most one picture for each DecodeBuffer call.
    EXPECT_LE(delegate.pictures.load(), calls.load());
}
