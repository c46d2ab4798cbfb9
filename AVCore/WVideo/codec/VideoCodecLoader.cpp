// Every codec module is linked into the program, so loading only enumerates their tables;
// no library is opened at run time and Unload has no handles to close.
#include "WVideo/codec/VideoCodecLoader.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/ffdec/FFDecoderModule.h"
#include "WVideo/x264/X264Module.h"

#include <cstring>

namespace WVideo {

// Builds one process-wide table of codec rows from the linked encoder and decoder modules and
// answers lookups by codec type, direction and hardware flag. Loading copies each usable function
// table into a member and then adds a row pointing at that member, so the rows stay valid as long
// as the singleton does. The loaded flag is set last, after the rows are complete, because Find
// reads them without taking the load lock. The open calls of the codec interface check that flag
// before they look anything up.
CVideoCodecLoader& CVideoCodecLoader::Instance()
{
    static CVideoCodecLoader instance;
    return instance;
}

bool CVideoCodecLoader::Load(uint32_t moduleId)
{
    return LoadFrom(moduleId, GetX264CodecModule(), GetFFDecoderCodecModule());
}

bool CVideoCodecLoader::LoadFrom(uint32_t moduleId, const VideoCodecModule& encoders,
                                 const VideoCodecModule& decoders)
{
    // Held for the whole load, so a second caller waits and then sees the finished table. It gets
    // true, and its moduleId and modules are ignored.
    std::lock_guard lock(m_loadMutex);
    if (m_loaded.load())
        return true;
    m_moduleId = moduleId;
    m_rowCount = 0;

    int count = 0;
    // count starts at 0, so a module that lacks the call or reports failure adds nothing, and
    // loading goes on with the decoders.
    if (encoders.GetCodecCount && encoders.GetCodecCount(&count) == 0) {
        for (int i = 0; i < count; ++i) {
            VideoCodecFuncTable table{};
            // An entry without GetInfo is skipped because only its record tells which codec it
            // serves.
            if (!encoders.GetCodecInfo || encoders.GetCodecInfo(i, &table) != 0 || !table.GetInfo)
                continue;
            VideoCodecInfo info{};
            table.GetInfo(&info);
            if (info.nCodecType == kVideoCodecH264) {
                m_x264 = table;
                // Without OpenEncoder no row is added, so a lookup finds no encoder rather than
                // one that cannot open.
                m_x264Available = table.OpenEncoder != nullptr;
                WVIDEO_LOG("CVideoCodecLoader: Load x264 Encoder Success.");
            }
        }
    }
    WVIDEO_LOG("Load X264 Encoder Success.\n");

    // Cleared so the encoder count cannot carry over into the decoder loop.
    count = 0;
    if (decoders.GetCodecCount && decoders.GetCodecCount(&count) == 0) {
        for (int i = 0; i < count; ++i) {
            VideoCodecFuncTable table{};
            if (!decoders.GetCodecInfo || decoders.GetCodecInfo(i, &table) != 0 || !table.GetInfo)
                continue;
            VideoCodecInfo info{};
            table.GetInfo(&info);
            // A decoder module may publish H.264/H.265 entries it cannot serve on this machine;
            // their available flag says so.
            switch (info.nCodecType) {
            case kVideoCodecH264:
                if (info.bAvailable) {
                    m_h264Dec = table;
                    WVIDEO_LOG("CVideoCodecLoader: Load ffmpeg H264 decoder Success.");
                }
                break;
            case kVideoCodecH265:
                if (info.bAvailable) {
                    m_h265Dec = table;
                    WVIDEO_LOG("CVideoCodecLoader: Load ffmpeg H265 decoder Success.");
                }
                break;
            // This type and the two below are taken without looking at bAvailable; a later entry
            // of the same type replaces an earlier one.
            case kVideoCodecWMV9:
                m_wmv9Dec = table;
                WVIDEO_LOG("CVideoCodecLoader: Load ffmpeg wmv9 decoder Success.");
                break;
            case kVideoCodecVP8:
                m_vp8Dec = table;
                WVIDEO_LOG("CVideoCodecLoader: Load ffmpeg VP8 decoder success.");
                break;
            case kVideoCodecVP9:
                m_vp9Dec = table;
                WVIDEO_LOG("CVideoCodecLoader: Load ffmpeg VP9 decoder success.");
                break;
            default:
                break;
            }
        }
    }
    WVIDEO_LOG("CVideoCodecLoader: Load ffmpeg Codec Success.\n");

    // Rows are added only after both loops, when the members they point to hold their final
    // tables. The H.264 encoder and decoder share type and priority and are told apart by the
    // encoder flag alone.
    if (m_x264Available)
        AddRow(kVideoCodecH264, 50, &m_x264, "X264 Encoder", false, true);
    if (m_h264Dec.OpenDecoder)
        AddRow(kVideoCodecH264, 50, &m_h264Dec, "FFmpeg H.264 Decoder", false, false);
    if (m_h265Dec.OpenDecoder)
        AddRow(kVideoCodecH265, 50, &m_h265Dec, "FFmpeg H.265 Decoder", false, false);
    if (m_wmv9Dec.OpenDecoder)
        AddRow(kVideoCodecWMV9, 50, &m_wmv9Dec, "FFmpeg WMV9 Decoder", false, false);
    if (m_vp8Dec.OpenDecoder)
        AddRow(kVideoCodecVP8, 50, &m_vp8Dec, "FFmpeg VP8 Decoder", false, false);
    if (m_vp9Dec.OpenDecoder)
        AddRow(kVideoCodecVP9, 50, &m_vp9Dec, "FFmpeg VP9 Decoder", false, false);
    // No hardware encoder module is linked on this platform, so its four rows never appear.
    m_loaded.store(true);
    // True even when no row was added; a missing codec shows up later as a null from Find.
    return true;
}

void CVideoCodecLoader::AddRow(uint32_t type, uint32_t priority, const VideoCodecFuncTable* funcs,
                               const char* name, bool hardware, bool encoder)
{
    // A full table drops further rows silently, so kMaxRows must grow along with the number of
    // codecs added above.
    if (m_rowCount >= kMaxRows)
        return;
    VideoCodecRow& row = m_rows[m_rowCount++];
    row = VideoCodecRow{};
    row.nCodecType = type;
    row.nPriority = priority;
    row.pFuncs = funcs;
    // Copies at most one byte less than the array holds; the row was zeroed just before, so a
    // longer name is cut but still terminated.
    std::strncpy(row.szShortName, name, sizeof(row.szShortName) - 1);
    row.bHWAccel = hardware ? 1 : 0;
    row.bEncoder = encoder ? 1 : 0;
}

void CVideoCodecLoader::Unload()
{
    // Nothing to close: the modules are linked in. The table stays as loaded, so handles that
    // are still open keep valid function tables.
}

// Null when no row matches, which callers treat as a cue to try the next candidate. Encoder id 7
// (VP9), for example, finds no hardware row for type 7 or 3, then no software encoder for type 6,
// and ends at the x264 row of type 3.
const VideoCodecFuncTable* CVideoCodecLoader::Find(uint32_t codecType, bool encoder,
                                                   bool hardware) const
{
    const VideoCodecRow* best = nullptr;
    for (int i = 0; i < m_rowCount; ++i) {
        const VideoCodecRow& row = m_rows[i];
        if (row.nCodecType != codecType || (row.bEncoder != 0) != encoder ||
            (row.bHWAccel != 0) != hardware)
            continue;
        // Strictly greater, so among rows of equal priority the one added first wins.
        if (!best || row.nPriority > best->nPriority)
            best = &row;
    }
    if (!best)
        return nullptr;
    WVIDEO_LOG("cszShortName:%s, isEncoder:%d, isHWAccel:%d\n", best->szShortName,
               best->bEncoder, best->bHWAccel);
    return best->pFuncs;
}

} // namespace WVideo
