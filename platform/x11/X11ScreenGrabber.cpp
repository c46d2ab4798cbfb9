#include "platform/x11/ScreenCapture.h"
#include "platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform
{
namespace
{

constexpr int kBytesPerPixel = 4;

// A colour channel's place in a pixel value, and its value scaled to 8 bits.
struct Channel
{
    explicit Channel(unsigned long mask)
    {
        if (mask == 0)
            return;
        while (!(mask & 1))
        {
            mask >>= 1;
            ++shift;
        }
        max = mask;
    }
    uint8_t Of(unsigned long pixel) const
    {
        return max == 0 ? 0 : static_cast<uint8_t>(((pixel >> shift) & max) * 255 / max);
    }
    int shift = 0;
    unsigned long max = 0;
};

// The image's pixels as packed B, G, R, X rows, whatever the screen's depth and pixel layout.
// The channel masks come from the screen's visual: XGetImage leaves the image's own at 0.
bool ToPackedBgra(XImage& image, const Visual& visual, int32_t width, int32_t height, uint8_t* out)
{
    if (image.width < width || image.height < height)
        return false;
    const size_t row = static_cast<size_t>(width) * kBytesPerPixel;
    const bool direct = image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
                        visual.red_mask == 0xFF0000 && visual.green_mask == 0xFF00 &&
                        visual.blue_mask == 0xFF;
    if (direct)
    {
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(out + row * static_cast<size_t>(y),
                        image.data +
                            static_cast<size_t>(image.bytes_per_line) * static_cast<size_t>(y),
                        row);
        return true;
    }
    const Channel red(visual.red_mask), green(visual.green_mask), blue(visual.blue_mask);
    for (int32_t y = 0; y < height; ++y)
    {
        uint8_t* to = out + row * static_cast<size_t>(y);
        for (int32_t x = 0; x < width; ++x, to += kBytesPerPixel)
        {
            const unsigned long pixel = XGetPixel(&image, x, y);
            to[0] = blue.Of(pixel);
            to[1] = green.Of(pixel);
            to[2] = red.Of(pixel);
            to[3] = 0;
        }
    }
    return true;
}

// The image and its shared segment, attached to the server while the grabber lives.
class X11ScreenGrabber final : public IScreenGrabber
{
public:
    X11ScreenGrabber(Display* display, const ScreenRect& rect) : m_display(display), m_rect(rect) {}

    ~X11ScreenGrabber() override
    {
        ReleaseShared();
        XCloseDisplay(m_display);
    }

    X11ScreenGrabber(const X11ScreenGrabber&) = delete;
    X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

    bool Open()
    {
        if (m_rect.width <= 0 || m_rect.height <= 0 || m_rect.x < 0 || m_rect.y < 0)
            return false;
        const int screen = DefaultScreen(m_display);
        m_root = RootWindow(m_display, screen);
        m_visual = DefaultVisual(m_display, screen);
        XWindowAttributes root{};
        if (!XGetWindowAttributes(m_display, m_root, &root))
            return false;
        // In 64 bits: a rectangle near INT32_MAX must not wrap into the screen.
        if (static_cast<int64_t>(m_rect.x) + m_rect.width > root.width ||
            static_cast<int64_t>(m_rect.y) + m_rect.height > root.height)
            return false;
        // Without shared memory (a remote display, or a server without MIT-SHM) every grab is a
        // plain XGetImage.
        if (!OpenShared(screen))
            ReleaseShared();
        m_packed.resize(static_cast<size_t>(m_rect.width) * kBytesPerPixel *
                        static_cast<size_t>(m_rect.height));
        return true;
    }

    std::optional<ScreenPicture> Grab() override
    {
        XImage* image = m_image;
        {
            // A rectangle no longer on the screen (it shrank) fails this grab, not the process.
            X11ErrorTrap trap(m_display);
            if (m_attached)
            {
                if (!XShmGetImage(m_display, m_root, m_image, m_rect.x, m_rect.y, AllPlanes) ||
                    trap.Failed())
                    return std::nullopt;
            }
            else
            {
                image = XGetImage(m_display, m_root, m_rect.x, m_rect.y,
                                  static_cast<unsigned>(m_rect.width),
                                  static_cast<unsigned>(m_rect.height), AllPlanes, ZPixmap);
                if (image && trap.Failed())
                {
                    XDestroyImage(image);
                    image = nullptr;
                }
                if (!image)
                    return std::nullopt;
            }
        }
        const bool converted =
            ToPackedBgra(*image, *m_visual, m_rect.width, m_rect.height, m_packed.data());
        if (image != m_image)
            XDestroyImage(image);
        if (!converted)
            return std::nullopt;
        ScreenPicture picture;
        picture.width = m_rect.width;
        picture.height = m_rect.height;
        picture.size = static_cast<uint32_t>(m_packed.size());
        picture.bgra = m_packed.data();
        return picture;
    }

private:
    bool OpenShared(int screen)
    {
        if (!XShmQueryExtension(m_display))
            return false;
        m_image = XShmCreateImage(m_display, DefaultVisual(m_display, screen),
                                  DefaultDepth(m_display, screen), ZPixmap, nullptr, &m_shm,
                                  static_cast<unsigned>(m_rect.width),
                                  static_cast<unsigned>(m_rect.height));
        if (!m_image)
            return false;
        const size_t bytes =
            static_cast<size_t>(m_image->bytes_per_line) * static_cast<size_t>(m_image->height);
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
        {
            // A server that cannot reach the segment (another machine's) refuses the attach.
            X11ErrorTrap trap(m_display);
            m_attached = XShmAttach(m_display, &m_shm) != 0;
            XSync(m_display, False);
            if (trap.Failed())
                m_attached = false;
        }
        // Marked for removal now that both sides hold it, so no segment outlives the process.
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
        return m_attached;
    }

    void ReleaseShared()
    {
        if (m_attached)
        {
            XShmDetach(m_display, &m_shm);
            XSync(m_display, False);
            m_attached = false;
        }
        if (m_image)
        {
            m_image->data = nullptr; // the segment is not Xlib's to free
            XDestroyImage(m_image);
            m_image = nullptr;
        }
        if (m_shm.shmaddr && m_shm.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(m_shm.shmaddr);
        m_shm = XShmSegmentInfo{};
    }

    Display* const m_display;
    const ScreenRect m_rect;
    Window m_root = 0;
    Visual* m_visual = nullptr;
    XShmSegmentInfo m_shm{};
    XImage* m_image = nullptr;
    bool m_attached = false;
    std::vector<uint8_t> m_packed; // the picture as handed on: packed B, G, R, X rows
};

} // namespace

std::unique_ptr<IScreenGrabber> CreateX11ScreenGrabber(const ScreenRect& rect,
                                                       const char* displayName)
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
