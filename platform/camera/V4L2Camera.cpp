/*
 * Lists V4L2 capture nodes and streams frames from one. Start opens the node, Negotiate settles
 * the format into m_layout, MapBuffers maps and queues the driver's buffers and turns streaming
 * on, and a thread then loops in Run, where TakeFrame converts, delivers and requeues one buffer
 * at a time. Release undoes whatever part of this was reached, so a failed Start and Stop share
 * it. The capture thread reads m_fd, m_layout and m_buffers without the mutex; this holds because
 * Release runs only before that thread starts or after it is joined.
 */
#include "platform/camera/V4L2Camera.h"

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Bounds how long an idle capture thread takes to notice m_stop, and so how long Stop waits for
// it.
constexpr int kPollMs = 100;

bool Supported(uint32_t pixelFormat)
{
    return pixelFormat == V4L2_PIX_FMT_YUYV || pixelFormat == V4L2_PIX_FMT_MJPEG;
}

CameraError ErrorOfOpen(int error)
{
    switch (error) {
    case EBUSY:
        return CameraError::Busy;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return CameraError::NotFound;
    default:
        return CameraError::Failed;
    }
}

// Stops at the first NUL or at size, so a field without a terminator is not read past its end.
std::string Text(const uint8_t* bytes, size_t size)
{
    return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
}

// The capabilities field covers the whole physical device, device_caps just the opened node.
// Without this choice a metadata node would pass for a camera because its sibling can capture.
uint32_t Capabilities(const v4l2_capability& cap)
{
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

// The formats this layer converts that the device offers, and the sizes of each.
std::vector<std::pair<uint32_t, CameraSize>> OfferedSizes(IV4L2Calls& calls, int fd)
{
    std::vector<std::pair<uint32_t, CameraSize>> out;
    // Enumeration normally ends when the ioctl fails; the limits of 64 formats and 256 sizes end
    // it for a driver that never does.
    for (uint32_t f = 0; f < 64; ++f) {
        v4l2_fmtdesc desc{};
        desc.index = f;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (calls.Ioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0)
            break;
        if (!Supported(desc.pixelformat))
            continue;
        for (uint32_t s = 0; s < 256; ++s) {
            v4l2_frmsizeenum size{};
            size.index = s;
            size.pixel_format = desc.pixelformat;
            if (calls.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                out.push_back({desc.pixelformat, {static_cast<int32_t>(size.discrete.width),
                                                  static_cast<int32_t>(size.discrete.height)}});
                continue;
            }
            // A range: its two ends are what a preset match can use.
            out.push_back({desc.pixelformat, {static_cast<int32_t>(size.stepwise.max_width),
                                              static_cast<int32_t>(size.stepwise.max_height)}});
            out.push_back({desc.pixelformat, {static_cast<int32_t>(size.stepwise.min_width),
                                              static_cast<int32_t>(size.stepwise.min_height)}});
            // A stepwise or continuous answer describes the whole range at index 0, so there is no
            // next entry to ask for. A range from 160×120 to 1920×1080 gives those two sizes, the
            // larger first.
            break;
        }
    }
    return out;
}

} // namespace

