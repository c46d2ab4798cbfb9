// Our server, viewed by independent viewers over TCP: a libvncclient viewer (handshake, None
// and VNC authentication, Raw pixels, input, cut text both ways) and vncsnapshot (VNC
// authentication from a password file, a snapshot of the framebuffer); and the password file
// written by x11vnc read back by our server.
#include "LogCapture.h"
#include "PeerSupport.h"

#include "WVncMP/rfb/security/Password.h"
#include "WVncMP/rfb/security/SSecurityFactoryStandard.h"
#include "WVncMP/rfb/server/ServerCore.h"
#include "WVncMP/rfb/encodings/Encoder.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <algorithm>
#include <cstdio>
#include <jpeglib.h>

using namespace rfb;

namespace {

// Fixture for a real viewer process run against the server inside the test. A test starts a
// PeerProcess on the loop's port, then serve() drives the server from the test's own thread until
// that process ends, and the test judges what the desktop recorded and what the viewer printed or
// dumped. Nothing is answered outside serve(). The members' order matters: the loop takes its
// sockets out of the server when destroyed, so it is declared after the server, which in turn is
// declared after the desktop it points to.
class OurServer : public ::testing::Test
{
protected:
    void setPassword(const char* password)
    {
        const ObfuscatedPassword obf{PlainPassword(password)};
        SSecurityFactoryStandard::vncAuthPasswd.setParam(obf.data(), obf.length());
    }
    // The password parameter is static and outlives the fixture; without this the next test would
    // inherit it.
    ~OurServer() override { SSecurityFactoryStandard::vncAuthPasswd.setParam(nullptr, 0); }

    // Runs the server until the viewer process ends.
    int serve(PeerProcess& peer, double seconds, const std::function<void()>& each = {})
    {
        // The result is not looked at: on a time-out the viewer still runs, stop() ends it, and a
        // viewer killed by SIGTERM yields 128 + 15 = 143. One that never started yields -1 at
        // once. So a test that expects 0 also catches both cases.
        loop.runUntil([&] { return !peer.running(); }, seconds, each);
        peer.stop();
        return peer.status();
    }

    // The dump of a libvncclient framebuffer equals our framebuffer, channel by channel.
    void expectDumpMatches(const std::string& dumpPath, const std::string& pfLine)
    {
        // The viewer prints its pixel format as "PF", then bits per pixel, byte order and the
        // three shifts. An empty line, when the viewer printed none, fails the count of 5.
        int bpp = 0, bigEndian = 0, rs = 0, gs = 0, bs = 0;
        ASSERT_EQ(std::sscanf(pfLine.c_str(), "PF %d %d %d %d %d", &bpp, &bigEndian, &rs, &gs, &bs), 5) << pfLine;
        ASSERT_EQ(bpp, 32);
        const std::string dump = readFile(dumpPath);
        // Checked before the loop, which indexes the dump without further tests: 160 x 100 pixels
        // of 4 bytes make 64000.
        ASSERT_EQ(dump.size(), static_cast<size_t>(desktop.fb.width()) * desktop.fb.height() * 4);
        const PixelFormat pf(32, 24, bigEndian, true, 255, 255, 255, rs, gs, bs);
        int wrong = 0;
        for (int y = 0; y < desktop.fb.height(); y++)
            for (int x = 0; x < desktop.fb.width(); x++) {
                uint32_t v;
                std::memcpy(&v, dump.data() + (static_cast<size_t>(y) * desktop.fb.width() + x) * 4, 4);
                // The copy above reads the bytes in this machine's little-endian order. A
                // big-endian pixel 00 11 22 33 arrives as 0x33221100 and must be turned into
                // 0x00112233 before the shifts apply.
                if (bigEndian)
                    v = __builtin_bswap32(v);
                unsigned r, g, b;
                channels(pf, v, &r, &g, &b);
                const uint32_t want = patternPixel(x, y);
                if (r != (want >> 16 & 0xFF) || g != (want >> 8 & 0xFF) || b != (want & 0xFF))
                    wrong++;
            }
        // Wrong pixels are counted and reported once, rather than in up to 16000 separate
        // failures.
        EXPECT_EQ(wrong, 0);
    }

