// The addresses under which this client can be reached: the local IPv4 addresses followed by
// the configured ones. Lists are written as entries each followed by ";".
#pragma once

#include "framework/IUnknown.h"

#include <cstdint>

// Modes of SetIPList and SetAddr.
enum : int32_t
{
    ADDRCONFIG_MODE_ADD = 1,
    ADDRCONFIG_MODE_REMOVE = 2,
    ADDRCONFIG_MODE_REPLACE = 3,
};

// {bd2adab4-34e7-4ebb-b4ea-5ad2cf4129aa}
inline constexpr IID IID_IIPConfig = {
    0xBD2ADAB4, 0x34E7, 0x4EBB, {0xB4, 0xEA, 0x5A, 0xD2, 0xCF, 0x41, 0x29, 0xAA}};
// {09399b94-a7e9-4659-aa64-40bb81cda637}
inline constexpr IID IID_IAddrConfig = {
    0x09399B94, 0xA7E9, 0x4659, {0xAA, 0x64, 0x40, 0xBB, 0x81, 0xCD, 0xA6, 0x37}};

class IIPConfig : public IUnknown
{
public:
    // list: addresses separated by ";". An address is a dotted IPv4 address or any text with
    // a "."; others are dropped. E_INVALIDARG when none is left or the mode is unknown.
    virtual HRESULT SetIPList(const char* list, int32_t mode) = 0;
    // Local addresses (read afresh), then configured ones without ports. Entries that do not
    // fit the capacity are left out; the text always fits, terminator included.
    virtual HRESULT GetIPList(char* buffer, uint32_t capacity) = 0;

protected:
    ~IIPConfig() = default;
};

class IAddrConfig : public IUnknown
{
public:
    virtual HRESULT SetIPList(const char* list, int32_t mode) = 0;
    virtual HRESULT GetIPList(char* buffer, uint32_t capacity) = 0;
    // port 0 means none. Add mode gives an address already configured the new port in place.
    virtual HRESULT SetAddr(const char* address, uint32_t port, int32_t mode) = 0;
    // As GetIPList, with "address:port" for configured entries that have a port.
    virtual HRESULT GetAddrList(char* buffer, uint32_t capacity) = 0;

protected:
    ~IAddrConfig() = default;
};
