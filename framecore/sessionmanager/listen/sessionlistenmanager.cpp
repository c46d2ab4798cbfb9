/*
 * Keeps the table of UDP and TCP listen sockets and turns it into the address text handed to
 * peers. Each listen added becomes an item with its own id in m_lsListenItem; when the network
 * reports its last socket closed, the item moves to m_lsClosedItem, from where RestoreListen opens
 * the persistent ones again. Both lists, the id counter and the local address list are guarded by
 * m_Lock, while the network and factory pointers are atomics read without it. Init must run first:
 * until then adding a listen yields 0. GetListenAddrList merges configured and local addresses
 * with the open listens.
 */
#include "sessionmanager/listen/sessionlistenmanager.h"

#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/sessionlog.h"
#include "sessionmanager/dialers/serveraddr.h"

#include "framework/IAddrConfig.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

using sessionlayer::kLogTrace;

namespace {

constexpr uint32_t kAddrConfigCapacity = 256;

// Send-queue limit, kernel send buffer and kernel receive buffer of a UDP listen socket. A
// persistent listen carries many sessions at once.
struct UdpBufferSizes
{
    int32_t sendQueue;
    int32_t sndBuf;
    int32_t rcvBuf;
};
// Against the transient sizes this is 16 times the queue limit (0x800000 to 0x80000) and 4 times
// each kernel buffer (0x400000 to 0x100000).
constexpr UdpBufferSizes kPersistentSizes{0x800000, 0x400000, 0x400000};
constexpr UdpBufferSizes kTransientSizes{0x80000, 0x100000, 0x100000};

// The address source used when the constructor is given none. count goes in as the capacity of the
// array and comes back as the number of entries filled, so only those are copied out. On failure
// out is left as it was.
bool SystemLocalIPs(std::vector<std::string>& out)
{
    std::string list[CListenManager::kMaxPhysicalIP];
    unsigned count = CListenManager::kMaxPhysicalIP;
    if (!WBASELIB::GetLocalIPList(list, &count, false))
        return false;
    out.assign(list, list + count);
    return true;
}

// The address-list text under construction: items that do not fit whole end the writing.
class AddrListWriter
{
public:
    // The capacity counts the terminating zero and must be at least 1, because the empty string is
    // written at once.
    AddrListWriter(char* text, int32_t capacity) : m_text(text), m_room(capacity) { m_text[0] = 0; }

    bool Full() const { return m_full; }
    size_t Length() const { return m_length; }
    // True when the item was written.
    bool Append(const std::string& item)
    {
        if (m_full)
            return false;
        // An item as long as the room left is refused too, since its terminator would not fit:
        // with a capacity of 10, 9 characters go in and leave a room of 1, which no further item
        // fits. After the first refusal shorter items are refused as well, so the text is a clean
        // prefix of the full list.
        if (static_cast<int64_t>(item.size()) >= m_room)
        {
            m_full = true;
            return false;
        }
        // The extra byte copies the terminator, so the text is a valid string after every item;
        // the next item overwrites it.
        std::memcpy(m_text + m_length, item.c_str(), item.size() + 1);
        m_length += item.size();
        m_room -= static_cast<int32_t>(item.size());
        return true;
    }

private:
    char* m_text;
    int64_t m_room;
    size_t m_length = 0;
    bool m_full = false;
};

// For a host that already carries its port, giving "word:host:port;" without a second port.
std::string Item(uint16_t kind, const std::string& host)
{
    return std::string(AddrTypeWord(kind)) + ":" + host + ";";
}

std::string Item(uint16_t kind, const std::string& host, uint16_t port)
{
    return std::string(AddrTypeWord(kind)) + ":" + host + ":" + std::to_string(port) + ";";
}

} // namespace

CListenManager::CListenManager(LocalIPSource localIPs) : m_localIPs(std::move(localIPs))
{
    // An empty source would make UpdatePhysicalIPList fail when it calls it, so the system's list
    // takes its place.
    if (!m_localIPs)
        m_localIPs = &SystemLocalIPs;
}

CListenManager::~CListenManager() = default;

bool CListenManager::Init(IWNetwork* pNetwork, IUnknown* pFactory)
{
    if (!pNetwork || !pFactory)
        return false;
    WBASELIB::WAutoLock guard(&m_Lock);
    m_pNetwork.store(pNetwork, std::memory_order_release);
    m_pFactory.store(pFactory, std::memory_order_release);
    // AddListen increments before use, so the first id given out is 2. An id of 0 stays free to
    // mean failure.
    m_dwListenID = 1;
    return true;
}

