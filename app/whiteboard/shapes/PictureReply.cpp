/*
 * Turns a picture or a refusal into bytes and builds it back from pieces of any length.
 * EncodePictureReply writes the header, the fields and the payload; PictureReplyReader expects the
 * same constants and order, so both sides must change together. Take stores bytes in steps sized
 * by Wanted, and after each step Check judges the header or the fields and sets m_total. Finish
 * reads the fields again from m_bytes and relies on the bounds Check enforced. The first text put
 * in m_error is final.
 */
#include "whiteboard/shapes/PictureReply.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace whiteboard {

namespace {

constexpr char kMagic[4] = {'K', 'P', 'I', 'C'};
constexpr uint8_t kVersion = 1;
constexpr uint8_t kPicture = 0;
constexpr uint8_t kRefusal = 1;
// A picture's size fields follow the header.
constexpr qsizetype kPictureFields = 16;

// Shifting puts the lowest byte first whatever the host's byte order: 258 goes out as 2, 1, 0, 0.
void Put32(QByteArray& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>(value >> (8 * i)));
}

// Needs 4 readable bytes at any alignment. They are read as unsigned because a plain char may be
// signed, and a byte such as 0x80 would then widen to a negative number.
uint32_t Get32(const char* at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(at);
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void PutHeader(QByteArray& out, uint8_t kind)
{
    out.append(kMagic, 4);
    out.append(static_cast<char>(kVersion));
    out.append(static_cast<char>(kind));
    out.append(2, '\0');
}

} // namespace

void EncodePictureReply(const PictureReply& reply, const std::function<void(const char*, qsizetype)>& put)
{
    QByteArray head;
    if (reply.image.isNull())
    {
        QByteArray text = reply.refusal.toUtf8();
        if (text.isEmpty())
            text = QByteArrayLiteral("refused");
        // The cut counts bytes, not characters, and keeps the text within what Check accepts; a
        // longer one would have the whole reply refused.
        text.truncate(PictureReplyReader::kMaxRefusalBytes);
        PutHeader(head, kRefusal);
        Put32(head, static_cast<uint32_t>(text.size()));
        head.append(text);
        put(head.constData(), head.size());
        return;
    }
    const QImage image = reply.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    PutHeader(head, kPicture);
    Put32(head, static_cast<uint32_t>(image.width()));
    Put32(head, static_cast<uint32_t>(image.height()));
    // An unset QSize is -1 by -1 and goes out as 4294967295 twice, which Finish replaces with the
    // picture's own size.
    Put32(head, static_cast<uint32_t>(reply.sourceSize.width()));
    Put32(head, static_cast<uint32_t>(reply.sourceSize.height()));
    put(head.constData(), head.size());
    // Only a row's pixels are sent: scan lines may be longer than width * 4, so the image's buffer
    // cannot go out as one block.
    const qsizetype row = qsizetype{image.width()} * 4;
    for (int y = 0; y < image.height(); ++y)
        put(reinterpret_cast<const char*>(image.constScanLine(y)), row);
}

QByteArray EncodePictureReply(const PictureReply& reply)
{
    QByteArray out;
    EncodePictureReply(reply, [&out](const char* data, qsizetype length) { out.append(data, length); });
    return out;
}

bool PictureReplyReader::Take(const char* data, qsizetype length)
{
    while (length > 0)
    {
        if (!m_error.isEmpty())
            return false;
        // Never more than the reply announced (or, before that, than its fixed fields).
        const qsizetype room = Wanted();
        // Without an error, room is 0 only when the reply is whole. One more byte fails even a
        // complete reply, and Finish then gives the error instead of the picture.
        if (room == 0)
        {
            m_error = QStringLiteral("decoder sent more than its reply");
            return false;
        }
        // For a 2 x 1 picture the steps are at most 8, 16 and 8 bytes, so the size is checked
        // before any pixel is stored.
        const qsizetype piece = std::min(room, length);
        m_bytes.append(data, piece);
        data += piece;
        length -= piece;
        if (!Check())
            return false;
    }
    return m_error.isEmpty();
}

