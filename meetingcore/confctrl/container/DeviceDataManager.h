// The meeting's local capture and playback devices: creates and releases them for the data
// container, starts audio and applies the user's audio and video parameters, publishes the
// cameras to the media processor, switches the camera of a single-camera client and plays the
// audio of remote participants. Main thread only; it reads the container's members directly.
#pragma once

#include "meetingcore/config/DeviceParams.h"
#include "meetingcore/confctrl/container/DeviceData.h"

#include "WVideo/VideoCapEncParam.h"

#include <cstdint>

class CConfDataContainer;
struct ClientConfig;
struct RoomConfig;

// Fills the device record from the saved parameters of a camera and, with the product's limits,
// bounds size, bit rate and frame rate (keeping the encoder's and key-frame interval's ratios
// to the capture rate).
Video_CapEnc_Param BuildCapEncParam(const VideoParam& param, int32_t mediaID, const RoomConfig* limits);

class CDeviceDataManager
{
public:
    explicit CDeviceDataManager(CConfDataContainer& container) : m_container(container) {}
    CDeviceDataManager(const CDeviceDataManager&) = delete;
    CDeviceDataManager& operator=(const CDeviceDataManager&) = delete;

    const CDeviceData& Data() const { return m_data; }

    // Audio.
    void CreateAudioDevice();
    void ReleaseAudioDevice();
    IAudioDevice* GetAudioDevice() const { return m_data.pAudioDevice; }
    // Refills both name lists: every capture, then every playback device.
    void InitAudioDevName();
    bool StartAudioDevices();
    // Matches the saved device names to the present devices and saves the result.
    void SyncAudioDeviceIndexes();
    // Sets the container's last error code on a failed start (256 capture, 257 playback).
    bool ApplyAudioParam(AudioParam& param, uint32_t userID);
    // The playback source of a participant or of the media mixer; 0 when none.
    uint32_t StartRecvUserAudio(uint32_t userID, uint32_t& mixerSourceID);
    uint32_t StopRecvUserAudio(uint32_t userID, uint32_t& mixerSourceID);

    // Video.
    void CreateVideoDevices(bool refresh);
    void AddVideoDevicesToAVMP();
    void ReleaseVideoDevices();
    uint32_t GetVideoDeviceCount() const { return static_cast<uint32_t>(m_data.mapVideoDevice.size()); }
    IVideoDevice* GetVideoDevice(uint32_t position) const;
    IVideoRenderManager* GetLocalRenderManager(uint32_t position) const;
    bool SetVideoDeviceParam(int32_t mediaID);
    bool ApplyVideoParam(VideoParam& param, uint32_t userID);
    bool UpdateVideoParam(VideoParam& param, uint32_t userID);
    void EnableVideoDevices(bool enable);
    // Moves the one video device to another camera and tells the room.
    bool ModifyDeviceMap(int32_t cameraID);
    // The same without telling the room.
    bool ModifyDefaultDevice(int32_t cameraID);

private:
    void MatchDevice(AudioParam& param, bool playback);
    bool StartAudioDevice();
    void ApplyAudioParamToDevice(const AudioParam& param);
    bool ReadDeviceName(bool playback, int32_t index, std::string& name) const;
    void AddVideoDeviceToAVMP(int32_t mediaID, IVideoDevice* device);
    void ApplyVideoLimits(int32_t mediaID, const VideoParam& param);
    bool ReadLimits(ClientConfig& config) const;
    const VideoCapDevInfo* FindCamera(int32_t cameraID) const;
    bool SwitchCamera(int32_t cameraID, bool tellRoom);

    CConfDataContainer& m_container;
    CDeviceData m_data;
};
