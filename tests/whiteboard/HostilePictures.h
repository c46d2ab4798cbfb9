// Picture files as a hostile participant makes them, built in memory: a PNG whose text chunks
// inflate to gigabytes, JPEGs with thousands of empty scans or with a frame whose coefficients
// take hundreds of MiB. Each starts from a real picture Qt writes, so everything the readers
// check up to the costly part is valid. Shared by the tests and the fuzz seeds.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdint>

namespace hostilepictures {

inline uint32_t Crc32(const char* data, qsizetype length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < length; ++i)
    {
        crc ^= static_cast<uint8_t>(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void AppendBig32(QByteArray& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>(value >> (24 - 8 * i)));
}

inline QByteArray PngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    AppendBig32(chunk, static_cast<uint32_t>(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    AppendBig32(chunk, Crc32(body.constData(), body.size()));
    return chunk;
}

inline QByteArray Encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

inline QImage Filled(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A 1 x 1 PNG with chunks text chunks (zTXt and iTXt by turns, the last third after the picture's
// data), each inflating to inflated bytes.
inline QByteArray PngWithTextChunks(int chunks, qsizetype inflated)
{
    const QByteArray png = Encoded(Filled(1, 1), "PNG");
    // qCompress puts the length before the zlib stream a PNG takes.
    const QByteArray deflated = qCompress(QByteArray(inflated, 'a'), 9).mid(4);
    QByteArray out = png.left(8 + 25); // the signature and IHDR
    QByteArray rest = png.mid(8 + 25);
    const qsizetype end = rest.size() - 12; // IEND
    auto text = [&](int i) {
        if (i % 2)
            return PngChunk("iTXt", QByteArray("Comment") + '\0' + '\1' + '\0' + '\0' + '\0' + deflated);
        return PngChunk("zTXt", QByteArray("Comment") + '\0' + '\0' + deflated);
    };
    for (int i = 0; i < chunks * 2 / 3; ++i)
        out.append(text(i));
    out.append(rest.left(end));
    for (int i = chunks * 2 / 3; i < chunks; ++i)
        out.append(text(i));
    out.append(rest.mid(end));
    return out;
}

enum class Sampling
{
    Half, // colour at half size each way (4:2:0)
    Full, // every component at full size (4:4:4)
};

// The offset of the first segment with marker in a JPEG, or -1.
inline qsizetype JpegSegment(const QByteArray& jpeg, uint8_t marker)
{
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF)
    {
        if (static_cast<uint8_t>(jpeg[at + 1]) == marker)
            return at;
        at += 2 + ((static_cast<uint8_t>(jpeg[at + 2]) << 8) | static_cast<uint8_t>(jpeg[at + 3]));
    }
    return -1;
}

// A progressive colour JPEG of 16 x 16 whose frame claims width x height.
inline QByteArray ProgressiveJpeg(uint16_t width, uint16_t height, Sampling sampling)
{
    QByteArray jpeg = Encoded(Filled(16, 16, QColor(20, 120, 220)), "jpeg", true);
    const qsizetype at = JpegSegment(jpeg, 0xC2);
    if (at < 0)
        return QByteArray();
    jpeg[at + 5] = static_cast<char>(height >> 8);
    jpeg[at + 6] = static_cast<char>(height);
    jpeg[at + 7] = static_cast<char>(width >> 8);
    jpeg[at + 8] = static_cast<char>(width);
    const int components = static_cast<uint8_t>(jpeg[at + 9]);
    for (int c = 0; c < components; ++c)
        jpeg[at + 11 + 3 * c] = static_cast<char>(sampling == Sampling::Full || c > 0 ? 0x11 : 0x22);
    return jpeg;
}

// The same with scans more empty scans (each ten bytes: one component's AC coefficients, no
// data) before its end.
inline QByteArray JpegWithEmptyScans(uint16_t width, uint16_t height, int scans)
{
    QByteArray jpeg = ProgressiveJpeg(width, height, Sampling::Half);
    const QByteArray scan("\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00", 10);
    QByteArray empty;
    for (int i = 0; i < scans; ++i)
        empty.append(scan);
    jpeg.insert(jpeg.size() - 2, empty);
    return jpeg;
}

// A progressive CMYK JPEG (an Adobe marker saying so, and a fourth component at full size) whose
// frame claims width x height; arithmetic marks it as arithmetic-coded (SOF10).
inline QByteArray ProgressiveCmykJpeg(uint16_t width, uint16_t height, bool arithmetic = false)
{
    QByteArray jpeg = ProgressiveJpeg(width, height, Sampling::Full);
    const qsizetype at = JpegSegment(jpeg, 0xC2);
    if (at < 0)
        return QByteArray();
    const int length = (static_cast<uint8_t>(jpeg[at + 2]) << 8) | static_cast<uint8_t>(jpeg[at + 3]);
    jpeg[at + 3] = static_cast<char>(length + 3);
    jpeg[at + 9] = 4;
    jpeg.insert(at + 2 + length, QByteArray("\x04\x11\x00", 3));
    if (arithmetic)
        jpeg[at + 1] = static_cast<char>(0xCA);
    // APP14 "Adobe": version 100, two flag words, transform 0 (no colour transform: CMYK).
    jpeg.insert(2, QByteArray("\xFF\xEE\x00\x0E" "Adobe\x00\x64\x00\x00\x00\x00\x00", 16));
    return jpeg;
}

} // namespace hostilepictures
