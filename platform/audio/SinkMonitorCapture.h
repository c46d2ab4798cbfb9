// What the desktop plays, as PCM: a record stream on the monitor of the sound server's default
// sink. The stream exists exactly as long as the capture object; its blocks arrive on a thread
// of the capture's own, each of the block size asked for, until the object is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform
{

// 16-bit signed little-endian PCM.
struct PcmFormat
{
    uint32_t sampleRate = 16000;
    uint8_t channels = 1;
};

class ISoundCapture
{
public:
    // Called on the capture's thread with one whole block; the bytes are valid only during the
    // call. The destructor returns only once no call runs and none can follow.
    using BlockCallback = std::function<void(const uint8_t* data, uint32_t length)>;

    virtual ~ISoundCapture() = default;
};

// Opens the default sink's monitor in the format given and waits until it records. Null, with
// the reason in *problem when asked, when no server answers, the format or block size is not
// one the server takes, or the stream fails. blockBytes must be a whole number of samples.
std::unique_ptr<ISoundCapture> StartSinkMonitorCapture(const PcmFormat& format, uint32_t blockBytes,
                                                       ISoundCapture::BlockCallback onBlock,
                                                       std::string* problem = nullptr);

} // namespace platform
