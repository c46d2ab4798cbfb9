#include "WVideo/render/DecoderBuiltInRender.h"

namespace wvideo {

namespace {
// Entries 9 and 11 of a codec function table: the slots after the decoder's close.
using DisplayModeEntry = void (*)(void* decoder, int mode);
using QueryEntry = void (*)(void* decoder, int kind, WRect* rect);
constexpr int kDisplayModeSlot = 1; // pReserved index of entry 9
constexpr int kQuerySlot = 3;       // pReserved index of entry 11
} // namespace

bool CDecoderBuiltInRender::SetVideoFormat(const BitmapInfoHeader& format)
{
    m_inputFormat = format;
    return true;
}

void CDecoderBuiltInRender::SetDisplayMode(int mode)
{
    if (!m_pDecoder || !m_pDecoder->pFuncs || !m_pDecoder->hCodec || !m_pDecoder->pFuncs->pReserved[kDisplayModeSlot])
        return;
    reinterpret_cast<DisplayModeEntry>(m_pDecoder->pFuncs->pReserved[kDisplayModeSlot])(m_pDecoder->hCodec, mode);
}

void CDecoderBuiltInRender::QueryRect(int kind, WRect* rect)
{
    if (!rect || !m_pDecoder || !m_pDecoder->pFuncs || !m_pDecoder->hCodec || !m_pDecoder->pFuncs->pReserved[kQuerySlot])
        return;
    reinterpret_cast<QueryEntry>(m_pDecoder->pFuncs->pReserved[kQuerySlot])(m_pDecoder->hCodec, kind, rect);
}

} // namespace wvideo
