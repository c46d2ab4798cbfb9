#include "WRecordFile/Mp4Record.h"

#include "WRecordFile/RecordLog.h"
#include "WRecordFile/RecordSalvage.h"
#include "WRecordFile/RecordTick.h"
#include "WVideo/codec/HWAccController.h"
#include "wbase/WSysUtil.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace wrecordfile {

namespace {

constexpr const char* kHardwareEncoderName = "h264_videotoolbox";
constexpr const char* kSoftwareEncoderName = "libx264";
constexpr uint32_t kFourccI420 = 0x30323449; // "I420"
constexpr uint32_t kFourccIYUV = 0x56555949; // "IYUV"
constexpr uint32_t kFourccNV21 = 0x3132564E; // "NV21"
constexpr uint32_t kFourccNV12 = 0x3231564E; // "NV12"
constexpr uint32_t kAudioPtsUnitMs = 1;  // encoder time base 1/1000
constexpr uint32_t kVideoPtsUnitMs = 10; // encoder time base 1/100
// The longest a fragment runs, in microseconds: about what a write that fails can lose.
constexpr const char* kFragmentDuration = "1000000";
constexpr int64_t kMaxInterleaveDelta = 1000000;

// Only the three containers the recordings use; Debian's FFmpeg would pick others (ASF for
// ".wma"), and a recording is always an MP4 file.
const char* ContainerOf(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    std::string extension = fileName.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "mp4" || extension == "mov" || extension == "h264")
        return extension == "mp4" ? "mp4" : extension == "mov" ? "mov" : "h264";
    return nullptr;
}

AVPixelFormat SourceFormat(const RecordStreamInfo& info, AVPixelFormat current)
{
    switch (info.dwVideoCompression)
    {
    case kCompressionRgb:
    case kCompressionBitfields:
        switch (info.wVideoBitCount)
        {
        case 16:
            return AV_PIX_FMT_RGB555BE;
        case 32:
            return AV_PIX_FMT_BGRA;
        case 24:
            return AV_PIX_FMT_BGR24;
        default:
            return current;
        }
    case kFourccI420:
    case kFourccIYUV:
        return AV_PIX_FMT_YUV420P;
    case kFourccNV21:
        return AV_PIX_FMT_NV21;
    case kFourccNV12:
        return AV_PIX_FMT_NV12;
    default:
        return AV_PIX_FMT_BGR24;
    }
}

void FreeStream(AVCodecContext*& codec)
{
    avcodec_free_context(&codec);
}

// A recording of which nothing plays only takes room on a disk that is often full already. Only
// a regular file goes; a device named as the output stays.
void RemoveUnfinished(const std::string& fileName)
{
    struct stat st{};
    if (::lstat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (::unlink(fileName.c_str()) == 0)
        RECORD_LOG("CMp4Record: the unfinished file %s was removed.\n", fileName.c_str());
}

} // namespace

RecordVideoSize CMp4Record::OutputSize(int32_t width, int32_t height, bool hardware)
{
    if (hardware)
        return {width / 64 * 64, height / 8 * 8};
    if (height > 1080 || width > 1920)
    {
        const double ratio = static_cast<double>(width) / height;
        if (ratio < 16.0 / 9.0)
        {
            height = 1080;
            width = static_cast<int32_t>(ratio * 1080);
        }
        else
        {
            width = 1920;
            height = static_cast<int32_t>(1920 / ratio);
        }
    }
    return {width / 8 * 8, height / 8 * 8};
}

CMp4Record::CMp4Record(CHWAccController* hardware) : m_hwController(hardware), m_sourceFormat(AV_PIX_FMT_BGR24) {}

CMp4Record::~CMp4Record()
{
    Close();
}

