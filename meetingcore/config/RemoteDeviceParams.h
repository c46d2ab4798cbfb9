// Another participant's device settings, asked for and set remotely over the user-to-user
// relay. They embed the local device records.
#pragma once

#include "meetingcore/config/DeviceParams.h"

#include <cstdint>
#include <list>
#include <string>

struct RemoteAudioParam
{
    AudioParam param;
    std::list<std::wstring> lsPlayDevice;
    std::list<std::wstring> lsCapDevice;
};

struct RemoteVideoParamItem
{
    VideoParam param;
    std::wstring szCapDevice;
    std::list<std::wstring> lsInput;
};

struct RemoteVideoParam
{
    int32_t nMaxVideoWidth = 0;
    int32_t nMaxVideoHeight = 0;
    int32_t nMaxQuality = 0;
    int32_t nMaxBitrate = 0;
    int32_t nMaxFrameRate = 0;
    int32_t nIndexCur = 0; // an index into lsVideoParam, from the peer: check before use
    uint8_t bEnableQos = 0;
    std::list<RemoteVideoParamItem> lsVideoParam;
};

struct RemoteCameraParam
{
    int32_t nMediaID = 0;
    std::wstring strName;
    CameraParam param;
};
