// The session layer's listen manager: the listening TCP sockets and bound UDP sockets on which
// peers start sessions with this side, each known to its caller by a listen id, and the
// address-list text that tells peers where this side can be reached. Accepting connections and
// reading datagrams is the network component's and the session manager's work.
#pragma once

#include "wbase/WLock.h"
#include "wbase/WNotify.h"
#include "wnetwork/IWNetwork.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

class CListenManager
{
public:
    // The local interface addresses (loopback excluded); false when they cannot be read.
    using LocalIPSource = std::function<bool(std::vector<std::string>& out)>;

    static constexpr uint32_t kMaxPhysicalIP = 32;

    struct ListenItem
    {
        uint32_t dwIP; // network byte order, 0 for every interface
        uint16_t wPort;
        uint16_t wAddrType; // SERVER_ADDR_TCP or SERVER_ADDR_UDP
        std::vector<uint32_t> lsSockID;
        uint32_t dwListenID;
        uint8_t bPersistent; // re-opened after its socket failed; larger UDP buffers
        WBASE_NOTIFY notify;
    };

    // The interface list is the system's unless a test gives one.
    explicit CListenManager(LocalIPSource localIPs = {});
    virtual ~CListenManager();
    CListenManager(const CListenManager&) = delete;
    CListenManager& operator=(const CListenManager&) = delete;

    // pFactory is asked for IAddrConfig when the address list is written. False, storing
    // nothing, when either is null. Restarts the listen ids (the first one handed out is 2).
    bool Init(IWNetwork* pNetwork, IUnknown* pFactory);

    // The new listen id, 0 when the socket cannot be opened (no id is used up then).
    uint32_t AddUdpListen(uint32_t dwIP, uint16_t wPort, const WBASE_NOTIFY* pNotify, uint8_t bPersistent);
    uint32_t AddTcpListen(uint32_t dwIP, uint16_t wPort, const WBASE_NOTIFY* pNotify, uint8_t bPersistent);
    // E_INVALIDARG unless an active UDP listen has the id; a closed one is forgotten either way.
    HRESULT RemoveUdpListen(uint32_t dwListenID);
    // S_OK in every case.
    HRESULT RemoveTcpListen(uint32_t dwListenID);
    // Closes every active listen; closed ones stay for a later RestoreListen.
    void RemoveAllListen();

    // The socket of an active UDP listen holding exactly one, else 0. bPersistent is written
    // only when a UDP listen has the id.
    uint32_t GetUdpListenSock(uint32_t dwListenID, uint8_t* bPersistent);
    // A UDP socket reported closed: its listen becomes closed. The socket is closed through the
    // network whether or not a listen held it. bPersistent is 1 unless the listen says else.
    bool OnUdpListenSockClosed(uint32_t dwSock, uint8_t* bPersistent);
    void OnTcpListenSockClosed(uint32_t dwSock);
    // Re-opens the closed persistent listens, each under a new listen id.
    void RestoreListen();

    // Writes "KIND:HOST:PORT;" items for the listening points and the configured and local
    // addresses. *pnLen: the capacity in, the text's length out; items that do not fit whole
    // are left out with everything after them. E_POINTER for a null argument.
    HRESULT GetListenAddrList(char* szAddrList, int32_t* pnLen, bool bTcp, bool bUdp);

    // Copies for tests and diagnostics.
    std::vector<ListenItem> GetActiveItems();
    std::vector<ListenItem> GetClosedItems();

private:
    uint32_t AddListen(uint16_t wAddrType, uint32_t dwIP, uint16_t wPort, const WBASE_NOTIFY* pNotify,
                       uint8_t bPersistent);
    uint32_t CreateUdpListenSock(uint32_t dwIP, uint16_t wPort, const WBASE_NOTIFY* pNotify, uint8_t bPersistent);
    uint32_t CreateTcpListenSock(uint32_t dwIP, uint16_t wPort, const WBASE_NOTIFY* pNotify);
    void CloseListenSocks(ListenItem& item);
    HRESULT RemoveListen(uint16_t wAddrType, uint32_t dwListenID);
    bool OnListenSockClosed(uint16_t wAddrType, uint32_t dwSock, uint8_t* bPersistent);
    void UpdatePhysicalIPList();
    bool GetAddrList(std::list<std::string>& working);

    LocalIPSource m_localIPs;
    WBASELIB::WLock m_Lock; // recursive: RestoreListen adds while it holds the lock
    std::list<ListenItem> m_lsListenItem;
    std::list<ListenItem> m_lsClosedItem;
    std::atomic<IWNetwork*> m_pNetwork{nullptr};
    std::atomic<IUnknown*> m_pFactory{nullptr};
    uint32_t m_dwListenID = 1;
    std::vector<std::string> m_lsPhysicalIP;
};
