/*
 * Plays the driver's side of a V4L2 capture session in memory, so that camera code can be run
 * without hardware. Format negotiation fixes the image size, the buffer request allocates memory
 * of that size, and each queued buffer then waits for a pushed frame. A dequeue pairs the oldest
 * frame with the oldest queued buffer, and queueing that buffer again marks the frame as consumed.
 * One mutex guards the session state, and a condition variable wakes pollers and waiting tests
 * when a frame arrives, a buffer comes back or the device vanishes.
 */
#include "FakeV4L2Device.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace camera_test {

namespace {

// Offsets are only tokens that tell the buffers apart: buffer 2 gets 2097152, and Map divides it
// back to 2. A buffer may be larger than the step, because Map checks the length against the
// buffer itself.
constexpr uint32_t kOffsetStep = 1u << 20;

// Copies at most size - 1 bytes into the zeroed field, so a long text is cut and still ends in a
// null byte.
void CopyText(uint8_t* out, size_t size, const std::string& text)
{
    std::memset(out, 0, size);
    std::memcpy(out, text.data(), std::min(text.size(), size - 1));
}

} // namespace

// Reports an error the way a system call does, with -1 and errno, so a case can return it
// directly.
int FakeV4L2Device::Fail(int error)
{
    errno = error;
    return -1;
}

int FakeV4L2Device::Open(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    // An unlisted path gives ENOENT even when openError is set; openError applies to listed nodes.
    if (std::find(nodes.begin(), nodes.end(), path) == nodes.end())
        return Fail(ENOENT);
    if (openError)
        return Fail(openError);
    ++m_open;
    return m_nextFd++;
}

int FakeV4L2Device::Close(int)
{
    std::lock_guard lock(m_mutex);
    // Only a count is kept, so OpenDescriptors returns to 0 once every successful Open has had its
    // Close.
    --m_open;
    return 0;
}

// The descriptor is ignored, since there is one device state for all of them. The lock is held for
// the whole request.
int FakeV4L2Device::Ioctl(int, unsigned long request, void* arg)
{
    std::lock_guard lock(m_mutex);
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::memset(cap, 0, sizeof(*cap));
        CopyText(cap->driver, sizeof(cap->driver), "fakevideo");
        CopyText(cap->card, sizeof(cap->card), card);
        CopyText(cap->bus_info, sizeof(cap->bus_info), busInfo);
        cap->capabilities = capabilities;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(arg);
        // EINVAL past the last index is how V4L2 ends an enumeration; callers count up from 0
        // until they see it.
        if (desc->index >= formats.size())
            return Fail(EINVAL);
        desc->pixelformat = formats[desc->index].pixelFormat;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(arg);
        for (const FakeFormat& f : formats) {
            if (f.pixelFormat != size->pixel_format)
                continue;
            if (size->index >= f.sizes.size())
                return Fail(EINVAL);
            size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size->discrete.width = static_cast<uint32_t>(f.sizes[size->index].width);
            size->discrete.height = static_cast<uint32_t>(f.sizes[size->index].height);
            return 0;
        }
        return Fail(EINVAL);
    }
    case VIDIOC_S_FMT: {
        auto* format = static_cast<v4l2_format*>(arg);
        v4l2_pix_format& pix = format->fmt.pix;
        const FakeFormat* chosen = nullptr;
        for (const FakeFormat& f : formats)
            if (f.pixelFormat == pix.pixelformat)
                chosen = &f;
        if (!chosen && formats.empty())
            return Fail(EINVAL);
        // An unknown pixel format is not an error: the device answers with its first one, and the
        // caller must read the result back.
        if (!chosen)
            chosen = &formats.front();
        // Like a real driver: the nearest size it has, the first when none is equal.
        platform::CameraSize size = chosen->sizes.empty() ? platform::CameraSize{} : chosen->sizes.front();
        // Width and height must both match. If 640x480 is asked of a device with 320x240 and
        // 1280x720, the answer stays 320x240.
        for (const platform::CameraSize& s : chosen->sizes)
            if (s.width == static_cast<int32_t>(pix.width) && s.height == static_cast<int32_t>(pix.height))
                size = s;
        pix.pixelformat = forcedPixelFormat ? forcedPixelFormat : chosen->pixelFormat;
        pix.width = static_cast<uint32_t>(size.width);
        pix.height = static_cast<uint32_t>(size.height);
        // YUYV takes two bytes a pixel: 320x240 with a padding of 16 gives rows of 656 bytes and
        // an image of 157440. Other formats report no row length and get room for two bytes a
        // pixel.
        pix.bytesperline = pix.pixelformat == V4L2_PIX_FMT_YUYV ? pix.width * 2 + rowPadding : 0;
        pix.sizeimage = pix.pixelformat == V4L2_PIX_FMT_YUYV ? pix.bytesperline * pix.height : pix.width * pix.height * 2;
        m_format = pix;
        return 0;
    }
    case VIDIOC_S_PARM:
        return 0;
    case VIDIOC_REQBUFS: {
        auto* request = static_cast<v4l2_requestbuffers*>(arg);
        // Replacing the buffers frees the memory behind earlier mappings. The new ones take their
        // size from the last VIDIOC_S_FMT, so that request has to come first; a count of 0 just
        // releases everything.
        m_buffers.clear();
        m_queued.clear();
        request->count = std::min<uint32_t>(request->count, 4);
        for (uint32_t i = 0; i < request->count; ++i)
            m_buffers.emplace_back(m_format.sizeimage);
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (buffer->index >= m_buffers.size())
            return Fail(EINVAL);
        buffer->length = static_cast<uint32_t>(m_buffers[buffer->index].size());
        buffer->m.offset = buffer->index * kOffsetStep;
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (m_vanished)
            return Fail(ENODEV);
        if (buffer->index >= m_buffers.size())
            return Fail(EINVAL);
        m_queued.push_back(buffer->index);
        // Buffers queued before streaming starts are the initial supply and carry no frame, so
        // they are not counted as returned.
        if (m_streaming) {
            ++m_returned;
            m_changed.notify_all();
        }
        return 0;
    }
    case VIDIOC_STREAMON:
        if (streamOnError)
            return Fail(streamOnError);
        m_streaming = true;
        return 0;
    case VIDIOC_STREAMOFF:
        m_streaming = false;
        return 0;
    case VIDIOC_DQBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (m_vanished)
            return Fail(ENODEV);
        // A frame without a queued buffer has to wait, as does a buffer without a frame; EAGAIN is
        // the answer of a non-blocking device.
        if (m_pending.empty() || m_queued.empty())
            return Fail(EAGAIN);
        Pending frame = std::move(m_pending.front());
        m_pending.pop_front();
        const uint32_t index = m_queued.front();
        m_queued.pop_front();
        std::vector<uint8_t>& memory = m_buffers[index];
        // The filler makes bytes beyond a short frame recognisable, instead of leaving the
        // previous frame's data there.
        std::fill(memory.begin(), memory.end(), 0xEE);
        std::memcpy(memory.data(), frame.bytes.data(), std::min(frame.bytes.size(), memory.size()));
        buffer->index = index;
        // The reported size may differ from what was copied, which lets a test announce a
        // truncated or oversized frame.
        buffer->bytesused = static_cast<uint32_t>(frame.used < 0 ? frame.bytes.size() : frame.used);
        buffer->flags = frame.error ? V4L2_BUF_FLAG_ERROR : 0;
        return 0;
    }
    default:
        return Fail(ENOTTY);
    }
}

