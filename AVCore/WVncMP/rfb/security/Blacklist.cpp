#include "WVncMP/rfb/security/Blacklist.h"

#include "WVncMP/rfb/Clock.h"
#include "WVncMP/rfb/server/ServerCore.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace rfb {

Blacklist::Blacklist(const Clock* clock) : m_pClock(clock ? clock : Clock::system()) {}

void Blacklist::setClock(const Clock* clock)
{
    m_pClock = clock ? clock : Clock::system();
}

bool Blacklist::CheckAndMark(const char* host)
{
    const time_t now = m_pClock->now();
    auto it = m_entries.find(host);
    if (it == m_entries.end()) {
        if (m_entries.size() >= kMaxHosts)
            prune(now);
        it = m_entries.emplace(host, Entry{1, 0, Server::blacklistTimeout, now}).first;
    }

    Entry& e = it->second;
    e.lastSeen = now;
    if (e.marks < Server::blacklistThreshold) {
        e.marks++;
        return false;
    }

    if (now < e.blockedUntil)
        return true;
    // The block ran out: one more attempt goes through and the next block is twice as long.
    e.blockedUntil = now + e.blockTimeout;
    e.blockTimeout = e.blockTimeout > INT_MAX / 2 ? INT_MAX : e.blockTimeout * 2;
    return false;
}

void Blacklist::prune(time_t now)
{
    // A quarter goes at once, so that a flood of new hosts does not pay a full scan each.
    std::vector<std::pair<std::pair<bool, time_t>, std::string>> order;
    order.reserve(m_entries.size());
    for (const auto& [host, e] : m_entries)
        order.push_back({{now < e.blockedUntil, e.lastSeen}, host});
    const size_t drop = std::max<size_t>(1, m_entries.size() - kMaxHosts * 3 / 4);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(drop), order.end());
    for (size_t i = 0; i < drop; i++)
        m_entries.erase(order[i].second);
}

void Blacklist::Clear(const char* host)
{
    m_entries.erase(host);
}

} // namespace rfb