uint32_t CListenManager::AddUdpListen(uint32_t dwIP, uint16_t wPort, const WBASE_NOTIFY* pNotify,
                                      uint8_t bPersistent)
{
    return AddListen(SERVER_ADDR_UDP, dwIP, wPort, pNotify, bPersistent);
}

uint32_t CListenManager::AddTcpListen(uint32_t dwIP, uint16_t wPort, const WBASE_NOTIFY* pNotify,
                                      uint8_t bPersistent)
{
    return AddListen(SERVER_ADDR_TCP, dwIP, wPort, pNotify, bPersistent);
}

// Opens the socket first and records the item only once that worked, so a failed listen leaves no
// trace in the table. Returns the new listen id, or 0. An address type other than UDP is opened as
// TCP. The notify is copied into the item because RestoreListen needs it again.
uint32_t CListenManager::AddListen(uint16_t wAddrType, uint32_t dwIP, uint16_t wPort, const WBASE_NOTIFY* pNotify,
                                   uint8_t bPersistent)
{
    ListenItem item{dwIP, wPort, wAddrType, {}, 0, bPersistent, pNotify ? *pNotify : WBASE_NOTIFY{}};
    const uint32_t sock = wAddrType == SERVER_ADDR_UDP ? CreateUdpListenSock(dwIP, wPort, pNotify, bPersistent)
                                                       : CreateTcpListenSock(dwIP, wPort, pNotify);
    if (sock == 0)
    {
        // Only the listens the client keeps for ever are worth a line of their own.
        if (dwIP == 0 && bPersistent)
        {
            if (wAddrType == SERVER_ADDR_UDP)
                SESSION_LOG(kLogTrace, "Failed To Listen UDP IP 127.0.0.1,Port %d.\n", wPort);
            else
                SESSION_LOG(kLogTrace, "Failed To Listen TCP IP 127.0.0.1,Port %d.\n", wPort);
        }
        return 0;
    }
    item.lsSockID.push_back(sock);
    // The id is taken and the item appended under one lock, so ids follow the order of the list
    // and are not handed out twice by concurrent calls.
    WBASELIB::WAutoLock guard(&m_Lock);
    item.dwListenID = ++m_dwListenID;
    m_lsListenItem.push_back(std::move(item));
    return m_lsListenItem.back().dwListenID;
}

uint32_t CListenManager::CreateUdpListenSock(uint32_t dwIP, uint16_t wPort, const WBASE_NOTIFY* pNotify,
                                             uint8_t bPersistent)
{
    IWNetwork* network = m_pNetwork.load(std::memory_order_acquire);
    if (!network)
        return 0;
    const uint32_t sock = network->CreateUdpSock(dwIP, wPort, bPersistent != 0, pNotify, nullptr);
    if (sock == 0)
        return 0;
    const UdpBufferSizes& sizes = bPersistent ? kPersistentSizes : kTransientSizes;
    const std::pair<uint32_t, int32_t> options[] = {{WNET_SOCKOPT_SENDQUEUE_LIMIT, sizes.sendQueue},
                                                    {WNET_SOCKOPT_SNDBUF, sizes.sndBuf},
                                                    {WNET_SOCKOPT_RCVBUF, sizes.rcvBuf}};
    // The results are not checked: a refused buffer size leaves the socket usable with other
    // sizes. The length is set anew for each option because the call receives it by pointer.
    for (auto [option, value] : options)
    {
        int length = sizeof(value);
        network->SetUdpSockOpt(sock, option, &value, &length);
    }
    SESSION_LOG(kLogTrace, "Listen UDP IP %s,Port %d.\n", WBASELIB::IPToString(dwIP).c_str(),
                wPort);
    return sock;
}

uint32_t CListenManager::CreateTcpListenSock(uint32_t dwIP, uint16_t wPort, const WBASE_NOTIFY* pNotify)
{
    IWNetwork* network = m_pNetwork.load(std::memory_order_acquire);
    if (!network)
        return 0;
    const uint32_t sock = network->AddListen(dwIP, wPort, pNotify);
    if (sock != 0)
        SESSION_LOG(kLogTrace, "Listen TCP IP %s,Port %d.\n", WBASELIB::IPToString(dwIP).c_str(),
                    wPort);
    return sock;
}

