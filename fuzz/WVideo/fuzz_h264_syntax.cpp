// libFuzzer target for the H.264 syntax readers. The first byte gives the length of a
// decoder configuration record at the start of the rest; its parameter sets feed the picture
// order tracker, and every NAL unit after it (split at 00 00 01) goes through the sequence
// parameter set parser, the slice-header reader and the picture order count.

#include "WVideo/h264/AvcCHeader.h"
#include "WVideo/h264/NALUnit.h"
#include "WVideo/h264/POCState.h"
#include "WVideo/h264/SeqParamSet.h"
#include "WVideo/h264/SliceHeader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Units(const uint8_t* p, size_t n, std::vector<std::vector<uint8_t>>* out)
{
    size_t start = 0;
    for (size_t i = 0; i + 3 <= n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            out->emplace_back(p + start, p + i);
            start = i + 3;
            i += 2;
        }
    }
    out->emplace_back(p + start, p + n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t recordLen = data[0];
    if (recordLen > size - 1)
        recordLen = size - 1;
    // Exact-size copies so that a read past the end is caught.
    const std::vector<uint8_t> record(data + 1, data + 1 + recordLen);
    avcCHeader header(record.data(), static_cast<int32_t>(record.size()));
    POCState poc;
    poc.SetHeader(&header);

    std::vector<std::vector<uint8_t>> units;
    Units(data + 1 + recordLen, size - 1 - recordLen, &units);
    for (const std::vector<uint8_t>& unit : units) {
        NALUnit nalu(unit.data(), static_cast<int32_t>(unit.size()));
        SeqParamSet sps;
        if (sps.Parse(nalu)) {
            SliceHeaderValues v;
            ReadSliceHeader(nalu, sps, true, &v);
        }
        int32_t value = 0;
        poc.GetPOC(nalu, &value);
        nalu.Reset();
        nalu.ReadUE();
        nalu.ReadSE();
        nalu.Skip(unit.size() > 0 ? unit[0] : 0);
        nalu.ReadBits(40);
    }
    return 0;
}
