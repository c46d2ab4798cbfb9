// libavcodec and libavformat are opened by the first call that needs each, not by the start of
// the program: this test program links neither, and finds them loaded only after it called them.
#include "ffmpegcalls/FFmpegCalls.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

using ffmpegcalls::FFmpegLibrary;
using ffmpegcalls::LibraryFileName;

// Whether the library is in the process, without loading it.
bool Loaded(FFmpegLibrary library)
{
    void* handle = dlopen(LibraryFileName(library), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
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