// Closes the item's sockets with the call that matches its type and forgets their ids even when
// there is no network. The callers hold m_Lock.
void CListenManager::CloseListenSocks(ListenItem& item)
{
    IWNetwork* network = m_pNetwork.load(std::memory_order_acquire);
    if (network)
    {
        for (uint32_t sock : item.lsSockID)
        {
            if (item.wAddrType == SERVER_ADDR_TCP)
                network->RemoveListen(sock);
            else
                network->CloseUdpSock(sock);
        }
    }
    item.lsSockID.clear();
}

// Looks for the id in both lists, but the result speaks for the open one only: removing a listen
// whose socket has already closed drops it, so that it is not restored, and still returns
// E_INVALIDARG. The type must match as well as the id.
HRESULT CListenManager::RemoveListen(uint16_t wAddrType, uint32_t dwListenID)
{
    WBASELIB::WAutoLock guard(&m_Lock);
    HRESULT hr = E_INVALIDARG;
    for (auto it = m_lsListenItem.begin(); it != m_lsListenItem.end(); ++it)
    {
        if (it->wAddrType == wAddrType && it->dwListenID == dwListenID)
        {
            CloseListenSocks(*it);
            m_lsListenItem.erase(it);
            hr = S_OK;
            break;
        }
    }
    for (auto it = m_lsClosedItem.begin(); it != m_lsClosedItem.end(); ++it)
    {
        if (it->wAddrType == wAddrType && it->dwListenID == dwListenID)
        {
            m_lsClosedItem.erase(it);
            break;
        }
    }
    return hr;
}

HRESULT CListenManager::RemoveUdpListen(uint32_t dwListenID) { return RemoveListen(SERVER_ADDR_UDP, dwListenID); }

// Unlike the UDP variant this reports success even for an unknown id.
HRESULT CListenManager::RemoveTcpListen(uint32_t dwListenID)
{
    RemoveListen(SERVER_ADDR_TCP, dwListenID);
    return S_OK;
}

void CListenManager::RemoveAllListen()
{
    WBASELIB::WAutoLock guard(&m_Lock);
    while (!m_lsListenItem.empty())
    {
        CloseListenSocks(m_lsListenItem.front());
        m_lsListenItem.pop_front();
    }
}

// Returns 0 for an unknown id, for a TCP listen, or when the item does not hold exactly one
// socket. bPersistent is written only when the id names a UDP listen.
uint32_t CListenManager::GetUdpListenSock(uint32_t dwListenID, uint8_t* bPersistent)
{
    WBASELIB::WAutoLock guard(&m_Lock);
    for (const ListenItem& item : m_lsListenItem)
    {
        if (item.dwListenID != dwListenID || item.wAddrType != SERVER_ADDR_UDP)
            continue;
        if (bPersistent)
            *bPersistent = item.bPersistent;
        return item.lsSockID.size() == 1 ? item.lsSockID.front() : 0;
    }
    return 0;
}

// Takes a socket that has ended out of its item and then closes it on the network, which happens
// even when no item held it. The result tells whether one did.
bool CListenManager::OnListenSockClosed(uint16_t wAddrType, uint32_t dwSock, uint8_t* bPersistent)
{
    bool found = false;
    // The value reported for a socket that no item holds.
    uint8_t persistent = 1;
    {
        WBASELIB::WAutoLock guard(&m_Lock);
        for (auto it = m_lsListenItem.begin(); it != m_lsListenItem.end() && !found; ++it)
        {
            if (it->wAddrType != wAddrType)
                continue;
            auto sock = std::find(it->lsSockID.begin(), it->lsSockID.end(), dwSock);
            if (sock == it->lsSockID.end())
                continue;
            it->lsSockID.erase(sock);
            found = true;
            persistent = it->bPersistent;
            // splice moves the list node itself, so address, port, notify and persistence survive
            // for RestoreListen. Afterwards the iterator belongs to m_lsClosedItem, so the loop
            // must not step on from here.
            if (it->lsSockID.empty())
                m_lsClosedItem.splice(m_lsClosedItem.end(), m_lsListenItem, it);
            break;
        }
    }
    // Closed outside the lock: the network may report the socket's end on the thread that
    // would wait for it.
    if (IWNetwork* network = m_pNetwork.load(std::memory_order_acquire))
    {
        if (wAddrType == SERVER_ADDR_UDP)
            network->CloseUdpSock(dwSock);
        else
            network->RemoveListen(dwSock);
    }
    if (bPersistent)
        *bPersistent = persistent;
    return found;
}

