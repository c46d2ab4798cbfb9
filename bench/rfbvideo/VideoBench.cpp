// Bytes, milliseconds and PSNR of one full-frame 1920 x 1080 update in Video rectangles
// against Tight with JPEG (quality 60, 4:2:0, compression level 9) from our server and from
// libvncserver, all read by our viewer over a socket pair, on the same frames:
//   video-key    every update a key frame of the frame (what Tight always sends: a picture
//                that does not lean on the last one)
//   video        the frame and a changed one in turn, as a screen being worked on is sent
//   compress     VIDEO_Encode_Compress alone on the I420 pictures of the same frames, the
//                floor the Video updates are held against (time per update at most 1.1 x)
// Time runs from the viewer's update request until the update is decoded; server_ms is the
// CPU time of the server's thread per update, send_ms the server's wall time from taking the
// request to having sent the update (the codec's own threads included). psnr compares the viewer's picture with the
// frame sent last (over the 1920 x 1080 that Video sends).
//
// Run: build/release/bench/rfbvideo/rfbvideo_bench --benchmark_counters_tabular=true

#include "EncodingImages.h"
#include "PeerSessions.h"
#include "UpdateMeasure.h"

#include "rfbvideo/RfbVideo.h"
#include "rfbvideo/VideoFormats.h"
#include "rfbvideo/VideoParameters.h"

#include "WVideo/WVideo.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using encimg::Picture;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const Picture kPictures[] = {Picture::kDesktop, Picture::kText, Picture::kPhoto};

enum class Mode { kVideoKey, kVideo, kTight };

// Two frames of a picture: the second changes where a person at work changes a screen.
const rfb::ManagedPixelBuffer& frame(Picture p, int which)
{
    static std::unique_ptr<rfb::ManagedPixelBuffer> frames[8][2];
    auto& fb = frames[static_cast<int>(p)][which];
    if (!fb) {
        fb = std::make_unique<rfb::ManagedPixelBuffer>(encimg::rgb888(), kWidth, kHeight);
        encimg::draw(*fb, p, 1);
        if (which == 1) {
            encimg::Canvas c(*fb);
            encimg::drawText(c, kWidth / 16, kHeight / 2, kWidth / 2, kHeight / 2 + 120, 7);
        }
    }
    return *fb;
}

void ensureVideo()
{
    static const bool ready = [] {
        WVideo_Initialize(1, nullptr, nullptr);
        rfb::RegisterVideoEncoding();
        return true;
    }();
    (void)ready;
}

std::vector<int32_t> encodingList(int encoding)
{
    return {encoding, -247, -26, static_cast<int32_t>(0xFFFFFE00u + 60), static_cast<int32_t>(0xFFFFFD01u),
            rfb::pseudoEncodingLastRect};
}

double psnrOf(const rfb::ManagedPixelBuffer& sent, peers::OurViewer& viewer)
{
    return encimg::psnr(encimg::rgb888(), sent.data(), viewer.handler.fb.data(),
                        static_cast<size_t>(kWidth) * kHeight);
}

// Which frame update i of a mode sends.
int frameOf(Mode mode, int64_t i)
{
    return mode == Mode::kVideo ? static_cast<int>(i & 1) : 0;
}

void ourServer(benchmark::State& state, Mode mode, Picture p, int quality = 35)
{
    ensureVideo();
    rfb::VideoParameters::qualityLevel.setParam(quality);
    const int encoding = mode == Mode::kTight ? rfb::encodingTight : rfb::encodingVideo;
    peers::SocketPair sockets;
    std::atomic<int64_t> sent{0};
    // Wall time the server spends on an update, from the request read to the update sent:
    // the codec encodes on threads of its own, which server_ms does not see.
    std::atomic<int64_t> sendingNs{0};
    std::thread serverThread([&, fd = sockets.fd[0]] {
        try {
            peers::OurServer server(fd, encimg::rgb888(), kWidth, kHeight);
            server.keepUpdate = false;
            server.handshake();
            for (int64_t i = 0;; ++i) {
                server.waitForRequest();
                if (mode == Mode::kVideoKey)
                    rfb::VideoParameters::forceKeyFrame.setParam(true);
                auto* fb = const_cast<rfb::ManagedPixelBuffer*>(&frame(p, frameOf(mode, i)));
                const auto start = std::chrono::steady_clock::now();
                server.sendUpdate(fb, fb->getRect(), encoding);
                if (i > 0)
                    sendingNs += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
                sent = i;
            }
        } catch (...) {
            // The viewer hung up: the run is over.
        }
    });
    double psnr = 0;
    {
        peers::OurViewer viewer(sockets.fd[1], encimg::rgb888(), kWidth, kHeight);
        viewer.handshake();
        viewer.request(encodingList(encoding));
        viewer.readUpdate();
        peers::measureUpdates(state, viewer, serverThread);
        psnr = psnrOf(frame(p, frameOf(mode, sent.load())), viewer);
    }
    state.counters["psnr"] = psnr;
    state.counters["send_ms"] = static_cast<double>(sendingNs.load()) / 1e6 / static_cast<double>(state.iterations());
    ::shutdown(sockets.fd[1], SHUT_RDWR);
    serverThread.join();
    rfb::VideoParameters::qualityLevel.setParam(35);
}

