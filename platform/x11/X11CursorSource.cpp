/*
 * Reads the pointer's current image through XFixes, on a connection that the source owns. The
 * factory opens the display and checks for the extension, closing the connection itself if that
 * fails; after that the source's destructor closes it. Each question fetches the image anew and
 * copies it into a struct of the caller's, so nothing of Xlib's is handed out.
 */
#include "platform/x11/CursorSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace platform
{

namespace
{

class X11CursorSource final : public ICursorSource
{
public:
    explicit X11CursorSource(Display* display) : m_display(display) {}
    ~X11CursorSource() override { XCloseDisplay(m_display); }
    X11CursorSource(const X11CursorSource&) = delete;
    X11CursorSource& operator=(const X11CursorSource&) = delete;

    std::optional<CursorImage> Current() override
    {
        XFixesCursorImage* image = XFixesGetCursorImage(m_display);
        if (!image)
            return std::nullopt;
        CursorImage cursor;
        cursor.x = image->x;
        cursor.y = image->y;
        cursor.xhot = image->xhot;
        cursor.yhot = image->yhot;
        cursor.width = image->width;
        cursor.height = image->height;
        // Xlib hands the 32-bit pixels over in longs.
        const size_t count = static_cast<size_t>(image->width) * image->height;
        // Where a long has 8 bytes, a block copy would put the unused upper halves between the
        // pixels, so each one is narrowed singly.
        cursor.argb.resize(count);
        for (size_t i = 0; i < count; ++i)
            cursor.argb[i] = static_cast<uint32_t>(image->pixels[i]);
        XFree(image);
        return cursor;
    }

private:
    Display* const m_display;
};

} // namespace

std::unique_ptr<ICursorSource> CreateX11CursorSource(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase))
    {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11CursorSource>(display);
}

} // namespace platform
