// One entry per codec id; each differs only in the id its info and open functions use.
#include "WVideo/ffdec/FFDecoderModule.h"

#include "WVideo/ffdec/FFDecoder.h"
#include "wbase/WTypes.h"

#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

// Publishes the FFmpeg decoders as codec table entries. Each instantiation of the template
// supplies static functions for one codec id, which pass the untyped context pointer on to the
// _DllDec functions. The module object exposes a count and an indexed copy of the function tables,
// so a loader asks for the count first and then fetches each entry.
template <uint32_t CodecId>
struct DecoderEntry
{
    static const wchar_t* Name()
    {
        switch (CodecId) {
        case kVideoCodecH264: return L"FFMPEG H264 Decoder";
        case kVideoCodecH265: return L"FFMPEG H265 Decoder";
        case kVideoCodecWMV9: return L"FFMPEG WMV9 Decoder";
        case kVideoCodecVP8: return L"FFMPEG VP8 Decoder";
        // VP9 is the default, so an entry for a further codec id needs a case of its own or it
        // would carry VP9's name.
        default: return L"FFMPEG VP9 Decoder";
        }
    }
    static void GetInfo(VideoCodecInfo* info)
    {
        if (!info)
            return;
        std::memset(info, 0, sizeof(*info));
        info->nCodecID = 2;
        info->nCodecType = CodecId;
        info->nReserved = 4;
        info->bAvailable = 1;
        // Copying one character less than the array holds leaves the last one zero from the
        // memset, so a cut name is still terminated.
        std::wcsncpy(info->szName, Name(), std::size(info->szName) - 1);
    }
    static void* Open(intptr_t /*window*/, const BitmapInfoHeader* format)
    {
        return FFMPEG_DEC::_DllDecOpen(format, static_cast<int32_t>(CodecId));
    }
    static bool Decode(void* ctx, VideoDecodeFrame* frame, int copyOut)
    {
        return FFMPEG_DEC::_DllDecDecode(static_cast<FFMPEG_DEC::DecoderContext*>(ctx), frame,
                                         copyOut);
    }
    static void Close(void* ctx)
    {
        FFMPEG_DEC::_DllDecClose(static_cast<FFMPEG_DEC::DecoderContext*>(ctx));
    }
    // The initialisers are positional and must follow the member order of VideoCodecFuncTable; the
    // null slots are functions these decoders do not supply.
    static constexpr VideoCodecFuncTable kTable = {
        GetInfo, nullptr, nullptr, nullptr, nullptr, Open, Decode, Close, {},
    };
};

constexpr const VideoCodecFuncTable* kEntries[] = {
    &DecoderEntry<kVideoCodecH264>::kTable, &DecoderEntry<kVideoCodecH265>::kTable,
    &DecoderEntry<kVideoCodecWMV9>::kTable, &DecoderEntry<kVideoCodecVP8>::kTable,
    &DecoderEntry<kVideoCodecVP9>::kTable,
};
constexpr int kEntryCount = static_cast<int>(std::size(kEntries));

int32_t GetCodecCount(int* count)
{
    if (count)
        *count = kEntryCount;
    return 0;
}

// Valid indexes run from 0 to kEntryCount - 1, here 4. Anything else, or a null table, gets
// E_INVALIDARG and nothing is written.
int32_t GetCodecInfo(int index, VideoCodecFuncTable* table)
{
    if (index < 0 || index >= kEntryCount || !table)
        return E_INVALIDARG;
    *table = *kEntries[index];
    return 0;
}

} // namespace

const VideoCodecModule& GetFFDecoderCodecModule()
{
    static const VideoCodecModule module = {GetCodecCount, GetCodecInfo};
    return module;
}