bool CListenManager::OnUdpListenSockClosed(uint32_t dwSock, uint8_t* bPersistent)
{
    return OnListenSockClosed(SERVER_ADDR_UDP, dwSock, bPersistent);
}

void CListenManager::OnTcpListenSockClosed(uint32_t dwSock) { OnListenSockClosed(SERVER_ADDR_TCP, dwSock, nullptr); }

// Tries each closed persistent listen once. One that fails stays in the closed list for the next
// call; one that opens is a new item with a new id, so its former id no longer names it. Items
// that are not persistent are passed over and stay until RemoveListen drops them.
void CListenManager::RestoreListen()
{
    WBASELIB::WAutoLock guard(&m_Lock);
    for (auto it = m_lsClosedItem.begin(); it != m_lsClosedItem.end();)
    {
        // Stepping on before the erase keeps the loop's iterator valid, as erasing from the list
        // invalidates only the erased element's.
        auto current = it++;
        if (!current->bPersistent)
            continue;
        // AddListen takes m_Lock again on this thread, so the lock has to be re-entrant. It
        // appends to m_lsListenItem only and does not disturb this walk.
        if (AddListen(current->wAddrType, current->dwIP, current->wPort, &current->notify, current->bPersistent))
            m_lsClosedItem.erase(current);
    }
}

// A copy made under the lock, so the caller can walk it while listens come and go.
std::vector<CListenManager::ListenItem> CListenManager::GetActiveItems()
{
    WBASELIB::WAutoLock guard(&m_Lock);
    return {m_lsListenItem.begin(), m_lsListenItem.end()};
}

std::vector<CListenManager::ListenItem> CListenManager::GetClosedItems()
{
    WBASELIB::WAutoLock guard(&m_Lock);
    return {m_lsClosedItem.begin(), m_lsClosedItem.end()};
}

// The source is asked before the lock is taken, so a slow query holds up no other caller. A failed
// query empties the list rather than keeping old addresses.
void CListenManager::UpdatePhysicalIPList()
{
    std::vector<std::string> addresses;
    if (!m_localIPs(addresses))
    {
        SESSION_LOG(kLogTrace, "Failed to GetPhysicalIPList.\n");
        addresses.clear();
    }
    if (addresses.size() > kMaxPhysicalIP)
        addresses.resize(kMaxPhysicalIP);
    WBASELIB::WAutoLock guard(&m_Lock);
    m_lsPhysicalIP = std::move(addresses);
}

// Appends the configured addresses to working and returns whether it holds any. The text is split
// at semicolons and empty pieces are skipped; a kept piece retains its port. The interface
// obtained from the factory is released on each path after the query succeeds.
bool CListenManager::GetAddrList(std::list<std::string>& working)
{
    IUnknown* factory = m_pFactory.load(std::memory_order_acquire);
    if (!factory)
        return false;
    IAddrConfig* config = nullptr;
    HRESULT hr = factory->QueryInterface(IID_IAddrConfig, reinterpret_cast<void**>(&config));
    if (FAILED(hr) || !config)
    {
        SESSION_LOG(kLogTrace, "Failed to query IIPConfig interface,hr = %08x.\n", static_cast<unsigned>(hr));
        return false;
    }
    char text[kAddrConfigCapacity] = {};
    hr = config->GetAddrList(text, kAddrConfigCapacity);
    if (FAILED(hr))
    {
        SESSION_LOG(kLogTrace, "Failed to GetIPList,hr = %08x.\n", static_cast<unsigned>(hr));
        config->Release();
        return false;
    }
    // Ends the text even if the call filled the whole buffer.
    text[kAddrConfigCapacity - 1] = 0;
    const std::string list(text);
    size_t pos = 0;
    while (pos < list.size())
    {
        size_t end = list.find(';', pos);
        if (end == std::string::npos)
            end = list.size();
        const std::string piece = list.substr(pos, end - pos);
        pos = end + 1;
        if (piece.empty())
            continue;
        const std::string host = piece.substr(0, piece.find(':'));
        if (inet_addr(host.c_str()) != INADDR_NONE || host.find('.') != std::string::npos)
            working.push_back(piece);
    }
    config->Release();
    return !working.empty();
}

