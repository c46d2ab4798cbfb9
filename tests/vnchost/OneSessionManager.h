// A session manager that hands out one session (id 7) and keeps what is sent on it, the options
// set and its close; no event ever arrives. For the host's own calls around a session.
#pragma once

#include "WVncMP/VncMPDoubles.h"
#include "sessionmanager/isessionmanager.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vnchost
{

class OneSessionManager : public vncmptest::ScriptedShareSession
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_ISessionManager2 ? static_cast<ISessionManager2*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint16_t CreateSession(const char*, int32_t type, uint16_t, const WBASE_NOTIFY*) override
    {
        sessionType = type;
        return 7;
    }
    HRESULT SetSessionOption(uint16_t, int32_t option, const void* value, int32_t length) override
    {
        if (length == 4)
            options.emplace_back(option, *static_cast<const int32_t*>(value));
        return S_OK;
    }
    HRESULT CloseSession(uint16_t session) override
    {
        closed.push_back(session);
        return S_OK;
    }
    int32_t sessionType = -1;
    std::vector<std::pair<int32_t, int32_t>> options;
    std::vector<uint16_t> closed;
};

} // namespace vnchost
