// The media processor component "MultiAVMP": one login to a room's media server, the local
// capture sources it publishes and the remote streams it subscribes to. Created through the
// framework's component factory by CLSID_MultiAVMP with the framework object as context.
// Results: S_OK, E_POINTER for a null argument, E_FAIL otherwise.
#pragma once

#include "framework/IUnknown.h"
#include "wbase/WNotify.h"
#include "wbase/WTypes.h"

#include <cstdint>

class IConfigCenter;
class IMediaDataSink;

namespace wmultiavmp {

// {314525EE-6D98-4565-9252-6B69B12A992C}
inline constexpr CLSID CLSID_MultiAVMP = {
    0x314525EE, 0x6D98, 0x4565, {0x92, 0x52, 0x6B, 0x69, 0xB1, 0x2A, 0x99, 0x2C}};

} // namespace wmultiavmp

// {F383E629-6C97-4C52-8DBA-80DDC328F81E}
inline constexpr IID IID_IMultiAVMP = {0xF383E629, 0x6C97, 0x4C52,
                                       {0x8D, 0xBA, 0x80, 0xDD, 0xC3, 0x28, 0xF8, 0x1E}};

enum : uint8_t
{
    MULTIAV_MEDIATYPE_AUDIO = 1,
    MULTIAV_MEDIATYPE_VIDEO = 2,
};

// Loss rates (percent) over every sender (up) and receiver (down); 0 on a side without streams.
struct MultiAVQosState
{
    int32_t nUpMaxLostRate = 0;
    int32_t nUpMinLostRate = 0;
    int32_t nUpAvgLostRate = 0;
    int32_t nDownMaxLostRate = 0;
    int32_t nDownMinLostRate = 0;
    int32_t nDownAvgLostRate = 0;
};

// Upper limits the application sets for one video source.
struct VideoSourceMaxParam
{
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nFrameRate = 0;
    int32_t nBitrate = 0; // bit/s
};

class IMultiAVMP : public IUnknown
{
public:
    // The same as the next one with the framework's configuration centre.
    virtual HRESULT Initialize(IUnknown* audioDevice, IUnknown* renderManager, IUnknown* sessionManager) = 0;
    // Once, before any login; E_POINTER without a session manager.
    virtual HRESULT Initialize(IUnknown* audioDevice, IUnknown* renderManager, IUnknown* sessionManager,
                               IConfigCenter* configCenter) = 0;
    virtual HRESULT Login(const GUID& guid, uint32_t userId, uint32_t checkCode, uint16_t appId,
                          const char* serverAddrLink, const WBASE_NOTIFY* notify) = 0;
    // Opens the two shared UDP listens and connects the control session. The notification (mode 5)
    // is copied; it is called on the control session's thread with the logged-in flag after every
    // login reply, and with 0 when the control session could not be created.
    virtual HRESULT Login2(const GUID& guid, uint32_t userId, uint32_t checkCode, uint16_t appId,
                           const char* serverAddrLink, const WBASE_NOTIFY* notify, bool reliable) = 0;
    // Ends the media exchange; the sources stay registered with their senders stopped.
    virtual HRESULT Logout() = 0;
    virtual HRESULT AddSource(uint8_t mediaType, int32_t mediaId, IUnknown* source) = 0;
    // eType is the sender's session type: 0 TCP, 1 UDP, 2 KCP (any other value counts as 1).
    virtual HRESULT AddSource(uint8_t mediaType, int32_t mediaId, IUnknown* source, int32_t eType) = 0;
    virtual HRESULT RemoveSource(uint8_t mediaType, int32_t mediaId) = 0;
    virtual HRESULT RemoveAllSources() = 0;
    virtual HRESULT EnableAutoAdjust(uint8_t mediaType, uint8_t mediaId, bool enable) = 0;
    virtual HRESULT EnableAdaptiveBandwidth(uint8_t mediaType, uint8_t mediaId, bool enable) = 0;
    virtual HRESULT SetVideoSourceMaxParam(uint8_t mediaId, const VideoSourceMaxParam* param) = 0;
    virtual HRESULT EnableSend(uint8_t mediaType, int32_t mediaId, bool enable) = 0;
    virtual HRESULT StartRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId, int32_t renderId) = 0;
    // mode is the receiver's session type, as eType of AddSource.
    virtual HRESULT StartRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId, int32_t renderId,
                                   int32_t mode) = 0;
    virtual HRESULT StopRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId) = 0;
    virtual HRESULT PauseRecvMedia(uint32_t userId, uint8_t mediaType, int32_t mediaId, bool pause) = 0;
    // userId 0: every stream, now and later (until Logout); the local user id: that source's
    // sender; any other: that subscription.
    virtual HRESULT SetDataSink(uint32_t userId, uint64_t userValue, uint8_t mediaType, uint8_t mediaId,
                                IMediaDataSink* sink) = 0;
    virtual HRESULT GetMixerUserID(int32_t* mixerUserId) = 0;
    virtual HRESULT GetQosState(MultiAVQosState* state) = 0;
    virtual HRESULT EnableReuseUdpPort(bool enable) = 0;
    // Hands one sample to a subscription as if its transport had delivered it.
    virtual HRESULT WriteMediaSample(uint32_t userId, uint8_t mediaType, uint8_t mediaId, const uint8_t* data,
                                     uint32_t length) = 0;
    // Acts as if the subscription's receive login had succeeded.
    virtual HRESULT SimulationLogin(uint32_t userId, uint8_t mediaType, uint8_t mediaId) = 0;

protected:
    ~IMultiAVMP() = default;
};
