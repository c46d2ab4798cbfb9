// Changes the size of an Xvfb screen through RandR, as a user changing the resolution would.
// Xvfb's one monitor keeps the mode of the start size, so it is switched off while the screen is
// smaller and on again once the screen is back at the start size; the destructor restores it.
#pragma once

#include <unistd.h>

// Before Xlib, whose None macro would break gtest's own None.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace x11test {

class ScreenResizer
{
public:
    ScreenResizer()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        int eventBase = 0, errorBase = 0;
        if (!XRRQueryExtension(m_display, &eventBase, &errorBase))
            return;
        m_root = DefaultRootWindow(m_display);
        XRRScreenResources* resources = XRRGetScreenResources(m_display, m_root);
        if (resources && resources->ncrtc > 0 && resources->noutput > 0) {
            m_crtc = resources->crtcs[0];
            if (XRRCrtcInfo* info = XRRGetCrtcInfo(m_display, resources, m_crtc)) {
                m_mode = info->mode;
                m_width = static_cast<int>(info->width);
                m_height = static_cast<int>(info->height);
                XRRFreeCrtcInfo(info);
            }
            m_output = resources->outputs[0];
        }
        if (resources)
            XRRFreeScreenResources(resources);
    }
    ~ScreenResizer()
    {
        if (Ready())
            Resize(m_width, m_height);
        if (m_display)
            XCloseDisplay(m_display);
    }
    ScreenResizer(const ScreenResizer&) = delete;
    ScreenResizer& operator=(const ScreenResizer&) = delete;

    // A display with RandR and one monitor.
    bool Ready() const { return m_display && m_mode != 0; }
    int StartWidth() const { return m_width; }
    int StartHeight() const { return m_height; }

    // Any size up to the start size.
    void Resize(int width, int height)
    {
        const bool full = width == m_width && height == m_height;
        if (!full) {
            XRRScreenResources* resources = XRRGetScreenResources(m_display, m_root);
            XRRSetCrtcConfig(m_display, resources, m_crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
            XRRFreeScreenResources(resources);
        }
        XRRSetScreenSize(m_display, m_root, width, height, width / 4, height / 4);
        XSync(m_display, False);
        // The monitor comes back with resources read after the size changed: a configuration
        // made against older ones can be refused, which left the next test without a monitor.
        for (int attempt = 0; full && attempt < 50; ++attempt) {
            XRRScreenResources* resources = XRRGetScreenResources(m_display, m_root);
            const Status status = XRRSetCrtcConfig(m_display, resources, m_crtc, CurrentTime, 0, 0, m_mode,
                                                   RR_Rotate_0, &m_output, 1);
            XRRFreeScreenResources(resources);
            if (status == RRSetConfigSuccess)
                break;
            usleep(10000);
        }
        XSync(m_display, False);
    }

private:
    Display* m_display = nullptr;
    Window m_root = 0;
    RRCrtc m_crtc = 0;
    RRMode m_mode = 0;
    RROutput m_output = 0;
    int m_width = 0;
    int m_height = 0;
};

} // namespace x11test
