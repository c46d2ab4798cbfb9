// The process-wide codec table: filled once from the linked codec modules, then read without
// locking by every open call.
#pragma once

#include "WVideo/codec/VideoCodec.h"

#include <atomic>
#include <mutex>
#include <cstdint>

namespace WVideo {

struct VideoCodecRow
{
    uint32_t nCodecType;
    uint32_t nPriority;
    const VideoCodecFuncTable* pFuncs;
    char szShortName[96];
    uint8_t bHWAccel;
    uint8_t bEncoder;
    uint8_t bReserved;
};

class CVideoCodecLoader
{
public:
    static constexpr int kMaxRows = 10;

    static CVideoCodecLoader& Instance();
    virtual ~CVideoCodecLoader() = default;

    // Fills the table from the linked modules; a second call returns true at once.
    bool Load(uint32_t moduleId);
    // Loads from the given modules instead (tests hand in modules of their own).
    bool LoadFrom(uint32_t moduleId, const VideoCodecModule& encoders,
                  const VideoCodecModule& decoders);
    void Unload();
    bool IsLoaded() const { return m_loaded.load(); }
    // The highest-priority row of that type and kind (first of equals), or null.
    const VideoCodecFuncTable* Find(uint32_t codecType, bool encoder, bool hardware) const;

    int RowCount() const { return m_rowCount; }
    const VideoCodecRow& Row(int i) const { return m_rows[i]; }

private:
    void AddRow(uint32_t type, uint32_t priority, const VideoCodecFuncTable* funcs,
                const char* name, bool hardware, bool encoder);

    // Two module entries may initialise at once; the table is filled by one of them.
    std::mutex m_loadMutex;
    VideoCodecRow m_rows[kMaxRows]{};
    int m_rowCount = 0;
    std::atomic<bool> m_loaded{false};
    uint32_t m_moduleId = 0;
    VideoCodecFuncTable m_x264{};
    bool m_x264Available = false;
    VideoCodecFuncTable m_h264Dec{};
    VideoCodecFuncTable m_h265Dec{};
    VideoCodecFuncTable m_wmv9Dec{};
    VideoCodecFuncTable m_vp8Dec{};
    VideoCodecFuncTable m_vp9Dec{};
};

} // namespace WVideo
