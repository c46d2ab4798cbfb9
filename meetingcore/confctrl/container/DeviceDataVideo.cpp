// The video side of the device-data manager: one video device per camera with its preview,
// their parameters, their publication to the media processor and the camera switch of a
// single-camera client.
#include "meetingcore/confctrl/container/DeviceDataManager.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include "WVideo/IVideoDevice.h"
#include "WVideo/IVideoRenderManager.h"
#include "frameclient/IComponentFactory.h"
#include "wbase/WSysUtil.h"
#include "wmultiavmp/IMultiAVMP.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace {

// Scales the bit-rate limit by 1000 exactly as BuildCapEncParam does, so the media processor and
// the device get the same ceiling: a dwVideoBitrate of 512 becomes 512000.
VideoSourceMaxParam SourceLimits(const RoomConfig& limits)
{
    VideoSourceMaxParam max;
    max.nWidth = static_cast<int32_t>(limits.dwVideoWidth);
    max.nHeight = static_cast<int32_t>(limits.dwVideoHeight);
    max.nFrameRate = static_cast<int32_t>(limits.dwVideoFrameRate);
    max.nBitrate = static_cast<int32_t>(limits.dwVideoBitrate * 1000);
    return max;
}

// The position counts entries from the map's begin() and is not a media id. With two entries,
// position 1 gives the second and position 2 gives null.
template <typename Map>
typename Map::mapped_type AtPosition(const Map& map, uint32_t position)
{
    if (position >= map.size())
        return nullptr;
    auto it = map.begin();
    std::advance(it, position);
    return it->second;
}

} // namespace

// False when there is no configuration object or its read fails; callers must not use config's
// limits then.
bool CDeviceDataManager::ReadLimits(ClientConfig& config) const
{
    return m_container.m_pConfConfig && m_container.m_pConfConfig->ReadClientConfig(config);
}

// Creates one device per pass until the planned number is reached. The first device also serves to
// enumerate the cameras. Its findings stay in m_data, so a later call, even with refresh set, does
// not enumerate again until ReleaseVideoDevices has reset the count.
void CDeviceDataManager::CreateVideoDevices(bool refresh)
{
    IComponentFactory* factory = m_container.m_pComponentFactory;
    ClientConfig product;
    if (!factory || !ReadLimits(product) || !product.config.bEnableVideo)
        return;
    for (uint32_t i = 0;; ++i)
    {
        void* created = nullptr;
        // A failed creation ends the loop but keeps the devices made so far; they are still
        // published below.
        if (FAILED(factory->CreateComponent(CLSID_VideoDevice, IID_IVideoDevice, nullptr, &created)) || !created)
        {
            ConfLog("Create Video Device Component Failed.\n");
            break;
        }
        IVideoDevice* device = static_cast<IVideoDevice*>(created);
        if (m_data.dwVideoDevCount == 0)
        {
            if (refresh)
                device->NotifyCapDeviceChange();
            const int32_t cameras = device->GetCapDevicesCount();
            if (cameras <= 0)
            {
                device->Release();
                break;
            }
            // A single-camera client plans one device however many cameras are present. The
            // descriptions read next still cover the other cameras, because SwitchCamera can only
            // move to a camera that FindCamera finds among them.
            m_data.dwVideoDevCount = product.config.bEnableMultiVideo
                                         ? std::min<uint32_t>(static_cast<uint32_t>(cameras), CDeviceData::kMaxVideoDevices)
                                         : 1;
            m_data.cameraDescs.fill(VideoCapDevInfo{});
            const int32_t described = device->GetCapDeviceInfo(m_data.cameraDescs.data(), CDeviceData::kMaxCameraDescriptions);
            // A negative result counts as no descriptions, and a large one cannot exceed the array
            // that FindCamera and this loop index.
            m_data.dwCameraDescCount =
                static_cast<uint32_t>(std::clamp<int32_t>(described, 0, CDeviceData::kMaxCameraDescriptions));
        }
        // A camera unplugged between the count and the descriptions leaves fewer descriptions
        // than devices: a device without one has no media id.
        if (i >= m_data.dwCameraDescCount)
        {
            device->Release();
            break;
        }
        const int32_t mediaID = m_data.cameraDescs[i].nDevID;
        if (m_data.mapVideoDevice.count(mediaID))
            device->Release(); // a second description of the same camera: the first device keeps it
        else
        {
            // The map takes over the reference that CreateComponent returned; ReleaseVideoDevices
            // gives it back.
            m_data.mapVideoDevice[mediaID] = device;
            ConfLog("Device Data Add VideoDevice ID = %d.\n", mediaID);
            void* render = nullptr;
            // The preview interface is a reference of its own, released separately from the
            // device. A device without one stays usable, so the preview map can be smaller than
            // the device map.
            if (FAILED(device->QueryInterface(IID_IVideoRenderManager, &render)) || !render)
                ConfLog("Query Local VideoRenderManager Interface Failed.\n");
            else
            {
                m_data.mapRenderManager[mediaID] = static_cast<IVideoRenderManager*>(render);
                ConfLog("Device Data Add RenderManager ID = %d.\n", mediaID);
            }
        }
        if (i + 1 >= m_data.dwVideoDevCount)
            break;
    }
    AddVideoDevicesToAVMP();
}

