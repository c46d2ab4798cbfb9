// The thread that owns one session of the session layer for the media processor: it creates the
// session from an address-link text, takes the session layer's events on its own thread (as
// thread message 200) and turns each into a virtual callback. Every callback, OnIdle and
// ProcessMessage run on that thread.
#pragma once

#include "wmultiavmp/commands/MsgWriter.h"

#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <string>

class IConfigCenter;
struct SESSION_EVENT2;

namespace wmultiavmp {

class CGlobalInterface;

enum : uint32_t
{
    MEDIA_SESSION_TYPE_TCP = 0,
    MEDIA_SESSION_TYPE_UDP = 1,
    MEDIA_SESSION_TYPE_KCP = 2,
};

inline constexpr uint32_t kSessionEventMsg = 200;
// Wakes a session asleep with no idle work (WakeForIdleWork); carries nothing.
inline constexpr uint32_t kIdleWorkMsg = 203;
inline constexpr uint32_t kStreamServerTimeoutMs = 15000;
inline constexpr uint32_t kDefaultMsgWaitMs = 50;

class CBaseSession : public WBASELIB::WThread
{
public:
    explicit CBaseSession(uint32_t sessionType);
    ~CBaseSession() override;

    // Before Start. A null configuration centre takes the global one; a reference is held.
    void SetGlobalInterface(CGlobalInterface* global, IConfigCenter* configCenter);
    void SetStreamServerMode(bool streamServer) { m_bStreamServer.store(streamServer); }
    bool IsStreamServerMode() const { return m_bStreamServer.load(); }

    // Stops a running session first. False when no session could be created (the thread keeps
    // running without one).
    virtual bool Start(uint16_t appId, const char* serverAddr, uint32_t udpListen);
    void Stop() override;

    void CloseCurrentSession();
    bool PostMessageIfRunning(uint32_t id, void* p, uint64_t v);

    uint32_t GetSessionType() const { return m_nSessionType.load(); }
    uint16_t GetSessionId() const { return m_nSessionId.load(); }
    bool IsLoggedIn() const { return m_bLoggedIn.load(); }
    CMsgWriter& Writer() { return m_writer; }
    void SetMsgWait(uint32_t ms) { m_nMsgWait.store(ms); }
    uint32_t GetMsgWait() const { return m_nMsgWait.load(); }

protected:
    uint32_t ThreadProc() override;

    virtual void ProcessMessage(uint32_t id, void* p, uint64_t v);
    virtual void ProcessSessionEvent(const SESSION_EVENT2* event);
    virtual void OnSessionClosed(uint16_t sessionId);
    virtual void OnSessionReconnected(uint16_t sessionId);
    virtual void OnSessionReconnecting(uint16_t sessionId);
    virtual void OnSessionCreatFailed(uint16_t sessionId);
    virtual void OnSessionCreated(uint16_t sessionId);
    virtual int OnSessionData(const uint8_t* data, uint32_t length, uint16_t sessionId);
    virtual void OnIdle();
    // Whether OnIdle has something to do after a wait of GetMsgWait() without a message. A
    // session with nothing for it sleeps until a message comes; the side that gives it idle
    // work calls WakeForIdleWork.
    virtual bool HasIdleWork() { return false; }
    void WakeForIdleWork();

    bool CreateSession(uint16_t appId, const std::string& serverAddr, uint32_t udpListen);
    void DrainSessionEvents(uint16_t sessionId);
    // The wait of the next turn: GetMsgWait() with idle work, else without a time-out.
    uint32_t NextWait();

    CGlobalInterface* Global() const { return m_pGlobal; }
    IConfigCenter* ConfigCenter() const { return m_pConfigCenter; }
    void SetLoggedIn(bool loggedIn) { m_bLoggedIn.store(loggedIn); }

private:
    // The thread's own start is reached only through Start above.
    using WBASELIB::WThread::Start;

    CGlobalInterface* m_pGlobal = nullptr;
    std::atomic<uint32_t> m_nSessionType;
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<uint16_t> m_nSessionId{0};
    // The last session this thread closed: events it left queued are not adopted as a new
    // session's, or a refused or ended session would come back to life (and be reconnected).
    std::atomic<uint16_t> m_nClosedSessionId{0};
    CMsgWriter m_writer;
    std::string m_strServerAddr;
    uint16_t m_nAppId = 0;
    uint32_t m_nUdpListen = 0;
    IConfigCenter* m_pConfigCenter = nullptr;
    std::atomic<uint32_t> m_nMsgWait{kDefaultMsgWaitMs};
    std::atomic<bool> m_bIdleWaiting{false}; // asleep without a time-out
    std::atomic<bool> m_bStreamServer{false};
};

} // namespace wmultiavmp
