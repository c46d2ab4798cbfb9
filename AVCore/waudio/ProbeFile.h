// The probe file the audio manager plays in place of the meeting audio while the echo delay is
// measured: a WAV file (its 44-byte header read on the first block) or headerless 16000 Hz mono
// 16-bit PCM, converted to the application format. Opened lazily, read block by block. Not
// locked: the manager calls it under its own lock.
#pragma once

#include "waudiofilter/conversion/AudioWaveFormatTrans.h"
#include "waudiofilter/conversion/WaveFormat.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace waudio {

class ProbeFile
{
public:
    enum class Outcome
    {
        Full,    // the block is filled
        Ended,   // the file ran out within this block: report its end
        Failed,  // the file cannot be opened or has not even a header's worth: end silently
    };

    ProbeFile() = default;
    ~ProbeFile() { Close(); }
    ProbeFile(const ProbeFile&) = delete;
    ProbeFile& operator=(const ProbeFile&) = delete;

    // Keeps the previous name when this one (length bytes, without terminator) has 256 or more.
    void SetName(const char* name, int length);
    const char* Name() const { return m_name; }
    // Fills bytes of application-format audio into work; on anything but Full the file is closed
    // and the caller silences the whole block.
    Outcome Read(uint8_t* work, uint32_t bytes, const WaveFormatEx& appFormat);
    void Close();

private:
    bool Open(const WaveFormatEx& appFormat);

    char m_name[256] = {};
    std::FILE* m_file = nullptr;
    bool m_headerRead = false;
    WaveFormatEx m_format{};
    audio_filter::AudioWaveFormatTrans m_trans;
    std::vector<uint8_t> m_scratch;
};

} // namespace waudio
