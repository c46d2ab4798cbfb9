// Codec selection: hardware rows while the budget allows, software otherwise, with H.264 as
// the encoder every peer can decode when the requested codec has no encoder here.
#include "WVideo/codec/VideoCodecApi.h"

#include "WVideo/WVideo.h"
#include "WVideo/WVideoLog.h"
#include "WVideo/codec/HWAccController.h"
#include "WVideo/codec/VideoCodecLoader.h"

using WVideo::CVideoCodecLoader;

namespace {

// The application's encoder ids predate the codec types: several old H.264 variants (4, 5, 8)
// share type 3, and an id nobody knows still gets a stream every peer can decode.
uint32_t EncoderTypeOf(int32_t encoderId)
{
    switch (encoderId) {
    case 6: return kVideoCodecVP8;
    case 7: return kVideoCodecVP9;
    case 9: return kVideoCodecH265;
    default: return kVideoCodecH264; // 3, 4, 5, 8 and anything unknown
    }
}

// H.265 is sent only where the deployment switched it on: older peers cannot decode it.
bool H265Enabled()
{
    auto centre = WVideo_GetConfigCenter();
    if (!centre)
        return false;
    bool enabled = false;
    if (centre->GetBool("avcore.codec.video.h265", &enabled)) {
        WVIDEO_LOG("INF:VIDEO_Encode_StartCompress: enable H.265 feature status [%d]!\n",
                   enabled ? 1 : 0);
        return enabled;
    }
    WVIDEO_LOG("INF:VIDEO_Encode_StartCompress: disable H.265 feature!\n");
    return false;
}

VideoCodecHandle TryOpenEncoder(uint32_t type, bool hardware, const Video_Encoder_Param* param,
                                const BitmapInfoHeader* format)
{
    const VideoCodecFuncTable* funcs = CVideoCodecLoader::Instance().Find(type, true, hardware);
    if (!funcs || !funcs->OpenEncoder)
        return {};
    void* encoder = funcs->OpenEncoder(param, format);
    if (!encoder)
        return {};
    return {funcs, encoder};
}

VideoCodecHandle TryOpenEncoderOrH264(uint32_t type, bool hardware,
                                      const Video_Encoder_Param* param,
                                      const BitmapInfoHeader* format)
{
    VideoCodecHandle h = TryOpenEncoder(type, hardware, param, format);
    if (!h.hCodec && type != kVideoCodecH264)
        h = TryOpenEncoder(kVideoCodecH264, hardware, param, format);
    return h;
}

VideoCodecHandle TryOpenDecoder(uint32_t type, bool hardware, intptr_t option,
                                const BitmapInfoHeader* format)
{
    const VideoCodecFuncTable* funcs = CVideoCodecLoader::Instance().Find(type, false, hardware);
    if (!funcs || !funcs->OpenDecoder)
        return {};
    void* decoder = funcs->OpenDecoder(option, format);
    if (!decoder)
        return {};
    return {funcs, decoder};
}

// Asked at close time from the codec's own record, so a slot is given back exactly when one
// was taken for it.
bool IsHardware(const VideoCodecFuncTable* funcs)
{
    if (!funcs->GetInfo)
        return false;
    VideoCodecInfo info{};
    funcs->GetInfo(&info);
    return info.bHWAccel != 0;
}

} // namespace

VideoCodecHandle VIDEO_Encode_StartCompress(const Video_Encoder_Param* param,
                                            const BitmapInfoHeader* format)
{
    if (!CVideoCodecLoader::Instance().IsLoaded() || !param || !format)
        return {};
    uint32_t type = EncoderTypeOf(param->nEncoderID);
    if (type == kVideoCodecH265 && !H265Enabled())
        type = kVideoCodecH264;

    CHWAccController& hw = CHWAccController::Instance();
    if (hw.IncreaseCurHWAccEncoder()) {
        VideoCodecHandle h = TryOpenEncoderOrH264(type, true, param, format);
        if (h.hCodec)
            return h; // the slot stays taken until StopCompress
        hw.DecreaseCurHWAccEncoder();
    }
    // No software encoder exists for H.265 or VP9; their nearest relatives are tried first.
    if (type == kVideoCodecH265)
        type = kVideoCodecH264;
    else if (type == kVideoCodecVP9)
        type = kVideoCodecVP8;
    return TryOpenEncoderOrH264(type, false, param, format);
}

