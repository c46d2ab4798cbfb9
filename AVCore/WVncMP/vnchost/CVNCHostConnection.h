// The host's one RFB connection. Its "client" is the desktop-share server with every viewer
// behind it, reached through the share's framing rather than a network socket. It departs from
// a plain server connection where the share needs it: the connection is approved at once (the
// share's check code admitted the peer), the host's own reader and writer are used, the
// encodings and input permissions follow the host's settings, each update grabs the shared
// rectangle first, and in share mode 4 updates carry the caller's H.264 frames instead.
// Runs on the host thread only; it has no lock.
#pragma once

#include "WVncMP/rfb/Region.h"
#include "WVncMP/rfb/server/VNCSConnectionST.h"
#include "vnchost/VncHostConfig.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace rfb {
class VNCServerST;
}

namespace vnchost {

class CVNCHostSocket;
class HostH264FrameQueue;
class SCustomDesktop;

// The part of the requested region that is grabbed: mode 0 all of it, modes 3 and 4 the part
// inside rcShare, modes 1 and 2 nothing.
rfb::Region ComputeSendRegion(const VncHostConfig& config, const rfb::Region& requested);

// The encoding list the host puts in place of a viewer's: CopyRect, the cursor and the
// desktop-size pseudo-encodings as the settings offer them, and last Video (8).
std::vector<int32_t> HostEncodings(const VncHostConfig& config);

// Sets one RFB parameter by name; false when no such parameter is linked in (the Video
// encoding's parameters exist only where that encoding is built).
bool SetRfbParameter(const char* name, const char* value);

class CVNCHostConnection : public rfb::VNCSConnectionST
{
public:
    // None of them is owned; all outlive the connection. The connection enters the server's
    // client list; the server's removeSocket deletes it. Once running (when given) reads false,
    // the share is stopping: no request is taken and no update is written any more, whatever
    // the relay still asks for.
    CVNCHostConnection(rfb::VNCServerST* server, CVNCHostSocket* socket, SCustomDesktop& desktop,
                       HostH264FrameQueue& frames, const std::atomic<bool>* running = nullptr);

    // Applies the settings: input permissions, the encoding list, the pixel format and what
    // must be sent again; outside the normal state they are only kept.
    void ApplyConfig(const VncHostConfig& config);
    const VncHostConfig& Config() const { return m_config; }

    void clientInit(bool shared) override;
    void framebufferUpdateRequest(const rfb::Rect& r, bool incremental) override;
    void askApproval(const char* userName) override;
    void writeFramebufferUpdate() override;

    // Accepts whatever accept says: the desktop-share server was admitted by its login.
    void approveConnection(bool accept, const char* reason = nullptr);

    // The desktop-share server showed that it is there (its feedback): the share is not idle,
    // whether or not any viewer types or asks for updates.
    void KeepAlive() { m_lastEventTime = now(); }

    // The region the last update covered.
    const rfb::Region& LastSent() const { return m_lastSent; }

private:
    bool Stopping() const { return m_running && !m_running->load(); }
    void WriteDesktopUpdate();
    // Something of the picture is due: changes marked for the request, or Video, which sends
    // the whole frame each time.
    bool PictureWanted();
    void WriteH264Frame();

    SCustomDesktop& m_desktop;
    HostH264FrameQueue& m_frames;
    const std::atomic<bool>* m_running;
    VncHostConfig m_config;
    std::vector<uint8_t> m_frame;
    rfb::Region m_lastSent;
    bool m_bAllIncremental = true;
};

} // namespace vnchost
