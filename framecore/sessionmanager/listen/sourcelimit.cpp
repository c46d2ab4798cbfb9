/*
 * Two separate parts: ReadSessionSourceLimits lays configured values over the built-in defaults,
 * and CSourceRateLimiter counts events per address in a map guarded by one lock. The limiter reads
 * neither settings nor a clock, so its caller passes the limit, the window and the time with each
 * call.
 */
#include "sessionmanager/listen/sourcelimit.h"

#include "sessionmanager/sessionlog.h"

#include "framework/IConfigCenter.h"

using sessionlayer::kLogWarning;

namespace {

void ReadLimit(IConfigCenter* config, const char* name, uint32_t* value)
{
    char text[32] = {};
    uint32_t length = sizeof(text) - 1;
    // The text is not used. This call only tells an absent setting, which keeps the default
    // silently, from a present but unusable one, which is logged below.
    if (!config->Get(name, text, &length))
        return;
    int64_t number = 0;
    if (!config->GetInt(name, &number) || number < 1 || number > 0xFFFFFFFFll)
    {
        SESSION_LOG(kLogWarning, "Setting %s is not a positive 32-bit value, %u is used.\n", name, *value);
        return;
    }
    *value = static_cast<uint32_t>(number);
}

} // namespace

SessionSourceLimits ReadSessionSourceLimits(IUnknown* pFramework)
{
    SessionSourceLimits limits;
    void* p = nullptr;
    if (!pFramework || FAILED(pFramework->QueryInterface(IID_IConfigCenter, &p)) || !p)
        return limits;
    auto* config = static_cast<IConfigCenter*>(p);
    ReadLimit(config, kSessionUdpPendingPerSourceSetting, &limits.dwUdpPendingPerSource);
    ReadLimit(config, kSessionUdpPendingSetting, &limits.dwUdpPending);
    ReadLimit(config, kSessionReconnectPerSourceSetting, &limits.dwReconnectPerSource);
    config->Release();
    return limits;
}

bool CSourceRateLimiter::Allow(uint32_t dwIP, uint32_t dwNowMs, uint32_t dwLimit, uint32_t dwWindowMs)
{
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_windows.find(dwIP);
    if (it == m_windows.end())
    {
        if (m_windows.size() >= kMaxSources)
        {
            // Unsigned subtraction gives the right age across a wrap of the millisecond clock:
            // start 0xFFFFFF00 and now 0x100 give 512.
            for (auto old = m_windows.begin(); old != m_windows.end();)
                old = dwNowMs - old->second.dwStart >= dwWindowMs ? m_windows.erase(old) : std::next(old);
            if (m_windows.size() >= kMaxSources)
                return false;
        }
        it = m_windows.emplace(dwIP, Window{dwNowMs, 0}).first;
    }
    Window& window = it->second;
    if (dwNowMs - window.dwStart >= dwWindowMs)
        window = Window{dwNowMs, 0};
    // With a limit of 3, counts 0, 1 and 2 pass and the fourth call is refused uncounted.
    if (window.dwCount >= dwLimit)
        return false;
    ++window.dwCount;
    return true;
}

void CSourceRateLimiter::Clear()
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_windows.clear();
}
