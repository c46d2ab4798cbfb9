// Interoperability of the rectangle encodings with independent implementations: what our
// server's encoders send, libvncclient decodes to the same pixels; what libvncserver's
// encoders send, our viewer's decoders decode to the same pixels. Lossless encodings must
// match exactly; JPEG rectangles must stay above a stated PSNR.

#include "EncodingImages.h"
#include "PeerSessions.h"
#include "PeerSupport.h"

#include "WVncMP/rfb/server/ServerCore.h"

#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>
#include <thread>
#include <tuple>

// libvncclient never frees the JPEG decompressor it creates for Tight; that leak is its own.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:tjInitDecompress\n";
}

namespace {

using encimg::Picture;

// JPEG at quality 60 on desktop-like content stays above this.
constexpr double kMinJpegPsnr = 25.0;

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

// libvncclient decodes into its own framebuffer without regard to byte order, so the formats
// here are those of a little-endian host; every pixel size and compressed-pixel variant.
const int kFormats[] = {0, 2, 3, 4, 5, 7};

constexpr int kWidth = 320;
constexpr int kHeight = 240;

using Param = std::tuple<int, int>;

std::string paramName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(kEncodings[std::get<0>(info.param)].name) + "_" +
           encimg::kFormats[std::get<1>(info.param)].name;
}

void expectPixels(const rfb::PixelFormat& pf, const uint8_t* want, const uint8_t* got, bool lossy)
{
    const size_t n = static_cast<size_t>(kWidth) * kHeight;
    if (lossy)
        EXPECT_GE(encimg::psnr(pf, want, got, n), kMinJpegPsnr);
    else
        EXPECT_EQ(encimg::differingPixels(pf, want, got, n), 0u);
}

// Our server sends source (in the viewer's format) as one update in the encoding to a
// libvncclient viewer with these options. Answers the update as our server sent it; the
// viewer's pixels land in *decoded. Throws what the viewer reported.
std::vector<uint8_t> ourUpdateToLibVncClient(const rfb::ManagedPixelBuffer& source, int encoding,
                                             const peers::LibVncViewerOptions& options,
                                             std::vector<uint8_t>* decoded)
{
    peers::SocketPair sockets;
    std::string viewerError;
    std::thread viewer([&] {
        try {
            peers::runLibVncViewer(sockets.fd[1], source.getPF(), options, decoded);
        } catch (const std::exception& e) {
            viewerError = e.what();
        }
    });
    std::vector<uint8_t> update;
    try {
        peers::OurServer server(sockets.fd[0], encimg::rgb888(), source.width(), source.height());
        server.handshake();
        server.waitForRequest();
        EXPECT_TRUE(server.cp.pf().equal(source.getPF())) << "the viewer's format reached our server";
        server.sendUpdate(const_cast<rfb::ManagedPixelBuffer*>(&source), source.getRect(), encoding);
        update = std::move(server.lastUpdate);
    } catch (...) {
        ::shutdown(sockets.fd[0], SHUT_RDWR);
        viewer.join();
        throw;
    }
    viewer.join();
    if (!viewerError.empty())
        throw std::runtime_error(viewerError);
    return update;
}

class OurServerToLibVncClient : public ::testing::TestWithParam<Param>
{
};

TEST_P(OurServerToLibVncClient, DecodesOurUpdateExactly)
{
    const Encoding& enc = kEncodings[std::get<0>(GetParam())];
    const rfb::PixelFormat pf = encimg::kFormats[std::get<1>(GetParam())].pf;
    rfb::ManagedPixelBuffer source(pf, kWidth, kHeight);
    // libvncclient turns JPEG into pixels only for the usual 32-bit layouts and for 16 bits;
    // in other formats Tight gets a picture without photographs, so it stays lossless.
    const bool jpegUnsupported = std::get<1>(GetParam()) == 3 || std::get<1>(GetParam()) == 4;
    encimg::draw(source, enc.number == rfb::encodingTight && jpegUnsupported ? Picture::kText : Picture::kDesktop, 5);

    peers::LibVncViewerOptions options;
    options.encodings = enc.name;
    options.compressLevel = 9;
    options.qualityLevel = 6;
    std::vector<uint8_t> decoded;
    const std::vector<uint8_t> update = ourUpdateToLibVncClient(source, enc.number, options, &decoded);
    ASSERT_EQ(decoded.size(), source.dataSize());
    bool jpeg = false;
    if (enc.number == rfb::encodingTight)
        for (uint8_t control : tightControls(update, pf))
            jpeg |= (control >> 4) == 9;
    expectPixels(pf, source.data(), decoded.data(), jpeg);
}