// Does nothing while the container has no media processor, so devices created before it can be
// published by a later call.
void CDeviceDataManager::AddVideoDevicesToAVMP()
{
    for (const auto& [mediaID, device] : m_data.mapVideoDevice)
        AddVideoDeviceToAVMP(mediaID, device);
}

void CDeviceDataManager::AddVideoDeviceToAVMP(int32_t mediaID, IVideoDevice* device)
{
    IMultiAVMP* avmp = m_container.m_pMultiAVMP;
    ClientConfig product;
    if (!avmp || !ReadLimits(product) || !product.config.bEnableVideo)
        return;
    // The limits are set only once the source has been accepted, since they are addressed to that
    // source by its id.
    if (FAILED(avmp->AddSource(MULTIAV_MEDIATYPE_VIDEO, mediaID, device)))
    {
        ConfLog("add video device failed.\n");
        return;
    }
    const VideoSourceMaxParam limits = SourceLimits(product.config);
    avmp->SetVideoSourceMaxParam(static_cast<uint8_t>(mediaID), &limits);
}

// Gives back the preview references first, then stops and releases each device, and only then
// empties the maps that hold the pointers. Pointers handed out by GetVideoDevice or
// GetLocalRenderManager must not be used afterwards.
void CDeviceDataManager::ReleaseVideoDevices()
{
    for (const auto& [mediaID, render] : m_data.mapRenderManager)
    {
        render->Release();
        ConfLog("Device Data Release RenderManager ID = %d.\n", mediaID);
    }
    for (const auto& [mediaID, device] : m_data.mapVideoDevice)
    {
        device->StopCapture();
        device->Release();
        ConfLog("Device Data Release VideoDevice ID = %d.\n", mediaID);
    }
    m_data.mapRenderManager.clear();
    m_data.mapVideoDevice.clear();
    // A zero count is what makes the next CreateVideoDevices enumerate the cameras again.
    m_data.dwVideoDevCount = 0;
    m_data.dwCameraDescCount = 0;
    m_data.cameraDescs.fill(VideoCapDevInfo{});
}

IVideoDevice* CDeviceDataManager::GetVideoDevice(uint32_t position) const
{
    return AtPosition(m_data.mapVideoDevice, position);
}

IVideoRenderManager* CDeviceDataManager::GetLocalRenderManager(uint32_t position) const
{
    return AtPosition(m_data.mapRenderManager, position);
}

void CDeviceDataManager::EnableVideoDevices(bool enable)
{
    for (const auto& entry : m_data.mapVideoDevice)
        entry.second->Enable(enable);
}

// Automatic adjustment is switched on for every camera; only adaptive bandwidth follows the saved
// bAutoAdjust, where any nonzero value counts as on.
void CDeviceDataManager::ApplyVideoLimits(int32_t mediaID, const VideoParam& param)
{
    IMultiAVMP* avmp = m_container.m_pMultiAVMP;
    ClientConfig product;
    if (!avmp || !ReadLimits(product))
        return;
    const uint8_t id = static_cast<uint8_t>(mediaID);
    avmp->EnableAutoAdjust(MULTIAV_MEDIATYPE_VIDEO, id, true);
    avmp->EnableAdaptiveBandwidth(MULTIAV_MEDIATYPE_VIDEO, id, param.bAutoAdjust != 0);
    const VideoSourceMaxParam limits = SourceLimits(product.config);
    avmp->SetVideoSourceMaxParam(id, &limits);
}

// Pushes the saved parameters of a camera to its device without starting capture or touching the
// user's channel. If the limits cannot be read, the record goes out unbounded. The result reflects
// only the device's SetParam; the media processor's limits are applied even when that fails.
bool CDeviceDataManager::SetVideoDeviceParam(int32_t mediaID)
{
    auto it = m_data.mapVideoDevice.find(mediaID);
    IConfConfig* config = m_container.m_pConfConfig;
    if (it == m_data.mapVideoDevice.end() || !config)
        return false;
    VideoParam param;
    config->ReadVideoParam(param, static_cast<uint8_t>(mediaID));
    ClientConfig product;
    const bool haveLimits = ReadLimits(product);
    const Video_CapEnc_Param record = BuildCapEncParam(param, mediaID, haveLimits ? &product.config : nullptr);
    bool result = true;
    if (FAILED(it->second->SetParam(&record)))
    {
        ConfLog("Failed to set video capture device %d's param.\n", record.capParam.nCapDevIndex);
        result = false;
    }
    ApplyVideoLimits(mediaID, param);
    return result;
}

