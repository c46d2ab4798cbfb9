// A member of the data container whose work this build does not carry yet: the room-file
// dispatcher. It logs what it was asked and does nothing, so the
// container's life cycle is already the real one.
#pragma once

#include "meetingcore/AudioEnergy.h"
#include "meetingcore/ConfRecorder.h"
#include "meetingcore/ConfLog.h"

#include <cstdint>

class IFileListNotify;

class FileNotifyDispatcher
{
public:
    void Detach() { ConfLog("FileNotifyDispatcher::Detach not available.\n"); }
    // The file-list notification handed to the file component's login; none until the
    // dispatcher exists (the file component then reports nothing through it).
    IFileListNotify* AsFileListNotify() { return nullptr; }
};
