/*
 * Walks the top-level boxes of an MP4 file to find where its last complete "moof" and "mdat" pair
 * ends, cuts a regular file back to that point, and asks the FFmpeg demuxer how long the remainder
 * plays. SalvageFragments sets the order: it scans and cuts through one descriptor, closes it, and
 * then has the file opened again by its path. No state is kept between calls, and 0 stands for a
 * failure as well as for a file with nothing to keep.
 */
#include "WRecordFile/RecordSalvage.h"

#include "WRecordFile/RecordLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace wrecordfile {

namespace {

constexpr uint64_t kBoxHeaderBytes = 8;
constexpr uint64_t kLargeBoxHeaderBytes = 16;

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

uint64_t ReadBigEndian64(const uint8_t* bytes)
{
    return (uint64_t{ReadBigEndian32(bytes)} << 32) | ReadBigEndian32(bytes + 4);
}

// pread may give fewer bytes than asked, so the loop goes on until the range is full. The end of
// the file or an error gives false, and out may then be partly written.
bool ReadAt(int fd, uint8_t* out, size_t bytes, uint64_t at)
{
    size_t done = 0;
    while (done < bytes)
    {
        const ssize_t got = ::pread(fd, out + done, bytes - done, static_cast<off_t>(at + done));
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

class OwnedFd
{
public:
    explicit OwnedFd(int fd) : m_fd(fd) {}
    ~OwnedFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The demuxer's duration of the file in milliseconds, when at least one packet of it reads.
uint32_t PlayableMs(const std::string& path)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    uint32_t ms = 0;
    if (avformat_find_stream_info(input, nullptr) >= 0 && input->duration != AV_NOPTS_VALUE && input->duration > 0)
    {
        // One packet must really read, as a duration alone can come from the index. The duration
        // is in units of AV_TIME_BASE (microseconds), so 2500000 gives 2500 ms.
        AVPacket* packet = av_packet_alloc();
        if (packet && av_read_frame(input, packet) >= 0)
            ms = static_cast<uint32_t>(std::min<int64_t>(input->duration / (AV_TIME_BASE / 1000), UINT32_MAX));
        av_packet_free(&packet);
    }
    avformat_close_input(&input);
    return ms;
}

} // namespace

uint64_t WholeFragmentsEnd(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0)
        return 0;
    const auto length = static_cast<uint64_t>(st.st_size);
    uint64_t at = 0;
    uint64_t kept = 0;
    bool indexSeen = false;
    bool fragmentIndexSeen = false; // a whole "moof" waits for its "mdat"
    // Each step is checked against length - at before it is taken, so at never passes length and
    // this subtraction cannot wrap.
    while (length - at >= kBoxHeaderBytes)
    {
        uint8_t header[kLargeBoxHeaderBytes];
        if (!ReadAt(fd, header, kBoxHeaderBytes, at))
            break;
        uint64_t size = ReadBigEndian32(header);
        uint64_t headerBytes = kBoxHeaderBytes;
        // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the
        // header 16 bytes long.
        if (size == 1)
        {
            if (length - at < kLargeBoxHeaderBytes || !ReadAt(fd, header + 8, 8, at + 8))
                break;
            size = ReadBigEndian64(header + 8);
            headerBytes = kLargeBoxHeaderBytes;
        }
        // A size of 0 (up to the end of the file) is what an unfinished box says too.
        if (size < headerBytes || size > length - at)
            break;
        const char* type = reinterpret_cast<const char*>(header + 4);
        if (std::memcmp(type, "moov", 4) == 0)
            indexSeen = true;
        else if (std::memcmp(type, "moof", 4) == 0)
            fragmentIndexSeen = indexSeen;
        else if (std::memcmp(type, "mdat", 4) == 0)
        {
            // With a "moov" seen, a "moof" at 1000 and an "mdat" of 5000 bytes at 1200, kept
            // becomes 6200. The flag is cleared afterwards, so a second "mdat" without its own
            // "moof" does not extend the range.
            if (fragmentIndexSeen)
                kept = at + size;
            fragmentIndexSeen = false;
        }
        at += size;
    }
    return kept;
}

uint32_t SalvageFragments(const std::string& path)
{
    uint64_t end = 0;
    {
        // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the
        // cut never goes through one.
        OwnedFd file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        struct stat st{};
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return 0;
        end = WholeFragmentsEnd(file.get());
        if (end == 0)
            return 0;
        // Shrinking takes no room, so it works on the full disk that stopped the recording.
        if (end < static_cast<uint64_t>(st.st_size) && ::ftruncate(file.get(), static_cast<off_t>(end)) != 0)
        {
            RECORD_LOG("CMp4Record: '%s' could not be cut back to its whole fragments (errno %d).\n", path.c_str(),
                       errno);
            return 0;
        }
    }
    const uint32_t ms = PlayableMs(path);
    RECORD_LOG("CMp4Record: '%s' was cut back to %llu bytes of whole fragments, %u ms playable.\n", path.c_str(),
               static_cast<unsigned long long>(end), ms);
    return ms;
}

} // namespace wrecordfile
