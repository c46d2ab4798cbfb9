// Random and mutated rectangle data into every decoder: each must either draw inside the
// framebuffer or stop with an rdr::Exception, never crash or touch memory it does not own
// (the test build runs under AddressSanitizer).

#include "CodecLoop.h"
#include "EncodingImages.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Target
{
    const char* name;
    int encoding;
};

const Target kTargets[] = {{"rre", rfb::encodingRRE},
                           {"hextile", rfb::encodingHextile},
                           {"zrle", rfb::encodingZRLE},
                           {"tight", rfb::encodingTight}};

class DecoderFuzz : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

constexpr int kFbWidth = 80;
constexpr int kFbHeight = 70;

// Feeds one update; answers whether the decoder accepted it.
bool feed(CodecLoop& loop, const std::vector<uint8_t>& update)
{
    try {
        loop.decode(update);
        return true;
    } catch (const rdr::Exception&) {
        return false;
    }
}

rfb::Rect randomRect(std::mt19937& rng)
{
    const int x = static_cast<int>(rng() % kFbWidth);
    const int y = static_cast<int>(rng() % kFbHeight);
    const int w = 1 + static_cast<int>(rng() % (kFbWidth - x));
    const int h = 1 + static_cast<int>(rng() % (kFbHeight - y));
    return rfb::Rect(x, y, x + w, y + h);
}

TEST_P(DecoderFuzz, RandomDataNeverEscapes)
{
    const Target& target = kTargets[std::get<0>(GetParam())];
    const rfb::PixelFormat pf = encimg::kFormats[std::get<1>(GetParam())].pf;
    std::mt19937 rng(1234 + std::get<0>(GetParam()) * 31 + std::get<1>(GetParam()));
    // Decoders log what they refuse; keep the test output readable.
    rfb::LogWriter::setLogParams("*::0");
    int accepted = 0;
    for (int i = 0; i < 300; ++i) {
        // A fresh viewer every few updates, so both new and long-lived zlib streams are hit.
        CodecLoop loop(pf, kFbWidth, kFbHeight);
        std::vector<uint8_t> data(rng() % 600);
        for (auto& b : data)
            b = static_cast<uint8_t>(rng());
        // Give the compressed forms a plausible start now and then.
        if (!data.empty() && rng() % 2) {
            if (target.encoding == rfb::encodingTight)
                data[0] = static_cast<uint8_t>((rng() % 10) << 4 | (rng() % 16));
            if (target.encoding == rfb::encodingZRLE && data.size() > 6) {
                data[0] = data[1] = 0;
                data[2] = static_cast<uint8_t>((data.size() - 4) >> 8);
                data[3] = static_cast<uint8_t>(data.size() - 4);
                data[4] = 0x78;
                data[5] = 0x9C;
            }
        }
        accepted += feed(loop, updateWith(randomRect(rng), target.encoding, data));
        EXPECT_EQ(loop.handler.outside, 0);
    }
    RecordProperty("accepted", accepted);
}

TEST_P(DecoderFuzz, MutatedValidDataNeverEscapes)
{
    const Target& target = kTargets[std::get<0>(GetParam())];
    const rfb::PixelFormat pf = encimg::kFormats[std::get<1>(GetParam())].pf;
    std::mt19937 rng(99 + std::get<0>(GetParam()) * 17 + std::get<1>(GetParam()));
    rfb::LogWriter::setLogParams("*::0");

    const encimg::Picture pictures[] = {encimg::Picture::kDesktop, encimg::Picture::kText,
                                        encimg::Picture::kFewColours, encimg::Picture::kPhoto};
    for (encimg::Picture picture : pictures) {
        rfb::ManagedPixelBuffer source(pf, kFbWidth, kFbHeight);
        encimg::draw(source, picture, 3);
        CodecLoop server(pf, kFbWidth, kFbHeight);
        const std::vector<uint8_t> valid = server.encode(&source, source.getRect(), target.encoding);
        for (int i = 0; i < 60; ++i) {
            std::vector<uint8_t> bad = valid;
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                // Leave the update header alone so the mutation reaches the decoder.
                const size_t at = 16 + rng() % (bad.size() - 16);
                switch (rng() % 4) {
                case 0: bad[at] = static_cast<uint8_t>(rng()); break;
                case 1: bad[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
                case 2: bad.resize(std::max<size_t>(at, 17)); break;
                default: bad.insert(bad.begin() + static_cast<long>(at), static_cast<uint8_t>(rng())); break;
                }
                if (bad.size() <= 16)
                    break;
            }
            CodecLoop loop(pf, kFbWidth, kFbHeight);
            feed(loop, bad);
            EXPECT_EQ(loop.handler.outside, 0);
        }
    }
}

std::string fuzzName(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    return std::string(kTargets[std::get<0>(info.param)].name) + "_" +
           encimg::kFormats[std::get<1>(info.param)].name;
}

// rgb888, bgr888, rgb101010, rgb565be and bgr233 cover every pixel size, byte order and
// compressed-pixel variant.
INSTANTIATE_TEST_SUITE_P(Decoders, DecoderFuzz,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Values(0, 2, 4, 6, 7)),
                         fuzzName);

} // namespace
