/*
 * Builds the ";"-separated list of addresses under which this machine can be reached, from its
 * network interfaces and from entries set by callers. SetIPList and SetAddr edit m_configured;
 * WriteList, behind both getters, has InitIPList read the interfaces afresh into m_local, then
 * writes the local addresses followed by the configured ones. One lock, m_lock, covers both lists.
 */
#include "framework/AddrConfig.h"

#include "log/Log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <new>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Appends entry and ";" when both fit with room for the terminator; entries that do not fit
// are skipped so that a later, shorter one may still be written.
void AppendEntry(const std::string& entry, char* buffer, size_t* used, uint32_t* remaining)
{
    if (*remaining == 0 || entry.size() + 1 >= *remaining)
        return;
    std::memcpy(buffer + *used, entry.data(), entry.size());
    buffer[*used + entry.size()] = ';';
    *used += entry.size() + 1;
    buffer[*used] = '\0';
    *remaining -= static_cast<uint32_t>(entry.size() + 1);
}

} // namespace

CAddrConfig::CAddrConfig(IUnknown* outer) : CFrameUnknown("IPConfig", outer, nullptr) {}

CAddrConfig::~CAddrConfig() = default;

// These three go to the owner, so that an object aggregated into an outer one shares its identity
// and reference count. The interface offered here is found by NonDelegatingQueryInterface.
HRESULT CAddrConfig::QueryInterface(REFIID iid, void** out) { return GetOwner()->QueryInterface(iid, out); }
uint32_t CAddrConfig::AddRef() { return GetOwner()->AddRef(); }
uint32_t CAddrConfig::Release() { return GetOwner()->Release(); }

