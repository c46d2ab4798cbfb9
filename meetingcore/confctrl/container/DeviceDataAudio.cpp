// The audio side of the device-data manager: the audio device, its names, its start with the
// saved devices, the user's audio parameters and the playback of remote participants.
#include "meetingcore/confctrl/container/DeviceDataManager.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include "WAVDevice/IAudioDevice.h"
#include "frameclient/IComponentFactory.h"
#include "wbase/WSysUtil.h"
#include "wmultiavmp/IMultiAVMP.h"

namespace {

// Index that stands for the default device: MatchDevice asks for its name and stores it when no
// particular device is chosen or found.
constexpr uint32_t kDefaultAudioDevice = 255;
// In wide characters, with the terminator included.
constexpr uint32_t kNameCapacity = 256;

// Parameter ids for the device's SetParam. The numbers are written out because they are not
// continuous: 4101 is not among them.
enum : uint32_t
{
    AUDIO_PARAM_AEC = 4097,
    AUDIO_PARAM_ANS = 4098,
    AUDIO_PARAM_VAD = 4099,
    AUDIO_PARAM_AGC = 4100,
    AUDIO_PARAM_ENCODER = 4102,
    AUDIO_PARAM_CAP_VOLUME_AUTO = 4103,
};

// What ApplyAudioParam leaves in the container's m_nLastErrorCode when a side does not start. The
// container sets the code to 0 before the call.
enum : uint32_t
{
    LAST_ERROR_CAPTURE_START = 256,
    LAST_ERROR_PLAY_START = 257,
};

} // namespace

// Does nothing if the limits cannot be read, audio is off or a device exists, so it can be called
// repeatedly. The device is only created here; StartAudioDevices starts it.
void CDeviceDataManager::CreateAudioDevice()
{
    ClientConfig product;
    if (!ReadLimits(product) || !product.config.bEnableAudio || m_data.pAudioDevice)
        return;
    ConfLog("Creating audio device.\n");
    void* device = nullptr;
    IComponentFactory* factory = m_container.m_pComponentFactory;
    if (!factory || FAILED(factory->CreateComponent(CLSID_AudioDevice, IID_IAudioDevice, nullptr, &device)) || !device)
    {
        ConfLog("Create Audio Device Component Failed.\n");
        return;
    }
    m_data.pAudioDevice = static_cast<IAudioDevice*>(device);
}

void CDeviceDataManager::ReleaseAudioDevice()
{
    if (!m_data.pAudioDevice)
        return;
    m_data.pAudioDevice->StopAudioDevice();
    m_data.pAudioDevice->Release();
    m_data.pAudioDevice = nullptr;
    ConfLog("Release audio device.\n");
}

// On failure name keeps its old content: InitAudioDevName gets an empty entry that way, and
// ApplyAudioParam keeps the name it had. Only S_OK counts, so another success code such as S_FALSE
// is a failure too.
bool CDeviceDataManager::ReadDeviceName(bool playback, int32_t index, std::string& name) const
{
    IAudioDevice* device = m_data.pAudioDevice;
    if (!device)
        return false;
    wchar_t buffer[kNameCapacity] = {};
    const uint32_t at = static_cast<uint32_t>(index);
    const HRESULT hr = playback ? device->GetPlayDeviceInfo(at, buffer, kNameCapacity)
                                : device->GetCapDeviceInfo(at, buffer, kNameCapacity);
    if (hr != S_OK)
        return false;
    // Ends the text even if the device filled the whole buffer.
    buffer[kNameCapacity - 1] = L'\0';
    name = WBASELIB::WideToUtf8(buffer);
    return true;
}

// Rebuilds both name lists from scratch. Without a device they end up empty and do not keep old
// names.
void CDeviceDataManager::InitAudioDevName()
{
    m_data.lsCapDevName.clear();
    m_data.lsPlayDevName.clear();
    IAudioDevice* device = m_data.pAudioDevice;
    if (!device)
        return;
    for (bool playback : {false, true})
    {
        std::vector<std::string>& names = playback ? m_data.lsPlayDevName : m_data.lsCapDevName;
        const int32_t count = playback ? device->GetPlayDevicesCount() : device->GetCapDevicesCount();
        for (int32_t i = 0; i < count; ++i)
        {
            std::string name;
            // A device whose name cannot be read keeps its place, so positions stay indexes.
            ReadDeviceName(playback, i, name);
            names.push_back(std::move(name));
        }
    }
}

