// The single-threaded RFB server: its viewers' connections, the comparing update tracker over
// the shared framebuffer, the cursor with a server-drawn copy for viewers that cannot draw it,
// and the blacklist of hosts that keep failing to log in. The owner calls every entry point
// from one thread; the server starts no threads and takes no locks.
#pragma once

#include "WVncMP/rfb/security/Blacklist.h"
#include "WVncMP/rfb/pixels/Cursor.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/Socket.h"
#include "WVncMP/rfb/server/VNCServer.h"

#include <list>
#include <memory>
#include <string>

namespace rfb {

class Clock;
class ComparingUpdateTracker;
class KeyRemapper;
class SDesktop;
class VNCSConnectionST;

// The "Connections" log channel: accepted, closed and refused viewers.
extern LogWriter connectionsLog;

class VNCServerST : public VNCServer, public network::SocketServer
{
public:
    enum queryResult { ACCEPT, REJECT, PENDING };

    // Decides whether a viewer may connect when the "QueryConnect" rule applies.
    class QueryConnectionHandler
    {
    public:
        virtual ~QueryConnectionHandler() = default;
        virtual queryResult queryConnection(network::Socket* sock, const char* userName,
                                            std::string* reason) = 0;
    };

    // desktop and securityFactory are not owned; a null factory means the standard one.
    VNCServerST(const char* name, SDesktop* desktop, SSecurityFactory* securityFactory = nullptr);
    ~VNCServerST() override;
    VNCServerST(const VNCServerST&) = delete;
    VNCServerST& operator=(const VNCServerST&) = delete;

    // UpdateTracker: ignored without a framebuffer.
    void addChanged(const Region& region) override;
    void addCopied(const Region& dest, const Point& delta) override;

    // VNCServer. setPixelBuffer throws rdr::Exception "setPixelBuffer: null PixelBuffer when
    // desktopStarted?" for a null buffer while the desktop runs.
    void setPixelBuffer(PixelBuffer* pb, std::unique_ptr<PixelBuffer> owned = {}) override;
    void setColourMapEntries(int firstColour = 0, int nColours = 0) override;
    void serverCutText(const char* text, int len) override;
    void bell() override;
    bool clientsReadyForUpdate() override;
    void closeClients(const char* reason) override;
    void tryUpdate() override;
    void setCursor(int width, int height, const Point& hotspot, const void* data,
                   const void* mask) override;
    void setCursorPos(const Point& pos) override;
    void setSecurityFactory(SSecurityFactory* factory) override;
    void setName(const char* name) override;

    // SocketServer. A blacklisted peer, or one past "MaxConnections", gets a 3.3 refusal and
    // its socket is shut down and kept until removed. processSocketEvent throws rdr::Exception "invalid Socket in
    // VNCServerST" for a socket it does not know.
    void addSocket(network::Socket* sock, bool outgoing = false) override;
    void removeSocket(network::Socket* sock) override;
    void processSocketEvent(network::Socket* sock) override;
    void processSocketWriteEvent(network::Socket* sock) override;
    int checkTimeouts() override;

    // Asks the approval handler; ACCEPT when there is none.
    virtual queryResult queryConnection(network::Socket* sock, const char* userName,
                                        std::string* reason);
    void setQueryConnectionHandler(QueryConnectionHandler* handler) { m_pQueryHandler = handler; }

    // Used by the connections.
    void startDesktop();
    // Brings the framebuffer and the rendered cursor up to date and hands the changes to
    // every viewer's tracker.
    void checkUpdate();
    // Viewers in the initialisation or normal state.
    int authClientCount();
    void closeClients(const char* reason, network::Socket* except);

    const char* getName() const { return m_name.c_str(); }
    PixelBuffer* getPixelBuffer() const { return m_pPb; }
    ComparingUpdateTracker* getComparer() const { return m_pComparer.get(); }
    Blacklist& getBlacklist() { return *m_pBlacklist; }
    SDesktop* getDesktop() const { return m_pDesktop; }
    SSecurityFactory* getSecurityFactory() const { return m_pSecurityFactory; }
    KeyRemapper* getKeyRemapper() const { return m_pKeyRemapper; }
    bool economicTranslation() const { return m_bEconomicTranslate; }
    void setEconomicTranslation(bool on) { m_bEconomicTranslate = on; }
    // While off (the default), checkUpdate does not compare the framebuffer with its last copy.
    void setComparison(bool on) { m_bDisableCompare = !on; }

    const Cursor& getCursor() const { return m_cursor; }
    const Point& getCursorPos() const { return m_cursorPos; }
    ManagedPixelBuffer& getRenderedCursor() { return m_renderedCursor; }
    const Point& getRenderedCursorTL() const { return m_renderedCursorTL; }
    VNCSConnectionST* getPointerClient() const { return m_pPointerClient; }
    void setPointerClient(VNCSConnectionST* client) { m_pPointerClient = client; }
    const std::list<VNCSConnectionST*>& getClients() const { return m_clients; }

    // The clock of time-outs and blacklist; null means the system clock (a test seam).
    void setClock(const Clock* clock);
    time_t now() const;
    long long nowMs() const;

private:
    friend class VNCSConnectionST;

    // Some viewer needs the cursor drawn into its updates.
    bool needRenderedCursor();
    VNCSConnectionST* findClient(network::Socket* sock);
    // Sends a 3.3 refusal and shuts the socket down; the owner removes it.
    void refuseSocket(network::Socket* sock, const char* reason);

    PixelBuffer* m_pPb = nullptr;
    std::unique_ptr<PixelBuffer> m_pOwnedPb;
    std::unique_ptr<Blacklist> m_pBlacklist;
    std::list<VNCSConnectionST*> m_clients;
    VNCSConnectionST* m_pPointerClient = nullptr;
    SDesktop* m_pDesktop;
    bool m_bDesktopStarted = false;
    std::string m_name;
    std::list<network::Socket*> m_closingSockets;
    std::unique_ptr<ComparingUpdateTracker> m_pComparer;
    Point m_cursorPos;
    Cursor m_cursor;
    Point m_renderedCursorTL;
    ManagedPixelBuffer m_renderedCursor;
    bool m_bRenderedCursorInvalid = false;
    SSecurityFactory* m_pSecurityFactory;
    QueryConnectionHandler* m_pQueryHandler = nullptr;
    KeyRemapper* m_pKeyRemapper;
    bool m_bEconomicTranslate = false;
    bool m_bDisableCompare = true;
    const Clock* m_pClock;
};

} // namespace rfb
