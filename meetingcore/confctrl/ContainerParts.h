// Members of the data container whose work this build does not carry yet: the device-data
// manager and the room-file dispatcher. Each logs what it was asked and does nothing, so the
// container's life cycle is already the real one.
#pragma once

#include "meetingcore/AudioEnergy.h"
#include "meetingcore/ConfRecorder.h"
#include "meetingcore/ConfLog.h"

class CDeviceDataManager
{
public:
    void ReleaseDevices() { ConfLog("CDeviceDataManager::ReleaseDevices not available.\n"); }
};

class FileNotifyDispatcher
{
public:
    void Detach() { ConfLog("FileNotifyDispatcher::Detach not available.\n"); }
};