// Finds the index for a saved name. With devices "Built-in" and "USB Mic", a saved "USB Mic" gives
// index 1; once it is unplugged the index becomes 255 and the saved name that of the default
// device. The caller must make sure that a device object exists, since the counts are read from it
// untested.
void CDeviceDataManager::MatchDevice(AudioParam& param, bool playback)
{
    int32_t& index = playback ? param.nPlayDevIndex : param.nCapDevIndex;
    std::string& saved = playback ? param.strLastPlayDevName : param.strLastCapDevName;
    index = kDefaultAudioDevice;
    std::string defaultName;
    ReadDeviceName(playback, kDefaultAudioDevice, defaultName);
    IAudioDevice* device = m_data.pAudioDevice;
    const int32_t count = playback ? device->GetPlayDevicesCount() : device->GetCapDevicesCount();
    // A saved name equal to the default's keeps index 255, so the choice goes on following the
    // default device instead of being tied to a position.
    if (!saved.empty() && saved != defaultName && count > 0)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            std::string name;
            if (ReadDeviceName(playback, i, name) && name == saved)
            {
                index = i;
                return;
            }
        }
    }
    saved = defaultName;
}

// The saved name decides and the index is derived from it, because positions can shift when
// devices are plugged in or removed. The result is written back for StartAudioDevice, which reads
// the configuration anew.
void CDeviceDataManager::SyncAudioDeviceIndexes()
{
    IConfConfig* config = m_container.m_pConfConfig;
    // Without a device there is nothing to match against: the saved names stay as they are.
    if (!config || !m_data.pAudioDevice)
        return;
    AudioParam param;
    config->ReadAudioParam(param);
    MatchDevice(param, true);
    MatchDevice(param, false);
    config->WriteAudioParam(param);
}

// The indexes have to be matched first; otherwise the start would use positions from an earlier
// device list.
bool CDeviceDataManager::StartAudioDevices()
{
    SyncAudioDeviceIndexes();
    return StartAudioDevice();
}

bool CDeviceDataManager::StartAudioDevice()
{
    AudioParam param;
    if (m_container.m_pConfConfig)
        m_container.m_pConfConfig->ReadAudioParam(param);
    // A missing device is turned into E_FAIL, so it takes the same path as a failed start.
    const HRESULT hr = m_data.pAudioDevice ? m_data.pAudioDevice->StartAudioDevice(
                                                 static_cast<uint32_t>(param.nCapDevIndex),
                                                 static_cast<uint32_t>(param.nPlayDevIndex))
                                           : E_FAIL;
    if (FAILED(hr))
    {
        ConfLog("Start Audio Device Failed,CapDev = %d,PlayDev = %d.\n", param.nCapDevIndex, param.nPlayDevIndex);
        return false;
    }
    // Volumes, mutes and processing options are applied only after a successful start.
    ApplyAudioParamToDevice(param);
    return true;
}