    // The encodings the viewer announced and the one our server chose for it, as soon as it
    // announced them.
    void noteEncodings()
    {
        // Called in every round of serve(), before ended connections are dropped, so even a viewer
        // that leaves quickly is seen. Only the first list is kept: to record another viewer,
        // announced must be cleared first.
        for (VNCSConnectionST* client : server.getClients())
            if (announced.empty() && client->cp.nEncodings() > 0) {
                announced.assign(client->cp.encodings(), client->cp.encodings() + client->cp.nEncodings());
                chosen = client->cp.currentEncoding();
            }
    }
    static std::string listOf(const std::vector<int32_t>& encodings)
    {
        std::string text;
        for (int32_t e : encodings)
            text += (text.empty() ? "" : " ") + std::to_string(e);
        return text;
    }

    std::vector<int32_t> announced;
    int chosen = -1;
    // Tests that need a password set the same parameter again with a guard of their own.
    ParamGuard secTypes{Server::securityTypes, "None"};
    FakeDesktop desktop{160, 100};
    VNCServerST server{"peer test", &desktop};
    TcpServerLoop loop{server};
    TempDir dir;
};

} // namespace

TEST_F(OurServer, LibvncclientViewsInputsAndSharesTheClipboard)
{
    PeerProcess viewer(dir, "viewer",
                       {peerProgram("RFB_PEER_VIEWER"), "--port", std::to_string(loop.port()), "--dump", dir.file("fb"),
                        "--key", "0x61", "--pointer", "12,34,1", "--send-cut", "from viewer",
                        "--expect-cut", "from server"});
    ASSERT_TRUE(viewer.started());
    bool sentCut = false;
    // The server sends its text only once the viewer's has arrived, which proves the viewer is
    // past the handshake. The flag keeps later rounds from sending it again; 11 is the length of
    // the text.
    const int status = serve(viewer, 40, [&] {
        if (!sentCut && !desktop.cutTexts.empty()) {
            server.serverCutText("from server", 11);
            sentCut = true;
        }
    });
    ASSERT_EQ(status, 0) << viewer.errors();

    EXPECT_NE(viewer.output().find("FB 160 100"), std::string::npos);
    // The viewer has ended by now, so its output is complete and no waiting time is needed.
    expectDumpMatches(dir.file("fb"), viewer.waitForLine("PF", 0));
    EXPECT_EQ(desktop.keys, (std::vector<KeyCall>{{0x61, true}, {0x61, false}}));
    // Asserted, since the next line indexes the list. The one pointer option yields two events,
    // button 1 down (mask 1) and up (mask 0).
    ASSERT_EQ(desktop.pointers.size(), 2u);
    EXPECT_EQ(desktop.pointers[0], Point(12, 34));
    EXPECT_EQ(desktop.masks, (std::vector<int>{1, 0}));
    EXPECT_EQ(desktop.cutTexts, std::vector<std::string>{"from viewer"});
    EXPECT_NE(viewer.output().find("CUT from server"), std::string::npos);
}

TEST_F(OurServer, LibvncclientAuthenticatesWithVncAuth)
{
    ParamGuard vnc(Server::securityTypes, "VncAuth");
    // VNC authentication uses only the first eight characters. The viewer below is given just
    // those eight and must still be let in.
    setPassword("s3cr3t!!longer");
    PeerProcess viewer(dir, "viewer",
                       {peerProgram("RFB_PEER_VIEWER"), "--port", std::to_string(loop.port()), "--password",
                        "s3cr3t!!", "--dump", dir.file("fb")});
    ASSERT_EQ(serve(viewer, 40), 0) << viewer.errors();
    expectDumpMatches(dir.file("fb"), viewer.waitForLine("PF", 0));
}