// Our Tight to libvncclient in every format: JPEG is lossy, so a viewer that announced no
// quality level, or whose format is not 24-bit true colour, gets every picture exactly; and
// the compression level the viewer announces changes what zlib makes of the text picture.
class OurTightToLibVncClient : public ::testing::TestWithParam<int>
{
protected:
    // Our Tight update of the picture, read by libvncclient with these levels; answers the
    // update's size.
    size_t send(const rfb::ManagedPixelBuffer& source, int compressLevel, int qualityLevel,
                std::vector<uint8_t>* decoded, bool* jpeg)
    {
        peers::LibVncViewerOptions options;
        options.encodings = "tight";
        options.compressLevel = compressLevel;
        options.qualityLevel = qualityLevel;
        const std::vector<uint8_t> update = ourUpdateToLibVncClient(source, rfb::encodingTight, options, decoded);
        *jpeg = false;
        for (uint8_t control : tightControls(update, source.getPF()))
            *jpeg |= (control >> 4) == 9;
        return update.size();
    }
};

TEST_P(OurTightToLibVncClient, LossyOnlyWhereTheViewerAllowsIt)
{
    const rfb::PixelFormat& pf = encimg::kFormats[GetParam()].pf;
    const bool trueColour24 = pf.bpp == 32 && pf.depth == 24;
    rfb::ManagedPixelBuffer source(pf, kWidth, kHeight);
    encimg::draw(source, Picture::kDesktop, 5);
    for (int quality : {-1, 6}) {
        std::vector<uint8_t> decoded;
        bool jpeg = false;
        send(source, 9, quality, &decoded, &jpeg);
        ASSERT_EQ(decoded.size(), source.dataSize());
        EXPECT_EQ(jpeg, quality >= 0 && trueColour24) << "quality " << quality;
        if (!jpeg) {
            EXPECT_EQ(encimg::differingPixels(pf, source.data(), decoded.data(), source.dataSize() / (pf.bpp / 8)), 0u)
                << "quality " << quality;
        }
    }

    rfb::ManagedPixelBuffer text(pf, kWidth, kHeight);
    encimg::draw(text, Picture::kText, 5);
    size_t bytes[2];
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> decoded;
        bool jpeg = false;
        bytes[i] = send(text, i ? 9 : 1, -1, &decoded, &jpeg);
        ASSERT_EQ(decoded.size(), text.dataSize());
        EXPECT_EQ(encimg::differingPixels(pf, text.data(), decoded.data(), text.dataSize() / (pf.bpp / 8)), 0u);
    }
    EXPECT_NE(bytes[0], bytes[1]) << "compression levels 1 and 9";
}

INSTANTIATE_TEST_SUITE_P(Encodings, OurTightToLibVncClient, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(encimg::kFormats[info.param].name);
                         });

// The same through the whole server (its update tracking, writer and rectangle counts) over
// TCP, as a libvncclient viewer that asks for each encoding sees it.
class OurWholeServerToLibVncClient : public ::testing::TestWithParam<int>
{
};