// Serves both the start and a change by the user. The media processor's automatic adjustment is
// set even when there is no audio device.
void CDeviceDataManager::ApplyAudioParamToDevice(const AudioParam& param)
{
    if (IAudioDevice* device = m_data.pAudioDevice)
    {
        device->SetAudioEngine(static_cast<uint32_t>(param.bAudioEngine));
        device->SetCapInputType(static_cast<uint32_t>(param.nCapInput));
        device->SetCapVolume(param.nCapVolume);
        device->SetPlayVolume(param.nPlayVolume);
        // A volume of 0 also mutes that side, and any other value lifts the mute again.
        device->SetCapMute(param.nCapVolume == 0);
        device->SetPlayMute(param.nPlayVolume == 0);
        const std::pair<uint32_t, int32_t> values[] = {{AUDIO_PARAM_AEC, param.nAEC},
                                                       {AUDIO_PARAM_ANS, param.nANS},
                                                       {AUDIO_PARAM_VAD, param.nVAD},
                                                       {AUDIO_PARAM_AGC, param.nAGC},
                                                       {AUDIO_PARAM_ENCODER, param.nEncoderID}};
        for (const auto& [id, value] : values)
            device->SetParam(id, &value, sizeof(value));
        // Kept out of the table above because it is passed with the size of its own type.
        device->SetParam(AUDIO_PARAM_CAP_VOLUME_AUTO, &param.bCapVolumeAutoAdjust, sizeof(param.bCapVolumeAutoAdjust));
    }
    if (IMultiAVMP* avmp = m_container.m_pMultiAVMP)
        avmp->EnableAutoAdjust(MULTIAV_MEDIATYPE_AUDIO, 0, param.bAutoAdjust != 0);
}

// Compares the wanted parameters with the saved ones and restarts only the side whose device
// changed. param is completed in place with the names and indexes used, and then saved. The result
// is whether the local user has audio; a failed start shows only in m_nLastErrorCode.
bool CDeviceDataManager::ApplyAudioParam(AudioParam& param, uint32_t userID)
{
    IConfConfig* config = m_container.m_pConfConfig;
    if (!config)
        return false;
    AudioParam saved;
    config->ReadAudioParam(saved);
    CUserManager& users = m_container.m_userManager;
    const uint32_t localID = users.GetLocalUserID();
    RoomUserInfo local;
    const bool haveLocal = users.GetUser(localID, local);
    IAudioDevice* device = m_data.pAudioDevice;

    // For a nonzero userID a negative index means "keep the saved device". With 2 saved and -1
    // given, the index becomes 2, nothing differs below and playback is not interrupted. With
    // userID 0 the index is taken as given.
    if (userID != 0 && param.nPlayDevIndex < 0)
    {
        param.nPlayDevIndex = saved.nPlayDevIndex;
        param.strLastPlayDevName = saved.strLastPlayDevName;
    }
    std::string name;
    if (ReadDeviceName(true, param.nPlayDevIndex, name))
        param.strLastPlayDevName = name;
    // The name is compared as well as the index, since another device may now sit at the same
    // position.
    if (device && (param.strLastPlayDevName != saved.strLastPlayDevName || param.nPlayDevIndex != saved.nPlayDevIndex))
    {
        device->StopPlay();
        if (FAILED(device->StartPlay(static_cast<uint32_t>(param.nPlayDevIndex))))
        {
            ConfLog("Start Audio Play Device %d Failed.\n", param.nPlayDevIndex);
            m_container.m_nLastErrorCode = LAST_ERROR_PLAY_START;
        }
    }

    if (userID != 0 && param.nCapDevIndex < 0)
    {
        param.nCapDevIndex = saved.nCapDevIndex;
        param.strLastCapDevName = saved.strLastCapDevName;
    }
    const bool hasAudio = haveLocal && local.audioChannel.bHasAudio;
    // Capture is restarted only while the local user has audio. Otherwise the new choice is just
    // saved.
    if (hasAudio)
    {
        if (ReadDeviceName(false, param.nCapDevIndex, name))
            param.strLastCapDevName = name;
        if (device && (param.strLastCapDevName != saved.strLastCapDevName || param.nCapDevIndex != saved.nCapDevIndex))
        {
            device->StopCapture();
            if (FAILED(device->StartCapture(static_cast<uint32_t>(param.nCapDevIndex))))
            {
                ConfLog("Start Audio Capture Device %d Failed.\n", param.nCapDevIndex);
                m_container.m_nLastErrorCode = LAST_ERROR_CAPTURE_START;
            }
            local.audioChannel.nCapDevIndex = param.nCapDevIndex;
            users.ModifyUser(localID, local);
            // The operation code goes into a copy, so the message carries it while the user list
            // keeps its own value.
            AudioChannel channel = local.audioChannel;
            channel.nOperation = 2;
            m_container.m_confMsgProcessor.WriteUserAudioInfo(localID, channel);
        }
    }
    ApplyAudioParamToDevice(param);
    // Comes last because these values are what the next call compares with.
    config->WriteAudioParam(param);
    return hasAudio;
}