TEST_F(OurServer, LibvncclientWithTheWrongPasswordIsTurnedAway)
{
    CaptureLogger log("peer");
    LogWriter::setLogParams("*:peer:100");
    ParamGuard vnc(Server::securityTypes, "VncAuth");
    setPassword("right");
    PeerProcess viewer(dir, "viewer",
                       {peerProgram("RFB_PEER_VIEWER"), "--port", std::to_string(loop.port()), "--password", "wrong"});
    // A time-out would give a non-zero status too, so the log lines below are what show that the
    // password was the reason.
    EXPECT_NE(serve(viewer, 40), 0);
    EXPECT_EQ(desktop.starts, 0);
    bool closed = false;
    // The message must begin with the peer's address and name the reason. The viewer's port
    // follows the "::" and differs from run to run, so it is not compared.
    for (const LoggedLine& l : log.lines)
        closed |= l.text.find("closed: 127.0.0.1::") == 0 &&
                  l.text.find("(Authentication failure)") != std::string::npos;
    EXPECT_TRUE(closed);
}

namespace {

struct Rgb
{
    // Both stay 0 when the file could not be opened, which the caller's size check then reports.
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
};

Rgb readJpeg(const std::string& path)
{
    Rgb out;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return out;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, fp);
    jpeg_read_header(&cinfo, TRUE);
    // This has to stand between reading the header, which sets the default output format, and
    // starting the decompression, which fixes it. The rows below rely on three bytes per pixel.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.w = cinfo.output_width;
    out.h = cinfo.output_height;
    out.pixels.resize(static_cast<size_t>(out.w) * out.h * 3);
    // The library advances output_scanline with each row read, which both ends the loop and places
    // the next row: at a width of 160, row 2 starts at byte 960.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + static_cast<size_t>(cinfo.output_scanline) * out.w * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(fp);
    return out;
}

} // namespace

TEST_F(OurServer, VncsnapshotTakesAMatchingSnapshot)
{
    ParamGuard vnc(Server::securityTypes, "VncAuth");
    // A JPEG keeps smooth pictures close; this one is a gradient with a few hard blocks.
    int stride = 0;
    // Painted before the viewer starts, so its first picture is already this one. The stride
    // counts pixels, hence the factor 4 below; p is used again for the comparison.
    uint8_t* p = desktop.fb.getPixelsRW(desktop.fb.getRect(), &stride);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 160; x++) {
            // Red grows from 0 to 255 across and green from 0 to 255 down, with blue fixed: (0, 0)
            // is 0x000060, (80, 0) is 0x800060 and (159, 99) is 0xFFFF60.
            uint32_t v = ((x * 255 / 159) << 16) | ((y * 255 / 99) << 8) | 0x60;
            if (x >= 40 && x < 80 && y >= 30 && y < 70)
                v = 0x00F0F0F0;
            std::memcpy(p + (static_cast<size_t>(y) * stride + x) * 4, &v, 4);
        }
    // The password file is written by our own obfuscation and read by vncsnapshot.
    const std::string pwFile = dir.file("passwd");
    const ObfuscatedPassword obf{PlainPassword("snapme")};
    FILE* fp = std::fopen(pwFile.c_str(), "wb");
    std::fwrite(obf.data(), 1, obf.length(), fp);
    std::fclose(fp);
    // The server takes its password from the very file the viewer reads, so setPassword() is not
    // called here.
    ParamGuard file(Server::passwordFile, pwFile.c_str());

    const std::string display = "127.0.0.1:" + std::to_string(loop.port() - 5900);
    PeerProcess snap(dir, "snap", {"vncsnapshot", "-passwd", pwFile, "-quiet", display, dir.file("shot.jpg")});
    ASSERT_TRUE(snap.started());
    ASSERT_EQ(serve(snap, 60), 0) << snap.errors() << snap.output();

    const Rgb shot = readJpeg(dir.file("shot.jpg"));
    ASSERT_EQ(shot.w, 160);
    ASSERT_EQ(shot.h, 100);
    long long total = 0;
    int worst = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 160; x++) {
            const uint32_t v = *reinterpret_cast<const uint32_t*>(p + (static_cast<size_t>(y) * stride + x) * 4);
            const uint8_t* s = &shot.pixels[(static_cast<size_t>(y) * 160 + x) * 3];
            const int d[3] = {std::abs(int(s[0]) - int(v >> 16 & 0xFF)), std::abs(int(s[1]) - int(v >> 8 & 0xFF)),
                              std::abs(int(s[2]) - int(v & 0xFF))};
            for (int c : d) {
                total += c;
                worst = std::max(worst, c);
            }
        }
    // Two bounds, as JPEG is lossy: the mean over 48000 channel values catches a picture that is
    // off as a whole, the worst value a local error that the mean would hide.
    EXPECT_LT(static_cast<double>(total) / (160 * 100 * 3), 2.0);
    EXPECT_LT(worst, 48);
}