TEST_P(OurWholeServerToLibVncClient, DecodesTheFramebuffer)
{
    const Encoding& enc = kEncodings[GetParam()];
    ParamGuard secTypes{rfb::Server::securityTypes, "None"};
    FakeDesktop desktop{kWidth, kHeight};
    encimg::draw(desktop.fb, Picture::kDesktop, 6);
    rfb::VNCServerST server{"encodings", &desktop};
    TcpServerLoop loop{server};

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(loop.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    std::vector<uint8_t> decoded;
    std::string viewerError;
    std::atomic<bool> done{false};
    std::thread viewer([&] {
        try {
            peers::LibVncViewerOptions options;
            options.encodings = enc.name;
            options.compressLevel = 9;
            options.qualityLevel = 6;
            peers::runLibVncViewer(fd, encimg::rgb888(), options, &decoded);
        } catch (const std::exception& e) {
            viewerError = e.what();
        }
        done = true;
    });
    const bool finished = loop.runUntil([&] { return done.load(); }, 30);
    viewer.join();
    ::close(fd);
    ASSERT_TRUE(finished) << "the viewer did not get its update";
    ASSERT_EQ(viewerError, "");
    ASSERT_EQ(decoded.size(), desktop.fb.dataSize());
    // Tight may send the photograph and gradient as JPEG.
    expectPixels(encimg::rgb888(), desktop.fb.data(), decoded.data(), enc.number == rfb::encodingTight);
}

INSTANTIATE_TEST_SUITE_P(Encodings, OurWholeServerToLibVncClient, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kEncodings[info.param].name);
                         });

INSTANTIATE_TEST_SUITE_P(Encodings, OurServerToLibVncClient,
                         ::testing::Combine(::testing::Range(0, 5), ::testing::ValuesIn(kFormats)),
                         paramName);

class LibVncServerToOurViewer : public ::testing::TestWithParam<Param>
{
};

// Decodes one full update that libvncserver sends with the given encodings into our viewer.
void libVncUpdate(const rfb::PixelFormat& pf, const rfb::ManagedPixelBuffer& source,
                  const std::vector<int32_t>& encodings, peers::OurViewer** viewerOut,
                  std::unique_ptr<peers::OurViewer>* keep)
{
    peers::SocketPair sockets;
    // libvncserver closes its end when it goes away.
    peers::LibVncServer server(sockets.take(0), pf, kWidth, kHeight, source.data());
    auto viewer = std::make_unique<peers::OurViewer>(sockets.fd[1], pf, kWidth, kHeight);
    viewer->handshake();
    viewer->request(encodings);
    viewer->readUpdate();
    *viewerOut = viewer.get();
    *keep = std::move(viewer);
}

TEST_P(LibVncServerToOurViewer, DecodesItsUpdateExactly)
{
    const Encoding& enc = kEncodings[std::get<0>(GetParam())];
    const rfb::PixelFormat pf = encimg::kFormats[std::get<1>(GetParam())].pf;
    rfb::ManagedPixelBuffer source(pf, kWidth, kHeight);

    // Without a quality level libvncserver sends no JPEG: every encoding is lossless.
    encimg::draw(source, Picture::kDesktop, 9);
    peers::OurViewer* viewer = nullptr;
    std::unique_ptr<peers::OurViewer> keep;
    libVncUpdate(pf, source, {enc.number, rfb::pseudoEncodingLastRect, -247 /* compress 9 */}, &viewer, &keep);
    if (enc.number == rfb::encodingZRLE && std::get<1>(GetParam()) == 3) {
        // libvncserver sends the first three bytes of a little-endian pixel whose colour lies
        // in the upper three (it drops red; libvncclient and our encoder send the last three).
        // Our decoder must still put exactly those bytes where the format says they belong.
        rfb::ManagedPixelBuffer shifted(pf, kWidth, kHeight);
        const auto* src = reinterpret_cast<const uint32_t*>(source.data());
        auto* dst = reinterpret_cast<uint32_t*>(shifted.data());
        for (int i = 0; i < kWidth * kHeight; ++i)
            dst[i] = src[i] << 8;
        expectPixels(pf, shifted.data(), viewer->handler.fb.data(), false);
    } else {
        expectPixels(pf, source.data(), viewer->handler.fb.data(), false);
    }
    EXPECT_EQ(viewer->handler.outside, 0);
    for (int e : viewer->handler.encodings)
        EXPECT_TRUE(e == enc.number || e == rfb::pseudoEncodingLastRect) << "sent as " << e;
}