HRESULT CMp4Record::SetOutputFileName(const wchar_t* fileName)
{
    if (!fileName)
        return E_POINTER;
    std::string name = WBASELIB::WideToUtf8(fileName);
    if (name.empty())
    {
        RECORD_LOG("CMp4Record::SetOutputFileName,ConvertUnicodeToUtf8 failed,wszFileName = %ls.\n", fileName);
        return S_FALSE;
    }
    if (m_format)
        Close();
    m_writeError = 0;
    m_keptMs = 0;
    m_fileName = std::move(name);
    const char* container = ContainerOf(m_fileName);
    if (!container)
    {
        RECORD_LOG("CMp4Record::SetOutputFileName,Could not deduce output format from file extension: using mp4.\n");
        container = "mp4";
    }
    if (avformat_alloc_output_context2(&m_format, nullptr, container, m_fileName.c_str()) < 0 || !m_format)
    {
        RECORD_LOG("CMp4Record::SetOutputFileName,alloc context failed,wszFileName = %ls.\n", fileName);
        m_format = nullptr;
        return S_FALSE;
    }
    return S_OK;
}

HRESULT CMp4Record::OpenRaw(const RecordStreamInfo* info, IStreamCallback*, void*)
{
    if (!info || !m_format)
    {
        RECORD_LOG("CMp4Record::OpenRaw,m_pFormatContext is NULL.\n");
        return E_POINTER;
    }
    if (!info->bHasAudio && !info->bHasVideo)
    {
        RECORD_LOG("CMp4Record::OpenRaw,must have audio or video.\n");
        return E_INVALIDARG;
    }
    if (m_audio.stream || m_video.stream)
    {
        RECORD_LOG("CMp4Record::OpenRaw,already open.\n");
        return E_FAIL;
    }
    m_info = *info;
    if (info->bHasAudio && !OpenAudio())
    {
        RECORD_LOG("dCMp4Record::OpenRaw Could not OpenAudioEncoder '%s'\n", m_fileName.c_str());
        Close();
        return E_FAIL;
    }
    if (info->bHasVideo && !OpenVideo())
    {
        RECORD_LOG("dCMp4Record::OpenRaw Could not OpenVideoEncoder '%s'\n", m_fileName.c_str());
        Close();
        return E_FAIL;
    }
    m_packet = av_packet_alloc();
    if (!m_packet)
    {
        Close();
        return E_FAIL;
    }
    if (!(m_format->oformat->flags & AVFMT_NOFILE))
    {
        const int opened = avio_open(&m_format->pb, m_fileName.c_str(), AVIO_FLAG_WRITE);
        if (opened < 0)
        {
            RECORD_LOG("dCMp4Record::OpenRaw Could not open '%s'\n", m_fileName.c_str());
            NoteWriteError(opened, "open");
            Close();
            return E_FAIL;
        }
        m_fileOpened = true;
    }
    // Each fragment goes to the file when it is cut, not once the file's 256 KiB output buffer
    // fills: what a full disk or an ended program loses is then about one fragment.
    m_format->flush_packets = 1;
    // A track that gets nothing for a while (no sound played) holds the other's packets back
    // for at most this long (microseconds).
    m_format->max_interleave_delta = kMaxInterleaveDelta;
    AVDictionary* options = nullptr;
    // The tracks' index goes first and empty; each fragment carries the index of its samples.
    // It is written with the header, not delayed to the first fragment: a track that never gets
    // a sample (no sound played) would hold every fragment back.
    av_dict_set(&options, "movflags", "empty_moov", 0);
    av_dict_set(&options, "frag_duration", kFragmentDuration, 0);
    const int written = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (written < 0)
    {
        RECORD_LOG("CMp4Record::OpenRaw,avformat_write_header failed.\n");
        NoteWriteError(written, "header");
        Close();
        return E_FAIL;
    }
    m_headerWritten = true;
    return S_OK;
}

