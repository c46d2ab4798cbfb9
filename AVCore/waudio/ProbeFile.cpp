/*
 * Feeds a sound file to the player in blocks of the application's format. Read calls Open for each
 * block, which opens the file and judges its header just once, then takes the samples straight
 * from the file or through m_trans. Close drops all of that state, so the next Read starts the
 * file from its beginning.
 */
#include "waudio/ProbeFile.h"

#include "waudio/WAudioModule.h"

#include <algorithm>
#include <cstring>

namespace waudio {

void ProbeFile::SetName(const char* name, int length)
{
    // 255 bytes at most leave room for the terminator in m_name. A file already open plays on; the
    // new name counts from the next open.
    if (!name || length < 0 || length > 255)
        return;
    std::memcpy(m_name, name, static_cast<size_t>(length));
    m_name[length] = 0;
}

void ProbeFile::Close()
{
    if (!m_file)
        return;
    std::fclose(m_file);
    m_file = nullptr;
    m_headerRead = false;
    m_trans.Uninit();
    WAUDIO_LOG("CAudioManagerBase::CloseLocalFile fileName:%s. \n", m_name);
}

bool ProbeFile::Open(const WaveFormatEx& appFormat)
{
    if (!m_file)
    {
        m_file = std::fopen(m_name, "rb");
        if (!m_file)
        {
            WAUDIO_LOG("CAudioManagerBase::ReadLocalFileData openFile failed!! fileName:%s. \n", m_name);
            return false;
        }
        WAUDIO_LOG("CAudioManagerBase::ReadLocalFileData openFile OK!! fileName:%s. \n", m_name);
        m_headerRead = false;
    }
    // appFormat is compared only while the header is judged, so it has to stay the same until
    // Close.
    if (m_headerRead)
        return true;
    uint8_t header[WAV_HEADER_SIZE];
    if (std::fread(header, 1, sizeof(header), m_file) < sizeof(header))
        return false;
    m_headerRead = true;
    if (CheckWavFileHeader(header, sizeof(header)))
    {
        uint32_t rate = 0;
        uint16_t channels = 0;
        std::memcpy(&channels, header + 22, sizeof(channels));
        std::memcpy(&rate, header + 24, sizeof(rate));
        InitPcmWaveFormat(&m_format, rate, channels);
    }
    else
    {
        InitPcmWaveFormat(&m_format, 16000, 1);
        // These 44 bytes were samples, not a header, so they are read again as audio.
        std::rewind(m_file);
    }
    // Read converts whenever m_trans is initialised, so with equal formats it has to stay
    // uninitialised.
    m_trans.Uninit();
    if (m_format.nChannels != appFormat.nChannels || m_format.nSamplesPerSec != appFormat.nSamplesPerSec)
        m_trans.Init(m_format, appFormat);
    return true;
}

ProbeFile::Outcome ProbeFile::Read(uint8_t* work, uint32_t bytes, const WaveFormatEx& appFormat)
{
    if (!Open(appFormat))
    {
        Close();
        return Outcome::Failed;
    }
    bool full;
    if (m_trans.IsInited())
    {
        const uint32_t need = m_trans.GetInputSize(bytes);
        if (m_scratch.size() < need)
            m_scratch.resize(need);
        full = std::fread(m_scratch.data(), 1, need, m_file) == need;
        // Goes in as the room in work and comes back as the bytes written; 1900 of 1920 would
        // leave 20 bytes to silence.
        uint32_t produced = bytes;
        if (full && m_trans.Convert(m_scratch.data(), need, work, &produced))
            std::fill(work + std::min(produced, bytes), work + bytes, 0);
    }
    else
    {
        full = std::fread(work, 1, bytes, m_file) == bytes;
    }
    if (full)
        return Outcome::Full;
    WAUDIO_LOG("ReadLocalFileData Reach the end of the file\n");
    Close();
    return Outcome::Ended;
}

} // namespace waudio
