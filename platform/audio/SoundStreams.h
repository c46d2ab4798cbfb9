// Streams of PCM to and from the sound server, spoken to directly (no layer of ALSA's plug-in
// between us and the server, which makes a new server stream at every late block). Blocks move
// in whole blocks of the size asked for, on a thread of the stream's own, until the stream object
// is destroyed. A block that comes late is played late: the server plays silence meanwhile and
// the stream goes on, it is never torn down and made again for it.
#pragma once

#include "platform/audio/SinkMonitorCapture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class ISoundPlayback
{
public:
    // Called on the stream's thread to fill one whole block; the bytes are valid only during
    // the call. The destructor returns only once no call runs and none can follow.
    using FillCallback = std::function<void(uint8_t* data, uint32_t length)>;

    virtual ~ISoundPlayback() = default;
    // Times the server ran out of our audio and played silence until blocks came again.
    virtual uint64_t Underflows() const = 0;
    // The server's number of the stream (its sink input); it stays the same for the stream's life.
    virtual uint32_t ServerIndex() const = 0;
    // How much of our audio the server is asked to hold ahead of the device now, in ms.
    virtual uint32_t TargetMs() const = 0;
};

// The names the device argument takes: empty for the server's default (and following it when
// the default changes), else a sink's or source's name as the server lists it.
//
// Plays into the device in the format given: the server holds about kPlaybackTargetMs of our
// audio ahead of the device, asked for in blocks. Each time it runs dry (a machine too busy to
// run the stream's thread in time) it is asked to hold two blocks more, up to
// kPlaybackLongestTargetMs: a busy machine trades a little delay for sound without gaps. Null,
// with the reason in *problem when asked, when no server answers, the format or block is not one
// the server takes, or the stream fails.
constexpr uint32_t kPlaybackTargetMs = 50;
constexpr uint32_t kPlaybackLongestTargetMs = 200;
std::unique_ptr<ISoundPlayback> StartPulsePlayback(const std::string& device, const PcmFormat& format,
                                                   uint32_t blockBytes, ISoundPlayback::FillCallback fill,
                                                   std::string* problem = nullptr);

// Records the device in the format given, the server sending about one block at a time.
std::unique_ptr<ISoundCapture> StartPulseCapture(const std::string& device, const PcmFormat& format,
                                                 uint32_t blockBytes, ISoundCapture::BlockCallback onBlock,
                                                 std::string* problem = nullptr);

} // namespace platform