bool CMp4Record::OpenAudio()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
    {
        RECORD_LOG("CMp4Record::OpenRaw,find audio codec failed.\n");
        return false;
    }
    const WaveFormatEx& wave = m_info.audioFormat;
    // The staging keeps two planes: mono and stereo only.
    if ((wave.nChannels != 1 && wave.nChannels != 2) || wave.nSamplesPerSec == 0)
    {
        RECORD_LOG("CMp4Record::OpenRaw,unsupported audio format,channels = %u,samplerate = %u.\n",
                   static_cast<unsigned>(wave.nChannels), static_cast<unsigned>(wave.nSamplesPerSec));
        return false;
    }
    m_audio.stream = avformat_new_stream(m_format, nullptr);
    if (!m_audio.stream)
    {
        RECORD_LOG("CMp4Record::OpenRaw,add audio stream failed.\n");
        return false;
    }
    m_audio.stream->id = static_cast<int>(m_format->nb_streams) - 1;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return false;
    m_audio.codec = ctx;
    ctx->codec_type = AVMEDIA_TYPE_AUDIO;
    ctx->codec_id = AV_CODEC_ID_AAC;
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = m_info.dwAudioBitrate;
    ctx->sample_rate = static_cast<int>(wave.nSamplesPerSec);
    // Stereo, or mono as front centre.
    av_channel_layout_default(&ctx->ch_layout, wave.nChannels);
    ctx->time_base = AVRational{1, 1000};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(ctx, codec, nullptr);
    if (opened < 0)
    {
        RECORD_LOG("CMp4Record::OpenRaw,could not open audio codec, err[%d].\n", opened);
        FreeStream(m_audio.codec);
        return false;
    }
    avcodec_parameters_from_context(m_audio.stream->codecpar, ctx);
    m_audio.stream->time_base = ctx->time_base;

    if (swr_alloc_set_opts2(&m_resampler, &ctx->ch_layout, ctx->sample_fmt, ctx->sample_rate, &ctx->ch_layout,
                            AV_SAMPLE_FMT_S16, ctx->sample_rate, 0, nullptr) < 0 ||
        !m_resampler)
    {
        RECORD_LOG("CMp4Record::OpenRaw,Could not allocate resampler context.\n");
        return false;
    }
    if (swr_init(m_resampler) < 0)
    {
        RECORD_LOG("CMp4Record::OpenRaw,Failed to initialize the resampling context.\n");
        return false;
    }
    const bool planar = av_sample_fmt_is_planar(ctx->sample_fmt) != 0;
    m_planes = planar ? ctx->ch_layout.nb_channels : 1;
    m_planeSampleBytes = static_cast<uint32_t>(av_get_bytes_per_sample(ctx->sample_fmt)) *
                         static_cast<uint32_t>(planar ? 1 : ctx->ch_layout.nb_channels);
    for (int p = 0; p < m_planes; ++p)
        m_staging[p].assign(kStagingBytes, 0);
    m_pendingBytes = 0;
    m_audioFrame = av_frame_alloc();
    if (!m_audioFrame)
    {
        RECORD_LOG("CMp4Record::OpenRaw,av_frame_alloc for audio failed.\n");
        return false;
    }
    return true;
}

