#include "vnchost/CVNCHostConnection.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/Configuration.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/security/SecTypes.h"
#include "WVncMP/rfb/server/ServerCore.h"
#include "WVncMP/rfb/server/UpdateTracker.h"
#include "WVncMP/rfb/server/VNCServerST.h"
#include "WVncMP/vncmp/VNCHostMsgReader.h"
#include "WVncMP/vncmp/VNCHostMsgWriter.h"
#include "WVncMP/vncmp/VNCHostSocket.h"
#include "vnchost/CustomFramePixelBuffer.h"
#include "vnchost/HostH264FrameQueue.h"
#include "vnchost/SCustomDesktop.h"

#include <cstring>
#include <memory>

namespace vnchost {

namespace {

constexpr int kNormalState = rfb::SConnection::RFBSTATE_NORMAL;
// The first byte of a Video rectangle's frame: the frame kind with the key-frame flag in bit 0.
constexpr uint8_t kH264FrameByte = 0x30;

bool SameSubject(const VncHostConfig& a, const VncHostConfig& b)
{
    if (a.nShareMode != b.nShareMode)
        return false;
    switch (a.nShareMode) {
    case 1: return a.dwSharedProcessID == b.dwSharedProcessID;
    case 2: return a.hSharedWnd == b.hSharedWnd;
    case 3:
    case 4: return std::memcmp(a.rcShare, b.rcShare, sizeof(a.rcShare)) == 0;
    default: return true;
    }
}

} // namespace

rfb::Region ComputeSendRegion(const VncHostConfig& config, const rfb::Region& requested)
{
    switch (config.nShareMode) {
    case 0: return requested;
    case 3:
    case 4: {
        // rcShare is in screen coordinates and the frame buffer starts at its top-left corner:
        // the part of the request inside the frame buffer is what rcShare covers.
        const int width = config.rcShare[2] - config.rcShare[0];
        const int height = config.rcShare[3] - config.rcShare[1];
        if (width <= 0 || height <= 0)
            return {};
        return requested.intersect(rfb::Region(rfb::Rect(0, 0, width, height)));
    }
    default: return {};
    }
}

std::vector<int32_t> HostEncodings(const VncHostConfig& config)
{
    std::vector<int32_t> list;
    if (config.bUseCopyRect)
        list.push_back(rfb::encodingCopyRect);
    if (config.bSupportsLocalCursor)
        list.push_back(rfb::pseudoEncodingCursor);
    if (config.bSupportsDesktopResize)
        list.push_back(rfb::pseudoEncodingDesktopSize);
    list.push_back(rfb::encodingVideo);
    return list;
}

bool SetRfbParameter(const char* name, const char* value)
{
    for (rfb::VoidParameter* p = rfb::Configuration::global()->head(); p; p = p->next())
        if (std::strcmp(p->getName(), name) == 0)
            return p->setParam(value);
    return false;
}

CVNCHostConnection::CVNCHostConnection(rfb::VNCServerST* server, CVNCHostSocket* socket, SCustomDesktop& desktop,
                                       HostH264FrameQueue& frames, const std::atomic<bool>* running)
    : rfb::VNCSConnectionST(server, socket, false), m_desktop(desktop), m_frames(frames), m_running(running)
{
}

void CVNCHostConnection::ApplyConfig(const VncHostConfig& incoming)
{
    VncHostConfig config = incoming;
    rfb::Server::acceptKeyEvents.setParam(config.bAcceptKeyboardEvent != 0);
    rfb::Server::acceptPointerEvents.setParam(config.bAcceptPointerEvent != 0);
    rfb::Server::acceptCutText.setParam(config.bAcceptClipboard != 0);
    rfb::Server::sendCutText.setParam(config.bSendClipboard != 0);
    if (state() != kNormalState) {
        m_config = config;
        return;
    }
    // Copies are worked out on the whole screen; a part of it cannot take them.
    if (config.nShareMode != 0)
        config.bUseCopyRect = 0;

    bool copyRect = false, cursor = false, desktopSize = false;
    for (int i = 0; i < cp.nEncodings(); ++i) {
        const int32_t e = cp.encodings()[i];
        copyRect |= e == rfb::encodingCopyRect;
        cursor |= e == rfb::pseudoEncodingCursor;
        desktopSize |= e == rfb::pseudoEncodingDesktopSize;
    }
    if (copyRect != (config.bUseCopyRect != 0) || cursor != (config.bSupportsLocalCursor != 0) ||
        desktopSize != (config.bSupportsDesktopResize != 0)) {
        const std::vector<int32_t> list = HostEncodings(config);
        cp.setEncodings(static_cast<int>(list.size()), list.data());
    }

    rfb::PixelBuffer* pb = m_pServer->getPixelBuffer();
    if (pb && !pb->getPF().equal(cp.pf())) {
        static_cast<CVNCHostMsgWriter*>(writer())->writePixelFormat(pb->getPF());
        cp.setPF(pb->getPF());
        m_imageGetter.init(pb, cp.pf(), writer());
        m_updates.addChanged(rfb::Region(pb->getRect()));
    }
    if (pb && !SameSubject(config, m_config)) {
        const rfb::Region whole(pb->getRect());
        m_updates.addChanged(whole);
        m_pServer->addChanged(whole);
    }
    m_config = config;
}

void CVNCHostConnection::clientInit(bool shared)
{
    rfb::VNCSConnectionST::clientInit(shared);
    ApplyConfig(m_config);
}

void CVNCHostConnection::framebufferUpdateRequest(const rfb::Rect& r, bool incremental)
{
    // The relay asks on behalf of its viewers: their requests are the connection's activity,
    // so a share nobody types into is not dropped as idle.
    m_lastEventTime = now();
    if (Stopping())
        return;
    if (!incremental)
        m_bAllIncremental = false;
    rfb::VNCSConnectionST::framebufferUpdateRequest(r, incremental);
}

void CVNCHostConnection::askApproval(const char*)
{
    m_pServer->getBlacklist().Clear(m_pSock->getPeerAddress().c_str());
    approveConnection(true);
}

void CVNCHostConnection::approveConnection(bool, const char*)
{
    if (state() != RFBSTATE_QUERYING)
        throw rdr::Exception("SConnection::approveConnection: invalid state");
    if (!cp.beforeVersion(3, 8) || getSecurity()->getType() != rfb::secTypeNone) {
        getOutStream()->writeU32(0);
        getOutStream()->flush();
    }
    setState(RFBSTATE_INITIALISATION);
    setReader(std::make_unique<CVNCHostMsgReader>(this, getInStream()));
    setWriter(std::make_unique<CVNCHostMsgWriter>(&cp, getOutStream()));
    authenticated();
}

void CVNCHostConnection::writeFramebufferUpdate()
{
    if (state() != kNormalState || m_requested.isEmpty() || Stopping())
        return;
    if (m_config.nShareMode == 4)
        WriteH264Frame();
    else
        WriteDesktopUpdate();
}

void CVNCHostConnection::WriteDesktopUpdate()
{
    if (isCongested())
        return;
    // Video sends the whole frame buffer rounded down to 8 pixels: a smaller one has no
    // picture, and an update without it would only tell the viewers nothing changed.
    if (cp.currentEncoding() == rfb::encodingVideo && (cp.width < 8 || cp.height < 8))
        return;
    CustomFramePixelBuffer* pb = m_desktop.PixelBuffer();
    // A pending request with nothing changed waits without a grab: the loop tries again every
    // round, and a capture per round of an unchanged screen would only burn time.
    if (pb && PictureWanted() && !ComputeSendRegion(m_config, m_requested).isEmpty())
        pb->Grab();
    // The grab is the long part: a stop that came meanwhile sends nothing of it.
    if (Stopping())
        return;
    if (cp.currentEncoding() == rfb::encodingVideo && !m_bAllIncremental)
        SetRfbParameter("forceKeyFrame", "1");
    const rfb::Region requested = m_requested;
    {
        // One grab per update: the server's own grab of the changed region is held off.
        struct Hold
        {
            CustomFramePixelBuffer* pb;
            explicit Hold(CustomFramePixelBuffer* p) : pb(p) { if (pb) pb->SetGrabHeld(true); }
            ~Hold() { if (pb) pb->SetGrabHeld(false); }
        } hold(pb);
        rfb::VNCSConnectionST::writeFramebufferUpdate();
    }
    // The base clears the request once it has written an update.
    if (m_requested.isEmpty()) {
        m_bAllIncremental = true;
        m_lastSent = requested;
    }
}

bool CVNCHostConnection::PictureWanted()
{
    const rfb::ComparingUpdateTracker* comparer = m_pServer->getComparer();
    return cp.currentEncoding() == rfb::encodingVideo || !m_updates.getCopied().isEmpty() ||
           !m_updates.getChanged().intersect(m_requested).isEmpty() || (comparer && !comparer->isEmpty());
}

void CVNCHostConnection::WriteH264Frame()
{
    uint8_t keyFrame = 0;
    const uint32_t length = m_frames.TakeFrame(m_frame, keyFrame);
    if (length == 0)
        return;
    const rfb::Rect whole(0, 0, cp.width, cp.height);
    writer()->writeFramebufferUpdateStart(1);
    writer()->startRect(whole, rfb::encodingVideo);
    rdr::OutStream* os = writer()->getOutStream();
    os->writeU32(length + 1);
    os->writeU8(static_cast<uint8_t>(kH264FrameByte | (keyFrame & 1)));
    os->writeBytes(m_frame.data(), length);
    writer()->endRect();
    writer()->writeFramebufferUpdateEnd();
    m_requested.clear();
    m_lastSent = rfb::Region(whole);
    m_bAllIncremental = true;
}

} // namespace vnchost
