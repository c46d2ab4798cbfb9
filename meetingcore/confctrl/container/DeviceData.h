// The store of the meeting's local devices: the audio device with the device names, and one
// video device per camera with its local preview render manager, keyed by the camera's id
// (the media id of its stream).
#pragma once

#include "WVideo/VideoCapDevInfo.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IAudioDevice;
class IVideoDevice;
class IVideoRenderManager;

struct CDeviceData
{
    static constexpr uint32_t kMaxCameraDescriptions = 12;
    static constexpr uint32_t kMaxVideoDevices = 6;

    IAudioDevice* pAudioDevice = nullptr;
    std::vector<std::string> lsCapDevName;  // UTF-8, device order
    std::vector<std::string> lsPlayDevName; // UTF-8, device order
    // Devices to create: the camera count, at most six, one without multi-video.
    uint32_t dwVideoDevCount = 0;
    uint32_t dwCameraDescCount = 0;
    std::map<int32_t, IVideoDevice*> mapVideoDevice;
    std::array<VideoCapDevInfo, kMaxCameraDescriptions> cameraDescs{};
    std::map<int32_t, IVideoRenderManager*> mapRenderManager;
};