bool VIDEO_Encode_Compress(const VideoCodecFuncTable* funcs, void* encoder, VideoEncodeFrame* frame)
{
    if (!funcs || !encoder || !funcs->Compress)
        return false;
    return funcs->Compress(encoder, frame);
}

void VIDEO_Encode_StopCompress(VideoCodecHandle* handle)
{
    if (!handle || !handle->pFuncs || !handle->hCodec)
        return;
    const VideoCodecFuncTable* funcs = handle->pFuncs;
    if (funcs->CloseEncoder)
        funcs->CloseEncoder(handle->hCodec);
    *handle = {};
    if (IsHardware(funcs))
        CHWAccController::Instance().DecreaseCurHWAccEncoder();
}

VideoCodecHandle VIDEO_Decode_StartDecompress(uint32_t codecType, const BitmapInfoHeader* format)
{
    return VIDEO_Decode_StartDecompressEx(codecType, 0, format);
}

VideoCodecHandle VIDEO_Decode_StartDecompressEx(uint32_t codecType, intptr_t option,
                                                const BitmapInfoHeader* format)
{
    if (!CVideoCodecLoader::Instance().IsLoaded())
        return {};
    // A stream is decoded by the codec it was sent in; there is no other type to fall back to.
    CHWAccController& hw = CHWAccController::Instance();
    if (hw.IncreaseCurHWAccDecoder()) {
        VideoCodecHandle h = TryOpenDecoder(codecType, true, option, format);
        if (h.hCodec)
            return h;
        hw.DecreaseCurHWAccDecoder();
    }
    return TryOpenDecoder(codecType, false, option, format);
}

bool VIDEO_Decode_Decompress(const VideoCodecFuncTable* funcs, void* decoder, VideoDecodeFrame* frame)
{
    return VIDEO_Decode_DecompressEx(funcs, decoder, frame, 1);
}

bool VIDEO_Decode_DecompressEx(const VideoCodecFuncTable* funcs, void* decoder,
                               VideoDecodeFrame* frame, int copyOut)
{
    if (!funcs || !decoder || !funcs->Decompress)
        return false;
    return funcs->Decompress(decoder, frame, copyOut);
}

void VIDEO_Decode_StopDecompress(VideoCodecHandle* handle)
{
    WVIDEO_LOG("VIDEO_Decode_StopDecompress:: stop decoder.");
    if (!handle || !handle->pFuncs)
        return;
    const VideoCodecFuncTable* funcs = handle->pFuncs;
    if (funcs->CloseDecoder && handle->hCodec)
        funcs->CloseDecoder(handle->hCodec);
    *handle = {};
    WVIDEO_LOG("VIDEO_Decode_StopDecompress:: get decoder info.");
    if (IsHardware(funcs)) {
        WVIDEO_LOG("VIDEO_Decode_StopDecompress:: decrease HW decoder count.");
        CHWAccController::Instance().DecreaseCurHWAccDecoder();
    }
}

bool VIDEO_Decode_IsBuiltInRender(const VideoCodecFuncTable* funcs, void* /*decoder*/)
{
    if (!funcs || !funcs->GetInfo)
        return false;
    VideoCodecInfo info{};
    funcs->GetInfo(&info);
    return info.bSelfRender != 0;
}

uint8_t VIDEO_GetCodecType(const VideoCodecFuncTable* funcs, void* /*codec*/)
{
    if (!funcs || !funcs->GetInfo)
        return 255;
    VideoCodecInfo info{};
    funcs->GetInfo(&info);
    return static_cast<uint8_t>(info.nCodecType);
}

bool VIDEO_IsHandleValid(const VideoCodecFuncTable* funcs, void* codec)
{
    return funcs != nullptr && codec != nullptr;
}
