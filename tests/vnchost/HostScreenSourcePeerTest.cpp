// The host's grab against Xvfb at 2560 x 1440, compared with xwd's independent reading of the
// root window: equal, subsampled, everywhere outside the cursor, which sits where XFixes puts it.
#include "platform/x11/DrawRootPicture.h"
#include "vnchost/HostScreenSource.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) break gtest's headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace vnchost
{
namespace
{

// Has to match the size of the X server the test runs on; ReadRootWithXwd refuses a dump of
// another size.
constexpr int kWidth = 2560;
constexpr int kHeight = 1440;

// The root window as xwd dumps it, as packed 32-bit pixels (0x00RRGGBB).
bool ReadRootWithXwd(std::vector<uint32_t>& pixels)
{
    char path[] = "/tmp/vnchost-xwd-XXXXXX";
    // Creates the file and writes its unique name into path, which is why path is a writable
    // array. xwd then opens the file by name, so the descriptor is not needed.
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    close(fd);
    const std::string command = std::string("xwd -root -silent -out ") + path;
    const bool ran = std::system(command.c_str()) == 0;
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    // Removed before the first check that can return, so a failed dump leaves no file behind.
    unlink(path);
    // 100 bytes hold 25 header fields of 4 bytes, enough for the highest index read below, 19,
    // which ends at byte 80.
    if (!ran || bytes.size() < 100)
        return false;
    // Header fields are read most significant byte first, whatever byte order the pixels have.
    const auto field = [&](int index)
    {
        const uint8_t* p = &bytes[static_cast<size_t>(index) * 4];
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                   bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    if (width != kWidth || height != kHeight || bitsPerPixel != 32)
        return false;
    // The pixels follow the header and a colour table of 12 bytes per entry. The size check after
    // this must come before any pixel is read.
    const size_t start = headerSize + static_cast<size_t>(colours) * 12;
    if (bytes.size() < start + static_cast<size_t>(bytesPerLine) * height)
        return false;
    pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            // Rows are stepped by bytesPerLine, not width * 4, because a row may carry padding.
            const uint8_t* p = &bytes[start + static_cast<size_t>(y) * bytesPerLine + x * 4];
            // Byte order 0 is least significant first: bytes 56 34 12 00 (hex) become 0x123456.
            // Otherwise the unused byte comes first.
            pixels[static_cast<size_t>(y) * width + x] =
                byteOrder == 0 ? (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
                               : (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        }
    }
    return true;
}

TEST(HostScreenSourcePeer, GrabEqualsXwdSubsampledOutsideTheCursor)
{
    // Kept open for the whole test: Xvfb clears its root when its last client leaves.
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            uint8_t* p = &picture[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            // The first two bytes repeat every 256 pixels; this one tells such positions apart. At
            // x = 0 and x = 256 in row 0 it is 0 and 1.
            p[2] = static_cast<uint8_t>((x >> 8) ^ (y >> 3));
        }
    }
    ASSERT_TRUE(x11_test::DrawRootPicture(picture, kWidth, kHeight));
    // The pointer where the test puts it; the grab draws the root window's cursor there.
    XWarpPointer(display.get(), 0, RootWindow(display.get(), DefaultScreen(display.get())), 0, 0, 0,
                 0, 1001, 701);
    // Waits until the server has handled the warp; otherwise it could still sit in Xlib's buffer
    // when the grab is made.
    XSync(display.get(), False);

    auto source = HostScreenSource::CreateX11();
    ASSERT_EQ(source->Step(), 2);
    const auto* grabbed = reinterpret_cast<const uint32_t*>(source->GrabScreen(0, 0, 1280, 720));
    ASSERT_NE(grabbed, nullptr);
    XFixesCursorImage* cursor = XFixesGetCursorImage(display.get());
    ASSERT_NE(cursor, nullptr);
    // The cursor's box in shared pixels: XFixes reports the hotspot's position, so the hotspot
    // offset is taken off before halving. Sizes round up, so a width of 15 covers 8 columns.
    const int left = (cursor->x - cursor->xhot) / 2, top = (cursor->y - cursor->yhot) / 2;
    const int right = left + (cursor->width + 1) / 2, bottom = top + (cursor->height + 1) / 2;
    EXPECT_EQ(cursor->x, 1001);
    EXPECT_EQ(cursor->y, 701);
    XFree(cursor);

    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadRootWithXwd(screen));
    int differentInsideCursor = 0;
    for (int y = 0; y < 720; ++y)
    {
        for (int x = 0; x < 1280; ++x)
        {
            // The top byte is masked off because the xwd pixels are built with it at zero.
            const uint32_t got = grabbed[static_cast<size_t>(y) * 1280 + x] & 0xFFFFFFU;
            // Shared pixel (10, 5) is compared with screen pixel (20, 10), at index 10 * 2560 + 20
            // = 25620.
            const uint32_t want = screen[static_cast<size_t>(2 * y) * kWidth + 2 * x];
            if (x >= left && x < right && y >= top && y < bottom)
            {
                // Transparent parts of the cursor may equal the screen, so a pixel in the box is
                // counted, not asserted.
                differentInsideCursor += got != want ? 1 : 0;
                continue;
            }
            ASSERT_EQ(got, want) << x << "," << y;
        }
    }
    // xwd's picture has no cursor in it, so at least one difference shows that the grab drew one.
    EXPECT_GT(differentInsideCursor, 0) << "the cursor was not drawn at " << left << "," << top;
}

} // namespace
} // namespace vnchost
