// Every encoding, in every pixel size and byte order, through the real writer, reader and
// decoders: lossless encodings must give back the exact pixels, Tight's JPEG a close picture.

#include "CodecLoop.h"
#include "EncodingImages.h"

#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

using encimg::Picture;

struct Encoding
{
    const char* name;
    int number;
    bool lossy;
};

const Encoding kEncodings[] = {
    {"raw", rfb::encodingRaw, false},         {"rre", rfb::encodingRRE, false},
    {"hextile", rfb::encodingHextile, false}, {"zrle", rfb::encodingZRLE, false},
    {"tight", rfb::encodingTight, true},
};

const Picture kPictures[] = {Picture::kSolid,    Picture::kText,      Picture::kPhoto,
                             Picture::kGradient, Picture::kNoise,     Picture::kFewColours,
                             Picture::kTwoColours, Picture::kDesktop};

using Param = std::tuple<int, int>;

class EncodingRoundTrip : public ::testing::TestWithParam<Param>
{
};

// Lossless rectangles must match exactly. JPEG areas of photograph-like pictures must stay
// this close; the encoder's smoothness test may also pick JPEG for noise in formats other
// than 24-bit colour, which then only has to resemble the original.
constexpr double kMinPsnrSmooth = 25.0;
constexpr double kMinPsnrNoise = 10.0;

bool sentJpeg(const Encoding& enc, const std::vector<uint8_t>& update, const rfb::PixelFormat& pf)
{
    if (enc.number != rfb::encodingTight)
        return false;
    for (uint8_t control : tightControls(update, pf))
        if ((control >> 4) == 9)
            return true;
    return false;
}

void expectSame(const rfb::PixelFormat& pf, const rfb::ManagedPixelBuffer& want,
                const rfb::ManagedPixelBuffer& got, bool jpeg, bool smooth, const char* what)
{
    const size_t n = static_cast<size_t>(want.width()) * want.height();
    if (jpeg) {
        EXPECT_GE(encimg::psnr(pf, want.data(), got.data(), n), smooth ? kMinPsnrSmooth : kMinPsnrNoise)
            << what;
    } else {
        EXPECT_EQ(encimg::differingPixels(pf, want.data(), got.data(), n), 0u) << what;
    }
}

void roundTrips(const Encoding& enc, const encimg::NamedFormat& format, Picture picture);

// Each kind of picture in turn, each on a fresh connection.
TEST_P(EncodingRoundTrip, DecodesWhatWasEncoded)
{
    const Encoding& enc = kEncodings[std::get<0>(GetParam())];
    const encimg::NamedFormat& format = encimg::kFormats[std::get<1>(GetParam())];
    for (Picture picture : kPictures) {
        SCOPED_TRACE(encimg::pictureName(picture));
        roundTrips(enc, format, picture);
    }
}

void roundTrips(const Encoding& enc, const encimg::NamedFormat& format, Picture picture)
{
    // Sizes that are not multiples of any tile, and large enough for Tight's area search.
    const int w = 150;
    const int h = 83;

    rfb::ManagedPixelBuffer source(format.pf, w, h);
    encimg::draw(source, picture, 7);
    CodecLoop loop(format.pf, w, h);

    std::vector<uint8_t> update = loop.encode(&source, source.getRect(), enc.number);
    loop.decode(update);
    bool jpeg = sentJpeg(enc, update, format.pf);
    EXPECT_FALSE(jpeg && format.pf.bpp == 8) << "JPEG for an 8-bit viewer";
    expectSame(format.pf, source, loop.handler.fb, jpeg, encimg::mayBeLossy(picture), "whole frame");

    // A second, partial update on the same connection: persistent zlib streams stay in step.
    const Picture next = picture == Picture::kNoise ? Picture::kText : Picture::kNoise;
    rfb::ManagedPixelBuffer second(format.pf, w, h);
    encimg::draw(second, next, 11);
    const rfb::Rect part(13, 9, 140, 77);
    // The viewer's picture so far is the reference for what the update leaves alone.
    rfb::ManagedPixelBuffer expected(format.pf, w, h);
    std::memcpy(expected.data(), loop.handler.fb.data(), loop.handler.fb.dataSize());
    int stride = 0;
    const uint8_t* partPixels = second.getPixelsR(part, &stride);
    expected.imageRect(part, partPixels, stride);
    update = loop.encode(&second, part, enc.number);
    loop.decode(update);
    jpeg = sentJpeg(enc, update, format.pf);
    expectSame(format.pf, expected, loop.handler.fb, jpeg, encimg::mayBeLossy(next), "second update");
    EXPECT_EQ(loop.handler.outside, 0);
    EXPECT_EQ(loop.input.left(), 0u) << "decoder left bytes of the update unread";
}

// A source that only copies its pixels out, never lending them in place.
class CopyingSource : public rfb::ImageGetter
{
public:
    explicit CopyingSource(rfb::PixelBuffer& pb) : m_pb(pb) {}
    void getImage(void* imageBuf, const rfb::Rect& r, int outStride = 0) override
    {
        m_pb.getImage(imageBuf, r, outStride);
    }

private:
    rfb::PixelBuffer& m_pb;
};

// Encoders that read pixels where the source lends them send the very bytes they send from a
// copy: whole frames and inner rectangles, in every pixel size, one connection after another.
TEST(EncodingSource, PixelsLentInPlaceEncodeAsTheirCopy)
{
    const rfb::Rect parts[] = {rfb::Rect(0, 0, 150, 83), rfb::Rect(13, 9, 140, 77), rfb::Rect(0, 40, 150, 41)};
    for (const Encoding& enc : kEncodings)
        for (const encimg::NamedFormat& format : encimg::kFormats) {
            CodecLoop lent(format.pf, 150, 83);
            CodecLoop copied(format.pf, 150, 83);
            lent.serverCp.qualityLevel = copied.serverCp.qualityLevel = 6;
            for (Picture picture : {Picture::kPhoto, Picture::kText, Picture::kDesktop}) {
                rfb::ManagedPixelBuffer source(format.pf, 150, 83);
                encimg::draw(source, picture, 5);
                CopyingSource copying(source);
                for (const rfb::Rect& r : parts)
                    ASSERT_EQ(lent.encode(&source, r, enc.number), copied.encode(&copying, r, enc.number))
                        << enc.name << " " << format.name << " " << encimg::pictureName(picture);
            }
        }
}

std::string paramName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(kEncodings[std::get<0>(info.param)].name) + "_" +
           encimg::kFormats[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(AllEncodings, EncodingRoundTrip,
                         ::testing::Combine(::testing::Range(0, 5), ::testing::Range(0, 8)),
                         paramName);

} // namespace
