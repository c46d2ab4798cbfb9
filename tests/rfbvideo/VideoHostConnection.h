// A server connection that behaves as the desktop-share host's does while Video is the
// viewer's encoding: every update is the whole framebuffer (within the requested area) as one
// Video rectangle, and a key frame is asked for before the first one. It runs on the server as
// it is: output that the viewer has not taken holds the next update back, and Video updates
// are staged, so their rectangle count is exact. Tests stand it in for the host until the host
// exists.
#pragma once

#include "rfbvideo/VideoParameters.h"

#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/messages/SMsgWriter.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/server/VNCSConnectionST.h"
#include "WVncMP/rfb/server/VNCServerST.h"

namespace rfbvideo_test {

class VideoHostConnection : public rfb::VNCSConnectionST
{
public:
    // Joins the server's viewers as the host's reverse connection does; init() starts it.
    VideoHostConnection(rfb::VNCServerST* server, network::Socket* sock)
        : rfb::VNCSConnectionST(server, sock, true)
    {
    }

    void writeFramebufferUpdate() override
    {
        if (cp.currentEncoding() != rfb::encodingVideo) {
            rfb::VNCSConnectionST::writeFramebufferUpdate();
            return;
        }
        if (state() != RFBSTATE_NORMAL || m_requested.isEmpty() || isCongested())
            return;
        m_pServer->checkUpdate();
        if (!m_bUpdated) {
            rfb::VideoParameters::forceKeyFrame.setParam(true);
            m_bUpdated = true;
        }
        // The codec predicts from its last picture: what changed is of no interest, the
        // whole screen goes every time.
        m_updates.clear();
        const rfb::Rect area =
            m_pServer->getPixelBuffer()->getRect().intersect(m_requested.getBoundingRect());
        writer()->writeFramebufferUpdateStart();
        rfb::Rect actual;
        writer()->writeRect(area, rfb::encodingVideo, &m_imageGetter, &actual);
        writer()->writeFramebufferUpdateEnd();
        m_requested.clear();
    }

private:
    bool m_bUpdated = false;
};

} // namespace rfbvideo_test
