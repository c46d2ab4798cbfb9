#include "whiteboard/shapes/PictureStreamCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace whiteboard {

namespace {

uint32_t Big32(const char* at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(at);
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint16_t Big16(const char* at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(at);
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

bool IsPngText(const char* type)
{
    return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
}

// Moves every chunk but the text ones to the front, up to IEND. A chunk whose length runs past
// the end is left with the rest of the bytes as it is: the reader fails on it before it could
// inflate anything.
void StripPngText(QByteArray& bytes)
{
    char* data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype in = 8;
    qsizetype out = 8;
    while (in + 12 <= size)
    {
        const qint64 length = Big32(data + in);
        const qint64 whole = 12 + length;
        if (whole > size - in)
            break;
        const char* type = data + in + 4;
        const bool end = std::memcmp(type, "IEND", 4) == 0;
        if (!IsPngText(type))
        {
            std::memmove(data + out, data + in, static_cast<size_t>(whole));
            out += whole;
        }
        in += whole;
        if (end)
        {
            bytes.truncate(out);
            return;
        }
    }
    std::memmove(data + out, data + in, static_cast<size_t>(size - in));
    bytes.truncate(out + (size - in));
}

struct JpegFrame
{
    bool seen = false;
    bool progressive = false;
    int components = 0;
    qint64 coefficientBytes = 0;
};

// The whole-picture coefficient buffer a libjpeg decoder allocates for a multi-scan picture: per
// component its blocks, rounded up to whole sampling units, of 64 two-byte coefficients.
JpegFrame ReadFrame(uint8_t marker, const char* segment, qsizetype length)
{
    JpegFrame frame;
    frame.seen = true;
    // SOF2, SOF6, SOF10 and SOF14: progressive, Huffman or arithmetic, plain or differential.
    frame.progressive = (marker & 0x03) == 0x02;
    if (length < 8)
        return frame;
    const qint64 height = Big16(segment + 3);
    const qint64 width = Big16(segment + 5);
    const int components = static_cast<uint8_t>(segment[7]);
    if (length < 8 + 3 * components)
        return frame;
    frame.components = components;
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < components; ++c)
    {
        const auto sampling = static_cast<uint8_t>(segment[9 + 3 * c]);
        maxH = std::max(maxH, sampling >> 4);
        maxV = std::max(maxV, sampling & 0x0F);
    }
    for (int c = 0; c < components; ++c)
    {
        const auto sampling = static_cast<uint8_t>(segment[9 + 3 * c]);
        const qint64 h = std::max(1, sampling >> 4);
        const qint64 v = std::max(1, sampling & 0x0F);
        const qint64 wide = (width * h + 8 * maxH - 1) / (8 * maxH);
        const qint64 high = (height * v + 8 * maxV - 1) / (8 * maxV);
        frame.coefficientBytes += ((wide + h - 1) / h * h) * ((high + v - 1) / v * v) * 128;
    }
    return frame;
}

bool IsFrameMarker(uint8_t marker)
{
    // C0 to CF but DHT (C4), the reserved JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Where the entropy-coded data that starts at at ends: at the 0xFF of the next marker that is
// neither a stuffed zero nor a restart.
qsizetype SkipScanData(const char* data, qsizetype at, qsizetype size)
{
    while (at + 1 < size)
    {
        if (static_cast<uint8_t>(data[at]) != 0xFF)
        {
            ++at;
            continue;
        }
        const auto next = static_cast<uint8_t>(data[at + 1]);
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
            at += 2;
        else if (next == 0xFF)
            ++at;
        else
            return at;
    }
    return size;
}

QString CheckJpeg(const QByteArray& bytes, const StreamLimits& limits)
{
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    JpegFrame frame;
    int scans = 0;
    qsizetype at = 2;
    while (at + 1 < size)
    {
        // As the decoder does: bytes before a marker are skipped, and so are fill bytes.
        if (static_cast<uint8_t>(data[at]) != 0xFF)
        {
            ++at;
            continue;
        }
        const auto marker = static_cast<uint8_t>(data[at + 1]);
        if (marker == 0xFF || marker == 0x00)
        {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            break;
        if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01)
        {
            at += 2;
            continue;
        }
        if (at + 4 > size)
            break;
        const qsizetype length = Big16(data + at + 2);
        if (length < 2 || at + 2 + length > size)
            break;
        const char* segment = data + at + 2;
        if (IsFrameMarker(marker) && !frame.seen)
            frame = ReadFrame(marker, segment, length);
        at += 2 + length;
        if (marker != 0xDA)
            continue;
        if (++scans > limits.maxJpegScans)
            return QStringLiteral("jpeg picture has more than %1 scans").arg(limits.maxJpegScans);
        // A picture in more than one scan keeps every coefficient until its last scan.
        const int inScan = length >= 3 ? static_cast<uint8_t>(segment[2]) : 0;
        if ((frame.progressive || inScan < frame.components) && frame.coefficientBytes > limits.maxJpegCoefficientBytes)
            return QStringLiteral("jpeg picture in several scans needs %1 MiB of coefficients (at most %2)")
                .arg(frame.coefficientBytes >> 20)
                .arg(limits.maxJpegCoefficientBytes >> 20);
        at = SkipScanData(data, at, size);
    }
    return QString();
}

} // namespace

void StripPictureText(const QByteArray& format, QByteArray& bytes)
{
    if (format == "png" && bytes.size() >= 8)
        StripPngText(bytes);
}

QString CheckPictureCost(const QByteArray& format, const QByteArray& bytes, const StreamLimits& limits)
{
    return format == "jpeg" ? CheckJpeg(bytes, limits) : QString();
}

} // namespace whiteboard
