// The MP4 writer: one recording file with an AAC stream encoded from 16-bit PCM and an H.264
// stream encoded from uncompressed pictures, written as fragmented MP4: the tracks' index first,
// then a fragment of about a second at a time, each with its own index. A file closed whole ends
// with a fragment index ("mfra") for seeking; one whose writes failed keeps its whole fragments,
// which play, rather than losing all (an index written at the end, or moved to the front at the
// close, needs room that a full disk no longer has).
//
// The writer stamps samples itself from the record tick at the time of the write, less the time
// spent paused; each stream's stamps rise strictly. It has no lock: its owner serialises every
// call except SetTotalPause.
#pragma once

#include "WRecordFile/RecordStreamInfo.h"
#include "wbase/WTypes.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;
struct SwsContext;
class CHWAccController;

namespace wrecordfile {

inline constexpr uint32_t kSampleAudio = 0;
inline constexpr uint32_t kSampleVideo = 1;

struct RecordVideoSize
{
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const RecordVideoSize&) const = default;
};

class CMp4Record
{
public:
    // Bytes of one staging plane and the most samples per channel one conversion may add to it.
    static constexpr uint32_t kStagingBytes = 38400;
    static constexpr uint32_t kMaxConvertSamples = (kStagingBytes - 4095) / 4;

    // The controller grants hardware encoders; null never asks for one.
    explicit CMp4Record(CHWAccController* hardware = nullptr);
    ~CMp4Record();
    CMp4Record(const CMp4Record&) = delete;
    CMp4Record& operator=(const CMp4Record&) = delete;

    // The recorded picture size for an input size: the software encoder keeps at most
    // 1920 x 1080 (aspect kept), both encoders round down to their multiples.
    static RecordVideoSize OutputSize(int32_t width, int32_t height, bool hardware);

    // 0, 1 (the name cannot be converted or no context made) or E_POINTER. The container
    // follows the extension ("mp4", "mov", raw "h264"); any other extension gets "mp4".
    HRESULT SetOutputFileName(const wchar_t* fileName);
    // 0, E_POINTER (no info or no name set), E_INVALIDARG (neither stream) or E_FAIL; a failure
    // closes whatever was opened. The callback and user value are not used.
    HRESULT OpenRaw(const RecordStreamInfo* info, IStreamCallback* callback, void* userValue);
    // kSampleVideo: one picture of the input size and format; kSampleAudio: 16-bit interleaved
    // PCM of any length. 0, 1 (not open, a picture too short, an encoding or conversion
    // failure) or E_UNEXPECTED (that stream was not opened); other types are ignored. The
    // timestamp is not used.
    HRESULT WriteStreamSample(uint32_t type, uint64_t timestamp, const uint8_t* data, uint32_t size);
    // Flushes the encoders, writes the trailer and frees everything. 0 when the file was closed
    // whole, or none was open; E_FAIL when a write of the file failed on the way (WriteError
    // says which): a regular file is then cut back to its last whole fragment and kept when that
    // plays (KeptMs says how long), else removed. Safe to repeat.
    HRESULT Close();
    // After a Close that answered E_FAIL: the milliseconds of recording kept in the file; 0 when
    // nothing playable was kept and the file is gone. Kept until the next SetOutputFileName.
    uint32_t KeptMs() const { return m_keptMs; }
    // 0 while every write reached the file; else the FFmpeg error (AVERROR) of the first that
    // failed. From then on the samples are dropped: the file can no longer be finished. Kept
    // after Close until the next SetOutputFileName.
    int WriteError() const { return m_writeError; }

    // The total time paused so far; samples written after it are stamped without it.
    void SetTotalPause(uint32_t ms) { m_totalPauseMs.store(ms, std::memory_order_relaxed); }

    RecordVideoSize VideoSize() const { return {m_outWidth, m_outHeight}; }
    bool HardwareEncoder() const { return m_hardware; }

private:
    struct Stream
    {
        AVStream* stream = nullptr;
        AVCodecContext* codec = nullptr;
        std::optional<uint32_t> firstTick;
        uint32_t pauseAtFirst = 0; // the total pause when the first sample came
        int64_t lastPts = INT64_MIN;
    };

    bool OpenAudio();
    bool OpenVideo();
    HRESULT WriteVideo(const uint8_t* data, uint32_t size);
    HRESULT WriteAudio(const uint8_t* data, uint32_t size);
    // Converts at most kMaxConvertSamples samples per channel into the staging planes.
    bool StageAudio(const uint8_t* pcm, uint32_t samples);
    void EncodeStagedAudio();
    // The stamp of a sample written now, in units of unitMs milliseconds, above the last one.
    int64_t NextPts(Stream& stream, uint32_t unitMs);
    // Sends the frame (null flushes) and writes every packet that comes out; false on an
    // encoder or muxer error.
    bool Encode(Stream& stream, AVFrame* frame);
    bool IsOpen() const { return m_format && m_headerWritten; }
    // Keeps the first write error.
    void NoteWriteError(int error, const char* step);

    CHWAccController* const m_hwController;
    AVFormatContext* m_format = nullptr;
    std::string m_fileName; // UTF-8, whole
    Stream m_audio;
    Stream m_video;
    SwsContext* m_scaler = nullptr;
    SwrContext* m_resampler = nullptr;
    AVPacket* m_packet = nullptr;

    std::vector<uint8_t> m_staging[2];
    uint32_t m_pendingBytes = 0; // per plane
    uint32_t m_planeSampleBytes = 0;
    int m_planes = 0;
    AVFrame* m_audioFrame = nullptr;

    AVFrame* m_sourceFrame = nullptr;
    AVFrame* m_scaledFrame = nullptr;
    int m_sourceFormat = 0; // AVPixelFormat
    uint32_t m_sourceBytes = 0;

    std::atomic<uint32_t> m_totalPauseMs{0};
    bool m_headerWritten = false;
    bool m_fileOpened = false; // this writer opened (and so may have made) the file
    int m_writeError = 0;
    uint32_t m_keptMs = 0;
    RecordStreamInfo m_info{};
    bool m_hardware = false;
    int32_t m_outWidth = 0;
    int32_t m_outHeight = 0;
};

} // namespace wrecordfile
