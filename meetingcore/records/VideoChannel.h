// One camera of a participant: a video channel with a one-byte id, and a participant's
// channels in id order, as the conference commands and their readers pass them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct VideoChannel
{
    int32_t nCapDevIndex = 0;
    int32_t nOperation = 0; // of a push: 1 add, 2 modify, 3 remove
    uint8_t bID = 0;
    uint8_t bState = 0; // 2 = STATE_DONE (sending)
    uint8_t bHasVideo = 0;
    uint8_t bRecvVideo = 0;
    std::string strName;
};

using VideoChannelMap = std::map<int32_t, VideoChannel>;