// Encoding 8 is ZlibHex on public servers and Video here: a public viewer that listed it would
// be offered Video rectangles it cannot read. libvncclient's own list and vncsnapshot's are
// recorded (in the test's properties) and hold no 8, so their sessions keep their encodings.
TEST_F(OurServer, PublicViewersDoNotAnnounceEncodingEight)
{
    // Without Video registered the server could not choose it, and the checks on chosen would
    // prove nothing.
    ASSERT_TRUE(Encoder::supported(encodingVideo)) << "these tests run with Video registered";
    PeerProcess viewer(dir, "viewer", {peerProgram("RFB_PEER_VIEWER"), "--port", std::to_string(loop.port()),
                                       "--encodings", "default"});
    ASSERT_TRUE(viewer.started());
    ASSERT_EQ(serve(viewer, 40, [&] { noteEncodings(); }), 0) << viewer.errors();
    RecordProperty("libvncclient_encodings", listOf(announced));
    // An empty list would pass the count below without any viewer having been seen.
    EXPECT_FALSE(announced.empty());
    EXPECT_EQ(std::count(announced.begin(), announced.end(), encodingVideo), 0) << listOf(announced);
    EXPECT_NE(chosen, encodingVideo);
    const std::string libvncclient = listOf(announced);

    // noteEncodings() records only into an empty list; left filled, it would pass off
    // libvncclient's list and choice as vncsnapshot's.
    announced.clear();
    const std::string display = "127.0.0.1:" + std::to_string(loop.port() - 5900);
    PeerProcess snap(dir, "snap", {"vncsnapshot", "-quiet", display, dir.file("shot.jpg")});
    ASSERT_TRUE(snap.started());
    ASSERT_EQ(serve(snap, 60, [&] { noteEncodings(); }), 0) << snap.errors() << snap.output();
    RecordProperty("vncsnapshot_encodings", listOf(announced));
    EXPECT_FALSE(announced.empty());
    EXPECT_EQ(std::count(announced.begin(), announced.end(), encodingVideo), 0) << listOf(announced);
    EXPECT_NE(chosen, encodingVideo);
    std::printf("announced: libvncclient %s; vncsnapshot %s\n", libvncclient.c_str(),
                listOf(announced).c_str());
}

TEST(PasswordFile, WrittenByX11vncReadByOurServer)
{
    TempDir dir;
    const std::string path = dir.file("x11vnc.passwd");
    PeerProcess store(dir, "store", {"x11vnc", "-storepasswd", "fromx11", path});
    ASSERT_EQ(store.wait(30), 0) << store.errors();
    ParamGuard file(Server::passwordFile, path.c_str());
    // No password parameter is set here, so the password comes from the file. Its seven characters
    // fit within the eight that the format keeps.
    auto password = SSecurityFactoryStandard::vncAuthPasswd.getPassword();
    ASSERT_TRUE(password);
    EXPECT_STREQ(password->c_str(), "fromx11");
}
