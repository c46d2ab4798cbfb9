// A private-talk change as it arrived, before it waits its turn: who changed whose state, with
// which partner, to which state.
#pragma once

#include <cstdint>

struct PrivateTalkEntry
{
    uint32_t operatorID = 0;
    uint32_t userID = 0;
    uint32_t partnerID = 0;
    uint32_t state = 0;
};