// Gives the participant a playback source on the audio device and has the media processor deliver
// the stream to it. A listed user's source id is kept in the user list; the mixer, which has no
// entry there, keeps its own in mixerSourceID. Returns 0 if nothing was started, as for the local
// user.
uint32_t CDeviceDataManager::StartRecvUserAudio(uint32_t userID, uint32_t& mixerSourceID)
{
    IMultiAVMP* avmp = m_container.m_pMultiAVMP;
    IAudioDevice* device = m_data.pAudioDevice;
    CUserManager& users = m_container.m_userManager;
    if (!avmp || !device || userID == users.GetLocalUserID())
        return 0;
    uint32_t sourceID = 0;
    RoomUserInfo user;
    int32_t mixer = 0;
    if (users.GetUser(userID, user))
    {
        sourceID = device->AddSource(1, nullptr);
        user.audioChannel.dwSourceID = sourceID;
        users.ModifyUser(userID, user);
    }
    else if (SUCCEEDED(avmp->GetMixerUserID(&mixer)) && static_cast<uint32_t>(mixer) == userID && mixerSourceID == 0)
    {
        // Reached only while mixerSourceID is 0, so the mixer never gets a second source beside a
        // running one.
        sourceID = device->AddSource(1, nullptr);
        mixerSourceID = sourceID;
    }
    if (m_container.m_pAudioEnergy)
    {
        // The detector samples the user's playback source.
        RoomUserInfo listed;
        users.GetUser(userID, listed);
        // The mixer is not in the list and leaves this record at its defaults, so the id and the
        // source are filled in by hand for both cases.
        listed.dwUserID = userID;
        listed.audioChannel.dwSourceID = sourceID;
        m_container.m_pAudioEnergy->AddUser(listed);
    }
    // A source id of 0 means that there is nowhere to play the stream, so none is requested.
    if (sourceID != 0)
        avmp->StartRecvMedia(userID, MULTIAV_MEDIATYPE_AUDIO, 0, static_cast<int32_t>(sourceID));
    return sourceID;
}

// Undoes StartRecvUserAudio and returns the id of the source it removed, or 0 if there was none.
// The energy detector drops the user first, before the source it samples goes, and does so even
// without a processor or a device.
uint32_t CDeviceDataManager::StopRecvUserAudio(uint32_t userID, uint32_t& mixerSourceID)
{
    if (m_container.m_pAudioEnergy)
        m_container.m_pAudioEnergy->RemoveUser(userID);
    IMultiAVMP* avmp = m_container.m_pMultiAVMP;
    IAudioDevice* device = m_data.pAudioDevice;
    CUserManager& users = m_container.m_userManager;
    if (!avmp || !device || userID == users.GetLocalUserID())
        return 0;
    RoomUserInfo user;
    if (users.GetUser(userID, user) && user.audioChannel.dwSourceID != 0)
    {
        const uint32_t old = user.audioChannel.dwSourceID;
        device->RemoveSource(old);
        // Without this the list would keep the id of a removed source, and a second stop would try
        // to remove it again.
        users.ClearAudioSource(userID);
        avmp->StopRecvMedia(userID, MULTIAV_MEDIATYPE_AUDIO, 0);
        return old;
    }
    int32_t mixer = 0;
    if (mixerSourceID != 0 && SUCCEEDED(avmp->GetMixerUserID(&mixer)) && static_cast<uint32_t>(mixer) == userID)
    {
        // Saved for the return value, since mixerSourceID is reset below; that reset is what
        // allows the mixer to be started again.
        const uint32_t old = mixerSourceID;
        device->RemoveSource(old);
        mixerSourceID = 0;
        avmp->StopRecvMedia(userID, MULTIAV_MEDIATYPE_AUDIO, 0);
        return old;
    }
    return 0;
}
