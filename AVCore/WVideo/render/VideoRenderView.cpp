/*
 * Brings pictures into 32-bit BGRA and presents them on a render target. Create attaches the
 * target, SetVideoFormat prepares converter and buffer for an input format, and Draw uses both or
 * passes BGRA input straight through. The two format headers, the converter and the conversion
 * buffer have to agree, so SetVideoFormat must have accepted a format before Draw is called.
 * Nothing here takes a lock; callers must not let these calls overlap.
 */
#include "WVideo/render/VideoRenderView.h"

#include "WVideo/WVideoLog.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace wvideo {

namespace {
// Sets only the kind of picture; width, height and size stay as they were until SetVideoFormat
// fills them in.
void SetBgraOutput(BitmapInfoHeader& out)
{
    out.biSize = sizeof(BitmapInfoHeader);
    out.biPlanes = 1;
    out.biBitCount = 32;
    out.biCompression = kFourCC_BGRA;
}

bool IsRgbBitmap(uint32_t compression)
{
    return compression == kBiRgb || compression == kBiBitFields || compression == kFourCC_RGB5 ||
           compression == kFourCC_RGB6;
}
} // namespace

CVideoRenderView::CVideoRenderView()
{
    SetBgraOutput(m_outputFormat);
}

CVideoRenderView::~CVideoRenderView()
{
    Destroy();
}

bool CVideoRenderView::Create(void* window)
{
    m_inputFormat.biSize = sizeof(BitmapInfoHeader);
    m_inputFormat.biPlanes = 1;
    m_inputFormat.biBitCount = 12;
    m_inputFormat.biCompression = kFourCC_I420;
    SetBgraOutput(m_outputFormat);
    IRenderTarget* target = static_cast<IRenderTarget*>(window);
    // Attach and Detach are kept in pairs: creating again on the same target does not attach
    // twice, and a null window just lets the old target go.
    if (target != m_pTarget)
    {
        if (m_pTarget)
            m_pTarget->Detach();
        m_pTarget = target;
        if (m_pTarget)
            m_pTarget->Attach();
    }
    return true;
}

int CVideoRenderView::Draw(const uint8_t* picture)
{
    if (!picture || !m_pTarget)
    {
        std::printf("CVideoRenderMac->Draw: pbData is NULL.\n");
        return -1;
    }
    const int32_t width = m_outputFormat.biWidth;
    const int32_t height = m_outputFormat.biHeight < 0 ? -m_outputFormat.biHeight : m_outputFormat.biHeight;
    if (m_inputFormat.biCompression == m_outputFormat.biCompression &&
        m_inputFormat.biBitCount == m_outputFormat.biBitCount)
    {
        // BGRA input is shown from the caller's memory, with no conversion and no copy.
        m_pTarget->Present(picture, m_outputFormat.biSizeImage, width, height);
        return 0;
    }
    // No converter exists before the first accepted format or after its setup failed.
    if (!m_pConverter || m_conversion.size() < m_outputFormat.biSizeImage)
        return -1;
    // The input stride uses whole bytes per pixel: for I420, 12 / 8 is 1, so 640 pixels give the
    // 640-byte luma row. The output row is 4 * 640 = 2560 bytes.
    TImage_Convert_Convert(m_pConverter, picture, m_inputFormat.biSizeImage,
                           m_inputFormat.biBitCount / 8 * m_inputFormat.biWidth, m_conversion.data(),
                           4 * width);
    m_pTarget->Present(m_conversion.data(), m_outputFormat.biSizeImage, width, height);
    return 0;
}

void CVideoRenderView::Destroy()
{
    if (m_pTarget)
        m_pTarget->Detach();
    m_pTarget = nullptr;
    // The swap gives the memory back, which clear() would not do. Every step here can be repeated,
    // as the destructor calls Destroy again after an explicit one.
    std::vector<uint8_t>().swap(m_conversion);
    DestroyConverter();
    m_inputFormat = BitmapInfoHeader{};
    m_outputFormat = BitmapInfoHeader{};
}

