#include "rfb/Blacklist.h"

#include "rfb/Clock.h"
#include "rfb/ServerCore.h"

#include <climits>

namespace rfb {

Blacklist::Blacklist(const Clock* clock) : m_pClock(clock ? clock : Clock::system()) {}

void Blacklist::setClock(const Clock* clock)
{
    m_pClock = clock ? clock : Clock::system();
}

bool Blacklist::CheckAndMark(const char* host)
{
    auto it = m_entries.find(host);
    if (it == m_entries.end())
        it = m_entries.emplace(host, Entry{1, 0, Server::blacklistTimeout}).first;

    Entry& e = it->second;
    if (e.marks < Server::blacklistThreshold) {
        e.marks++;
        return false;
    }

    const time_t now = m_pClock->now();
    if (now < e.blockedUntil)
        return true;
    // The block ran out: one more attempt goes through and the next block is twice as long.
    e.blockedUntil = now + e.blockTimeout;
    e.blockTimeout = e.blockTimeout > INT_MAX / 2 ? INT_MAX : e.blockTimeout * 2;
    return false;
}

void Blacklist::Clear(const char* host)
{
    m_entries.erase(host);
}

} // namespace rfb
