// Members of the data container whose work this build does not carry yet: the local recorder,
<<<<<<< HEAD
// the device-data manager and the room-file dispatcher. Each
// logs what it was asked and does nothing, so the container's life cycle is already the real one.
=======
// the loudest-speaker detector and the room-file dispatcher. Each logs what it was asked and
// does nothing, so the container's life cycle is already the real one.
>>>>>>> issue-34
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

<<<<<<< HEAD
class CDeviceDataManager
{
public:
    void ReleaseDevices() { ConfLog("CDeviceDataManager::ReleaseDevices not available.\n"); }
=======
class AudioEnergy
{
public:
    void Reset() { ConfLog("AudioEnergy::Reset not available.\n"); }
    void AddUser(uint32_t userID) { ConfLog("AudioEnergy::AddUser %u not available.\n", userID); }
    void RemoveUser(uint32_t userID) { ConfLog("AudioEnergy::RemoveUser %u not available.\n", userID); }
>>>>>>> issue-34
};

class FileNotifyDispatcher
{
public:
    void Detach() { ConfLog("FileNotifyDispatcher::Detach not available.\n"); }
    // The file-list notification handed to the file component's login; none until the
    // dispatcher exists (the file component then reports nothing through it).
    IFileListNotify* AsFileListNotify() { return nullptr; }
};
