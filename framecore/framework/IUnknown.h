// The root interface of every component: interfaces are reached with QueryInterface and live by
// reference counts; every operation answers a result code instead of throwing.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                                     {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown
{
public:
    // E_POINTER for a null out; E_NOINTERFACE (and a null *out) for an interface not served.
    // A served interface comes with one reference for the caller.
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    // Both answer the new count (at least 1 while the object lives).
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};
