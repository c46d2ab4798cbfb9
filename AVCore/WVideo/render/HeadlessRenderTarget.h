// A window without a screen: it keeps the last presented picture and counts presents, for
// programs without a display and for tests, which wait on its counters.
#pragma once

#include "WVideo/render/IRenderTarget.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace wvideo {

class HeadlessRenderTarget final : public IRenderTarget
{
public:
    // A view of width x height pixels; 0 x 0 reports no size.
    HeadlessRenderTarget(int32_t width = 0, int32_t height = 0) : m_nWidth(width), m_nHeight(height) {}
    HeadlessRenderTarget(const HeadlessRenderTarget&) = delete;
    HeadlessRenderTarget& operator=(const HeadlessRenderTarget&) = delete;

    void Attach() override;
    void Detach() override;
    void Present(const uint8_t* bgra, uint32_t size, int32_t width, int32_t height) override;
    bool GetSize(int32_t* width, int32_t* height) override;

    void SetSize(int32_t width, int32_t height);

    struct Picture
    {
        std::vector<uint8_t> bgra;
        int32_t width = 0;
        int32_t height = 0;
    };
    Picture LastPicture();
    uint64_t Presents();
    uint32_t Attaches();
    uint32_t Detaches();
    // True once at least `count` pictures were presented; false when `limit` passed first.
    bool WaitForPresents(uint64_t count, std::chrono::milliseconds limit);

private:
    std::mutex m_mutex;
    std::condition_variable m_presented;
    int32_t m_nWidth;
    int32_t m_nHeight;
    Picture m_last;
    uint64_t m_nPresents = 0;
    uint32_t m_nAttaches = 0;
    uint32_t m_nDetaches = 0;
};

} // namespace wvideo
