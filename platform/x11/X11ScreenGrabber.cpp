#include "platform/x11/ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr int kBytesPerPixel = 4;

// The image and its shared segment, attached to the server while the grabber lives.
class X11ScreenGrabber final : public IScreenGrabber
{
public:
    X11ScreenGrabber(Display* display, const ScreenRect& rect) : m_display(display), m_rect(rect) {}

    ~X11ScreenGrabber() override
    {
        if (m_attached)
        {
            XShmDetach(m_display, &m_shm);
            XSync(m_display, False);
        }
        if (m_image)
        {
            m_image->data = nullptr; // the segment is not Xlib's to free
            XDestroyImage(m_image);
        }
        if (m_shm.shmaddr && m_shm.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(m_shm.shmaddr);
        XCloseDisplay(m_display);
    }

    bool Open()
    {
        if (m_rect.width <= 0 || m_rect.height <= 0 || m_rect.x < 0 || m_rect.y < 0)
            return false;
        if (!XShmQueryExtension(m_display))
            return false;
        const int screen = DefaultScreen(m_display);
        m_root = RootWindow(m_display, screen);
        XWindowAttributes root{};
        if (!XGetWindowAttributes(m_display, m_root, &root))
            return false;
        // In 64 bits: a rectangle near INT32_MAX must not wrap into the screen.
        if (static_cast<int64_t>(m_rect.x) + m_rect.width > root.width ||
            static_cast<int64_t>(m_rect.y) + m_rect.height > root.height)
            return false;
        m_image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                                  ZPixmap, nullptr, &m_shm, static_cast<unsigned>(m_rect.width),
                                  static_cast<unsigned>(m_rect.height));
        // Only 32-bit pixels in BGRA byte order are handed on as they are.
        if (!m_image || m_image->bits_per_pixel != 32 || m_image->byte_order != LSBFirst ||
            m_image->bytes_per_line < m_rect.width * kBytesPerPixel)
            return false;
        const size_t bytes = static_cast<size_t>(m_image->bytes_per_line) * static_cast<size_t>(m_image->height);
        m_shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (m_shm.shmid < 0)
            return false;
        m_shm.shmaddr = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        if (m_shm.shmaddr == reinterpret_cast<char*>(-1))
        {
            shmctl(m_shm.shmid, IPC_RMID, nullptr);
            return false;
        }
        m_image->data = m_shm.shmaddr;
        m_shm.readOnly = False;
        m_attached = XShmAttach(m_display, &m_shm) != 0;
        XSync(m_display, False);
        // Marked for removal now that both sides hold it, so no segment outlives the process.
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
        if (!m_attached)
            return false;
        const size_t packed = static_cast<size_t>(m_rect.width) * kBytesPerPixel;
        if (static_cast<size_t>(m_image->bytes_per_line) != packed)
            m_packed.resize(packed * static_cast<size_t>(m_rect.height));
        return true;
    }

    std::optional<ScreenPicture> Grab() override
    {
        if (!XShmGetImage(m_display, m_root, m_image, m_rect.x, m_rect.y, AllPlanes))
            return std::nullopt;
        ScreenPicture picture;
        picture.width = m_rect.width;
        picture.height = m_rect.height;
        picture.size = static_cast<uint32_t>(m_rect.width) * static_cast<uint32_t>(m_rect.height) * kBytesPerPixel;
        picture.bgra = reinterpret_cast<const uint8_t*>(m_image->data);
        if (!m_packed.empty())
        {
            // The server pads rows; the callers take width x 4 bytes a row.
            const size_t row = static_cast<size_t>(m_rect.width) * kBytesPerPixel;
            for (int32_t y = 0; y < m_rect.height; ++y)
                std::memcpy(m_packed.data() + row * static_cast<size_t>(y),
                            m_image->data + static_cast<size_t>(m_image->bytes_per_line) * static_cast<size_t>(y), row);
            picture.bgra = m_packed.data();
        }
        return picture;
    }

private:
    Display* const m_display;
    const ScreenRect m_rect;
    Window m_root = 0;
    XShmSegmentInfo m_shm{};
    XImage* m_image = nullptr;
    bool m_attached = false;
    std::vector<uint8_t> m_packed; // rows repacked when the server's stride is wider
};

} // namespace

std::unique_ptr<IScreenGrabber> CreateX11ScreenGrabber(const ScreenRect& rect, const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    auto grabber = std::make_unique<X11ScreenGrabber>(display, rect);
    if (!grabber->Open())
        return nullptr;
    return grabber;
}

} // namespace platform
