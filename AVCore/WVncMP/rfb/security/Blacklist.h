// Hosts that keep failing to authenticate. Every connection attempt marks its host; after
// "BlacklistThreshold" marks the host is blocked for "BlacklistTimeout" seconds, and the block
// doubles each time it runs out and the host tries again. A successful login clears the host.
#pragma once

#include <ctime>
#include <map>
#include <string>

namespace rfb {

class Clock;

class Blacklist
{
public:
    // Hosts remembered at once. Each new address costs an entry, so a peer with many
    // addresses could otherwise grow the list without end; past this the hosts not blocked
    // now that were seen least recently are forgotten first.
    static constexpr size_t kMaxHosts = 4096;

    // clock is not owned; null means the system clock.
    explicit Blacklist(const Clock* clock = nullptr);

    // Counts an attempt by host; true when the host is blocked now.
    bool CheckAndMark(const char* host);
    // Forgets the host (it authenticated); an unknown host is ignored.
    void Clear(const char* host);

    void setClock(const Clock* clock);
    size_t size() const { return m_entries.size(); }

private:
    struct Entry
    {
        int marks;
        time_t blockedUntil;
        int blockTimeout;
        time_t lastSeen;
    };

    // Makes room for one more host.
    void prune(time_t now);

    const Clock* m_pClock;
    std::map<std::string, Entry> m_entries;
};

} // namespace rfb