void* FakeV4L2Device::Map(int, size_t length, off_t offset)
{
    std::lock_guard lock(m_mutex);
    const size_t index = static_cast<size_t>(offset) / kOffsetStep;
    if (index >= m_buffers.size() || length > m_buffers[index].size())
        return MAP_FAILED;
    return m_buffers[index].data();
}

int FakeV4L2Device::Unmap(void*, size_t)
{
    // The memory belongs to m_buffers, so there is nothing to release here.
    return 0;
}

int FakeV4L2Device::Poll(int, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // Waiting releases the mutex, so Push, Vanish and VIDIOC_QBUF can run meanwhile. The condition
    // is the one VIDIOC_DQBUF checks, so a result of 1 means a dequeue has both a frame and a
    // buffer.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return m_vanished || (!m_pending.empty() && !m_queued.empty()); });
    if (m_vanished)
        return -1;
    return !m_pending.empty() && !m_queued.empty() ? 1 : 0;
}

void FakeV4L2Device::Push(std::vector<uint8_t> bytes, int64_t reportedUsed, bool errorFlag)
{
    std::lock_guard lock(m_mutex);
    m_pending.push_back({std::move(bytes), reportedUsed, errorFlag});
    ++m_pushed;
    m_changed.notify_all();
}

void FakeV4L2Device::Vanish()
{
    std::lock_guard lock(m_mutex);
    m_vanished = true;
    m_changed.notify_all();
}

bool FakeV4L2Device::WaitUntilConsumed()
{
    std::unique_lock lock(m_mutex);
    // A frame counts as done when its buffer is queued again, not when it is dequeued, so the
    // reader has by then given the memory back.
    return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_returned >= m_pushed; });
}

v4l2_pix_format FakeV4L2Device::Negotiated()
{
    std::lock_guard lock(m_mutex);
    return m_format;
}

int FakeV4L2Device::OpenDescriptors()
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

bool FakeV4L2Device::Streaming()
{
    std::lock_guard lock(m_mutex);
    return m_streaming;
}

} // namespace camera_test
