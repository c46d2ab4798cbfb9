// Seeds of the video targets: a few frames of a moving test picture coded by the encoders that
// FFmpeg offers on this system (x264, x265 and libvpx: independent of the decoders under
// test), one stream per codec, and for the H.264 syntax readers a decoder configuration record
// made from the stream's parameter sets followed by its NAL units. A codec without an encoder
// here gives no seed.
#include "FuzzFrames.h"
#include "SeedCorpus.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <string>
#include <vector>

using fuzzseed::Bytes;
using fuzzseed::SeedCorpus;

namespace {

constexpr int kWidth = 176;
constexpr int kHeight = 144;

// Coded frames of the encoder (Annex B for H.264 and H.265), empty when there is none.
std::vector<Bytes> Encode(const char* encoderName, int frames)
{
    std::vector<Bytes> out;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec)
        return out;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 25};
    context->framerate = AVRational{25, 1};
    context->gop_size = 4;
    context->max_b_frames = 0;
    context->bit_rate = 200000;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "deadline", "realtime", 0);
    av_opt_set(context->priv_data, "x265-params", "log-level=none", 0);
    picture->format = context->pix_fmt;
    picture->width = kWidth;
    picture->height = kHeight;
    if (avcodec_open2(context, codec, nullptr) == 0 && av_frame_get_buffer(picture, 0) == 0)
    {
        const auto drain = [&] {
            while (avcodec_receive_packet(context, packet) == 0)
            {
                out.emplace_back(packet->data, packet->data + packet->size);
                av_packet_unref(packet);
            }
        };
        for (int i = 0; i < frames; ++i)
        {
            av_frame_make_writable(picture);
            for (int plane = 0; plane < 3; ++plane)
            {
                const int w = plane ? kWidth / 2 : kWidth, h = plane ? kHeight / 2 : kHeight;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        picture->data[plane][y * picture->linesize[plane] + x] =
                            static_cast<uint8_t>(plane ? 128 + 40 * plane - i : x + y + 3 * i);
            }
            picture->pts = i;
            if (avcodec_send_frame(context, picture) == 0)
                drain();
        }
        avcodec_send_frame(context, nullptr);
        drain();
    }
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&context);
    return out;
}

// The NAL units of an Annex B stream, without their start codes.
std::vector<Bytes> Units(const Bytes& stream)
{
    std::vector<Bytes> units;
    size_t start = std::string::npos;
    for (size_t i = 0; i + 3 <= stream.size(); ++i)
    {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1)
        {
            if (start != std::string::npos)
            {
                size_t end = i;
                while (end > start && stream[end - 1] == 0)
                    --end;
                units.emplace_back(stream.begin() + start, stream.begin() + end);
            }
            start = i + 3;
            i += 2;
        }
    }
    if (start != std::string::npos && start < stream.size())
        units.emplace_back(stream.begin() + start, stream.end());
    return units;
}

// An AVC decoder configuration record with one sequence and one picture parameter set.
Bytes Record(const Bytes& sps, const Bytes& pps)
{
    Bytes r = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1, static_cast<uint8_t>(sps.size() >> 8),
               static_cast<uint8_t>(sps.size())};
    r.insert(r.end(), sps.begin(), sps.end());
    r.insert(r.end(), {1, static_cast<uint8_t>(pps.size() >> 8), static_cast<uint8_t>(pps.size())});
    r.insert(r.end(), pps.begin(), pps.end());
    return r;
}

// The render target's input: the frames behind their 8-byte headers (the codec type, the key
// flag on the first, 176 x 144, 40 ms apart).
Bytes RenderInput(const std::vector<Bytes>& frames, uint8_t codecType)
{
    Bytes input;
    uint32_t timestamp = 1000;
    for (size_t i = 0; i < frames.size(); ++i, timestamp += 40)
    {
        const uint64_t word = codecType | (i == 0 ? 0x10u : 0u) | 0x20u | (uint64_t{kWidth / 8} << 8) |
                              (uint64_t{kHeight / 8} << 20) | (uint64_t{timestamp} << 32);
        Bytes frame;
        for (int b = 0; b < 8; ++b)
            frame.push_back(static_cast<uint8_t>(word >> (8 * b)));
        frame.insert(frame.end(), frames[i].begin(), frames[i].end());
        AppendFrame<2>(input, frame);
    }
    return input;
}

// Byte 0 of the decode target: the codec's index (value modulo 5), the picture copied out.
uint8_t DecodeSetUp(int codecIndex)
{
    for (int v = 0; v < 256; ++v)
        if (v % 5 == codecIndex && !(v & 8) && (v & 16))
            return static_cast<uint8_t>(v);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_QUIET);
    SeedCorpus corpus(argc, argv);
    // The decode target's codecs, by index: H.264, H.265, WMV9 (no encoder), VP8, VP9.
    const char* const kEncoders[] = {"libx264", "libx265", nullptr, "libvpx", "libvpx-vp9"};
    const uint8_t kCodecTypes[] = {3, 9, 2, 6, 7};
    for (int index = 0; index < 5; ++index)
    {
        if (!kEncoders[index])
            continue;
        const std::vector<Bytes> frames = Encode(kEncoders[index], 6);
        if (frames.empty())
            continue;
        Bytes input = {DecodeSetUp(index), 2}; // 176 x 144
        for (const Bytes& frame : frames)
            AppendFrame<2>(input, frame);
        corpus.Add("fuzz_video_decode", input);
        corpus.Add("fuzz_render_write", RenderInput(frames, kCodecTypes[index]));
        if (index != 0)
            continue;
        // The syntax target: the record's length and the record, then the units.
        Bytes sps, pps, stream;
        for (const Bytes& frame : frames)
            stream.insert(stream.end(), frame.begin(), frame.end());
        for (const Bytes& unit : Units(stream))
        {
            if (!unit.empty() && (unit[0] & 0x1F) == 7 && sps.empty())
                sps = unit;
            if (!unit.empty() && (unit[0] & 0x1F) == 8 && pps.empty())
                pps = unit;
        }
        if (sps.size() < 4 || pps.empty())
            continue;
        const Bytes record = Record(sps, pps);
        Bytes syntax = {static_cast<uint8_t>(record.size())};
        syntax.insert(syntax.end(), record.begin(), record.end());
        syntax.insert(syntax.end(), stream.begin(), stream.end());
        corpus.Add("fuzz_h264_syntax", syntax);
        Bytes bare = {0};
        bare.insert(bare.end(), stream.begin(), stream.end());
        corpus.Add("fuzz_h264_syntax", bare);
    }
    return corpus.Write();
}
