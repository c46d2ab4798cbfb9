// Bytes and milliseconds of one full-frame update per encoding and picture: our server's
// encoders against libvncserver's at the same compression level (9) and JPEG quality (60,
// 4:2:0), both read by our viewer over a socket pair. Our server sends as its connection
// does (Tight and Raw streamed as they are encoded, other updates staged to count their
// rectangles), libvncserver from its update buffer. Time runs from the viewer's update
// request until the update is decoded; server_ms is the CPU time the server's thread spends
// per update (encoding and sending), which does not swing with the viewer's share of the
// machine as the wall time does.
//
// Run: build/release/bench/rfb/encodings/rfb_encoding_bench --benchmark_counters_tabular=true

#include "EncodingImages.h"
#include "PeerSessions.h"
#include "UpdateMeasure.h"

#include "WVncMP/rfb/Configuration.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>

namespace {

using encimg::Picture;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Encoding
{
    const char* name;
    int number;
};

const Encoding kEncodings[] = {{"raw", rfb::encodingRaw},
                               {"rre", rfb::encodingRRE},
                               {"hextile", rfb::encodingHextile},
                               {"zrle", rfb::encodingZRLE},
                               {"tight", rfb::encodingTight}};

const Picture kPictures[] = {Picture::kText, Picture::kPhoto, Picture::kGradient, Picture::kSolid,
                             Picture::kDesktop};

// The pseudo-encodings that put libvncserver at our encoders' settings: compression level 9,
// quality level 6 with fine quality 60 and 4:2:0 subsampling; the last-rectangle marker.
std::vector<int32_t> encodingList(int encoding)
{
    return {encoding, -247, -26, static_cast<int32_t>(0xFFFFFE00u + 60), static_cast<int32_t>(0xFFFFFD01u),
            rfb::pseudoEncodingLastRect};
}

const rfb::ManagedPixelBuffer& picture(Picture p)
{
    static std::unique_ptr<rfb::ManagedPixelBuffer> pictures[8];
    auto& fb = pictures[static_cast<int>(p)];
    if (!fb) {
        fb = std::make_unique<rfb::ManagedPixelBuffer>(encimg::rgb888(), kWidth, kHeight);
        encimg::draw(*fb, p, 1);
    }
    return *fb;
}

void measure(benchmark::State& state, peers::OurViewer& viewer, std::thread& server)
{
    const size_t bytes = peers::measureUpdates(state, viewer, server);
    state.counters["ratio"] = static_cast<double>(bytes) / (kWidth * kHeight * 4.0);
}

// Sets the ZRLE encoder's zlib level for the encoders created from now on.
void setZlibLevel(const char* level)
{
    for (rfb::VoidParameter* v = rfb::Configuration::global()->head(); v; v = v->next())
        if (std::string(v->getName()) == "ZlibLevel")
            v->setParam(level);
}

void ourServer(benchmark::State& state, int encoding, Picture p)
{
    const rfb::ManagedPixelBuffer& fb = picture(p);
    peers::SocketPair sockets;
    std::thread serverThread([&, fd = sockets.fd[0]] {
        try {
            peers::OurServer server(fd, encimg::rgb888(), kWidth, kHeight);
            server.keepUpdate = false;
            server.handshake();
            for (;;) {
                server.waitForRequest();
                server.sendUpdate(const_cast<rfb::ManagedPixelBuffer*>(&fb), fb.getRect(), encoding);
            }
        } catch (...) {
            // The viewer hung up: the run is over.
        }
    });
    {
        peers::OurViewer viewer(sockets.fd[1], encimg::rgb888(), kWidth, kHeight);
        viewer.handshake();
        viewer.request(encodingList(encoding));
        viewer.readUpdate();
        measure(state, viewer, serverThread);
    }
    ::shutdown(sockets.fd[1], SHUT_RDWR);
    serverThread.join();
}

void libVncServer(benchmark::State& state, int encoding, Picture p)
{
    const rfb::ManagedPixelBuffer& fb = picture(p);
    peers::SocketPair sockets;
    peers::LibVncServer server(sockets.take(0), encimg::rgb888(), kWidth, kHeight, fb.data());
    peers::OurViewer viewer(sockets.fd[1], encimg::rgb888(), kWidth, kHeight);
    viewer.handshake();
    viewer.request(encodingList(encoding));
    viewer.readUpdate();
    measure(state, viewer, server.thread());
}

const bool kRegistered = [] {
    for (const Encoding& e : kEncodings)
        for (Picture p : kPictures) {
            const std::string suffix = std::string(e.name) + "/" + encimg::pictureName(p);
            benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), ourServer, e.number, p)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("libvncserver/" + suffix).c_str(), libVncServer, e.number, p)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            // ZRLE again with zlib's default level, for a level-for-level comparison with a
            // server whose ZRLE stream does not run at level 9.
            if (e.number == rfb::encodingZRLE)
                benchmark::RegisterBenchmark(("ours-zlib6/" + suffix).c_str(),
                                             [](benchmark::State& st, Picture pic) {
                                                 setZlibLevel("6");
                                                 ourServer(st, rfb::encodingZRLE, pic);
                                                 setZlibLevel("9");
                                             },
                                             p)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
        }
    return true;
}();

} // namespace