void CVideoRenderView::DestroyConverter()
{
    // Also reached with no converter made yet, so TImage_Convert_Destroy has to accept a pointer
    // to null.
    TImage_Convert_Destroy(&m_pConverter);
    m_pConverter = nullptr;
}

bool CVideoRenderView::SetVideoFormat(const BitmapInfoHeader& format)
{
    if (format.biWidth == 0 || format.biHeight == 0)
        return false;
    // An unchanged format costs only this comparison, and the converter in use stays.
    if (std::memcmp(&format, &m_inputFormat, sizeof(BitmapInfoHeader)) == 0)
        return true;
    // The BGRA picture's size must fit the header's 32-bit field, or the conversion buffer
    // would be made smaller than what the converter writes.
    const int64_t height = format.biHeight < 0 ? -static_cast<int64_t>(format.biHeight) : format.biHeight;
    const int64_t bytes = static_cast<int64_t>(format.biWidth) * height * 4;
    if (format.biWidth < 0 || bytes > static_cast<int64_t>(UINT32_MAX))
        return false;
    DestroyConverter();
    SetBgraOutput(m_outputFormat);
    m_outputFormat.biWidth = format.biWidth;
    // The output height is positive whatever the sign of the input's. 1920 x 1080 gives a
    // biSizeImage of 8294400.
    m_outputFormat.biHeight = static_cast<int32_t>(height);
    m_outputFormat.biSizeImage = static_cast<uint32_t>(bytes);
    if (format.biCompression != m_outputFormat.biCompression || format.biBitCount != m_outputFormat.biBitCount)
    {
        m_pConverter = TImage_Convert_Create();
        // Flipping is asked for exactly when input and output are of the same kind; with the
        // BGRA output that is YUV input, which the converter then writes top row first.
        const bool sameKind = !IsRgbBitmap(format.biCompression);
        // The converter's "BGRA" code is the byte order A, R, G, B; its 32-bit RGB code writes
        // the B, G, R, A bytes a render target takes.
        BitmapInfoHeader converted = m_outputFormat;
        converted.biCompression = kBiRgb;
        if (!m_pConverter || !TImage_Convert_SetFormat(m_pConverter, &format, &converted, sameKind))
        {
            DestroyConverter();
            return false;
        }
        // The buffer only grows; a smaller picture uses its front part.
        if (m_conversion.size() < m_outputFormat.biSizeImage)
        {
            try
            {
                m_conversion.resize(m_outputFormat.biSizeImage);
            }
            catch (const std::bad_alloc&)
            {
                DestroyConverter();
                return false;
            }
        }
    }
    // Stored last, so a format whose setup failed does not match the comparison above and is tried
    // again on the next call.
    m_inputFormat = format;
    WVIDEO_LOG("CVideoRenderMac: Set render video input format,width = %d,height = %d,bitcount = %d,"
               "compression = %u.\n",
               format.biWidth, format.biHeight, format.biBitCount, format.biCompression);
    return true;
}

void CVideoRenderView::SetRenderWnd(void* window)
{
    // A 12-bit I420 header with one plane comes out of Create unchanged; SetVideoFormat then finds
    // it equal and keeps the converter. Before any format was set the width is 0, and
    // SetVideoFormat refuses it without harm.
    const BitmapInfoHeader kept = m_inputFormat;
    Create(window);
    // Create reset the input format: the converter and buffer are rebuilt for the kept one.
    SetVideoFormat(kept);
}

// Without a target, or when it reports no size, the caller's rectangle is left untouched, so it
// should be initialised beforehand.
void CVideoRenderView::GetWndRect(WRect* rect)
{
    int32_t width = 0;
    int32_t height = 0;
    if (!rect || !m_pTarget || !m_pTarget->GetSize(&width, &height))
        return;
    *rect = WRect{0, 0, width, height};
}

void CVideoRenderView::GetVideoOrg(VideoOrigin* origin)
{
    if (origin)
        *origin = m_origin[0];
}

void CVideoRenderView::GetVideoOrgEx(VideoOrigin* origin)
{
    if (origin)
        *origin = m_origin[1];
}

} // namespace wvideo
