// libavcodec, libavformat, libavutil, libswscale and libswresample are opened by the first call
// that needs each, not by the start of the program: this test program links none of them, and
// finds them loaded only after it called them.
#include "ffmpegcalls/FFmpegCalls.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "LibraryLoaded.h"

#include <gtest/gtest.h>

namespace {

using ffmpegcalls::FFmpegLibrary;
using ffmpegcalls::LibraryFileName;

// Whether the library is in the process, without loading it.
bool Loaded(FFmpegLibrary library)
{
    return kes_test::LibraryLoaded(LibraryFileName(library));
}

// First: the codec library brings the others along when it opens.
TEST(FFmpegCallsTest, TheUtilityScalerAndResamplerAreOpenedByTheirFirstCall)
{
    for (FFmpegLibrary library : {FFmpegLibrary::Util, FFmpegLibrary::Scale, FFmpegLibrary::Resample})
        ASSERT_FALSE(Loaded(library)) << "loaded at start: " << LibraryFileName(library);

    void* block = av_mallocz(64);
    ASSERT_NE(block, nullptr);
    av_free(block);
    EXPECT_EQ(av_get_bytes_per_sample(AV_SAMPLE_FMT_S16), 2);
    EXPECT_TRUE(Loaded(FFmpegLibrary::Util));
    EXPECT_FALSE(Loaded(FFmpegLibrary::Scale));
    EXPECT_FALSE(Loaded(FFmpegLibrary::Resample));

    SwsContext* scaler = sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 8, 8, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                        nullptr, nullptr);
    ASSERT_NE(scaler, nullptr);
    sws_freeContext(scaler);
    EXPECT_TRUE(Loaded(FFmpegLibrary::Scale));

    SwrContext* resampler = swr_alloc();
    ASSERT_NE(resampler, nullptr);
    swr_free(&resampler);
    EXPECT_EQ(resampler, nullptr);
    EXPECT_TRUE(Loaded(FFmpegLibrary::Resample));
}

TEST(FFmpegCallsTest, EachLibraryIsOpenedByItsFirstCall)
{
    ASSERT_FALSE(Loaded(FFmpegLibrary::Codec)) << "loaded at start: " << LibraryFileName(FFmpegLibrary::Codec);
    ASSERT_FALSE(Loaded(FFmpegLibrary::Format)) << "loaded at start: " << LibraryFileName(FFmpegLibrary::Format);

    // A decoder is found and opened through the forwarded calls.
    const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
    ASSERT_NE(h264, nullptr);
    EXPECT_TRUE(Loaded(FFmpegLibrary::Codec));
    EXPECT_FALSE(Loaded(FFmpegLibrary::Format)) << "decoding needs no container library";
    AVCodecContext* decoder = avcodec_alloc_context3(h264);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(avcodec_open2(decoder, h264, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    ASSERT_NE(packet, nullptr);
    // Flushing a decoder that had no input: the end of its stream, as the library answers it.
    EXPECT_EQ(avcodec_send_packet(decoder, nullptr), 0);
    av_packet_free(&packet);
    EXPECT_EQ(packet, nullptr);
    avcodec_free_context(&decoder);
    EXPECT_EQ(decoder, nullptr);

    // An MP4 container with one stream, made in memory.
    AVFormatContext* mp4 = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&mp4, nullptr, "mp4", nullptr), 0);
    ASSERT_NE(mp4, nullptr);
    EXPECT_TRUE(Loaded(FFmpegLibrary::Format));
    EXPECT_NE(avformat_new_stream(mp4, nullptr), nullptr);
    EXPECT_EQ(mp4->nb_streams, 1u);
    avformat_free_context(mp4);
}

} // namespace