// pnLen is the buffer's capacity on entry and the text's length, without the terminator, on
// return. Items are written in order of preference: configured addresses with a port, then the
// listens, then configured addresses without one if no wildcard listen was met.
HRESULT CListenManager::GetListenAddrList(char* szAddrList, int32_t* pnLen, bool bTcp, bool bUdp)
{
    if (!szAddrList || !pnLen)
        return E_POINTER;
    if (*pnLen < 1)
    {
        // Not even room for the terminating zero: nothing may be written.
        *pnLen = 0;
        return S_OK;
    }
    UpdatePhysicalIPList();
    std::list<std::string> working;
    if (!GetAddrList(working))
    {
        SESSION_LOG(kLogTrace, "Failed to GetAddrList,Add 127.0.0.1.\n");
        working.assign(1, "127.0.0.1");
    }

    WBASELIB::WAutoLock guard(&m_Lock);
    // The comparison is by whole string, so a configured "host:port" does not hide the same local
    // address without a port.
    for (const std::string& physical : m_lsPhysicalIP)
        if (std::find(working.begin(), working.end(), physical) == working.end())
            working.push_back(physical);

    AddrListWriter out(szAddrList, *pnLen);
    struct Kind
    {
        uint16_t type;
        bool enabled;
    };
    // Reliable UDP is offered whenever UDP is, because it runs over the same sockets.
    const Kind kinds[] = {{SERVER_ADDR_TCP, bTcp}, {SERVER_ADDR_UDP, bUdp}, {SERVER_ADDR_KCP, bUdp}};

    // Configured addresses that carry their own port are reachable on that port whatever
    // this side listens on.
    for (auto it = working.begin(); it != working.end();)
    {
        if (it->find(':') == std::string::npos)
        {
            ++it;
            continue;
        }
        for (const Kind& kind : kinds)
            if (kind.enabled)
                out.Append(Item(kind.type, *it));
        // Removed so that the listen loop below does not add a second port to it.
        it = working.erase(it);
    }

    bool wildcard = false;
    uint16_t lastPort = 0;
    for (const ListenItem& item : m_lsListenItem)
    {
        if (out.Full())
            break;
        const bool udp = item.wAddrType == SERVER_ADDR_UDP;
        // A listen of a kind not asked for is skipped before it can set wildcard or lastPort.
        if ((item.wAddrType == SERVER_ADDR_TCP && !bTcp) || (udp && !bUdp))
            continue;
        if (item.dwIP != 0)
        {
            const std::string host = WBASELIB::IPToString(item.dwIP);
            // The port is remembered only if the item was written, and the KCP twin is tried only
            // then.
            if (out.Append(Item(item.wAddrType, host, item.wPort)))
            {
                lastPort = item.wPort;
                if (udp)
                    out.Append(Item(SERVER_ADDR_KCP, host, item.wPort));
            }
            continue;
        }
        // An IP of 0 listens on every interface, so each remaining address is offered with this
        // port. One UDP listen on port 8000 with two addresses gives four items: a UDP and a KCP
        // one for each.
        wildcard = true;
        for (const std::string& host : working)
        {
            out.Append(Item(item.wAddrType, host, item.wPort));
            if (udp)
                out.Append(Item(SERVER_ADDR_KCP, host, item.wPort));
        }
    }

    if (!wildcard)
    {
        // Local interfaces are reachable only where something listens on them; configured
        // addresses of other machines (a NAT's outside address) get the last listen port.
        for (const std::string& physical : m_lsPhysicalIP)
        {
            // The local addresses were merged into working above, so they are taken out again
            // here, including those that were also configured.
            auto it = std::find(working.begin(), working.end(), physical);
            if (it != working.end())
                working.erase(it);
        }
        for (const std::string& host : working)
            for (const Kind& kind : kinds)
                if (kind.enabled)
                    out.Append(Item(kind.type, host, lastPort));
    }
    *pnLen = static_cast<int32_t>(out.Length());
    // A list cut short by the buffer also returns S_OK; the text then ends after the last item
    // that fitted whole.
    return S_OK;
}
