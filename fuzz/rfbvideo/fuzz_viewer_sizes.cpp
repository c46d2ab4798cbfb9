// libFuzzer target for what a desktop-share host says about sizes: the screen size of its
// ServerInit (the input's first four bytes, width and height), then any server messages (the
// rest), among them desktop-size pseudo-rectangles and Video rectangles of any size. The viewer
// here keeps no framebuffer, so that only the library's own bounds hold what a size makes it
// allocate: whatever the bytes, the screen it accepts stays within the viewer's limits and no
// picture is handed over outside it. The reader, with its Video decoder, lasts the whole run.

#include "FuzzCheck.h"
#include "ReusedViewerReader.h"
#include "VideoTestSupport.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemInStream.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/viewer/ViewerCore.h"

#include <vector>

namespace {

class SizeOnlyViewer : public rfb::CMsgHandler
{
public:
    void setDesktopSize(int width, int height) override
    {
        rfb::CMsgHandler::setDesktopSize(width, height);
        CheckScreen();
    }
    void serverInit() override { CheckScreen(); }
    void imageRect(const rfb::Rect& r, const void* pixels) override
    {
        FUZZ_CHECK(pixels != nullptr);
        FUZZ_CHECK(r.tl.x >= 0 && r.tl.y >= 0 && r.br.x <= cp.width && r.br.y <= cp.height);
    }
    void fillRect(const rfb::Rect& r, uint32_t) override
    {
        FUZZ_CHECK(r.br.x <= cp.width && r.br.y <= cp.height);
    }

private:
    void CheckScreen() const
    {
        const int side = rfb::Viewer::maxDesktopSide;
        FUZZ_CHECK(cp.width <= side && cp.height <= side);
        FUZZ_CHECK(4LL * cp.width * cp.height <= static_cast<int>(rfb::Viewer::maxDesktopBytes));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const bool ready = [] {
        rfbvideo_test::EnsureVideoReady();
        return rfb::LogWriter::setLogParams("*::0");
    }();
    (void)ready;
    // ServerInit: the input's size, a 32-bit true-colour format, a one-letter name.
    std::vector<uint8_t> stream(data, data + 4);
    const uint8_t format[16] = {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
    stream.insert(stream.end(), format, format + sizeof(format));
    const uint8_t name[5] = {0, 0, 0, 1, 'x'};
    stream.insert(stream.end(), name, name + sizeof(name));
    stream.insert(stream.end(), data + 4, data + size);

    rdr::MemInStream in(stream.data(), stream.size());
    SizeOnlyViewer viewer;
    viewer.cp.setPF(rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0));
    // One reader for the run: its Video decoder and scratch buffer, sized by the largest
    // rectangle so far, are not made and cleared again for every input.
    static ReusedViewerReader reader;
    reader.Restart(&viewer, &in);
    try {
        reader.readServerInit();
        // A bounded number of messages: each one consumes input or throws.
        for (int i = 0; i < 64 && in.avail() > 0; ++i)
            reader.readMsg();
    } catch (const rdr::Exception&) {
    }
    return 0;
}
