#include "frameclient/SocketPumpGate.h"

namespace FRAMEWORKSDK {

namespace {
// Pumps this thread runs on a reading thread, so that closing from inside one does not wait
// for itself.
thread_local uint32_t t_readingPumps = 0;
} // namespace

bool CSocketPumpGate::Enter(uint32_t socketId, bool reading)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (reading && m_closed)
        return false;
    auto [it, fresh] = m_pumps.try_emplace(socketId);
    if (!fresh)
    {
        it->second.again = true;
        return false;
    }
    it->second.reading = reading;
    if (reading)
    {
        ++m_reading;
        ++t_readingPumps;
    }
    return true;
}

bool CSocketPumpGate::Leave(uint32_t socketId, bool reading)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_pumps.find(socketId);
    if (it == m_pumps.end())
        return true;
    if (it->second.again)
    {
        it->second.again = false;
        return false;
    }
    m_pumps.erase(it);
    if (reading)
    {
        --m_reading;
        --t_readingPumps;
        if (m_reading == 0)
            m_idle.notify_all();
    }
    return true;
}

void CSocketPumpGate::Close()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_closed = true;
    const uint32_t own = t_readingPumps;
    m_idle.wait(lock, [&] { return m_reading <= own; });
}

void CSocketPumpGate::Open()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_closed = false;
}

} // namespace FRAMEWORKSDK