HRESULT CAddrConfig::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IIPConfig)
        return GetInterface(static_cast<IIPConfig*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CAddrConfig::IsAcceptedAddress(const char* text)
{
    return inet_addr(text) != INADDR_NONE || std::strchr(text, '.') != nullptr;
}

HRESULT CAddrConfig::SetIPList(const char* list, int32_t mode)
{
    if (!list)
        return E_POINTER;
    WBASELIB::WAutoLock guard(&m_lock);
    // Pieces are gathered here first, so a list with nothing usable leaves m_configured as it was.
    std::vector<std::string> kept;
    try
    {
        const std::string copy(list);
        size_t start = 0;
        while (start <= copy.size())
        {
            size_t end = copy.find(';', start);
            if (end == std::string::npos)
                end = copy.size();
            std::string piece = copy.substr(start, end - start);
            if (!piece.empty() && IsAcceptedAddress(piece.c_str()))
                kept.push_back(std::move(piece));
            start = end + 1;
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // Holds for every mode, so an empty string cannot be used with REPLACE to clear the list.
    if (kept.empty())
        return E_INVALIDARG;

    // Entries match by exact text and regardless of port; two spellings of one address count as
    // two entries.
    auto findAddr = [this](const std::string& address) {
        return std::find_if(m_configured.begin(), m_configured.end(),
                            [&](const AddrEntry& e) { return e.strAddr == address; });
    };
    switch (mode)
    {
    case ADDRCONFIG_MODE_ADD:
        // An address already present keeps its port, unlike in SetAddr, where adding it again
        // overwrites the port.
        for (const std::string& address : kept)
            if (findAddr(address) == m_configured.end())
                m_configured.push_back({address, 0});
        break;
    case ADDRCONFIG_MODE_REMOVE:
        for (const std::string& address : kept)
            if (auto found = findAddr(address); found != m_configured.end())
                m_configured.erase(found);
        break;
    case ADDRCONFIG_MODE_REPLACE:
        // Ports set earlier are lost, and an address given twice is stored twice, since this mode
        // does not look for duplicates.
        m_configured.clear();
        for (const std::string& address : kept)
            m_configured.push_back({address, 0});
        break;
    default:
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CAddrConfig::SetAddr(const char* address, uint32_t port, int32_t mode)
{
    if (!address)
        return E_POINTER;
    WBASELIB::WAutoLock guard(&m_lock);
    if (!*address || !IsAcceptedAddress(address))
        return E_INVALIDARG;
    auto found = std::find_if(m_configured.begin(), m_configured.end(),
                              [&](const AddrEntry& e) { return e.strAddr == address; });
    switch (mode)
    {
    case ADDRCONFIG_MODE_ADD:
        if (found != m_configured.end())
            found->nPort = port;
        else
            m_configured.push_back({address, port});
        break;
    case ADDRCONFIG_MODE_REMOVE:
        if (found != m_configured.end())
            m_configured.erase(found);
        break;
    case ADDRCONFIG_MODE_REPLACE:
        m_configured.clear();
        m_configured.push_back({address, port});
        break;
    default:
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CAddrConfig::GetIPList(char* buffer, uint32_t capacity) { return WriteList(buffer, capacity, false); }

HRESULT CAddrConfig::GetAddrList(char* buffer, uint32_t capacity) { return WriteList(buffer, capacity, true); }

HRESULT CAddrConfig::WriteList(char* buffer, uint32_t capacity, bool withPorts)
{
    if (!buffer)
        return E_POINTER;
    WBASELIB::WAutoLock guard(&m_lock);
    // InitIPList takes m_lock again, so the lock must admit the thread that already holds it.
    InitIPList(); // after a failure the local list is empty and only configured entries follow
    // Without room for the terminator nothing can be written at all.
    if (capacity == 0)
        return S_OK;
    buffer[0] = '\0';
    size_t used = 0;
    uint32_t remaining = capacity;
    for (const std::string& address : m_local)
        AppendEntry(address, buffer, &used, &remaining);
    for (const AddrEntry& entry : m_configured)
    {
        // Ports are written as signed decimal numbers, as the listen side parses them.
        const std::string text = withPorts && entry.nPort != 0
                                     ? entry.strAddr + ":" + std::to_string(static_cast<int>(entry.nPort))
                                     : entry.strAddr;
        AppendEntry(text, buffer, &used, &remaining);
    }
    return S_OK;
}

bool CAddrConfig::InitIPList()
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Cleared before anything can fail, so a failure leaves no stale addresses behind.
    m_local.clear();
    // Serves only as a handle for the ioctl calls; nothing is sent through it.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
    {
        KES_LOGT("CAddrConfig::InitIPList,create socket failed,error = %d.\n", errno);
        return false;
    }
    alignas(ifreq) char storage[1024];
    ifconf config{};
    // Holds the buffer size going in; the ioctl replaces it with the number of bytes filled, from
    // which count is worked out.
    config.ifc_len = sizeof(storage);
    config.ifc_buf = storage;
    if (ioctl(fd, SIOCGIFCONF, &config) < 0)
    {
        // errno is logged before close, which may overwrite it.
        KES_LOGT("CAddrConfig::InitIPList,ioctl SIOCGIFCONF failed,error = %d.\n", errno);
        close(fd);
        return false;
    }
    auto* records = reinterpret_cast<ifreq*>(storage);
    const int count = config.ifc_len / static_cast<int>(sizeof(ifreq));
    KES_LOGT("CAddrConfig::InitIPList,intrface count = %d.\n", count);
    // Last record first: peers try the addresses in list order, and they expect this one.
    for (int i = count - 1; i >= 0; --i)
    {
        // Looks the interface up by the name in its record and overwrites the record's address. A
        // failure drops that interface alone.
        if (ioctl(fd, SIOCGIFADDR, &records[i]) < 0)
        {
            KES_LOGT("CAddrConfig::InitIPList,ioctl SIOCGIFADDR failed,error = %d.\n", errno);
            continue;
        }
        sockaddr_in address;
        // ifr_addr is a generic sockaddr; copying avoids reading it through the wrong type.
        std::memcpy(&address, &records[i].ifr_addr, sizeof(address));
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
        KES_LOGT("CAddrConfig::InitIPList,get ip : %s.\n", text);
        if (std::strcmp(text, "127.0.0.1") != 0 && std::strcmp(text, "255.255.255.255") != 0)
            m_local.emplace_back(text);
    }
    close(fd);
    return true;
}
