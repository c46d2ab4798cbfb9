// Members of the data container whose work this build does not carry yet: the local recorder,
// and the room-file dispatcher. Each logs what it was asked and does nothing, so the container's
// life cycle is already the real one.
#pragma once

#include "meetingcore/AudioEnergy.h"
#include "meetingcore/ConfLog.h"

#include <cstdint>

class CConfDataContainer;
class IFileListNotify;

class CConfRecorder
{
public:
    void Init(CConfDataContainer*) { ConfLog("CConfRecorder::Init not available.\n"); }
    void Stop() { ConfLog("CConfRecorder::Stop not available.\n"); }
    void Release() { ConfLog("CConfRecorder::Release not available.\n"); }
};

class FileNotifyDispatcher
{
public:
    void Detach() { ConfLog("FileNotifyDispatcher::Detach not available.\n"); }
    // The file-list notification handed to the file component's login; none until the
    // dispatcher exists (the file component then reports nothing through it).
    IFileListNotify* AsFileListNotify() { return nullptr; }
};
