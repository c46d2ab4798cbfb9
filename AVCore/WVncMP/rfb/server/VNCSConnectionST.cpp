/*
 * Serves one viewer without ever waiting on its socket: messages that have arrived become desktop
 * input or update requests, and changed areas that were asked for go back as framebuffer updates.
 * processMessages() drives the input side and the handlers it reaches fill m_requested and
 * m_updates. writeFramebufferUpdate() is where both are combined; it is tried on a request,
 * through sendUpdate(), and from flushSocket() once waiting output has drained. Input that is cut
 * short is rewound for another attempt, while trackOutput() times a viewer that stops reading, so
 * that checkStallTimeout() can close either kind.
 */
#include "WVncMP/rfb/server/VNCSConnectionST.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rfb/server/KeyRemapper.h"
#include "WVncMP/rfb/server/SDesktop.h"
#include "WVncMP/rfb/server/ServerCore.h"
#include "WVncMP/rfb/server/VNCServerST.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <algorithm>
#include <climits>

namespace rfb {

namespace {
LogWriter sconnStLog("VNCSConnST");

// These are X keysym values, the form in which RFB carries keys.
constexpr uint32_t kKeyIsoLeftTab = 0xFE20;
constexpr uint32_t kKeyTab = 0xFF09;
constexpr uint32_t kKeyShiftL = 0xFFE1;
constexpr uint32_t kKeyShiftR = 0xFFE2;
// A viewer still in the handshake gets at least this long.
constexpr int kMinHandshakeTimeout = 15;
// Beyond this the clock is taken to have jumped rather than the viewer to be idle.
constexpr int kClockJumpSeconds = 60;
// The count in an update header is 16 bits wide; this value says that a last-rectangle marker will
// end the update instead.
constexpr int kUnknownRectCount = 0xFFFF;

// The longest message a viewer may send: SetEncodings with 65,535 entries, or a cut text of
// "MaxCutText" bytes (a longer one is dropped as it arrives, never held).
size_t maxMessageBytes()
{
    // A 4-byte header and 4 bytes for each encoding: 4 + 65535 * 4 = 262144.
    constexpr size_t kMaxSetEncodings = 4 + 65535 * 4;
    const int cutText = Server::maxCutText;
    // The 8 bytes are the cut text header: type, padding and length. A negative limit is raised to
    // 0 before the cast, which would otherwise make it huge. A limit of 300000 gives 300008; a
    // limit of 1000 leaves the 262144 of SetEncodings in force.
    return std::max<size_t>(kMaxSetEncodings, static_cast<size_t>(std::max(cutText, 0)) + 8);
}

int secsToMillis(long long secs)
{
    // The product has to fit an int: 2147483 seconds become 2147483000 ms, and from 2147484 on the
    // result stays at INT_MAX. Callers pass zero or more, so the lower end is not clamped.
    return secs >= INT_MAX / 1000 + 1 ? INT_MAX : static_cast<int>(secs * 1000);
}

// Points the image getter at another buffer for one scope.
class ImageSourceScope
{
public:
    ImageSourceScope(TransImageGetter& ig, PixelBuffer* pb, const Point& offset, PixelBuffer* back)
        : m_ig(ig), m_pBack(back)
    {
        m_ig.setPixelBuffer(pb);
        m_ig.setOffset(offset);
    }
    // Restores the getter also when encoding throws. The former buffer is the one handed in as
    // back, and the offset returns to zero, not to an earlier value, so scopes with different
    // offsets must not be nested.
    ~ImageSourceScope()
    {
        m_ig.setPixelBuffer(m_pBack);
        m_ig.setOffset(Point());
    }
    ImageSourceScope(const ImageSourceScope&) = delete;
    ImageSourceScope& operator=(const ImageSourceScope&) = delete;

private:
    TransImageGetter& m_ig;
    PixelBuffer* m_pBack;
};
} // namespace

// The tracker starts with copies off; writeFramebufferUpdate() sets it to what the viewer supports
// before each update.
VNCSConnectionST::VNCSConnectionST(VNCServerST* server, network::Socket* sock, bool reverse)
    : SConnection(server->getSecurityFactory(), reverse), m_pSock(sock),
      m_peerEndpoint(sock->getPeerEndpoint()), m_pServer(server), m_updates(false),
      m_imageGetter(server->economicTranslation())
{
    setStreams(&sock->inStream(), &sock->outStream());
    // One thread serves every viewer: none of them may make it wait.
    sock->inStream().setMessageMode(maxMessageBytes());
    // Output the socket does not take at once stays buffered, and isCongested() uses that amount
    // to hold back further updates.
    sock->outStream().setBlocking(false);
    connectionsLog.write(LogWriter::kLevelConnections, "accepted: %s", m_peerEndpoint.c_str());
    setSocketTimeouts();
    // The member has no initial value of its own, so it must be set before checkIdleTimeout() can
    // run.
    m_lastEventTime = now();
    m_pServer->m_clients.push_front(this);
}

VNCSConnectionST::~VNCSConnectionST()
{
    connectionsLog.write(LogWriter::kLevelConnections, "closed: %s (%s)", m_peerEndpoint.c_str(),
                         m_closeReason.c_str());
    // Keys still held would stay down on the desktop for good.
    for (uint32_t key : m_pressedKeys)
        m_pServer->getDesktop()->keyEvent(key, false);
    // While a pointer client is set, pointerEvent() ignores the other viewers, so leaving it set
    // would lock them out and keep a pointer to a destroyed object.
    if (m_pServer->getPointerClient() == this)
        m_pServer->setPointerClient(nullptr);
    m_pServer->m_clients.remove(this);
}

time_t VNCSConnectionST::now() const
{
    return m_pServer->now();
}

long long VNCSConnectionST::nowMs() const
{
    return m_pServer->nowMs();
}

// Takes the shorter of the two limits, where 0 means no limit. Idle 3600 s with a client wait of
// 20000 ms gives 20000; idle 10 s gives 10000; idle 3600 s with no client wait gives 3600000; both
// 0 give -1.
void VNCSConnectionST::setSocketTimeouts()
{
    const int idle = Server::idleTimeout;
    int timeoutMs = secsToMillis(idle < 0 ? 0 : idle);
    const int clientWait = Server::clientWaitTimeMillis;
    if (timeoutMs == 0 || (clientWait != 0 && timeoutMs >= clientWait))
        timeoutMs = clientWait == 0 ? -1 : clientWait;
    m_pSock->inStream().setTimeout(timeoutMs);
    m_pSock->outStream().setTimeout(timeoutMs);
    m_nWaitMs = timeoutMs;
}

bool VNCSConnectionST::init()
{
    try {
        initialiseProtocol();
    } catch (rdr::Exception& e) {
        close(e.str());
        return false;
    }
    return true;
}

// Only marks the connection and shuts the socket; the object stays in the server's client list
// until it is destroyed. Callers carry on after this returns, so they must return themselves or
// test the state.
void VNCSConnectionST::close(const char* reason)
{
    sconnStLog.debug("VNCSConnectionST::close %s", reason);
    if (m_bClosed)
        sconnStLog.debug("second close: %s (%s)", m_peerEndpoint.c_str(), reason);
    else
        m_closeReason = reason;
    m_bClosed = true;
    m_pSock->shutdown();
    setState(RFBSTATE_CLOSING);
}

void VNCSConnectionST::processMessages()
{
    if (state() == RFBSTATE_CLOSING)
        return;
    try {
        // Read again on each call, so that a changed parameter also reaches viewers already
        // connected.
        setSocketTimeouts();
        // Taken before any message is handled: the desktop is told further down only when no
        // client was ready before and this one now has a request waiting.
        const bool clientsReadyBefore = m_pServer->clientsReadyForUpdate();
        rdr::FdInStream& in = m_pSock->inStream();
        in.setMessageMode(maxMessageBytes());
        // Only what has arrived is processed: check() without waiting. A message that has not
        // arrived whole is kept and read again from its start when more comes.
        bool incomplete = false;
        while (state() != RFBSTATE_CLOSING) {
            // Marks the place to which rewindMessage() goes back, so it must come before the first
            // byte of each message is read.
            in.beginMessage();
            if (!in.check(1, 1, false))
                break;
            // Bytes are still missing that the last attempt showed the message to need: it
            // is not parsed again until they are in.
            if (in.messageIncomplete()) {
                in.rewindMessage();
                incomplete = true;
                break;
            }
            try {
                processMsg();
            } catch (rdr::WouldBlock&) {
                // The next attempt parses the message from its first byte, so whatever
                // processMsg() did before the missing read is done again.
                in.rewindMessage();
                incomplete = true;
                break;
            }
            // Only a finished message stops this clock. Bytes that trickle in without completing
            // one do not restart it, so they gain the viewer no time.
            if (!midMessage())
                m_partialSinceMs = -1;
        }
        // The time-out for the rest runs from the first byte of the message.
        if ((incomplete || midMessage()) && m_partialSinceMs < 0)
            m_partialSinceMs = nowMs();
        if (!clientsReadyBefore && !m_requested.isEmpty())
            m_pServer->getDesktop()->updateRequested();
        // Handlers may have written replies, so the stall clock is brought up to date before
        // returning.
        trackOutput();
    } catch (rdr::EndOfStream&) {
        close("Clean disconnection");
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::pixelBufferChange()
{
    try {
        // Before this point the size need not be followed: authenticated() reads it from the
        // buffer current at that time.
        if (!isAuthenticated())
            return;
        PixelBuffer* pb = m_pServer->getPixelBuffer();
        if (pb->width() != cp.width || pb->height() != cp.height) {
            // The drawn cursor's old place is repainted later and must not reach outside a smaller
            // framebuffer.
            m_renderedCursorRect = m_renderedCursorRect.intersect(pb->getRect());
            cp.width = pb->width();
            cp.height = pb->height();
            if (state() == RFBSTATE_NORMAL && !writer()->writeSetDesktopSize()) {
                close("VNCSConnectionST::pixelBufferChange Client does not support desktop resize");
                return;
            }
        }
        // Pending changes and copies describe the old buffer. A copy replayed on the new one would
        // show wrong pixels, so the whole new screen is marked instead.
        m_updates.clear();
        m_updates.addChanged(Region(pb->getRect()));
        sconnStLog.debug("pixel buffer changed - re-initialising image getter");
        // Colour-map entries may only follow ServerInit.
        m_imageGetter.init(pb, cp.pf(), state() == RFBSTATE_NORMAL ? writer() : nullptr);
        if (writer()->needFakeUpdate())
            writeFramebufferUpdate();
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::renderedCursorChange()
{
    if (state() != RFBSTATE_NORMAL)
        return;
    // Nothing is sent here. The next update first repaints the old cursor place from the
    // framebuffer, then draws the cursor anew if it is still needed.
    m_bRemoveRenderedCursor = true;
    if (needServerCursor())
        m_bDrawRenderedCursor = true;
}

// The time test works in whole seconds. If the viewer's last pointer event came at second 100 and
// the desktop's cursor is elsewhere, the answer is false during second 100 and true from 101,
// which gives the desktop time to follow the viewer's own movement.
bool VNCSConnectionST::needServerCursor()
{
    if (state() != RFBSTATE_NORMAL)
        return false;
    if (!cp.supportsLocalCursor)
        return true;
    // A viewer drawing its own cursor still needs it drawn when the desktop moved the
    // pointer by itself since the viewer's last pointer event.
    return !(m_pServer->getCursorPos() == m_pointerEventPos) && m_pointerEventTime < now();
}

void VNCSConnectionST::sendCursorShape()
{
    if (state() != RFBSTATE_NORMAL || !cp.supportsLocalCursor)
        return;
    // This connection is passed as the callback whose writeSetCursorCallback() supplies the pixels
    // in the viewer's format.
    writer()->cursorChange(this);
    if (writer()->needFakeUpdate())
        writeFramebufferUpdate();
}

void VNCSConnectionST::writeSetCursorCallback()
{
    const Cursor& cursor = m_pServer->getCursor();
    const int w = cursor.width();
    const int h = cursor.height();
    uint8_t* buf = writer()->getImageBuf(w * h);
    // A cursor without width or height has no pixels to translate, but is still announced with its
    // zero size.
    if (w > 0 && h > 0)
        m_imageGetter.translatePixels(cursor.data(), buf, w * h);
    writer()->writeSetCursor(w, h, cursor.hotspot, buf, cursor.mask());
}

// Returns 0 both when no time-out applies and after closing, so a caller that must tell them apart
// has to look at the state.
int VNCSConnectionST::checkIdleTimeout()
{
    int idleTimeout = Server::idleTimeout;
    if (idleTimeout <= 0)
        return 0;
    const time_t t = now();
    // Without this reset, a clock set back by an hour would give an idle viewer an extra hour.
    if (t < m_lastEventTime) {
        sconnStLog.info("Time has gone backwards - resetting idle timeout");
        m_lastEventTime = t;
    }
    if (state() != RFBSTATE_NORMAL && idleTimeout < kMinHandshakeTimeout)
        idleTimeout = kMinHandshakeTimeout;
    // With the last event at 1000 and a limit of 3600, time 4000 leaves 600 s, returned as 600000
    // ms. At 4650 the result is -50 and the viewer is closed; at 4661 it is -61, which counts as a
    // clock jump and starts a new period.
    const long long timeLeft = static_cast<long long>(m_lastEventTime) + idleTimeout - t;
    if (timeLeft < -kClockJumpSeconds) {
        sconnStLog.info("Time has gone forwards - resetting idle timeout");
        m_lastEventTime = t;
        return secsToMillis(idleTimeout);
    }
    if (timeLeft > 0)
        return secsToMillis(timeLeft);
    close("Idle timeout");
    return 0;
}

int VNCSConnectionST::checkStallTimeout()
{
    if (state() == RFBSTATE_CLOSING || m_nWaitMs < 0)
        return 0;
    const long long t = nowMs();
    // Output the viewer took since the last call must be noted first, or it would be closed for a
    // stall that has ended.
    trackOutput();

    long long left = LLONG_MAX;
    const char* reason = nullptr;
    // The earlier of the two deadlines wins. With a wait of 20000, a message incomplete since 5000
    // and output stalled since 8000, at time 12000 the message has 13000 ms left and the output
    // 16000, so 13000 is returned.
    if (m_partialSinceMs >= 0) {
        left = m_partialSinceMs + m_nWaitMs - t;
        reason = "Timed out waiting for the rest of a message";
    }
    if (m_stallSinceMs >= 0 && m_stallSinceMs + m_nWaitMs - t < left) {
        left = m_stallSinceMs + m_nWaitMs - t;
        reason = "Timed out waiting for the viewer to read";
    }
    if (!reason)
        return 0;
    if (left > 0)
        return left > INT_MAX ? INT_MAX : static_cast<int>(left);
    close(reason);
    return 0;
}

void VNCSConnectionST::trackOutput()
{
    // Output counts as stalled from when it first waited, and only while the viewer takes
    // none of it.
    rdr::FdOutStream& out = m_pSock->outStream();
    // The amount waiting does not show progress by itself, since new output can replace what the
    // viewer took. The running total of bytes written does, and any change in it restarts the
    // clock.
    if (out.bufferUsage() == 0) {
        m_stallSinceMs = -1;
    } else if (m_stallSinceMs < 0 || out.bytesWritten() != m_stallWritten) {
        m_stallSinceMs = nowMs();
        m_stallWritten = out.bytesWritten();
    }
}

void VNCSConnectionST::flushSocket()
{
    if (state() == RFBSTATE_CLOSING)
        return;
    try {
        m_pSock->outStream().flush();
        // An update held back while the viewer was not reading goes now.
        if (!isCongested())
            writeFramebufferUpdate();
        trackOutput();
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::sendUpdate()
{
    try {
        writeFramebufferUpdate();
        trackOutput();
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::sendColourMapEntries(int firstColour, int nColours)
{
    try {
        updateColourMap(firstColour, nColours);
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::sendBell()
{
    try {
        if (state() == RFBSTATE_NORMAL)
            writer()->writeBell();
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::sendServerCutText(const char* text, int len)
{
    try {
        if ((m_nAccessRights & kAccessCutText) && Server::sendCutText &&
            state() == RFBSTATE_NORMAL)
            writer()->writeServerCutText(text, len);
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::keyEvent(uint32_t key, bool down)
{
    // Counted before the permission checks, so a viewer whose keys are ignored still does not
    // become idle.
    m_lastEventTime = now();
    if (!(m_nAccessRights & kAccessKeyEvents) || !Server::acceptKeyEvents)
        return;
    // Remapping comes before the bookkeeping, so m_pressedKeys holds the keys the desktop was
    // given, and the destructor can release them as they are.
    if (KeyRemapper* remapper = m_pServer->getKeyRemapper())
        key = remapper->remapKey(key);

    // The desktop gets a plain Tab, with a Shift pressed around it only if the viewer holds
    // neither Shift key. That Shift is released at once and so is not entered in m_pressedKeys.
    bool fakeShift = false;
    if (key == kKeyIsoLeftTab) {
        key = kKeyTab;
        fakeShift = !m_pressedKeys.count(kKeyShiftL) && !m_pressedKeys.count(kKeyShiftR);
    }
    if (down) {
        // A repeat of a key already held passes even when the set is full, because it adds nothing
        // to it.
        if (m_pressedKeys.size() >= kMaxPressedKeys && !m_pressedKeys.count(key)) {
            sconnStLog.error("too many keys held down - ignoring key 0x%x", key);
            return;
        }
        // Repeated presses are forwarded but stored once, so a single release is enough to clear
        // the key.
        m_pressedKeys.insert(key);
    } else if (m_pressedKeys.erase(key) == 0) {
        // A release without its press must not reach the desktop.
        return;
    }

    SDesktop* desktop = m_pServer->getDesktop();
    if (fakeShift)
        desktop->keyEvent(kKeyShiftL, true);
    desktop->keyEvent(key, down);
    if (fakeShift)
        desktop->keyEvent(kKeyShiftL, false);
}

void VNCSConnectionST::pointerEvent(const Point& pos, int buttonMask)
{
    m_pointerEventTime = m_lastEventTime = now();
    if (!(m_nAccessRights & kAccessPtrEvents) || !Server::acceptPointerEvents)
        return;
    VNCSConnectionST* holder = m_pServer->getPointerClient();
    if (holder && holder != this)
        return;
    // Recorded only for events that reach the desktop, since needServerCursor() compares it with
    // the desktop's own cursor position.
    m_pointerEventPos = pos;
    // Holding any button claims the pointer. If one viewer sends mask 1, the others are ignored
    // until it sends mask 0 or disconnects.
    m_pServer->setPointerClient(buttonMask ? this : nullptr);
    m_pServer->getDesktop()->pointerEvent(pos, buttonMask);
}

void VNCSConnectionST::clientCutText(const char* text, int len)
{
    if (!(m_nAccessRights & kAccessCutText) || !Server::acceptCutText)
        return;
    m_pServer->getDesktop()->clientCutText(text, len);
}

void VNCSConnectionST::clientInit(bool shared)
{
    m_lastEventTime = now();
    // Never-shared is tested separately below, so it prevails even where this makes the connection
    // shared.
    if (Server::alwaysShared || reverseConnection)
        shared = true;
    if (!shared || Server::neverShared) {
        if (Server::disconnectClients) {
            sconnStLog.debug("non-shared connection - closing clients");
            m_pServer->closeClients("Non-shared connection requested", m_pSock);
        } else if (m_pServer->authClientCount() > 1) {
            // This connection has itself passed authentication by now, so a count of one is this
            // viewer alone; askApproval() runs earlier and compares with zero.
            close("Server is already in use");
            return;
        }
    }
    SConnection::clientInit(shared);
}

void VNCSConnectionST::setPixelFormat(const PixelFormat& pf)
{
    SConnection::setPixelFormat(pf);
    char buffer[256];
    cp.pf().print(buffer, sizeof(buffer));
    sconnStLog.info("Client pixel format %s", buffer);
    // The getter must know the new format before the cursor shape is sent again, as the shape is
    // translated through it.
    m_imageGetter.init(m_pServer->getPixelBuffer(), cp.pf(), writer());
    sendCursorShape();
}

void VNCSConnectionST::framebufferUpdateRequest(const Rect& r, bool incremental)
{
    if (!(m_nAccessRights & kAccessView))
        return;
    SConnection::framebufferUpdateRequest(r, incremental);

    PixelBuffer* pb = m_pServer->getPixelBuffer();
    if (!pb)
        return;
    // Only the framebuffer can be sent: a request reaching past it is clipped.
    const Region request(r.intersect(pb->getRect()));
    // Requests add up until an update goes out, which then clears them all together.
    m_requested.assignUnion(request);
    if (!incremental) {
        // A full request must be answered even where nothing changed, so the area is marked as
        // changed for this viewer.
        m_updates.addChanged(request);
        m_pServer->addChanged(request);
    }
    writeFramebufferUpdate();
}

void VNCSConnectionST::localCursorSupported()
{
    if (!cp.supportsLocalCursor)
        return;
    // The cursor already painted on the viewer's screen must go, and a pending drawing is dropped,
    // or the viewer would show two cursors.
    m_bRemoveRenderedCursor = true;
    m_bDrawRenderedCursor = false;
    sendCursorShape();
}

void VNCSConnectionST::authenticated()
{
    m_lastEventTime = now();
    // Must come before the buffer is fetched, which is then used without a null test.
    m_pServer->startDesktop();
    PixelBuffer* pb = m_pServer->getPixelBuffer();
    cp.width = pb->width();
    cp.height = pb->height();
    cp.setName(m_pServer->getName());
    cp.setPF(pb->getPF());
    char buffer[256];
    cp.pf().print(buffer, sizeof(buffer));
    sconnStLog.info("Server default pixel format %s", buffer);
    m_imageGetter.init(pb, cp.pf());
    // With the whole screen marked, even an incremental first request brings a complete picture.
    m_updates.addChanged(Region(pb->getRect()));
}

void VNCSConnectionST::askApproval(const char* userName)
{
    m_pServer->getBlacklist().Clear(m_pSock->getPeerAddress().c_str());

    if (Server::neverShared && !Server::disconnectClients && m_pServer->authClientCount() > 0) {
        approveConnection(false, "The server is already in use");
        return;
    }
    // The no-query bit 0x400 lies outside the default rights 0x3FF, so it has to be granted
    // explicitly to skip the question.
    if (reverseConnection || (!Server::queryConnect && !m_pSock->requiresQuery()) ||
        (m_nAccessRights & kAccessNoQuery)) {
        approveConnection(true);
        return;
    }

    std::string reason;
    switch (m_pServer->queryConnection(m_pSock, userName, &reason)) {
    case VNCServerST::ACCEPT: approveConnection(true); break;
    case VNCServerST::REJECT: approveConnection(false, reason.empty() ? nullptr : reason.c_str()); break;
    // No answer is given yet; the handshake rests until approveConnection() is called.
    case VNCServerST::PENDING: break;
    }
}

void VNCSConnectionST::sendInitialColourMap()
{
    updateColourMap(0, 0);
}

void VNCSConnectionST::updateColourMap(int firstColour, int nColours)
{
    PixelBuffer* pb = m_pServer->getPixelBuffer();
    if (!readyForSetColourMapEntries() || !pb || pb->getPF().trueColour)
        return;
    m_imageGetter.setColourMapEntries(firstColour, nColours, writer());
    // A true-colour viewer received pixels already translated through the old colours, so new
    // entries change its picture only if the screen is sent again.
    if (cp.pf().trueColour)
        m_updates.addChanged(Region(pb->getRect()));
}

void VNCSConnectionST::writeFramebufferUpdate()
{
    // While the viewer has not taken the last update the request waits: a viewer that reads
    // slowly gets fewer updates instead of making the server hold more.
    if (state() != RFBSTATE_NORMAL || m_requested.isEmpty() || isCongested())
        return;
    m_pServer->checkUpdate();
    const Rect fbRect = m_pServer->getPixelBuffer()->getRect();

    // A copy drags the drawn cursor along: the place it lands must be repainted.
    if (!m_updates.getCopied().isEmpty() && !m_renderedCursorRect.isEmpty()) {
        // A cursor drawn at (100, 100) with a copy delta of (0, -20) turns up at (100, 80) on the
        // viewer, as the viewer copies from its own screen.
        const Rect moved = m_renderedCursorRect.translate(m_updates.getCopyDelta()).intersect(fbRect);
        if (!m_updates.getCopied().intersect(Region(moved)).isEmpty())
            m_updates.addChanged(Region(moved));
    }
    // Comes after the copy test, which needs the old rectangle that is emptied here.
    if (m_bRemoveRenderedCursor) {
        m_updates.addChanged(Region(m_renderedCursorRect));
        m_renderedCursorRect = Rect();
        m_bRemoveRenderedCursor = false;
    }
    // Returning here leaves m_requested in place, so the request is answered once something
    // changes.
    if (m_updates.isEmpty() && !writer()->needFakeUpdate() && !m_bDrawRenderedCursor)
        return;

    if (needServerCursor()) {
        ManagedPixelBuffer& rendered = m_pServer->getRenderedCursor();
        m_renderedCursorRect = rendered.getRect()
                                   .translate(m_pServer->getRenderedCursorTL())
                                   .intersect(m_requested.getBoundingRect());
        // None of the cursor lies within the bounds of the request, so there is nothing to draw in
        // this update.
        if (m_renderedCursorRect.isEmpty()) {
            m_bDrawRenderedCursor = false;
        } else if (!m_updates.getChanged()
                        .unite(m_updates.getCopied())
                        .intersect(Region(m_renderedCursorRect))
                        .isEmpty()) {
            // The update would paint over the cursor on the viewer's screen, so it has to be drawn
            // again afterwards.
            m_bDrawRenderedCursor = true;
        }
    }

    m_updates.enable(cp.useCopyRect);
    UpdateInfo ui;
    // Changes outside the requested area drop out here, which is why emptiness is tested a second
    // time; they stay in the tracker.
    m_updates.getUpdate(&ui, m_requested);
    if (ui.changed.isEmpty() && ui.copied.isEmpty() && !writer()->needFakeUpdate() &&
        !m_bDrawRenderedCursor)
        return;

    if (cp.currentEncoding() == encodingVideo) {
        // The host's writer sends the whole screen as one video frame; the screen stays
        // marked changed for the next one.
        ui.changed.clear();
        ui.copied.clear();
        m_updates.addChanged(Region(fbRect));
    }

    // An update goes out as it is encoded whenever its header can be written first. Only a
    // viewer that announced the last-rectangle marker may get the unknown count. Raw sends
    // every rectangle whole, so its count is known before a pixel is read; any other
    // encoding may send fewer rectangles than asked for, so its update is staged and sent
    // with the exact count.
    const int rawRects = ui.copied.numRects() + ui.changed.numRects() +
                         (m_bDrawRenderedCursor && !m_renderedCursorRect.isEmpty() ? 1 : 0);
    // With raw, 2 copied and 3 changed rectangles plus the cursor announce 6. The cursor is
    // counted under the same conditions in which writeCursorRect() sends one; if these drift
    // apart, the viewer misreads the stream. An update without rectangles takes the staged way.
    if (cp.currentEncoding() == encodingTight && cp.supportsLastRect)
        writer()->writeFramebufferUpdateStart(kUnknownRectCount);
    else if (cp.currentEncoding() == encodingRaw && rawRects > 0 &&
             rawRects < kUnknownRectCount - 2)
        writer()->writeFramebufferUpdateStart(rawRects);
    else
        writer()->writeFramebufferUpdateStart();

    Region updated;
    writer()->writeRects(ui, &m_imageGetter, &updated);
    // Only what writeRects() reports as sent is forgotten; the rest stays pending for a later
    // request.
    m_updates.subtract(updated);
    // The cursor goes last, because rectangles written after it would cover it.
    if (m_bDrawRenderedCursor)
        writeCursorRect();
    writer()->writeFramebufferUpdateEnd();
    // The request is used up as a whole, even if part of it was not sent; the viewer has to ask
    // again.
    m_requested.clear();
}

void VNCSConnectionST::writeCursorRect()
{
    if (m_renderedCursorRect.isEmpty())
        return;
    {
        // The offset places the small cursor image at its position on the screen, so the rectangle
        // can stay in framebuffer coordinates.
        ImageSourceScope source(m_imageGetter, &m_pServer->getRenderedCursor(),
                                m_pServer->getRenderedCursorTL(), m_pServer->getPixelBuffer());
        // A video frame carries the whole screen, so the cursor's small rectangle is sent as Tight
        // instead.
        const int encoding =
            cp.currentEncoding() == encodingVideo ? encodingTight : cp.currentEncoding();
        Rect actual;
        writer()->writeRect(m_renderedCursorRect, encoding, &m_imageGetter, &actual);
    }
    // Reached only after the rectangle was written: if that throws, the cursor remains marked as
    // due.
    m_bDrawRenderedCursor = false;
}

} // namespace rfb