// Answers true also while there are too few bytes to judge, leaving m_total at -1. Once m_total is
// set, later calls return at once.
bool PictureReplyReader::Check()
{
    if (m_total >= 0 || m_bytes.size() < kHeaderBytes)
        return true;
    const char* data = m_bytes.constData();
    if (std::memcmp(data, kMagic, 4) != 0 || static_cast<uint8_t>(data[4]) != kVersion || data[6] != 0 || data[7] != 0)
    {
        m_error = QStringLiteral("decoder sent no reply");
        return false;
    }
    const auto kind = static_cast<uint8_t>(data[5]);
    if (kind == kRefusal)
    {
        if (m_bytes.size() < kHeaderBytes + 4)
            return true;
        const uint32_t text = Get32(data + kHeaderBytes);
        if (text > kMaxRefusalBytes)
        {
            m_error = QStringLiteral("decoder's refusal is too long");
            return false;
        }
        // A text of 5 bytes gives 8 + 4 + 5 = 17; an empty one gives 12, so the reply is whole as
        // soon as its length is read.
        m_total = kHeaderBytes + 4 + qsizetype{text};
        return true;
    }
    if (kind != kPicture)
    {
        m_error = QStringLiteral("decoder sent a reply of unknown kind");
        return false;
    }
    if (m_bytes.size() < kHeaderBytes + kPictureFields)
        return true;
    const uint32_t width = Get32(data + kHeaderBytes);
    const uint32_t height = Get32(data + kHeaderBytes + 4);
    // Compared as 32-bit values, so that no size wraps into the range before it is multiplied.
    if (width == 0 || height == 0 || m_maxSize.isEmpty() || width > static_cast<uint32_t>(m_maxSize.width()) ||
        height > static_cast<uint32_t>(m_maxSize.height()) || qint64{width} * height > m_maxPixels)
    {
        m_error = QStringLiteral("decoder sent a picture of %1x%2, asked for at most %3x%4")
                      .arg(width)
                      .arg(height)
                      .arg(m_maxSize.width())
                      .arg(m_maxSize.height());
        return false;
    }
    m_total = kHeaderBytes + kPictureFields + qsizetype{width} * height * 4;
    return true;
}

qsizetype PictureReplyReader::Wanted() const
{
    if (!m_error.isEmpty())
        return 0;
    if (m_total >= 0)
        return m_total - m_bytes.size();
    // The fixed fields: the header, then the longer of a refusal's and a picture's own.
    if (m_bytes.size() < kHeaderBytes)
        return kHeaderBytes - m_bytes.size();
    // Byte 5 is present here, and Check has already rejected any kind but the two, so what is no
    // refusal is a picture.
    const qsizetype fields = static_cast<uint8_t>(m_bytes[5]) == kRefusal ? 4 : kPictureFields;
    return kHeaderBytes + fields - m_bytes.size();
}

PictureReply PictureReplyReader::Finish() const
{
    PictureReply reply;
    if (!m_error.isEmpty())
    {
        reply.refusal = m_error;
        return reply;
    }
    if (m_total < 0 || m_bytes.size() != m_total)
    {
        reply.refusal = QStringLiteral("decoder's reply ended after %1 bytes").arg(m_bytes.size());
        return reply;
    }
    const char* data = m_bytes.constData();
    if (static_cast<uint8_t>(data[5]) == kRefusal)
    {
        reply.refusal = QString::fromUtf8(data + kHeaderBytes + 4, m_total - kHeaderBytes - 4);
        if (reply.refusal.isEmpty())
            reply.refusal = QStringLiteral("refused");
        return reply;
    }
    // The casts cannot overflow: Check keeps both sides within m_maxSize, whose sides are ints.
    const int width = static_cast<int>(Get32(data + kHeaderBytes));
    const int height = static_cast<int>(Get32(data + kHeaderBytes + 4));
    const auto sourceWidth = Get32(data + kHeaderBytes + 8);
    const auto sourceHeight = Get32(data + kHeaderBytes + 12);
    // A source size is only told, never used to allocate: one that is no size says the picture's.
    reply.sourceSize = sourceWidth > 0 && sourceHeight > 0 && sourceWidth <= 65535 && sourceHeight <= 65535
                           ? QSize(static_cast<int>(sourceWidth), static_cast<int>(sourceHeight))
                           : QSize(width, height);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its pixels cannot be allocated; sourceSize stays set in this refusal.
    if (image.isNull())
    {
        reply.refusal = QStringLiteral("no memory for a picture of %1x%2").arg(width).arg(height);
        return reply;
    }
    const char* pixels = data + kHeaderBytes + kPictureFields;
    const qsizetype row = qsizetype{width} * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + row * y, static_cast<size_t>(row));
    reply.image = std::move(image);
    return reply;
}

} // namespace whiteboard
