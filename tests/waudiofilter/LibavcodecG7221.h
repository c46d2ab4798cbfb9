// libavcodec's own G.722.1 decoder, driven directly: the independent reading of the bitstream
// that the G.722.1 tests compare the system's encoder and decoder wrapper with.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace audiotest {

// libavcodec's decoder fed frames in network order, its float output converted as the system
// converts it: saturated to 16 bits, the two lowest bits cleared.
class ReferenceDecoder
{
public:
    static constexpr int kSamples = 320;

    ReferenceDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SIREN);
        m_context = avcodec_alloc_context3(codec);
        m_context->sample_rate = 16000;
        av_channel_layout_default(&m_context->ch_layout, 1);
        m_open = avcodec_open2(m_context, codec, nullptr) == 0;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
    }
    ~ReferenceDecoder()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }
    ReferenceDecoder(const ReferenceDecoder&) = delete;
    ReferenceDecoder& operator=(const ReferenceDecoder&) = delete;

    bool IsOpen() const { return m_open; }

    bool Decode(const std::vector<uint8_t>& networkOrder, std::vector<int16_t>* out)
    {
        std::vector<uint8_t> padded(networkOrder);
        padded.resize(networkOrder.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        m_packet->data = padded.data();
        m_packet->size = static_cast<int>(networkOrder.size());
        const bool sent = avcodec_send_packet(m_context, m_packet) == 0;
        m_packet->data = nullptr;
        m_packet->size = 0;
        if (!sent || avcodec_receive_frame(m_context, m_frame) != 0)
            return false;
        out->resize(kSamples);
        const auto* f = reinterpret_cast<const float*>(m_frame->data[0]);
        for (int i = 0; i < kSamples; ++i)
        {
            // Round to nearest, ties to even, as float-to-PCM conversions do.
            const double v = std::nearbyint(f[i] * 32768.0);
            const int s = static_cast<int>(std::max(-32768.0, std::min(32767.0, v)));
            (*out)[static_cast<size_t>(i)] = static_cast<int16_t>(s & ~3);
        }
        av_frame_unref(m_frame);
        return true;
    }

private:
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    bool m_open = false;
};

// The system's frames hold 16-bit words low byte first; libavcodec reads them in network order.
inline std::vector<uint8_t> SwapPairs(std::vector<uint8_t> bytes)
{
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

} // namespace audiotest