bool CMp4Record::OpenVideo()
{
    const AVCodec* codec = nullptr;
    if (m_hwController && m_hwController->IncreaseCurHWAccEncoder())
    {
        codec = avcodec_find_encoder_by_name(kHardwareEncoderName);
        m_hardware = codec != nullptr;
        if (!codec)
            m_hwController->DecreaseCurHWAccEncoder();
    }
    if (!codec)
        codec = avcodec_find_encoder_by_name(kSoftwareEncoderName);
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
    {
        RECORD_LOG("CMp4Record::OpenRaw,find video codec failed.\n");
        return false;
    }
    m_video.stream = avformat_new_stream(m_format, nullptr);
    if (!m_video.stream)
    {
        RECORD_LOG("CMp4Record::OpenRaw,add video stream failed.\n");
        return false;
    }
    m_video.stream->id = static_cast<int>(m_format->nb_streams) - 1;
    const int32_t inWidth = m_info.wVideoWidth;
    const int32_t inHeight = m_info.wVideoHeight;
    const RecordVideoSize out = OutputSize(inWidth, inHeight, m_hardware);
    m_outWidth = out.width;
    m_outHeight = out.height;
    const int32_t frameRate = std::max<int32_t>(1, m_info.wVideoFrameRate);
    if (out.width <= 0 || out.height <= 0)
    {
        RECORD_LOG("CMp4Record::OpenRaw,could not open video codec.\n");
        return false;
    }

    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return false;
    m_video.codec = ctx;
    ctx->codec_type = AVMEDIA_TYPE_VIDEO;
    ctx->codec_id = AV_CODEC_ID_H264;
    ctx->time_base = AVRational{1, 100};
    // Stamps come from the clock, but the rate control plans with the nominal rate.
    ctx->framerate = AVRational{frameRate, 1};
    ctx->width = out.width;
    ctx->height = out.height;
    ctx->gop_size = frameRate * 5;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (m_hardware)
        ctx->bit_rate = m_info.dwVideoBitrate;
    else
    {
        av_opt_set(ctx->priv_data, "crf", "23", 0);
        // The encoder plans a second ahead, not 40 pictures: what it holds is lost with a disk
        // that fills, and at a screen's few pictures a second 40 are many seconds.
        av_opt_set_int(ctx->priv_data, "rc-lookahead", frameRate, 0);
    }
    // No reordered pictures: a fragmented file's empty index carries no edit list to take their
    // delay off the video's start, which would then lag the sound.
    ctx->max_b_frames = 0;
    if (avcodec_open2(ctx, codec, nullptr) < 0)
    {
        RECORD_LOG("CMp4Record::OpenRaw,could not open video codec.\n");
        FreeStream(m_video.codec);
        return false;
    }
    avcodec_parameters_from_context(m_video.stream->codecpar, ctx);
    m_video.stream->time_base = ctx->time_base;

    m_sourceFormat = SourceFormat(m_info, static_cast<AVPixelFormat>(m_sourceFormat));
    const int sourceBytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(m_sourceFormat), inWidth, inHeight, 1);
    m_sourceBytes = sourceBytes > 0 ? static_cast<uint32_t>(sourceBytes) : 0;
    m_scaler = sws_getContext(inWidth, inHeight, static_cast<AVPixelFormat>(m_sourceFormat), out.width, out.height,
                              AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler || m_sourceBytes == 0)
    {
        RECORD_LOG("CMp4Record::OpenRaw,sws_getContext failed.\n");
        return false;
    }
    m_sourceFrame = av_frame_alloc();
    m_scaledFrame = av_frame_alloc();
    if (!m_sourceFrame || !m_scaledFrame)
    {
        RECORD_LOG("CMp4Record::OpenRaw,av_frame_alloc for video failed.\n");
        return false;
    }
    m_scaledFrame->format = AV_PIX_FMT_YUV420P;
    m_scaledFrame->width = out.width;
    m_scaledFrame->height = out.height;
    if (av_frame_get_buffer(m_scaledFrame, 0) < 0)
    {
        RECORD_LOG("CMp4Record::OpenRaw,av_frame_alloc for video failed.\n");
        return false;
    }
    return true;
}

HRESULT CMp4Record::WriteStreamSample(uint32_t type, uint64_t, const uint8_t* data, uint32_t size)
{
    if (type != kSampleVideo && type != kSampleAudio)
        return S_OK;
    if (!IsOpen() || m_writeError != 0)
        return S_FALSE;
    if (type == kSampleVideo)
        return WriteVideo(data, size);
    return WriteAudio(data, size);
}

int64_t CMp4Record::NextPts(Stream& stream, uint32_t unitMs)
{
    const uint32_t now = RecordTick();
    const uint32_t paused = m_totalPauseMs.load(std::memory_order_relaxed);
    if (!stream.firstTick)
    {
        stream.firstTick = now;
        // A stream whose first sample comes after a pause counts only the pauses after it;
        // the whole total would take its stamps below zero.
        stream.pauseAtFirst = paused;
    }
    // Unsigned 32-bit arithmetic: a tick that wraps during a recording still counts on.
    const uint32_t elapsed = now - *stream.firstTick - (paused - stream.pauseAtFirst);
    int64_t pts = elapsed / unitMs;
    // Two samples in one clock unit would otherwise be refused by the muxer.
    if (stream.lastPts != INT64_MIN && pts <= stream.lastPts)
        pts = stream.lastPts + 1;
    stream.lastPts = pts;
    return pts;
}

