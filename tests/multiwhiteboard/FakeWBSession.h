// A session manager that records what is sent and, while full, answers as a session whose send
// window is full (nothing queued; a send-ready event would follow).
#pragma once

#include "fakes/NullSessionManager.h"
#include "sessionmanager/sessiondefine.h"

#include <cstdint>
#include <vector>

namespace wbtest {

class FakeWBSession : public NullSessionManager
{
public:
    std::vector<std::vector<uint8_t>> sent;
    size_t attempts = 0;
    bool full = false;
    HRESULT failWith = S_OK; // any other refusal, while set

    HRESULT SendData(uint16_t, const uint8_t* data, int32_t length) override
    {
        ++attempts;
        if (full)
            return SESSION_E_PENDING;
        if (failWith != S_OK)
            return failWith;
        sent.emplace_back(data, data + length);
        return S_OK;
    }
};

} // namespace wbtest
