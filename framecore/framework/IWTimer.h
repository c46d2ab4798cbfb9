// A timer sink: the timer allocator calls it for a timer whose target has notify mode 4.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>

class IWTimer
{
public:
    // Runs on the timer thread. S_OK keeps the timer; any other value ends it.
    virtual HRESULT OnTimer(uint32_t timerId) = 0;

protected:
    ~IWTimer() = default;
};