void libVncServerTight(benchmark::State& state, Picture p)
{
    const rfb::ManagedPixelBuffer& fb = frame(p, 0);
    peers::SocketPair sockets;
    peers::LibVncServer server(sockets.take(0), encimg::rgb888(), kWidth, kHeight,
                               const_cast<uint8_t*>(fb.data()));
    peers::OurViewer viewer(sockets.fd[1], encimg::rgb888(), kWidth, kHeight);
    viewer.handshake();
    viewer.request(encodingList(rfb::encodingTight));
    viewer.readUpdate();
    peers::measureUpdates(state, viewer, server.thread());
    state.counters["psnr"] = psnrOf(fb, viewer);
}

// The codec alone, opened as the Video encoder opens it, on the I420 pictures of the frames.
void compressAlone(benchmark::State& state, Mode mode, Picture p, int quality = 35)
{
    ensureVideo();
    const BitmapInfoHeader i420 = rfb::I420Format(kWidth, kHeight);
    rfb::ConverterPtr converter = rfb::MakeConverter(rfb::RgbFormat(kWidth, kHeight, encimg::rgb888()), i420);
    std::vector<uint8_t> pictures[2];
    for (int which = 0; which < 2; ++which) {
        pictures[which].resize(rfb::I420Bytes(kWidth, kHeight));
        TImage_Convert_Convert(converter.get(), frame(p, which).data(), kWidth * kHeight * 4, kWidth * 4,
                               pictures[which].data(), kWidth);
    }
    const Video_Encoder_Param param = rfb::VideoOpenParameters(3, quality, 16);
    rfb::EncoderHandle codec(VIDEO_Encode_StartCompress(&param, &i420));
    if (!codec.IsOpen()) {
        state.SkipWithError("no encoder");
        return;
    }
    std::vector<uint8_t> out(4194303);
    uint32_t bytes = 0;
    int64_t i = 0;
    for (auto _ : state) {
        VideoEncodeFrame f{};
        f.pIn = pictures[frameOf(mode, i)].data();
        f.nInLen = static_cast<uint32_t>(pictures[0].size());
        f.pOut = out.data();
        f.nOutLen = static_cast<uint32_t>(out.size());
        f.bKeyFrame = mode == Mode::kVideoKey || i == 0 ? 1 : 0;
        VIDEO_Encode_Compress(codec.Funcs(), codec.Codec(), &f);
        bytes = f.nOutLen;
        ++i;
    }
    state.counters["bytes"] = bytes;
}

const bool kRegistered = [] {
    for (Picture p : kPictures) {
        const std::string name = encimg::pictureName(p);
        const auto add = [](const std::string& n, auto fn) {
            benchmark::RegisterBenchmark(n.c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
        };
        add("ours/video-key/" + name, [p](benchmark::State& s) { ourServer(s, Mode::kVideoKey, p); });
        add("compress/video-key/" + name, [p](benchmark::State& s) { compressAlone(s, Mode::kVideoKey, p); });
        add("ours/video/" + name, [p](benchmark::State& s) { ourServer(s, Mode::kVideo, p); });
        add("compress/video/" + name, [p](benchmark::State& s) { compressAlone(s, Mode::kVideo, p); });
        add("ours/tight-jpeg/" + name, [p](benchmark::State& s) { ourServer(s, Mode::kTight, p); });
        add("libvncserver/tight-jpeg/" + name, [p](benchmark::State& s) { libVncServerTight(s, p); });
        // A higher quality, as the host's adaptation may choose, for the bytes it costs.
        add("ours/video-key-q70/" + name, [p](benchmark::State& s) { ourServer(s, Mode::kVideoKey, p, 70); });
        add("compress/video-key-q70/" + name, [p](benchmark::State& s) { compressAlone(s, Mode::kVideoKey, p, 70); });
    }
    return true;
}();

} // namespace
