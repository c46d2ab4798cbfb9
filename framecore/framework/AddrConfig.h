// The framework's address configuration.
#pragma once

#include "framework/FrameUnknown.h"
#include "framework/IAddrConfig.h"
#include "wbase/WLock.h"

#include <list>
#include <string>
#include <vector>

class CAddrConfig : public IIPConfig, public IAddrConfig, public FRAMEWORKSDK::CFrameUnknown
{
public:
    struct AddrEntry
    {
        std::string strAddr;
        uint32_t nPort = 0; // 0: no port
    };

    explicit CAddrConfig(IUnknown* outer);
    ~CAddrConfig() override;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT SetIPList(const char* list, int32_t mode) override;
    HRESULT GetIPList(char* buffer, uint32_t capacity) override;
    HRESULT SetAddr(const char* address, uint32_t port, int32_t mode) override;
    HRESULT GetAddrList(char* buffer, uint32_t capacity) override;

    // Hands out IIPConfig; the framework object hands out the IAddrConfig part itself.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Reads the IPv4 addresses of the local interfaces (loopback and broadcast left out).
    // False, with an empty local list, when the system cannot be asked.
    bool InitIPList();

    // A dotted IPv4 address, or failing that any text containing a ".".
    static bool IsAcceptedAddress(const char* text);

private:
    HRESULT WriteList(char* buffer, uint32_t capacity, bool withPorts);

    std::list<AddrEntry> m_configured;
    std::vector<std::string> m_local;
    WBASELIB::WLock m_lock;
};