CameraList ListV4L2Cameras(const std::shared_ptr<IV4L2Calls>& calls)
{
    CameraList cameras;
    for (const std::string& path : calls->DeviceNodes()) {
        const int fd = calls->Open(path);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        const bool ok = calls->Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        // Closed before the answer is judged, so that a skipped node leaks no descriptor.
        calls->Close(fd);
        // Metadata and output nodes of the same device are not cameras.
        const uint32_t caps = Capabilities(cap);
        if (!ok || !(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
            continue;
        CameraInfo info;
        info.name = Text(cap.card, sizeof(cap.card));
        info.id = Text(cap.bus_info, sizeof(cap.bus_info));
        if (info.id.empty())
            info.id = path;
        info.description = path + " (" + Text(cap.driver, sizeof(cap.driver)) + ")";
        cameras.push_back(std::make_shared<V4L2Camera>(calls, path, std::move(info)));
    }
    return cameras;
}

V4L2Camera::V4L2Camera(std::shared_ptr<IV4L2Calls> calls, std::string path, CameraInfo info)
    : m_calls(std::move(calls)), m_path(std::move(path)), m_info(std::move(info))
{
}

V4L2Camera::~V4L2Camera()
{
    Stop();
}

// Works on its own descriptor and takes no lock, so it leaves the state of a running stream alone.
// A node that cannot be opened gives an empty list.
std::vector<CameraSize> V4L2Camera::Sizes()
{
    const int fd = m_calls->Open(m_path);
    if (fd < 0)
        return {};
    std::vector<CameraSize> sizes;
    for (const auto& [format, size] : OfferedSizes(*m_calls, fd)) {
        // A size offered in both YUYV and Motion JPEG is listed once.
        if (size.width > 0 && size.height > 0 && std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    }
    m_calls->Close(fd);
    std::sort(sizes.begin(), sizes.end(), [](const CameraSize& a, const CameraSize& b) {
        // Largest area first; the product is taken in 64 bits because two large int32_t sides can
        // overflow 32.
        return static_cast<int64_t>(a.width) * a.height > static_cast<int64_t>(b.width) * b.height;
    });
    return sizes;
}

CameraError V4L2Camera::Start(CameraSize size, int32_t frameRate, CameraFrameCallback onFrame)
{
    std::lock_guard lock(m_mutex);
    // An open descriptor means started. It stays open when the capture thread ends by itself, so
    // Stop must come before another Start.
    if (m_fd >= 0 || !onFrame || size.width <= 0 || size.height <= 0)
        return CameraError::Failed;
    m_fd = m_calls->Open(m_path);
    if (m_fd < 0)
        return ErrorOfOpen(errno);
    CameraError error = Negotiate(size, frameRate);
    if (error == CameraError::None)
        error = MapBuffers();
    if (error != CameraError::None) {
        Release();
        return error;
    }
    // Reset before the thread exists: a true left by an earlier Stop would end Run at once.
    m_stop.store(false);
    m_dropped.store(0);
    // The callback runs on this thread, so it must not call Stop, which joins it.
    m_thread = std::thread([this, cb = std::move(onFrame)] { Run(cb); });
    return CameraError::None;
}

CameraError V4L2Camera::Negotiate(CameraSize size, int32_t frameRate)
{
    v4l2_capability cap{};
    if (m_calls->Ioctl(m_fd, VIDIOC_QUERYCAP, &cap) != 0)
        return errno == ENODEV ? CameraError::NotFound : CameraError::Failed;
    const uint32_t caps = Capabilities(cap);
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return CameraError::NoFormat;

    // YUYV needs no decoding; Motion JPEG where YUYV lacks the size (USB bandwidth often
    // limits YUYV to the small sizes).
    const auto offered = OfferedSizes(*m_calls, m_fd);
    if (offered.empty())
        return CameraError::NoFormat;
    uint32_t pixelFormat = 0;
    // The outer loop sets the preference and the first hit is kept. Asked for 1280×720 when YUYV
    // offers only 640×480 and Motion JPEG has 1280×720, the first pass finds nothing and the
    // second picks Motion JPEG.
    for (uint32_t wanted : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}) {
        for (const auto& [format, offeredSize] : offered) {
            if (format == wanted && offeredSize == size && !pixelFormat)
                pixelFormat = wanted;
        }
    }
    // No format has the exact size: take the first one offered and let the driver adjust the size
    // in its answer.
    if (!pixelFormat)
        pixelFormat = offered.front().first;

    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(size.width);
    format.fmt.pix.height = static_cast<uint32_t>(size.height);
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (m_calls->Ioctl(m_fd, VIDIOC_S_FMT, &format) != 0)
        return errno == EBUSY ? CameraError::Busy : errno == ENODEV ? CameraError::NotFound : CameraError::NoFormat;
    // The driver answers with what it will really send; that is what counts.
    m_layout.pixelFormat = format.fmt.pix.pixelformat;
    m_layout.width = static_cast<int32_t>(format.fmt.pix.width);
    m_layout.height = static_cast<int32_t>(format.fmt.pix.height);
    m_layout.bytesPerLine = format.fmt.pix.bytesperline;
    m_layout.imageSize = format.fmt.pix.sizeimage;
    // YUYV takes two bytes a pixel, so a 640-pixel row without a stated stride is 1280 bytes.
    if (m_layout.pixelFormat == V4L2_PIX_FMT_YUYV && m_layout.bytesPerLine == 0)
        m_layout.bytesPerLine = static_cast<uint32_t>(m_layout.width) * 2;
    // Checked again because the driver may have substituted another format for the one requested.
    if (!Supported(m_layout.pixelFormat) || !CaptureLayoutUsable(m_layout))
        return CameraError::NoFormat;

    if (frameRate > 0) {
        // Not every driver sets a rate; the frames come at whatever it gives.
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(frameRate);
        m_calls->Ioctl(m_fd, VIDIOC_S_PARM, &parm);
    }
    return CameraError::None;
}

CameraError V4L2Camera::MapBuffers()
{
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (m_calls->Ioctl(m_fd, VIDIOC_REQBUFS, &request) != 0)
        return errno == EBUSY ? CameraError::Busy : CameraError::Failed;
    // The driver may grant more or fewer than kBufferCount, so the loop below follows its answer,
    // within 1 to 32.
    if (request.count == 0 || request.count > 32)
        return CameraError::Failed;
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (m_calls->Ioctl(m_fd, VIDIOC_QUERYBUF, &buffer) != 0 || buffer.length == 0)
            return CameraError::Failed;
        void* address = m_calls->Map(m_fd, buffer.length, static_cast<off_t>(buffer.m.offset));
        if (address == MAP_FAILED)
            return CameraError::Failed;
        // Recorded before queueing, so that Release unmaps this buffer too if the next call fails.
        m_buffers.push_back({address, buffer.length});
        if (m_calls->Ioctl(m_fd, VIDIOC_QBUF, &buffer) != 0)
            return CameraError::Failed;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_calls->Ioctl(m_fd, VIDIOC_STREAMON, &type) != 0)
        return errno == EBUSY ? CameraError::Busy : errno == ENODEV ? CameraError::NotFound : CameraError::Failed;
    // Set only once streaming is on; Release sends STREAMOFF only then.
    m_streaming = true;
    return CameraError::None;
}

void V4L2Camera::Release()
{
    if (m_streaming) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        m_calls->Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
        m_streaming = false;
    }
    // Unmapped before the buffers are given up below, since a driver may refuse to free buffers
    // that are still mapped.
    for (const Mapping& m : m_buffers)
        m_calls->Unmap(m.address, m.length);
    m_buffers.clear();
    if (m_fd >= 0) {
        v4l2_requestbuffers request{};
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // A count of zero asks the driver to free its buffers.
        m_calls->Ioctl(m_fd, VIDIOC_REQBUFS, &request);
        m_calls->Close(m_fd);
        m_fd = -1;
    }
    m_layout = {};
}

