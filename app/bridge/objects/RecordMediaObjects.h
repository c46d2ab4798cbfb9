// One participant's media stream and where its video stands in a recorded picture, and the
// older, smaller window-state form that names the video shown full screen.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <memory>

struct RecordMediaItemObj : ValueObject
{
    quint64 dwUserID = 0;
    quint8 bMediaID = 0;
};

struct RecordVideoItemPosObj : ValueObject
{
    quint64 dwUserID = 0;
    quint8 bMediaID = 0;
    quint8 bPos = 0;
};

struct RoomWndStateObj1 : ValueObject
{
    quint8 bMode = 2;
    quint8 bFull = 0;
    quint8 bDataActive = 1;
    quint8 bVideoRelayID = 1;
    std::shared_ptr<RecordMediaItemObj> fullVideoMedia = std::make_shared<RecordMediaItemObj>();

    // This state into the given one (into its own fullVideoMedia); the receiver stays as it
    // was. Nothing for a null state.
    void copyTo(const std::shared_ptr<RoomWndStateObj1>& state) const;
    bool isEqualTo(const std::shared_ptr<RoomWndStateObj1>& state) const;
};