bool CMp4Record::Encode(Stream& stream, AVFrame* frame)
{
    if (avcodec_send_frame(stream.codec, frame) < 0)
        return false;
    for (;;)
    {
        const int received = avcodec_receive_packet(stream.codec, m_packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
            return false;
        m_packet->stream_index = stream.stream->index;
        av_packet_rescale_ts(m_packet, stream.codec->time_base, stream.stream->time_base);
        const int written = av_interleaved_write_frame(m_format, m_packet);
        av_packet_unref(m_packet);
        if (written < 0)
        {
            // The muxer may refuse one packet; only an error of the file itself ends the recording.
            if (m_format->pb && m_format->pb->error < 0)
                NoteWriteError(m_format->pb->error, "packet");
            return false;
        }
    }
}

HRESULT CMp4Record::WriteVideo(const uint8_t* data, uint32_t size)
{
    if (!m_video.codec || !m_sourceFrame || !m_scaledFrame || !m_scaler)
        return E_UNEXPECTED;
    if (!data || size < m_sourceBytes)
        return S_FALSE;
    av_image_fill_arrays(m_sourceFrame->data, m_sourceFrame->linesize, data,
                         static_cast<AVPixelFormat>(m_sourceFormat), m_info.wVideoWidth, m_info.wVideoHeight, 1);
    // The encoder may still hold the last picture.
    if (av_frame_make_writable(m_scaledFrame) < 0)
        return S_FALSE;
    sws_scale(m_scaler, m_sourceFrame->data, m_sourceFrame->linesize, 0, m_info.wVideoHeight, m_scaledFrame->data,
              m_scaledFrame->linesize);
    m_scaledFrame->pts = NextPts(m_video, kVideoPtsUnitMs);
    if (!Encode(m_video, m_scaledFrame))
    {
        RECORD_LOG("CMp4Record::WriteStreamSample,avcodec_encode_video2 failed.\n");
        return S_FALSE;
    }
    return S_OK;
}

HRESULT CMp4Record::WriteAudio(const uint8_t* data, uint32_t size)
{
    if (!m_audio.codec || !m_audioFrame || !m_resampler)
        return E_UNEXPECTED;
    if (!data)
        return S_FALSE;
    const uint32_t frameBytes = static_cast<uint32_t>(m_info.audioFormat.nChannels) * 2;
    uint32_t samples = size / frameBytes;
    // A call longer than the staging holds is converted in pieces, each drained before the next.
    while (samples > 0)
    {
        const uint32_t piece = std::min(samples, (kStagingBytes - m_pendingBytes) / m_planeSampleBytes);
        if (!StageAudio(data, piece))
            return S_FALSE;
        EncodeStagedAudio();
        data += static_cast<size_t>(piece) * frameBytes;
        samples -= piece;
    }
    return S_OK;
}

bool CMp4Record::StageAudio(const uint8_t* pcm, uint32_t samples)
{
    uint8_t* out[2] = {};
    for (int p = 0; p < m_planes; ++p)
        out[p] = m_staging[p].data() + m_pendingBytes;
    const uint8_t* in[1] = {pcm};
    const int converted = swr_convert(m_resampler, out, static_cast<int>(samples), in, static_cast<int>(samples));
    if (converted < 0)
    {
        RECORD_LOG("CMp4Record::WriteStreamSample,Error while converting.\n");
        return false;
    }
    m_pendingBytes += static_cast<uint32_t>(converted) * m_planeSampleBytes;
    return true;
}

void CMp4Record::EncodeStagedAudio()
{
    const int frameSamples = m_audio.codec->frame_size > 0 ? m_audio.codec->frame_size : 1024;
    const uint32_t frameBytes = static_cast<uint32_t>(frameSamples) * m_planeSampleBytes;
    uint32_t consumed = 0;
    while (m_pendingBytes - consumed >= frameBytes)
    {
        AVFrame* frame = m_audioFrame;
        frame->nb_samples = frameSamples;
        frame->format = m_audio.codec->sample_fmt;
        frame->sample_rate = m_audio.codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &m_audio.codec->ch_layout);
        for (int p = 0; p < m_planes; ++p)
        {
            frame->data[p] = m_staging[p].data() + consumed;
            frame->linesize[p] = static_cast<int>(frameBytes);
        }
        frame->extended_data = frame->data;
        frame->pts = NextPts(m_audio, kAudioPtsUnitMs);
        // Not reference-counted: the encoder copies what it keeps.
        if (!Encode(m_audio, frame))
            RECORD_LOG("CMp4Record::WriteStreamSample,avcodec_encode_audio2 failed.\n");
        consumed += frameBytes;
    }
    m_pendingBytes -= consumed;
    if (consumed > 0 && m_pendingBytes > 0)
        for (int p = 0; p < m_planes; ++p)
            std::memmove(m_staging[p].data(), m_staging[p].data() + consumed, m_pendingBytes);
}

