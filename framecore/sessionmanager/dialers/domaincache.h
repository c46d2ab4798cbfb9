// Host-name cache: keeps the IPv4 address of each name for five minutes, so that opening
// sessions again and again to a named server does not ask the resolver every time.
#pragma once

#include "sessionmanager/dialers/serveraddr.h"

#include "wbase/WLock.h"

#include <cstdint>
#include <list>
#include <string>

class CDomainCache
{
public:
    static constexpr uint32_t kLifetimeMs = 300000;

    // The resolver is the system's (getaddrinfo, first IPv4 address) unless a test gives one.
    explicit CDomainCache(HostResolver resolver = {});
    virtual ~CDomainCache();
    CDomainCache(const CDomainCache&) = delete;
    CDomainCache& operator=(const CDomainCache&) = delete;

    // The address in network byte order; INADDR_NONE when the name cannot be resolved; 0 for
    // null. A name older than the lifetime is resolved again, and dropped when that fails.
    // The resolver runs outside the cache's lock, so a slow lookup holds up no other name.
    uint32_t Resolve(const char* szName);

    // First IPv4 address of the system resolver's answer, INADDR_NONE when there is none.
    static uint32_t SystemResolve(const char* szName);

private:
    struct DomainItem
    {
        std::string name;
        uint32_t dwIP;
        uint32_t dwTime;
    };

    // Stores a fresh answer, replacing an entry that another thread stored meanwhile.
    void Store(const std::string& name, uint32_t dwIP);

    HostResolver m_resolve;
    WBASELIB::WLock m_lock;
    std::list<DomainItem> m_items; // in the order the names were first resolved
};