// Applies new parameters to a local camera, starting its capture if the channel has no video yet.
// It needs both a device and a channel for the camera; without either it returns false and saves
// nothing. Past that point the parameters are saved even if the device refuses them, and the
// result tells whether the channel has video at the end.
bool CDeviceDataManager::ApplyVideoParam(VideoParam& param, uint32_t userID)
{
    const int32_t mediaID = param.nCapDevIndex;
    // Only 0 is accepted, and it stands for the local user, whose real id is looked up below.
    if (userID != 0)
    {
        ConfLog("ApplyVideoParam UserID = %ld nIndex = %d Failed.\n", static_cast<long>(userID), param.nCapDevIndex);
        return false;
    }
    IConfConfig* config = m_container.m_pConfConfig;
    if (!config)
        return false;
    CUserManager& users = m_container.m_userManager;
    const uint32_t localID = users.GetLocalUserID();
    RoomUserInfo local;
    const bool haveLocal = users.GetUser(localID, local);
    ClientConfig product;
    const bool haveLimits = ReadLimits(product);
    const Video_CapEnc_Param record = BuildCapEncParam(param, mediaID, haveLimits ? &product.config : nullptr);

    auto it = m_data.mapVideoDevice.find(mediaID);
    VideoChannel channel;
    const uint8_t channelID = static_cast<uint8_t>(mediaID);
    if (it == m_data.mapVideoDevice.end() || !haveLocal || !local.vclMgr.GetChannel(channelID, channel))
        return false;
    IVideoDevice* device = it->second;
    channel.nCapDevIndex = param.nCapDevIndex;
    // Kept to detect a change. If the flag was 1 and SetParam fails, it drops to 0, so the user
    // record is rewritten and the call returns false.
    const uint8_t hadVideo = channel.bHasVideo;
    if (channel.bHasVideo)
    {
        if (FAILED(device->SetParam(&record)))
            channel.bHasVideo = 0;
        ConfLog("Set Video Param,MediaID = %d,DevIndex = %d,InputIndex = %d,   \t\t\tWidth = %d,Height = %d,Codec = "
                "%d,FrameRate = %d,BitRate = %d.\n",
                mediaID, record.capParam.nCapDevIndex, record.capParam.nVideoInputIndex, record.capParam.nWidth,
                record.capParam.nHeight, record.encParam.nEncoderID, record.encParam.nFrameRate,
                record.encParam.nBitRate);
    }
    else if (FAILED(device->StartCapture(&record)))
        ConfLog("Start Video Capture Device %d Failed.\n", record.capParam.nCapDevIndex);
    else
        channel.bHasVideo = 1;
    ApplyVideoLimits(mediaID, param);
    if (channel.bHasVideo != hadVideo)
    {
        local.vclMgr.ModifyChannel(channelID, channel);
        users.ModifyUser(localID, local);
    }
    // Saves the parameters as passed in, not the bounded record. With a width limit of 1280, a
    // requested 1920 is stored as 1920 while the device gets 1280, so the limits must be applied
    // again whenever the saved values are used.
    config->WriteVideoParam(param, channelID);
    UserLastConfigInfo last;
    // Read first so that the fields not set here keep their stored values.
    config->ReadUserLastConfigInfo(last);
    last.dwUserID = localID;
    last.dwRoomID = m_container.m_curRoomInfo.dwRoomID;
    config->WriteUserLastConfigInfo(last);
    return channel.bHasVideo != 0;
}

bool CDeviceDataManager::UpdateVideoParam(VideoParam& param, uint32_t userID)
{
    return ApplyVideoParam(param, userID);
}

// Searches all described cameras, including those without a device. The pointer leads into m_data
// and its content is lost when ReleaseVideoDevices blanks the descriptions.
const VideoCapDevInfo* CDeviceDataManager::FindCamera(int32_t cameraID) const
{
    for (uint32_t i = 0; i < m_data.dwCameraDescCount && i < CDeviceData::kMaxCameraDescriptions; ++i)
        if (m_data.cameraDescs[i].nDevID == cameraID)
            return &m_data.cameraDescs[i];
    return nullptr;
}

bool CDeviceDataManager::ModifyDeviceMap(int32_t cameraID)
{
    return SwitchCamera(cameraID, true);
}