TEST(LibVncServerToOurViewerJpeg, TightJpegAtQualitySixty)
{
    for (const rfb::PixelFormat& pf : {encimg::rgb888(), encimg::bgr888(), encimg::rgb565()}) {
        rfb::ManagedPixelBuffer source(pf, kWidth, kHeight);
        encimg::draw(source, Picture::kDesktop, 4);
        peers::OurViewer* viewer = nullptr;
        std::unique_ptr<peers::OurViewer> keep;
        // Compression 9, quality level 6, fine quality 60, 4:2:0 subsampling, last rectangle.
        libVncUpdate(pf, source,
                     {rfb::encodingTight, -247, -26, static_cast<int32_t>(0xFFFFFE00u + 60),
                      static_cast<int32_t>(0xFFFFFD01u), rfb::pseudoEncodingLastRect},
                     &viewer, &keep);
        expectPixels(pf, source.data(), viewer->handler.fb.data(), true);
    }
}

// A solid full-HD frame in ZRLE, the first update of a connection and one sent after it: every
// tile is its one colour, the stream is flushed once per rectangle, so no update of ours is
// larger than libvncserver's of the same frame at the same level; libvncclient decodes ours
// to the same pixels.
TEST(ZrleSolidFrame, NoLargerThanLibVncServersAndDecodedExactlyByLibVncClient)
{
    constexpr int kFrameWidth = 1920;
    constexpr int kFrameHeight = 1080;
    const rfb::PixelFormat pf = encimg::rgb888();
    rfb::ManagedPixelBuffer source(pf, kFrameWidth, kFrameHeight);
    encimg::draw(source, Picture::kSolid);
    const std::vector<int32_t> encodings = {rfb::encodingZRLE, rfb::pseudoEncodingLastRect, -247 /* compress 9 */};

    size_t theirs[2] = {};
    {
        peers::SocketPair sockets;
        peers::LibVncServer server(sockets.take(0), pf, kFrameWidth, kFrameHeight, source.data());
        peers::OurViewer viewer(sockets.fd[1], pf, kFrameWidth, kFrameHeight);
        viewer.handshake();
        viewer.request(encodings);
        theirs[0] = viewer.readUpdate();
        viewer.requestAgain();
        theirs[1] = viewer.readUpdate();
    }

    size_t ours[2] = {};
    {
        peers::SocketPair sockets;
        std::string serverError;
        std::thread serverThread([&, fd = sockets.fd[0]] {
            try {
                peers::OurServer server(fd, pf, kFrameWidth, kFrameHeight);
                server.handshake();
                for (size_t& bytes : ours) {
                    server.waitForRequest();
                    bytes = server.sendUpdate(&source, source.getRect(), rfb::encodingZRLE);
                }
            } catch (const std::exception& e) {
                serverError = e.what();
                ::shutdown(fd, SHUT_RDWR);
            }
        });
        peers::OurViewer viewer(sockets.fd[1], pf, kFrameWidth, kFrameHeight);
        std::string viewerError;
        try {
            viewer.handshake();
            viewer.request(encodings);
            viewer.readUpdate();
            viewer.requestAgain();
            viewer.readUpdate();
        } catch (const std::exception& e) {
            viewerError = e.what();
            ::shutdown(sockets.fd[1], SHUT_RDWR);
        }
        serverThread.join();
        ASSERT_EQ(serverError, "");
        ASSERT_EQ(viewerError, "");
        EXPECT_EQ(encimg::differingPixels(pf, source.data(), viewer.handler.fb.data(), source.dataSize() / 4), 0u);
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_LE(ours[i], theirs[i]) << "update " << i + 1 << " of the connection";

    peers::LibVncViewerOptions options;
    options.encodings = "zrle";
    options.compressLevel = 9;
    std::vector<uint8_t> decoded;
    ourUpdateToLibVncClient(source, rfb::encodingZRLE, options, &decoded);
    ASSERT_EQ(decoded.size(), source.dataSize());
    EXPECT_EQ(encimg::differingPixels(pf, source.data(), decoded.data(), source.dataSize() / 4), 0u);
}

INSTANTIATE_TEST_SUITE_P(Encodings, LibVncServerToOurViewer,
                         ::testing::Combine(::testing::Range(0, 5), ::testing::ValuesIn(kFormats)),
                         paramName);

} // namespace