HRESULT CMp4Record::Close()
{
    const bool hadContext = m_format != nullptr;
    if (hadContext)
        RECORD_LOG("CMp4Record Closing.\n");
    // Both encoders give up their delayed output: an empty frame flushes them. Pending audio
    // shorter than one frame is dropped.
    if (m_headerWritten && m_packet)
    {
        if (m_audio.codec && !Encode(m_audio, nullptr))
            RECORD_LOG("CMp4Record::WriteStreamSample,Error while writing audio frame.\n");
        if (m_video.codec && !Encode(m_video, nullptr))
            RECORD_LOG("CMp4Record::WriteStreamSample,Error while writing video frame.\n");
    }
    if (m_hardware && m_hwController)
        m_hwController->DecreaseCurHWAccEncoder();
    m_hardware = false;
    FreeStream(m_audio.codec);
    FreeStream(m_video.codec);
    if (m_headerWritten)
    {
        const int trailer = av_write_trailer(m_format);
        if (trailer < 0)
            NoteWriteError(trailer, "trailer");
    }
    if (m_audioFrame)
    {
        // Its planes point into the staging blocks.
        for (auto& plane : m_audioFrame->data)
            plane = nullptr;
        m_audioFrame->extended_data = nullptr;
        av_frame_free(&m_audioFrame);
    }
    if (m_sourceFrame)
    {
        for (auto& plane : m_sourceFrame->data)
            plane = nullptr;
        av_frame_free(&m_sourceFrame);
    }
    av_frame_free(&m_scaledFrame);
    av_packet_free(&m_packet);
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    swr_free(&m_resampler);
    const bool headerWritten = m_headerWritten;
    if (m_format)
    {
        // The last buffered bytes reach the file only here: a full disk may refuse them too.
        if (!(m_format->oformat->flags & AVFMT_NOFILE) && m_format->pb)
        {
            const int closed = avio_closep(&m_format->pb);
            if (closed < 0)
                NoteWriteError(closed, "close");
        }
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    const bool whole = !m_fileOpened || (headerWritten && m_writeError == 0);
    if (!whole)
    {
        m_keptMs = headerWritten ? SalvageFragments(m_fileName) : 0;
        if (m_keptMs == 0)
            RemoveUnfinished(m_fileName);
    }
    m_fileOpened = false;
    m_headerWritten = false;
    m_audio = Stream{};
    m_video = Stream{};
    for (auto& plane : m_staging)
        std::vector<uint8_t>().swap(plane);
    m_pendingBytes = 0;
    m_sourceBytes = 0;
    if (hadContext)
        RECORD_LOG("CMp4Record Closed.\n");
    return whole ? S_OK : E_FAIL;
}

void CMp4Record::NoteWriteError(int error, const char* step)
{
    if (m_writeError != 0)
        return;
    // An error code that says nothing still marks the file as unfinished.
    m_writeError = error < 0 ? error : AVERROR(EIO);
    RECORD_LOG("CMp4Record: writing '%s' failed at the %s (error %d); the recording cannot be finished.\n",
               m_fileName.c_str(), step, m_writeError);
}

} // namespace wrecordfile