bool CDeviceDataManager::ModifyDefaultDevice(int32_t cameraID)
{
    return SwitchCamera(cameraID, false);
}

// Moves the existing device object and its preview to another camera instead of creating new ones.
// It refuses an unknown camera, the camera already in use, a multi-camera client and an empty
// device map. The user's channel is changed first, then the maps, the device and the media
// processor.
bool CDeviceDataManager::SwitchCamera(int32_t cameraID, bool tellRoom)
{
    const VideoCapDevInfo* camera = FindCamera(cameraID);
    ClientConfig product;
    if (!camera || !ReadLimits(product) || product.config.bEnableMultiVideo || m_data.mapVideoDevice.empty())
        return false;
    const int32_t oldID = m_data.mapVideoDevice.begin()->first;
    IVideoDevice* device = m_data.mapVideoDevice.begin()->second;
    if (cameraID == oldID)
        return false;
    CUserManager& users = m_container.m_userManager;
    const uint32_t localID = users.GetLocalUserID();
    RoomUserInfo local;
    if (!users.GetUser(localID, local))
        return false;
    const uint8_t oldChannelID = static_cast<uint8_t>(oldID);
    const uint8_t newChannelID = static_cast<uint8_t>(cameraID);
    VideoChannel channel;
    // Without a stored channel a fresh one takes the old id, so the first room message still
    // refers to the old camera.
    if (!local.vclMgr.GetChannel(oldChannelID, channel))
        channel.bID = oldChannelID;
    CConfMsgProcessor& writer = m_container.m_confMsgProcessor;
    if (tellRoom)
    {
        // These messages must go out before channel.bID changes. channel.bState itself is left
        // alone and is sent again under the new id: a state of 2 gives 0 for the old id and later
        // 2 for the new.
        if (channel.bState != 0)
            writer.WriteUserVideoState(localID, oldChannelID, 0);
        channel.nOperation = 3;
        writer.WriteUserVideoInfo(localID, channel);
    }
    channel.bID = newChannelID;
    channel.bHasVideo = 1;
    channel.nOperation = 1;
    // The device fills the name; it need not end inside the record.
    const size_t nameLength = wcsnlen(camera->szName, sizeof(camera->szName) / sizeof(camera->szName[0]));
    channel.strName = WBASELIB::WideToUtf8(std::wstring(camera->szName, nameLength).c_str());
    if (tellRoom)
        writer.WriteUserVideoInfo(localID, channel);
    else
    {
        channel.bState = 0;
        channel.bRecvVideo = 0;
    }
    // The channel's id has changed, so the old entry is removed and a new one added rather than
    // modified in place.
    local.vclMgr.RemoveChannel(oldChannelID);
    local.vclMgr.AddChannel(channel);
    if (tellRoom)
        writer.WriteUserVideoState(localID, newChannelID, channel.bState);
    users.ModifyUser(localID, local);
    // In group-room mode the main user manager has its own record of the local user; only the
    // channel list is copied, leaving its other fields as they are.
    if (m_container.m_bGroupRoomMode)
    {
        RoomUserInfo mainLocal;
        if (m_container.m_mainUserManager.GetUser(localID, mainLocal))
        {
            mainLocal.vclMgr = local.vclMgr;
            m_container.m_mainUserManager.ModifyUser(localID, mainLocal);
        }
    }

    // Looked up before the maps are cleared. Both pointers move to the new key with their
    // references, so nothing is released or added here.
    IVideoRenderManager* render = nullptr;
    if (auto it = m_data.mapRenderManager.find(oldID); it != m_data.mapRenderManager.end())
        render = it->second;
    m_data.mapVideoDevice.clear();
    m_data.mapRenderManager.clear();
    m_data.mapVideoDevice[cameraID] = device;
    if (render)
        m_data.mapRenderManager[cameraID] = render;

    // The device's current size, rates and encoder settings carry over; only the camera index is
    // replaced, and capture is stopped before the record is set.
    Video_CapEnc_Param record;
    device->GetParam(&record);
    record.capParam.nCapDevIndex = cameraID;
    device->StopCapture();
    device->SetParam(&record);

    if (IMultiAVMP* avmp = m_container.m_pMultiAVMP)
    {
        // The same device object is registered under a new id, so its old entry goes first. The
        // helper used when telling the room also sets the source limits and requires video to be
        // enabled; the direct call does neither.
        avmp->RemoveSource(MULTIAV_MEDIATYPE_VIDEO, oldID);
        if (tellRoom)
            AddVideoDeviceToAVMP(cameraID, device);
        else
            avmp->AddSource(MULTIAV_MEDIATYPE_VIDEO, cameraID, device);
    }
    return true;
}
