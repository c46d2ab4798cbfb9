// One viewer's connection inside the single-threaded server: the server handshake, the
// viewer's input applied to the desktop under the server's parameters and this connection's
// permissions, the requested region and update tracker, the update policy, the server-drawn
// cursor for viewers that cannot draw it, and the idle time-out. Every operation that writes
// to the viewer either runs inside processMessages() or closes the connection on error.
#pragma once

#include "WVncMP/rfb/server/SConnection.h"
#include "WVncMP/rfb/Socket.h"
#include "WVncMP/rfb/pixels/TransImageGetter.h"
#include "WVncMP/rfb/server/UpdateTracker.h"

#include <ctime>
#include <set>
#include <string>

namespace rfb {

class VNCServerST;

class VNCSConnectionST : public SConnection, public WriteSetCursorCallback
{
public:
    // Permission bits.
    static constexpr int kAccessView = 0x1;
    static constexpr int kAccessKeyEvents = 0x2;
    static constexpr int kAccessPtrEvents = 0x4;
    static constexpr int kAccessCutText = 0x8;
    static constexpr int kAccessNoQuery = 0x400;
    static constexpr int kAccessDefault = 0x3FF;
    // Keys one viewer may hold down at once; presses beyond it are dropped. Keyboards have
    // far fewer keys, so only a hostile viewer reaches it.
    static constexpr size_t kMaxPressedKeys = 256;

    // Enters the server's client list; sock is not owned.
    VNCSConnectionST(VNCServerST* server, network::Socket* sock, bool reverse);
    // Releases the keys this viewer still holds and leaves the server's list.
    ~VNCSConnectionST() override;

    // Starts the handshake; false (and closed) when that fails.
    bool init();
    // Shuts the socket down and moves to the closing state; the first reason is kept.
    void close(const char* reason);
    // Processes every message the input holds; errors close the connection.
    void processMessages();

    // The server installed a new framebuffer.
    void pixelBufferChange();
    // The server's cursor shape or position changed.
    void renderedCursorChange();
    // Announces the cursor shape to a viewer that draws it itself.
    void sendCursorShape();
    // Milliseconds left before the idle time-out, 0 for none; closes the connection when it
    // has passed.
    int checkIdleTimeout();
    // Milliseconds left before a viewer that left a message incomplete, or stopped taking
    // what is sent to it, is dropped; 0 for none. Closes the connection when that has passed.
    int checkStallTimeout();
    // The socket can take more output: sends what waits, then any update that waited for it.
    void flushSocket();

    // Senders that close the connection on error.
    void sendUpdate();
    void sendColourMapEntries(int firstColour, int nColours);
    void sendBell();
    void sendServerCutText(const char* text, int len);

    network::Socket* getSock() { return m_pSock; }
    const char* getPeerEndpoint() const { return m_peerEndpoint.c_str(); }
    const char* getCloseReason() const { return m_closeReason.c_str(); }
    bool readyForUpdate() const { return !m_requested.isEmpty(); }
    // Output waits for the viewer to take it; no new update is made meanwhile.
    bool isCongested() { return m_pSock->outStream().bufferUsage() > 0; }
    bool isAuthenticated() const
    {
        return state() == RFBSTATE_INITIALISATION || state() == RFBSTATE_NORMAL;
    }
    SimpleUpdateTracker& getUpdates() { return m_updates; }
    const Region& getRequested() const { return m_requested; }
    const Rect& getRenderedCursorRect() const { return m_renderedCursorRect; }
    int getPermissions() const { return m_nAccessRights; }

    // SConnection and its handler.
    void keyEvent(uint32_t key, bool down) override;
    void pointerEvent(const Point& pos, int buttonMask) override;
    void clientCutText(const char* text, int len) override;
    void clientInit(bool shared) override;
    void setPixelFormat(const PixelFormat& pf) override;
    void framebufferUpdateRequest(const Rect& r, bool incremental) override;
    void localCursorSupported() override;
    void authenticated() override;
    void askApproval(const char* userName) override;
    void sendInitialColourMap() override;
    void setPermissions(int rights) override { m_nAccessRights = rights; }

    // The cursor must be drawn into this viewer's updates.
    virtual bool needServerCursor();
    void writeSetCursorCallback() override;
    // Sends what the viewer asked for, if anything is due.
    virtual void writeFramebufferUpdate();
    // Writes the server-drawn cursor rectangle.
    void writeCursorRect();

protected:
    void updateColourMap(int firstColour, int nColours);
    void setSocketTimeouts();
    // Notes when output started to wait for the viewer, or that the viewer took some.
    void trackOutput();
    time_t now() const;
    long long nowMs() const;

    network::Socket* m_pSock;
    std::string m_peerEndpoint;
    VNCServerST* m_pServer;
    SimpleUpdateTracker m_updates;
    TransImageGetter m_imageGetter;
    Region m_requested;
    bool m_bDrawRenderedCursor = false;
    bool m_bRemoveRenderedCursor = false;
    Rect m_renderedCursorRect;
    std::set<uint32_t> m_pressedKeys;
    time_t m_lastEventTime;
    time_t m_pointerEventTime = 0;
    Point m_pointerEventPos;
    int m_nAccessRights = kAccessDefault;
    // The time-out of the socket parameters in ms (-1 none); since when a message has been
    // incomplete, and since when output has waited without the viewer taking any (-1: not).
    int m_nWaitMs = -1;
    long long m_partialSinceMs = -1;
    long long m_stallSinceMs = -1;
    size_t m_stallWritten = 0;
    std::string m_closeReason;
    bool m_bClosed = false;
};

} // namespace rfb
