// Helpers of the render tests: coded frames behind their 8-byte header, and an observer of what
// a render hands the application.
#pragma once

#include "WVideo/IVideoRenderManager.h"
#include "avcommon/AVTransHeader.h"
#include "wbase/WNotify.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace wvideo_test {

struct CodedFrameSpec
{
    uint32_t timestamp = 0;
    bool key = false;
    uint16_t width8 = 2;
    uint16_t height8 = 2;
    uint8_t codec = 3;
    uint8_t extCount = 0;
};

// The header, extCount extension bytes, then `payload` (or 4 filler bytes when none).
inline std::vector<uint8_t> MakeCodedFrame(const CodedFrameSpec& spec, const std::vector<uint8_t>& payload = {})
{
    avcommon::VideoFrameHeader header;
    header.codec = spec.codec;
    header.keyFrame = spec.key;
    header.width8 = spec.width8;
    header.height8 = spec.height8;
    header.timestamp = spec.timestamp & avcommon::kTimestampMask;
    header.extCount = spec.extCount;
    std::vector<uint8_t> frame(avcommon::kFullVideoHeaderSize + spec.extCount, 0);
    header.Write(frame.data());
    if (payload.empty())
        frame.insert(frame.end(), {1, 2, 3, 4});
    else
        frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

inline uint32_t CodedFrameTimestamp(const std::vector<uint8_t>& frame)
{
    return avcommon::VideoFrameHeader::Read(frame.data()).timestamp;
}

} // namespace wvideo_test

namespace wvideo_test {

// What a render hands the application: its notifications (with how many raw pictures had been
// delivered when each came, and on which thread) and the raw pictures themselves.
class RenderObserver
{
public:
    struct Notice
    {
        uint32_t msgId;
        uintptr_t event;
        uint64_t renderId;
        size_t picturesBefore;
        std::thread::id thread;
    };

    WBASE_NOTIFY Notify(uint32_t msgId = 77)
    {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pfnNotify = &RenderObserver::OnNotify;
        n.nMsgID = msgId;
        n.pUserData = this;
        return n;
    }
    uint64_t UserValue() { return reinterpret_cast<uintptr_t>(this); }
    static void OnRaw(uint64_t user, const void* data, uint32_t length)
    {
        auto* self = reinterpret_cast<RenderObserver*>(static_cast<uintptr_t>(user));
        const auto* bytes = static_cast<const uint8_t*>(data);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_pictures.emplace_back(bytes, bytes + length);
        self->m_changed.notify_all();
    }

    std::vector<Notice> Notices()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }
    std::vector<std::vector<uint8_t>> Pictures()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pictures;
    }
    size_t PictureCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pictures.size();
    }
    // True once n pictures (or notices) came; false after the limit (a hung render).
    bool WaitForPictures(size_t n, std::chrono::milliseconds limit = std::chrono::minutes(1))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_pictures.size() >= n; });
    }
    bool WaitForNotices(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_notices.size() >= n; });
    }

private:
    static bool OnNotify(uint32_t msgId, void* p1, uint64_t p2, uint32_t, void* user)
    {
        auto* self = static_cast<RenderObserver*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_notices.push_back(
            {msgId, reinterpret_cast<uintptr_t>(p1), p2, self->m_pictures.size(), std::this_thread::get_id()});
        self->m_changed.notify_all();
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notice> m_notices;
    std::vector<std::vector<uint8_t>> m_pictures;
};

} // namespace wvideo_test
