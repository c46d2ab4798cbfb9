// Limits of what one source address may ask of the accepting side, and the settings that
// change them. A peer can pick its ports and session ids freely, but not (on its own) its
// address: the limits count per address so that one peer cannot use up what all share.
#pragma once

#include "framework/IUnknown.h"
#include "wbase/WLock.h"

#include <cstdint>
#include <unordered_map>

// Pending UDP accepts (requests answered, first data not yet seen) one source address may hold.
inline constexpr const char* kSessionUdpPendingPerSourceSetting = "session.udp.pendingpersource";
// Pending UDP accepts all sources together may hold.
inline constexpr const char* kSessionUdpPendingSetting = "session.udp.pending";
// Reconnect requests one source address may make in kReconnectWindowMs.
inline constexpr const char* kSessionReconnectPerSourceSetting = "session.reconnect.persource";

struct SessionSourceLimits
{
    static constexpr uint32_t kReconnectWindowMs = 10000;
    uint32_t dwUdpPendingPerSource = 32;
    uint32_t dwUdpPending = 1024;
    uint32_t dwReconnectPerSource = 64;
};

// Reads the three settings from the framework's configuration centre; absent values keep the
// defaults, unusable ones (not a positive 32-bit number) are logged and keep them too.
SessionSourceLimits ReadSessionSourceLimits(IUnknown* pFramework);

// Counts events per source address over fixed windows; thread-safe.
class CSourceRateLimiter
{
public:
    // Addresses remembered at most; past it, windows that have ended are forgotten, and while
    // none has, new addresses are refused (a flood from many addresses is a flood).
    static constexpr size_t kMaxSources = 4096;

    // True when the address has made fewer than limit events in the window that holds now.
    bool Allow(uint32_t dwIP, uint32_t dwNowMs, uint32_t dwLimit, uint32_t dwWindowMs);
    void Clear();

private:
    struct Window
    {
        uint32_t dwStart;
        uint32_t dwCount;
    };
    WBASELIB::WLock m_lock;
    std::unordered_map<uint32_t, Window> m_windows;
};
