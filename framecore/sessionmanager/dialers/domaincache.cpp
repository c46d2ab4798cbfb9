/*
 * Answers host-name lookups from a locked list and calls the resolver when an entry is missing or
 * too old. Resolve searches under the lock, releases it for the lookup and passes a good answer to
 * Store, which locks and searches again because the list may have changed meanwhile. Failures are
 * not stored, so the next call for that name asks again.
 */
#include "sessionmanager/dialers/domaincache.h"

#include "sessionmanager/sessionlog.h"

#include "wbase/WClock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

using sessionlayer::kLogTrace;

CDomainCache::CDomainCache(HostResolver resolver) : m_resolve(std::move(resolver))
{
    // Guarantees a callable resolver, so Resolve needs no check of its own.
    if (!m_resolve)
        m_resolve = &CDomainCache::SystemResolve;
}

CDomainCache::~CDomainCache() = default;

uint32_t CDomainCache::SystemResolve(const char* szName)
{
    if (!szName)
        return INADDR_NONE;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo may list the same address once per protocol.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(szName, nullptr, &hints, &answer) != 0 || !answer)
        return INADDR_NONE;
    uint32_t ip = INADDR_NONE;
    for (const addrinfo* it = answer; it; it = it->ai_next)
    {
        if (it->ai_family == AF_INET && it->ai_addr)
        {
            ip = reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(answer);
    return ip;
}

uint32_t CDomainCache::Resolve(const char* szName)
{
    if (!szName)
        return 0;
    const std::string name(szName);
    bool stale = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        const uint32_t now = WBASELIB::GetMilliseconds();
        for (const DomainItem& item : m_items)
        {
            if (item.name != name)
                continue;
            // Unsigned subtraction survives a counter wrap: stored at 4294967196 and read at 100,
            // the age is 200 ms. An age of exactly 300000 is already stale.
            if (now - item.dwTime < kLifetimeMs)
                return item.dwIP;
            stale = true;
            break;
        }
    }

    uint32_t ip = m_resolve(szName);
    // Only a stale entry gets the second lookup; a name not in the list fails after one.
    if (stale && ip == INADDR_NONE)
    {
        // A failed renewal drops the old address rather than keep using it; the name is then
        // asked for once more as if it had never been seen.
        {
            WBASELIB::WAutoLock guard(&m_lock);
            m_items.remove_if([&](const DomainItem& item) { return item.name == name; });
        }
        SESSION_LOG(kLogTrace, "Resolve Domain Failed: %u.\n", INADDR_NONE);
        ip = m_resolve(szName);
    }
    if (ip == INADDR_NONE)
        return INADDR_NONE;
    Store(name, ip);
    SESSION_LOG(kLogTrace, "Resolve Domain: %s,IP: %u.\n", szName, ip);
    return ip;
}

void CDomainCache::Store(const std::string& name, uint32_t dwIP)
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Taken after the lookup, so a slow resolver does not shorten the entry's lifetime.
    const uint32_t now = WBASELIB::GetMilliseconds();
    for (DomainItem& item : m_items)
    {
        if (item.name == name)
        {
            item.dwIP = dwIP;
            item.dwTime = now;
            return;
        }
    }
    m_items.push_back(DomainItem{name, dwIP, now});
}
