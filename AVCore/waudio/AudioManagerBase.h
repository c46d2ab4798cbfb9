// The audio manager's stream layer as an abstract base: the platform's capture and play device
// lists and one capture and one play stream of 10 ms blocks of 16-bit PCM. The stream layer
// picks each stream's format itself and hands every block to the function it was started
// with, on its own threads.
#pragma once

#include "waudiofilter/WaveFormat.h"

#include <cstdint>
#include <string>

namespace waudio {

// (user value, reserved (null), captured bytes, byte count).
using CaptureStreamFunction = void (*)(void* user, void* reserved, const void* data, uint32_t bytes);
// (user value, reserved (null), buffer to fill, byte count); what is left in the buffer plays.
using PlayStreamFunction = void (*)(void* user, void* reserved, void* buffer, uint32_t bytes);

class CAudioManagerBase
{
public:
    CAudioManagerBase() = default;
    virtual ~CAudioManagerBase() = default;
    CAudioManagerBase(const CAudioManagerBase&) = delete;
    CAudioManagerBase& operator=(const CAudioManagerBase&) = delete;

    virtual int GetCapDevCount() = 0;
    // The device's name as wide characters, at most length of them with the terminator; 0, or
    // -1 for an index that is not in the list.
    virtual int GetCapDevName(int index, wchar_t* name, int length) = 0;
    virtual int GetPlayDevCount() = 0;
    virtual int GetPlayDevName(int index, wchar_t* name, int length) = 0;
    // The format of the open (or last opened) capture stream; false for a null pointer.
    virtual bool GetCapFormat(WaveFormatEx* format) = 0;
    // The list index of the system's default device; -1 when there is none.
    virtual int GetDefaultCapDev() = 0;
    virtual int GetDefaultPlayDev() = 0;
    // format is written, not read: on success it holds the format the stream was opened with.
    virtual bool StartCaptureStream(int index, WaveFormatEx* format, void* user, CaptureStreamFunction function) = 0;
    virtual bool StartPlayStream(int index, WaveFormatEx* format, void* user, PlayStreamFunction function) = 0;
    // Closes the stream (if any) and forgets its function; 0.
    virtual int StopCaptureStream() = 0;
    virtual int StopPlayStream() = 0;

    // A device's name as text, for the system volume to find the same device; empty for an
    // index not in the list. Characters beyond ASCII become '?'.
    std::string StreamDeviceName(bool capture, int index);
};

} // namespace waudio
