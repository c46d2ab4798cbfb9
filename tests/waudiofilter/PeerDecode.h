// Measures and file forms shared by the tests that check the codecs and the encode chain
// against FFmpeg's own decoders: the SNR of decoded speech, and Opus packets in an Ogg file.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

// SNR in dB of a decoded signal against its input, interleaved channels taken together. The
// codec's delay is found first on one speech-rich second (lags of whole sample frames up to
// maxLagFrames), then the whole signal is measured at that lag.
inline double SpeechSnr(const std::vector<int16_t>& input, const std::vector<int16_t>& output, int channels, size_t maxLagFrames,
                        int rate)
{
    const size_t ch = static_cast<size_t>(channels);
    const size_t from = static_cast<size_t>(rate / 2) * ch;
    const size_t window = static_cast<size_t>(rate) * ch;
    const auto snrAt = [&](size_t lag, size_t begin, size_t count) {
        double signal = 0, noise = 0;
        for (size_t i = begin; i < begin + count; ++i)
        {
            const double r = input[i];
            const double d = r - output[i + lag * ch];
            signal += r * r;
            noise += d * d;
        }
        return 10.0 * std::log10(signal / (noise + 1e-9));
    };
    const size_t usable = std::min(input.size(), output.size() - std::min(output.size(), maxLagFrames * ch));
    if (usable < from + window)
        return -1e9;
    size_t bestLag = 0;
    double best = -1e9;
    for (size_t lag = 0; lag <= maxLagFrames; ++lag)
    {
        const double snr = snrAt(lag, from, window);
        if (snr > best)
        {
            best = snr;
            bestLag = lag;
        }
    }
    return snrAt(bestLag, 0, usable);
}

// Segmental SNR in dB of a mono decoded signal that trails its input by `lag` samples: the mean
// over 20 ms segments of each segment's SNR, limited to -10 to 35 dB, skipping segments whose
// input is below -50 dBFS (pauses say nothing about the codec).
inline double SegmentalSnr(const std::vector<int16_t>& input, const std::vector<int16_t>& output, size_t lag, int rate)
{
    const size_t segment = static_cast<size_t>(rate / 50);
    double sum = 0;
    int count = 0;
    for (size_t begin = 0; begin + segment <= input.size() && begin + segment + lag <= output.size(); begin += segment)
    {
        double signal = 0, noise = 0;
        for (size_t i = begin; i < begin + segment; ++i)
        {
            const double r = input[i];
            const double d = r - output[i + lag];
            signal += r * r;
            noise += d * d;
        }
        if (signal / static_cast<double>(segment) < 100.0 * 100.0)
            continue;
        sum += std::clamp(10.0 * std::log10(signal / (noise + 1e-9)), -10.0, 35.0);
        ++count;
    }
    return count ? sum / count : -1e9;
}

// The header an Ogg stream of Opus starts with (RFC 7845): no pre-skip, so the file decodes to
// exactly what the wrapper's decoder gives.
inline std::vector<uint8_t> OpusHead(int channels, int inputRate)
{
    std::vector<uint8_t> head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, static_cast<uint8_t>(channels), 0, 0};
    for (int i = 0; i < 4; ++i)
        head.push_back(static_cast<uint8_t>(inputRate >> (8 * i)));
    head.insert(head.end(), {0, 0, 0});
    return head;
}

// Muxes the packets into an Ogg file with libavformat.
inline bool WriteOggOpus(const std::string& path, const std::vector<std::vector<uint8_t>>& packets, int channels, int rate)
{
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "ogg", path.c_str()) < 0 || !oc)
        return false;
    bool ok = false;
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (st)
    {
        st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        st->codecpar->codec_id = AV_CODEC_ID_OPUS;
        st->codecpar->sample_rate = 48000;
        av_channel_layout_default(&st->codecpar->ch_layout, channels);
        const auto head = OpusHead(channels, rate);
        st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(head.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::copy(head.begin(), head.end(), st->codecpar->extradata);
        st->codecpar->extradata_size = static_cast<int>(head.size());
        st->time_base = AVRational{1, 48000};
        ok = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
        AVPacket* pkt = av_packet_alloc();
        for (size_t i = 0; ok && i < packets.size(); ++i)
        {
            av_new_packet(pkt, static_cast<int>(packets[i].size()));
            std::copy(packets[i].begin(), packets[i].end(), pkt->data);
            pkt->pts = pkt->dts = static_cast<int64_t>(i) * 960;
            pkt->duration = 960;
            pkt->stream_index = st->index;
            ok = av_interleaved_write_frame(oc, pkt) >= 0;
        }
        av_packet_free(&pkt);
        ok = ok && av_write_trailer(oc) >= 0;
    }
    if (oc->pb)
        avio_closep(&oc->pb);
    avformat_free_context(oc);
    return ok;
}

} // namespace audiotest
