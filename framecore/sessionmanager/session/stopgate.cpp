/*
 * Counts calls in progress per thread, so that Close can refuse new ones and wait for other
 * threads to leave.
 */
#include "sessionmanager/session/stopgate.h"

namespace sessionlayer {

bool CStopGate::Enter()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_bOpen)
        return false;
    ++m_inside[std::this_thread::get_id()];
    return true;
}

void CStopGate::Leave()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_inside.find(std::this_thread::get_id());
    if (it == m_inside.end())
        return;
    // A nested call raises the count to 2, so the entry goes with the second Leave. It must go at
    // zero, because OnlyThisThreadInside judges by the map's size.
    if (--it->second == 0)
        m_inside.erase(it);
    m_left.notify_all();
}

bool CStopGate::OnlyThisThreadInside() const
{
    return m_inside.empty() || (m_inside.size() == 1 && m_inside.count(std::this_thread::get_id()) == 1);
}

void CStopGate::Close()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_bOpen = false;
    m_left.wait(lock, [this] { return OnlyThisThreadInside(); });
}

void CStopGate::Open()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bOpen = true;
}

} // namespace sessionlayer
