// A capture plug-in as the plug-in capture object uses it: registered with the device manager
// from outside the device module, it delivers raw frames of the format it was asked for to a
// sample callback on its own thread. Media kind 2 is video.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>

namespace av_device {

inline constexpr int32_t kPluginMediaVideo = 2;
// A plug-in type whose picture size does not follow the viewer's window.
inline constexpr int32_t kPluginTypeFixedSize = 513;

// 28 bytes, little-endian.
struct PluginVideoFormat
{
    uint32_t size = 28;
    uint32_t fourcc = 0;
    uint32_t frameRate = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t imageSize = 0;
};
static_assert(sizeof(PluginVideoFormat) == 28, "exchanged with plug-ins as 28 bytes");

struct PluginVideoSample
{
    uint64_t reserved0 = 0;
    const void* format = nullptr; // a PluginVideoFormat when formatSize is 28, or null
    uint32_t formatSize = 0;
    uint32_t timestampMs = 0;
    uint64_t reserved1 = 0;
    const uint8_t* data = nullptr;
    uint64_t length = 0;
};

using PluginSampleCallback = void (*)(void* context, const PluginVideoSample* sample);

class IVideoCapturePlugin
{
public:
    virtual int32_t GetType() = 0;
    virtual HRESULT ShowPropertyPage(void* ownerWindow) = 0;
    // (2, true) starts delivery, (2, false) stops it; no sample arrives once a stop returns.
    virtual HRESULT StartStop(int32_t mediaKind, bool start) = 0;
    // A null callback unregisters.
    virtual HRESULT SetSampleCallback(int32_t mediaKind, PluginSampleCallback callback, void* context) = 0;
    virtual HRESULT SetFormat(int32_t mediaKind, const void* format, uint32_t size) = 0;
    virtual HRESULT GetFormat(int32_t mediaKind, void* format, uint32_t size) = 0;

protected:
    virtual ~IVideoCapturePlugin() = default;
};

} // namespace av_device
