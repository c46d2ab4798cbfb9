// A picture file from a peer taken as the board takes it: what the decoder process runs (the
// first look at the bytes, the decoding within the limits and at the size shown), the reply it
// writes, and the client's reading of that reply, fed in pieces. Byte 0 picks the limits and the
// shown size, and whether the rest is a picture file or the reply of a hostile decoder. A picture
// that comes through is no larger than shown and the limits, and reads back as it was sent.
#include "FuzzCheck.h"

#include "whiteboard/shapes/PictureDecoding.h"
#include "whiteboard/shapes/PictureReply.h"

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

using whiteboard::PictureLimits;
using whiteboard::PictureReply;
using whiteboard::PictureReplyReader;

// Small limits, so that small inputs reach the refusals and the scaled decoding; a source of at
// most 256 x 256 and a file of 1 MiB.
PictureLimits LimitsOf(uint8_t choice)
{
    return PictureLimits{(choice & 1) ? 64 * 64 : 32 * 32, (choice & 2) ? 96 : 48, 256 * 256, 1 << 20};
}

QSize ShownOf(uint8_t choice)
{
    static const QSize sizes[] = {QSize(), QSize(16, 16), QSize(40, 8), QSize(1, 90)};
    return sizes[(choice >> 2) & 3];
}

// Reads bytes as the client reads the decoder's pipe, in pieces of a size taken from the input.
PictureReply ReadBack(const QByteArray& bytes, QSize maxSize, qint64 maxPixels, uint8_t piece)
{
    PictureReplyReader reader(maxSize, maxPixels);
    const qsizetype step = 1 + piece * 97;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        if (!reader.Take(bytes.constData() + at, std::min(step, bytes.size() - at)))
            break;
    PictureReply reply = reader.Finish();
    FUZZ_CHECK(reply.image.isNull() != reply.refusal.isEmpty());
    FUZZ_CHECK(reply.image.isNull() || reader.Whole());
    if (!reply.image.isNull())
    {
        FUZZ_CHECK(reply.image.width() <= maxSize.width() && reply.image.height() <= maxSize.height());
        FUZZ_CHECK(qint64{reply.image.width()} * reply.image.height() <= maxPixels);
    }
    FUZZ_CHECK(reply.refusal.toUtf8().size() <= 3 * PictureReplyReader::kMaxRefusalBytes);
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static int argc = 1;
    static char name[] = "fuzz_picture_decoder";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
    const uint8_t choice = data[0];
    const PictureLimits limits = LimitsOf(choice);
    const QSize shown = ShownOf(choice);
    const QSize maxSize = shown.isValid() ? shown.boundedTo(QSize(limits.maxSide, limits.maxSide))
                                          : QSize(limits.maxSide, limits.maxSide);
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (choice & 0x80)
    {
        // A decoder gone hostile: whatever it writes is read within the bounds or refused.
        ReadBack(rest, maxSize, limits.maxPixels, choice >> 4 & 7);
        return 0;
    }
    const whiteboard::DecodedPicture decoded = whiteboard::DecodePictureBytes(rest, limits, shown);
    FUZZ_CHECK(decoded.image.isNull() != decoded.refusal.isEmpty());
    PictureReply sent;
    sent.image = decoded.image;
    sent.sourceSize = decoded.sourceSize;
    sent.refusal = decoded.refusal;
    const PictureReply got = ReadBack(whiteboard::EncodePictureReply(sent), maxSize, limits.maxPixels, choice >> 4 & 7);
    FUZZ_CHECK(got.image.isNull() == decoded.image.isNull());
    if (!got.image.isNull())
        FUZZ_CHECK(got.image == decoded.image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return 0;
}
