// Plain functions over CVideoEncoderX264; they hold no state of their own.
#include "WVideo/x264/X264Module.h"

#include "WVideo/x264/VideoEncoderX264.h"
#include "wbase/WTypes.h"

#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

void X264GetInfo(VideoCodecInfo* info)
{
    if (!info)
        return;
    // Zeroing the record first also supplies the name's terminator, as the copy below stops one
    // character short of the array.
    std::memset(info, 0, sizeof(*info));
    info->nCodecID = 103;
    info->nCodecType = kVideoCodecH264;
    info->bEncoder = 1;
    std::wcsncpy(info->szName, L"H264 Codec", std::size(info->szName) - 1);
}

// The caller owns the returned encoder and must hand it to X264Close. Null stands for missing
// arguments as well as for a failed open.
void* X264Open(const Video_Encoder_Param* param, const BitmapInfoHeader* format)
{
    if (!param || !format)
        return nullptr;
    auto* encoder = new CVideoEncoderX264();
    if (!encoder->Open(*format, *param)) {
        encoder->Close();
        delete encoder;
        return nullptr;
    }
    return encoder;
}

bool X264Compress(void* encoder, VideoEncodeFrame* frame)
{
    if (!encoder || !frame)
        return false;
    // The cast is unchecked: the handle must come from X264Open and not have been closed yet.
    return static_cast<CVideoEncoderX264*>(encoder)->Compress(*frame);
}

bool X264Reconfigure(void* encoder, const Video_Encoder_Param* param)
{
    if (!encoder || !param)
        return false;
    return static_cast<CVideoEncoderX264*>(encoder)->Reconfigure(*param);
}

void X264Close(void* encoder)
{
    if (!encoder)
        return;
    auto* e = static_cast<CVideoEncoderX264*>(encoder);
    e->Close();
    delete e;
}

// The entries are matched by position, so their order must follow the members of
// VideoCodecFuncTable. The null slots are functions this module does not provide.
const VideoCodecFuncTable kX264Table = {
    X264GetInfo, X264Open, X264Compress, X264Reconfigure, X264Close,
    nullptr, nullptr, nullptr, {},
};

int32_t X264GetCodecCount(int* count)
{
    if (count)
        *count = 1;
    return 0;
}

int32_t X264GetCodecInfo(int index, VideoCodecFuncTable* table)
{
    // Zero is the only valid index, in step with the count of 1 reported above. On failure the
    // caller's table is left untouched.
    if (index < 0 || index >= 1 || !table)
        return E_INVALIDARG;
    *table = kX264Table;
    return 0;
}

} // namespace

const VideoCodecModule& GetX264CodecModule()
{
    // Static, so the returned reference stays valid after the call.
    static const VideoCodecModule module = {X264GetCodecCount, X264GetCodecInfo};
    return module;
}
