// What a local recording needs of the meeting it records. The data container provides it while
// the meeting's components exist; tests provide fakes.
#pragma once

#include <cstdint>

class IAudioDevice;
class IComponentFactory;
class IMultiAVMP;
struct RecordParam;
namespace platform {
class IScreenGeometry;
}

class IConfRecorderHost
{
public:
    // Creates the screen recorder and the audio group by class id.
    virtual IComponentFactory* RecorderComponentFactory() = 0;
    // None while the meeting has no media processor or no audio device.
    virtual IMultiAVMP* RecorderMediaProcessor() = 0;
    virtual IAudioDevice* RecorderAudioDevice() = 0;
    virtual bool ReadRecorderParam(RecordParam& param) = 0;
    virtual platform::IScreenGeometry* RecorderScreenGeometry() = 0;
    // Main thread only; the recorder keeps a copy for its media threads.
    virtual uint32_t RecorderLocalUserID() = 0;

protected:
    ~IConfRecorderHost() = default;
};
