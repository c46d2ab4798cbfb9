// The calls of libavcodec this project makes.
#include "FFmpegSymbols.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using ffmpegcalls::FFmpegLibrary;
using WBASELIB::Forward;

namespace {
// Answers the one static libavcodec object. Fetching it opens nothing, so each definition below
// can ask for it afresh at every call.
WBASELIB::LazyLibrary& Codec()
{
    return ffmpegcalls::Library(FFmpegLibrary::Codec);
}
} // namespace

extern "C" {

AVPacket* av_packet_alloc(void)
{
    // The address is that of this very definition, which stands in for FFmpeg's symbol, so it can
    // only lend its type; the string is what finds the library's function. The compiler does not
    // compare the two, so a misspelt or miscopied name would still build.
    return Forward<&av_packet_alloc>(Codec(), "av_packet_alloc");
}

void av_packet_free(AVPacket** pkt)
{
    Forward<&av_packet_free>(Codec(), "av_packet_free", pkt);
}

void av_packet_unref(AVPacket* pkt)
{
    Forward<&av_packet_unref>(Codec(), "av_packet_unref", pkt);
}

// A pts of 90000 in 1/90000 becomes 1000 in 1/1000. There is no result to test: without the
// library the timestamps simply stay in the old time base.
void av_packet_rescale_ts(AVPacket* pkt, AVRational tb_src, AVRational tb_dst)
{
    Forward<&av_packet_rescale_ts>(Codec(), "av_packet_rescale_ts", pkt, tb_src, tb_dst);
}

const AVCodec* avcodec_find_decoder(enum AVCodecID id)
{
    return Forward<&avcodec_find_decoder>(Codec(), "avcodec_find_decoder", id);
}

const AVCodec* avcodec_find_encoder(enum AVCodecID id)
{
    return Forward<&avcodec_find_encoder>(Codec(), "avcodec_find_encoder", id);
}

const AVCodec* avcodec_find_encoder_by_name(const char* name)
{
    return Forward<&avcodec_find_encoder_by_name>(Codec(), "avcodec_find_encoder_by_name", name);
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    return Forward<&avcodec_alloc_context3>(Codec(), "avcodec_alloc_context3", codec);
}

void avcodec_free_context(AVCodecContext** avctx)
{
    Forward<&avcodec_free_context>(Codec(), "avcodec_free_context", avctx);
}

int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options)
{
    return Forward<&avcodec_open2>(Codec(), "avcodec_open2", avctx, codec, options);
}

int avcodec_parameters_from_context(AVCodecParameters* par, const AVCodecContext* codec)
{
    return Forward<&avcodec_parameters_from_context>(Codec(), "avcodec_parameters_from_context", par, codec);
}

int avcodec_send_packet(AVCodecContext* avctx, const AVPacket* avpkt)
{
    return Forward<&avcodec_send_packet>(Codec(), "avcodec_send_packet", avctx, avpkt);
}

// AVERROR(EAGAIN) and AVERROR_EOF end a normal drain, but the ENOSYS of an unavailable library is
// neither, so a loop around this call has to stop at any negative answer.
int avcodec_receive_frame(AVCodecContext* avctx, AVFrame* frame)
{
    return Forward<&avcodec_receive_frame>(Codec(), "avcodec_receive_frame", avctx, frame);
}

int avcodec_send_frame(AVCodecContext* avctx, const AVFrame* frame)
{
    return Forward<&avcodec_send_frame>(Codec(), "avcodec_send_frame", avctx, frame);
}

int avcodec_receive_packet(AVCodecContext* avctx, AVPacket* avpkt)
{
    return Forward<&avcodec_receive_packet>(Codec(), "avcodec_receive_packet", avctx, avpkt);
}

} // extern "C"
