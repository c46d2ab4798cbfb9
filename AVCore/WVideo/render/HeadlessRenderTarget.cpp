/*
 * Present copies a picture under the mutex, raises the count and wakes the threads blocked in
 * WaitForPresents. The other methods take the same mutex, so a render thread and a reading thread
 * can work at once. The size GetSize reports is set separately and does not follow the pictures.
 */
#include "WVideo/render/HeadlessRenderTarget.h"

namespace wvideo {

void HeadlessRenderTarget::Attach()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_nAttaches;
}

void HeadlessRenderTarget::Detach()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_nDetaches;
}

void HeadlessRenderTarget::Present(const uint8_t* bgra, uint32_t size, int32_t width, int32_t height)
{
    // The product is formed in 64 bits: 40000 x 30000 x 4 is 4800000000, which would wrap in 32
    // bits and let a short buffer pass. A larger buffer is accepted, but only the picture's bytes
    // are copied.
    if (!bgra || width <= 0 || height <= 0 || size < static_cast<uint64_t>(width) * height * 4)
        return;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_last.bgra.assign(bgra, bgra + static_cast<size_t>(width) * height * 4);
        m_last.width = width;
        m_last.height = height;
        ++m_nPresents;
    }
    // Notified after the mutex is released, so that a woken waiter can take it at once.
    m_presented.notify_all();
}

bool HeadlessRenderTarget::GetSize(int32_t* width, int32_t* height)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // On false the outputs are left untouched.
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    *width = m_nWidth;
    *height = m_nHeight;
    return true;
}

void HeadlessRenderTarget::SetSize(int32_t width, int32_t height)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_nWidth = width;
    m_nHeight = height;
}

HeadlessRenderTarget::Picture HeadlessRenderTarget::LastPicture()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_last;
}

uint64_t HeadlessRenderTarget::Presents()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nPresents;
}

uint32_t HeadlessRenderTarget::Attaches()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nAttaches;
}

uint32_t HeadlessRenderTarget::Detaches()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nDetaches;
}

bool HeadlessRenderTarget::WaitForPresents(uint64_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The count is never reset, so a number already reached returns at once; to wait for a new
    // picture, ask for Presents() + 1.
    return m_presented.wait_for(lock, limit, [&] { return m_nPresents >= count; });
}

} // namespace wvideo