// Harmless when never started or already stopped: there is no thread to join and Release finds
// nothing open.
void V4L2Camera::Stop()
{
    std::lock_guard lock(m_mutex);
    m_stop.store(true);
    // Joined before Release, as the thread may still be reading a mapping or polling the
    // descriptor.
    if (m_thread.joinable())
        m_thread.join();
    Release();
}

void V4L2Camera::Run(CameraFrameCallback onFrame)
{
    // One picture buffer serves the whole stream, 640 × 480 × 4 = 1,228,800 bytes for example. The
    // next conversion overwrites it, so a callback that keeps a frame must copy it.
    std::vector<uint8_t> bgra(static_cast<size_t>(m_layout.width) * static_cast<size_t>(m_layout.height) * 4);
    uint64_t sequence = 0;
    while (!m_stop.load()) {
        const int ready = m_calls->Poll(m_fd, kPollMs);
        if (ready == 0)
            continue;
        if (ready < 0 || !TakeFrame(onFrame, bgra, sequence))
            break; // the device went away: no more frames, Stop still cleans up
    }
}

bool V4L2Camera::TakeFrame(const CameraFrameCallback& onFrame, std::vector<uint8_t>& bgra, uint64_t& sequence)
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    // EAGAIN means no buffer was ready after all and EIO a failed capture; both let the loop go
    // on, while other errors end it.
    if (m_calls->Ioctl(m_fd, VIDIOC_DQBUF, &buffer) != 0)
        return errno == EAGAIN || errno == EIO;
    if (buffer.index >= m_buffers.size())
        return true; // not one of ours: nothing to give back
    const Mapping& mapping = m_buffers[buffer.index];
    const auto* bytes = static_cast<const uint8_t*>(mapping.address);
    // The bytesused check keeps the conversion from reading beyond the mapping.
    const bool whole = !(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.bytesused <= mapping.length;
    if (whole && FrameToBgra(m_layout, bytes, buffer.bytesused, bgra.data(), m_scratch)) {
        // After a stop request the frame is neither delivered nor counted as dropped. The sequence
        // counts delivered frames, so drops leave no gap in it.
        if (!m_stop.load())
            onFrame(CameraFrame{bgra.data(), m_layout.width, m_layout.height, m_layout.width * 4, sequence++});
    } else {
        m_dropped.fetch_add(1);
    }
    // Dropped frames are requeued as well; otherwise the driver would run out of buffers to fill
    // and the stream would stall.
    if (m_calls->Ioctl(m_fd, VIDIOC_QBUF, &buffer) != 0)
        return errno != ENODEV;
    return true;
}

} // namespace platform
