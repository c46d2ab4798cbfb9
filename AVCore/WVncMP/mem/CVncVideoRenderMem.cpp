/*
 * Converts presented frames to I420 in a format set beforehand and gives them to a sink.
 * SetVideoFormat compares the input header with the I420 output header, makes a converter and
 * output buffer when they differ, and records the input. Render then reads both headers to choose
 * between converting and passing the pixels straight through. Init and SetParent empty the
 * headers, and SetParent then runs SetVideoFormat again with the format it saved.
 */
#include "WVncMP/mem/CVncVideoRenderMem.h"

#include "WVncMP/mem/IVncFrameSink.h"
#include "log/Log.h"

#include <cstdlib>
#include <cstring>

namespace vncview::mem {

namespace {

// width x height x 12 / 8 for even sizes; an odd side needs its chroma rounded up, which the
// converter writes.
uint32_t I420Size(int width, int height)
{
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    // Each chroma plane has half the width and height, rounded up: 5 x 3 gives 15 + 2 * 3 * 2 = 27
    // bytes, where 12 bits per pixel would give only 22.
    return static_cast<uint32_t>(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2));
}

} // namespace

CVncVideoRenderMem::CVncVideoRenderMem()
{
    ResetOutput();
}

CVncVideoRenderMem::~CVncVideoRenderMem()
{
    TImage_Convert_Destroy(&m_pConverter);
    std::free(m_pOutput);
}

BitmapInfoHeader CVncVideoRenderMem::WindowFormat(int width, int height)
{
    BitmapInfoHeader h{};
    h.biSize = sizeof(BitmapInfoHeader);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 16;
    h.biCompression = kBiRgb;
    h.biSizeImage = static_cast<uint32_t>(static_cast<uint64_t>(width) * height * 2);
    return h;
}

void CVncVideoRenderMem::ResetOutput()
{
    // The size stays zero, but planes, bit depth and compression are set because SetVideoFormat
    // compares the input against them.
    m_out = BitmapInfoHeader{};
    m_out.biSize = sizeof(BitmapInfoHeader);
    m_out.biPlanes = 1;
    m_out.biBitCount = 12;
    m_out.biCompression = kFourCC_I420;
}

bool CVncVideoRenderMem::Init(void* parent)
{
    // A cleared header matches no format with a positive size, so the next SetVideoFormat cannot
    // stop at its unchanged check.
    m_in = BitmapInfoHeader{};
    m_rect = rfb::Rect();
    ResetOutput();
    m_pParent = parent;
    return true;
}

bool CVncVideoRenderMem::EnsureOutputBuffer(uint32_t bytes)
{
    if (m_pOutput && m_nOutputCapacity >= bytes)
        return true;
    // The old block is freed and the capacity zeroed before the request, so a failed malloc leaves
    // a null buffer with capacity 0. The buffer only grows: smaller pictures reuse it.
    std::free(m_pOutput);
    m_nOutputCapacity = 0;
    m_pOutput = static_cast<uint8_t*>(std::malloc(bytes));
    if (!m_pOutput)
        return false;
    m_nOutputCapacity = bytes;
    return true;
}

bool CVncVideoRenderMem::SetVideoFormat(const BitmapInfoHeader& input)
{
    if (input.biWidth <= 0 || input.biHeight <= 0) {
        KES_LOGT("CVncVideoRenderMem::SetVideoFormat failed,invalid input format.");
        return false;
    }
    if (std::memcmp(&input, &m_in, sizeof(BitmapInfoHeader)) == 0) {
        KES_LOGT("CVncVideoRenderMem::SetVideoFormat,format unchanged.");
        return true;
    }
    TImage_Convert_Destroy(&m_pConverter);
    m_pConverter = nullptr;
    m_out.biWidth = input.biWidth;
    m_out.biHeight = input.biHeight;
    m_out.biSizeImage = I420Size(input.biWidth, input.biHeight);
    if (input.biCompression != m_out.biCompression || input.biBitCount != m_out.biBitCount ||
        input.biPlanes != m_out.biPlanes) {
        m_pConverter = TImage_Convert_Create();
        if (!m_pConverter) {
            KES_LOGT("CVncVideoRenderMem::SetVideoFormat,TImage_Convert_Create failed.");
            return false;
        }
        if (!TImage_Convert_SetFormat(m_pConverter, &input, &m_out, true)) {
            // Without a format the converter would be used blind: frames wait for a later call.
            KES_LOGT("CVncVideoRenderMem::SetVideoFormat,TImage_Convert_SetFormat failed.");
            TImage_Convert_Destroy(&m_pConverter);
            m_pConverter = nullptr;
            return false;
        }
        KES_LOGT("TImage_Convert_SetFormat::SetVideoFormat,In compression = %u,bitcount = %d,"
                 "render compression = %u,bitcount = %d.",
                 input.biCompression, input.biBitCount, m_out.biCompression, m_out.biBitCount);
        if (!EnsureOutputBuffer(m_out.biSizeImage)) {
            KES_LOGT("CVncVideoRenderMem::SetVideoFormat,aligned_malloc failed.");
            TImage_Convert_Destroy(&m_pConverter);
            m_pConverter = nullptr;
            return false;
        }
    }
    m_in = input;
    m_rect = rfb::Rect(0, 0, input.biWidth, input.biHeight);
    KES_LOGT("Set render video input format,width = %d,height = %d,bitcount = %d,compression = %u.",
             input.biWidth, input.biHeight, input.biBitCount, input.biCompression);
    return true;
}

intptr_t CVncVideoRenderMem::Render(const uint8_t* pixels, IVncFrameSink* sink)
{
    const uint8_t* frame = pixels;
    if (m_in.biCompression != m_out.biCompression || m_in.biBitCount != m_out.biBitCount) {
        if (!m_pConverter || !pixels)
            return reinterpret_cast<intptr_t>(pixels);
        // Row lengths are in bytes: 16-bit input 640 wide has 2 * 640 = 1280 per row, while I420
        // has one luma byte per pixel, so the output row is 640.
        TImage_Convert_Convert(m_pConverter, pixels, m_in.biSizeImage,
                               m_in.biBitCount / 8 * m_in.biWidth, m_pOutput, m_out.biWidth);
        frame = m_pOutput;
    }
    if (!sink)
        return reinterpret_cast<intptr_t>(frame);
    return sink->OnFrame(static_cast<uint32_t>(m_out.biWidth), static_cast<uint32_t>(m_out.biHeight),
                         m_out.biSizeImage, frame);
}

void CVncVideoRenderMem::SetParent(void* parent)
{
    if (!parent)
        return;
    // The header is saved and cleared first, because SetVideoFormat would otherwise return at its
    // unchanged check without making a converter. If no format was set, the saved size is zero and
    // the output stays empty.
    const BitmapInfoHeader saved = m_in;
    m_in = BitmapInfoHeader{};
    ResetOutput();
    m_pParent = parent;
    SetVideoFormat(saved);
}

bool CVncVideoRenderMem::GetSize(int* width, int* height) const
{
    *width = m_out.biWidth;
    *height = m_out.biHeight;
    return true;
}

} // namespace vncview::mem
