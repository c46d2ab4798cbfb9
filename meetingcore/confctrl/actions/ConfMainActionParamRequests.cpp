// Other participants' requests for the local devices' parameters, answered at once from the
// stored settings and the devices' names; the window is not involved.
#include "meetingcore/confctrl/actions/ConfMainAction.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/config/VideoParamUtil.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include "WAVDevice/IAudioDevice.h"
#include "WVideo/IVideoDevice.h"

#include <algorithm>

namespace {

// Counted in characters, not bytes. ReadName overwrites the last one with the terminator, so a
// name keeps at most 255 characters.
constexpr uint32_t kNameChars = 256;
constexpr int32_t kMaxVideoChannels = 6;

// A device name read into a bounded buffer; a device that leaves it unterminated is cut.
template <typename Read>
std::wstring ReadName(Read read)
{
    wchar_t name[kNameChars] = {};
    // A failed read gives an empty name instead of skipping the device. The callers still add an
    // entry, so positions in their lists keep matching the device indices.
    if (FAILED(read(name, kNameChars)))
        return {};
    name[kNameChars - 1] = L'\0';
    return name;
}

} // namespace

// Sends nothing when there is no audio device. Without a configuration the answer still goes out,
// with the device names and the parameters a new RemoteAudioParam starts with.
void CConfMainAction::OnAudioParamReq(uint32_t src, uint32_t dst)
{
    IAudioDevice* device = m_container->GetAudioDevice();
    if (!device)
        return;
    RemoteAudioParam reply;
    if (m_container->m_pConfConfig)
        m_container->m_pConfConfig->ReadAudioParam(reply.param);
    for (int32_t i = 0; i < device->GetCapDevicesCount(); ++i)
        reply.lsCapDevice.push_back(ReadName([&](wchar_t* name, uint32_t size) {
            return device->GetCapDeviceInfo(static_cast<uint32_t>(i), name, size);
        }));
    for (int32_t i = 0; i < device->GetPlayDevicesCount(); ++i)
        reply.lsPlayDevice.push_back(ReadName([&](wchar_t* name, uint32_t size) {
            return device->GetPlayDeviceInfo(static_cast<uint32_t>(i), name, size);
        }));
    // The answer goes back from the addressee to the requester.
    Writer().WriteAudioParamRep(dst, src, reply);
}

// Sends a reply on every path, unlike the audio and camera requests: without a first device or a
// configuration the requester gets an empty one.
void CConfMainAction::OnVideoParamReq(uint32_t src, uint32_t dst)
{
    ClientConfig product;
    if (m_container->m_pConfConfig)
        m_container->m_pConfConfig->ReadClientConfig(product);
    RemoteVideoParam reply;
    IVideoDevice* first = m_container->GetVideoDevice(0);
    if (!first || !m_container->m_pConfConfig)
    {
        Writer().WriteVideoParamRep(dst, src, reply);
        return;
    }
    IConfConfig& config = *m_container->m_pConfConfig;
    const bool vertical = product.bCameraVerticalMode != 0;
    // A camera mounted vertically swaps the two sizes, so a configured 1280 by 720 is reported as
    // 720 by 1280.
    reply.nMaxVideoWidth = static_cast<int32_t>(vertical ? product.config.dwVideoHeight : product.config.dwVideoWidth);
    reply.nMaxVideoHeight = static_cast<int32_t>(vertical ? product.config.dwVideoWidth : product.config.dwVideoHeight);
    reply.nMaxQuality = 100;
    reply.nMaxBitrate = static_cast<int32_t>(product.config.dwVideoBitrate);
    reply.nMaxFrameRate = static_cast<int32_t>(product.config.dwVideoFrameRate);
    NetworkParam net;
    m_container->GetLoginNetworkParamFromCache(net);
    reply.bEnableQos = net.bEnableQos;
    VideoParam channel0;
    config.ReadVideoParam(channel0, 0);
    // With several videos enabled there is no single current device, which -1 expresses.
    reply.nIndexCur = product.config.bEnableMultiVideo ? -1 : channel0.nCapDevIndex;

    // At most six devices are described; with nine present, the last three are left out.
    const int32_t count = std::min(first->GetCapDevicesCount(), kMaxVideoChannels);
    ConfLog("OnVideoParamReq, Device Count = %d.\n", count);
    for (int32_t i = 0; i < count; ++i)
    {
        RemoteVideoParamItem item;
        item.szCapDevice = ReadName([&](wchar_t* name, uint32_t size) {
            return first->GetCapDeviceInfo(static_cast<uint32_t>(i), name, size);
        });
        config.ReadVideoParam(item.param, static_cast<uint8_t>(i));
        VideoParamUtil::AdjustSize(item.param, vertical);
        if (i == 0)
            item.param.nCapDevIndex = reply.nIndexCur;
        // Inputs are listed where the stored capture index equals the position. Entry 0 took
        // nIndexCur just above, so with several videos enabled it holds -1, differs from 0 and
        // gets no inputs.
        if (item.param.nCapDevIndex == i)
        {
            IVideoDevice* own = m_container->GetVideoDevice(static_cast<uint32_t>(i));
            IVideoDevice* inputs = own ? own : first;
            for (int32_t k = 0; k < inputs->GetVideoInputCount(); ++k)
                item.lsInput.push_back(ReadName([&](wchar_t* name, uint32_t size) {
                    int32_t type = 0;
                    return inputs->GetVideoInputInfo(static_cast<uint32_t>(k), name, size, &type);
                }));
        }
        // Has to come after the comparison above, which needs the stored index. From here on the
        // field tells the requester the device's position.
        item.param.nCapDevIndex = i;
        reply.lsVideoParam.push_back(std::move(item));
    }
    Writer().WriteVideoParamRep(dst, src, reply);
}

// Answers in the local user's name with one entry per video device. The count isn't limited to six
// as in OnVideoParamReq.
void CConfMainAction::OnCameraParamReq(uint32_t src, uint32_t /*dst*/)
{
    const uint32_t count = m_container->GetVideoDeviceCount();
    IVideoDevice* first = m_container->GetVideoDevice(0);
    if (count == 0 || !first || !m_container->m_pConfConfig)
        return;
    IConfConfig& config = *m_container->m_pConfConfig;
    std::list<RemoteCameraParam> cameras;
    for (uint32_t i = 0; i < count; ++i)
    {
        VideoParam video;
        config.ReadVideoParam(video, static_cast<uint8_t>(i));
        RemoteCameraParam camera;
        camera.nMediaID = static_cast<int32_t>(i);
        // A negative index means no capture device is chosen for this channel. The entry is still
        // sent with an empty name, so its media id and camera settings aren't lost.
        if (video.nCapDevIndex >= 0)
            camera.strName = ReadName([&](wchar_t* name, uint32_t size) {
                return first->GetCapDeviceInfo(static_cast<uint32_t>(video.nCapDevIndex), name, size);
            });
        config.ReadCameraParam(camera.param, static_cast<uint8_t>(i));
        cameras.push_back(std::move(camera));
    }
    Writer().WriteCameraParamRep(m_container->m_userManager.GetLocalUserID(), src, cameras);
}
