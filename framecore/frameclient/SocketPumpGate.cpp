/*
 * Admits one pumping thread per socket key and lets an owner wait until reading threads are done
 * with it. Enter and Leave bracket a pump, BeginDeferral and EndDeferral a promised delivery, and
 * Close waits on m_idle until Idle finds neither on other threads. All state is guarded by
 * m_mutex.
 */
#include "frameclient/SocketPumpGate.h"

#include <algorithm>

namespace FRAMEWORKSDK {

bool CSocketPumpGate::Enter(uint64_t socketKey, bool reading)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (reading && m_closed)
        return false;
    auto [it, fresh] = m_pumps.try_emplace(socketKey);
    if (!fresh)
    {
        // Thread A pumps socket 7 and B is turned away here: A's next Leave clears the mark and
        // returns false, the one after erases the entry. Several marks cost one extra round.
        it->second.again = true;
        return false;
    }
    it->second.reading = reading;
    it->second.thread = std::this_thread::get_id();
    return true;
}

bool CSocketPumpGate::Leave(uint64_t socketKey)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_pumps.find(socketKey);
    if (it == m_pumps.end())
        return true;
    if (it->second.again)
    {
        it->second.again = false;
        return false;
    }
    const bool wasReading = it->second.reading;
    m_pumps.erase(it);
    // A closing thread may wait for every pump but its own, so any end may be the one it needs.
    if (wasReading && m_closed)
        m_idle.notify_all();
    return true;
}

bool CSocketPumpGate::BeginDeferral()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_closed)
        return false;
    ++m_deferred[std::this_thread::get_id()];
    return true;
}

void CSocketPumpGate::EndDeferral()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_deferred.find(std::this_thread::get_id());
    // Not found: Close on this thread has already handed it to the caller to drop.
    if (it == m_deferred.end())
        return;
    if (--it->second == 0)
        m_deferred.erase(it);
    // Notified under the lock, so a waiting Close cannot return, and its caller free the gate,
    // during the call.
    if (m_closed)
        m_idle.notify_all();
}

// Needs m_mutex held. Pumps entered with reading false are not waited for.
bool CSocketPumpGate::Idle(std::thread::id except) const
{
    const bool pumping = std::any_of(m_pumps.begin(), m_pumps.end(), [&](const auto& p) {
        return p.second.reading && p.second.thread != except;
    });
    const bool promised = std::any_of(m_deferred.begin(), m_deferred.end(),
                                      [&](const auto& d) { return d.first != except; });
    return !pumping && !promised;
}

uint32_t CSocketPumpGate::Close()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_closed = true;
    const std::thread::id self = std::this_thread::get_id();
    // This thread's own pump and promises are left out: they cannot finish while it sleeps here.
    m_idle.wait(lock, [&] { return Idle(self); });
    uint32_t own = 0;
    if (auto it = m_deferred.find(self); it != m_deferred.end())
    {
        own = it->second;
        m_deferred.erase(it);
    }
    return own;
}

void CSocketPumpGate::Open()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_closed = false;
}

} // namespace FRAMEWORKSDK
