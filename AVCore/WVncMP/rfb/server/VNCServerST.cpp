/*
 * Relays framebuffer, cursor, clipboard and bell events to the connected viewers and routes socket
 * events to the connection that uses the socket. Changes reported by the desktop collect in
 * m_pComparer, which exists only while a framebuffer is set; checkUpdate refreshes the affected
 * pixels, redraws the server-side cursor if needed and copies the changes into each client's own
 * tracker. Connections put themselves on m_clients and take themselves off when deleted, so a loop
 * over that list must not delete its current entry. The desktop runs on demand: startDesktop
 * starts it, and removeSocket stops it once no authenticated client is left.
 */
#include "WVncMP/rfb/server/VNCServerST.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/Clock.h"
#include "WVncMP/rfb/server/KeyRemapper.h"
#include "WVncMP/rfb/server/SConnection.h"
#include "WVncMP/rfb/server/SDesktop.h"
#include "WVncMP/rfb/security/SSecurityFactoryStandard.h"
#include "WVncMP/rfb/server/ServerCore.h"
#include "WVncMP/rfb/server/VNCSConnectionST.h"

#include <algorithm>
#include <cstring>

namespace rfb {

// Kept outside the unnamed namespace because the header declares it extern for other sources.
LogWriter connectionsLog("Connections");

namespace {
LogWriter serverLog("VNCServerST");
} // namespace

// The desktop is only stored here; it runs from startDesktop on, and there is no comparer until
// setPixelBuffer supplies a buffer.
VNCServerST::VNCServerST(const char* name, SDesktop* desktop, SSecurityFactory* securityFactory)
    : m_pBlacklist(std::make_unique<Blacklist>()), m_pDesktop(desktop), m_name(name ? name : ""),
      m_pSecurityFactory(securityFactory ? securityFactory : SSecurityFactoryStandard::instance()),
      m_pKeyRemapper(&KeyRemapper::defInstance()), m_pClock(Clock::system())
{
    serverLog.debug("creating single-threaded server %s", m_name.c_str());
}

VNCServerST::~VNCServerST()
{
    serverLog.debug("shutting down server %s", m_name.c_str());
    closeClients("Server shutdown");
    // Each connection takes itself off the list as it goes.
    while (!m_clients.empty())
        delete m_clients.front();
    // The flag is cleared before stop() so that a desktop which detaches its buffer while stopping
    // does not run into the exception in setPixelBuffer.
    if (m_bDesktopStarted) {
        m_bDesktopStarted = false;
        m_pDesktop->stop();
    }
    m_pComparer.reset();
}

// The blacklist keeps a clock of its own, so both are switched together. The clock is not owned
// and has to outlive its use here.
void VNCServerST::setClock(const Clock* clock)
{
    m_pClock = clock ? clock : Clock::system();
    m_pBlacklist->setClock(m_pClock);
}

time_t VNCServerST::now() const
{
    return m_pClock->now();
}

long long VNCServerST::nowMs() const
{
    return m_pClock->nowMs();
}

void VNCServerST::addChanged(const Region& region)
{
    if (m_pComparer)
        m_pComparer->addChanged(region);
}

void VNCServerST::addCopied(const Region& dest, const Point& delta)
{
    if (m_pComparer)
        m_pComparer->addCopied(dest, delta);
}

void VNCServerST::setPixelBuffer(PixelBuffer* pb, std::unique_ptr<PixelBuffer> owned)
{
    // The comparer goes first: it points at the buffer that is about to be released.
    m_pComparer.reset();
    m_pPb = pb;
    // Releases the previously owned buffer, if there was one.
    m_pOwnedPb = std::move(owned);

    // By now the old buffer is detached, so the exception leaves the server without buffer and
    // comparer.
    if (!m_pPb) {
        if (m_bDesktopStarted)
            throw rdr::Exception("setPixelBuffer: null PixelBuffer when desktopStarted?");
        return;
    }
    m_pComparer = std::make_unique<ComparingUpdateTracker>(m_pPb);
    // setCursor sizes its copy by m_cursor's pixel format, and checkUpdate copies framebuffer
    // pixels straight into the rendered cursor, so both must follow the new buffer's format.
    m_cursor.setPF(m_pPb->getPF());
    m_renderedCursor.setPF(m_pPb->getPF());
    m_bRenderedCursorInvalid = true;
    for (VNCSConnectionST* client : m_clients)
        client->pixelBufferChange();
}

void VNCServerST::setColourMapEntries(int firstColour, int nColours)
{
    for (VNCSConnectionST* client : m_clients)
        client->sendColourMapEntries(firstColour, nColours);
}

void VNCServerST::serverCutText(const char* text, int len)
{
    for (VNCSConnectionST* client : m_clients)
        client->sendServerCutText(text, len);
}

void VNCServerST::bell()
{
    for (VNCSConnectionST* client : m_clients)
        client->sendBell();
}

bool VNCServerST::clientsReadyForUpdate()
{
    for (VNCSConnectionST* client : m_clients) {
        if (client->readyForUpdate())
            return true;
    }
    return false;
}

void VNCServerST::closeClients(const char* reason)
{
    closeClients(reason, nullptr);
}

void VNCServerST::closeClients(const char* reason, network::Socket* except)
{
    // Relies on close() leaving m_clients unchanged; the connections are deleted later, by
    // removeSocket or the destructor.
    for (VNCSConnectionST* client : m_clients) {
        if (client->getSock() != except)
            client->close(reason);
    }
}

void VNCServerST::tryUpdate()
{
    for (VNCSConnectionST* client : m_clients)
        client->sendUpdate();
}

void VNCServerST::setCursor(int width, int height, const Point& hotspot, const void* data,
                            const void* mask)
{
    m_cursor.hotspot = hotspot;
    m_cursor.setSize(width, height);
    // A 32 x 32 cursor at 4 bytes a pixel copies 4096 bytes of data and, at 4 bytes a row, 128 of
    // mask. An empty cursor copies nothing.
    const size_t dataLen = static_cast<size_t>(width) * height * m_cursor.bytesPerPixel();
    if (dataLen)
        std::memcpy(m_cursor.data(), data, dataLen);
    if (m_cursor.maskLen())
        std::memcpy(m_cursor.mask(), mask, m_cursor.maskLen());
    // Cropping waits for both copies, because data and mask arrive in the uncropped size.
    m_cursor.crop();
    m_bRenderedCursorInvalid = true;
    for (VNCSConnectionST* client : m_clients)
        client->renderedCursorChange();
}

void VNCServerST::setCursorPos(const Point& pos)
{
    if (pos == m_cursorPos)
        return;
    m_cursorPos = pos;
    m_bRenderedCursorInvalid = true;
    for (VNCSConnectionST* client : m_clients)
        client->renderedCursorChange();
}

void VNCServerST::setSecurityFactory(SSecurityFactory* factory)
{
    m_pSecurityFactory = factory ? factory : SSecurityFactoryStandard::instance();
}

void VNCServerST::setName(const char* name)
{
    // May move the string's storage, so a pointer obtained earlier from getName() must not be used
    // afterwards.
    m_name = name ? name : "";
}

void VNCServerST::addSocket(network::Socket* sock, bool outgoing)
{
    const std::string address = sock->getPeerAddress();
    if (m_pBlacklist->CheckAndMark(address.c_str())) {
        connectionsLog.error("blacklisted: %s", address.c_str());
        refuseSocket(sock, "Too many security failures");
        return;
    }
    // With a limit of 2, the third viewer is refused. Refused sockets wait in m_closingSockets and
    // do not count.
    if (static_cast<int>(m_clients.size()) >= Server::maxConnections) {
        connectionsLog.error("too many connections - refusing %s", address.c_str());
        refuseSocket(sock, "Too many connections");
        return;
    }
    // The connection enters the client list itself.
    VNCSConnectionST* client = new VNCSConnectionST(this, sock, outgoing);
    // The pointer is not kept here; the client list holds it until removeSocket or the destructor
    // deletes the connection.
    client->init();
}

void VNCServerST::refuseSocket(network::Socket* sock, const char* reason)
{
    // The refusal is a few bytes into an empty socket buffer; it never has to wait.
    sock->outStream().setBlocking(false);
    // If the refusal cannot be written, the socket is still shut down and listed below.
    try {
        SConnection::writeStandaloneRefusal(reason, &sock->outStream());
    } catch (rdr::Exception&) {
    }
    sock->shutdown();
    // Listed so that processSocketWriteEvent recognises the socket until the owner calls
    // removeSocket.
    m_closingSockets.push_back(sock);
}

VNCSConnectionST* VNCServerST::findClient(network::Socket* sock)
{
    for (VNCSConnectionST* client : m_clients) {
        if (client->getSock() == sock)
            return client;
    }
    return nullptr;
}

void VNCServerST::removeSocket(network::Socket* sock)
{
    if (VNCSConnectionST* client = findClient(sock)) {
        delete client;
        // The deleted client has left the list, so only the others count. If the one remaining
        // viewer is still in its handshake, the count is 0 and the desktop stops; startDesktop can
        // start it again.
        if (authClientCount() == 0 && m_bDesktopStarted) {
            serverLog.debug("no authenticated clients - stopping desktop");
            m_bDesktopStarted = false;
            m_pDesktop->stop();
        }
        return;
    }
    m_closingSockets.remove(sock);
}

void VNCServerST::processSocketEvent(network::Socket* sock)
{
    // A refused socket has no connection, so passing one here throws as well.
    VNCSConnectionST* client = findClient(sock);
    if (!client)
        throw rdr::Exception("invalid Socket in VNCServerST");
    client->processMessages();
}

void VNCServerST::processSocketWriteEvent(network::Socket* sock)
{
    if (VNCSConnectionST* client = findClient(sock)) {
        client->flushSocket();
        return;
    }
    // A refused socket may still be sending its refusal.
    if (std::find(m_closingSockets.begin(), m_closingSockets.end(), sock) == m_closingSockets.end())
        throw rdr::Exception("invalid Socket in VNCServerST");
    try {
        sock->outStream().flush();
    } catch (rdr::Exception&) {
    }
}

int VNCServerST::checkTimeouts()
{
    // Zero stands for no time-out pending, so the smallest positive value wins: answers of 0,
    // 5000, 3000 and 0 give 3000.
    int timeout = 0;
    for (VNCSConnectionST* client : m_clients) {
        for (const int t : {client->checkIdleTimeout(), client->checkStallTimeout()})
            if (t > 0 && (timeout == 0 || t < timeout))
                timeout = t;
    }
    return timeout;
}

VNCServerST::queryResult VNCServerST::queryConnection(network::Socket* sock, const char* userName,
                                                      std::string* reason)
{
    if (m_pQueryHandler)
        return m_pQueryHandler->queryConnection(sock, userName, reason);
    return ACCEPT;
}

void VNCServerST::startDesktop()
{
    if (m_bDesktopStarted)
        return;
    serverLog.debug("starting desktop");
    m_pDesktop->start(this);
    // Set only after start() returns, so a start that throws leaves the desktop marked as stopped.
    // If just the buffer is missing, the flag stays set and the desktop is still stopped later.
    m_bDesktopStarted = true;
    if (!m_pPb)
        throw rdr::Exception("SDesktop::start() did not set a valid PixelBuffer");
}

int VNCServerST::authClientCount()
{
    int count = 0;
    for (VNCSConnectionST* client : m_clients) {
        if (client->isAuthenticated())
            count++;
    }
    return count;
}

bool VNCServerST::needRenderedCursor()
{
    for (VNCSConnectionST* client : m_clients) {
        if (client->needServerCursor())
            return true;
    }
    return false;
}

void VNCServerST::checkUpdate()
{
    bool renderCursor = needRenderedCursor();
    if (!m_pComparer)
        return;
    // A stale rendered cursor alone is reason to go on only if some viewer needs it; otherwise it
    // stays marked for a later call.
    if (m_pComparer->isEmpty() && !(renderCursor && m_bRenderedCursorInvalid))
        return;

    Region toCheck = m_pComparer->getChanged().unite(m_pComparer->getCopied());
    // The hotspot sits at the cursor position: position (100, 50) with hotspot (3, 4) puts the top
    // left corner at (97, 46).
    const Point cursorTL = m_cursorPos.translate(m_cursor.hotspot.negate());

    if (renderCursor) {
        const Rect clipped = m_cursor.getRect().translate(cursorTL).intersect(m_pPb->getRect());
        // A valid picture is kept when no change touches the pixels beneath it.
        if (!m_bRenderedCursorInvalid && toCheck.intersect(Region(clipped)).isEmpty()) {
            renderCursor = false;
        } else {
            m_renderedCursorTL = clipped.tl;
            // A cursor wholly outside the framebuffer may clip to a negative size, hence the floor
            // of 0.
            m_renderedCursor.setSize(std::max(0, clipped.width()), std::max(0, clipped.height()));
            // The background under the cursor must be grabbed too, since it is copied into the
            // picture below.
            toCheck.assignUnion(Region(clipped));
        }
    }

    if (!toCheck.isEmpty())
        m_pPb->grabRegion(toCheck);
    // Comes after the grab so that it compares current pixels. Both the server's own switch and
    // the compareFB setting must allow it.
    if (!m_bDisableCompare && Server::compareFB)
        m_pComparer->compare();

    if (renderCursor) {
        const Rect rendered = m_renderedCursor.getRect();
        if (!rendered.isEmpty()) {
            m_pPb->getImage(m_renderedCursor.data(), rendered.translate(m_renderedCursorTL));
            // The cursor is placed relative to the clipped picture. With its corner at (-3, -3)
            // and the picture at (0, 0), the offset is (-3, -3) and the first three rows and
            // columns fall away.
            m_renderedCursor.maskRect(m_cursor.getRect().translate(cursorTL.translate(
                                          m_renderedCursorTL.negate())),
                                      m_cursor.data(), m_cursor.mask());
        }
        // Also cleared for an empty picture, so an off-screen cursor does not force work on each
        // call.
        m_bRenderedCursorInvalid = false;
    }

    // Every client needs its copy before the clear, which drops the changes even when there are no
    // clients.
    for (VNCSConnectionST* client : m_clients)
        m_pComparer->copyTo(&client->getUpdates());
    m_pComparer->clear();
}

} // namespace rfb
