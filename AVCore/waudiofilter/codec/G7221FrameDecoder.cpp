#include "waudiofilter/codec/G7221FrameDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace audio_filter::g7221 {

namespace {

// Reads bits most significant first from 16-bit words; past the frame's end it reads nothing.
class BitReader
{
public:
    BitReader(const uint16_t* words, int frameBits) : m_words(words), m_left(frameBits) {}

    int Left() const { return m_left; }
    // Only when Left() > 0.
    int Bit()
    {
        const int bit = (m_words[m_position / 16] >> (15 - m_position % 16)) & 1;
        ++m_position;
        --m_left;
        return bit;
    }
    // Only when Left() >= count.
    uint32_t Bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | static_cast<uint32_t>(Bit());
        return value;
    }

private:
    const uint16_t* m_words;
    int m_left;
    int m_position = 0;
};

// A binary decoding tree built from one code table. A child is 0 where no code word leads,
// a node index above 0, or -(symbol + 1) for a leaf.
class CodeTree
{
public:
    static constexpr int kNoCode = -1;
    static constexpr int kOutOfBits = -2;

    CodeTree(const Code* codes, int symbols)
    {
        m_nodes.push_back({0, 0});
        for (int symbol = 0; symbol < symbols; ++symbol)
        {
            const Code& code = codes[symbol];
            int node = 0;
            for (int i = code.length - 1; i >= 0; --i)
            {
                const int bit = (code.bits >> i) & 1;
                if (i == 0)
                {
                    m_nodes[static_cast<size_t>(node)][bit] = -(symbol + 1);
                    break;
                }
                int next = m_nodes[static_cast<size_t>(node)][bit];
                if (next <= 0)
                {
                    next = static_cast<int>(m_nodes.size());
                    m_nodes[static_cast<size_t>(node)][bit] = next;
                    m_nodes.push_back({0, 0});
                }
                node = next;
            }
        }
    }

    // The next symbol, kNoCode for a bit pattern no code word starts with, kOutOfBits when the
    // frame ends inside a code word.
    int Read(BitReader& reader) const
    {
        int node = 0;
        for (;;)
        {
            if (reader.Left() <= 0)
                return kOutOfBits;
            const int child = m_nodes[static_cast<size_t>(node)][reader.Bit()];
            if (child < 0)
                return -child - 1;
            if (child == 0)
                return kNoCode;
            node = child;
        }
    }

private:
    std::vector<std::array<int, 2>> m_nodes;
};

struct Trees
{
    std::vector<CodeTree> powerDelta;
    std::vector<CodeTree> vectors;
};

int VectorSymbols(int category)
{
    int symbols = 1;
    for (int j = 0; j < kVectorDimension[category]; ++j)
        symbols *= kMaxLevel[category] + 1;
    return symbols;
}

const Trees& DecodingTrees()
{
    static const Trees trees = [] {
        Trees t;
        for (int region = 1; region < kRegions; ++region)
            t.powerDelta.emplace_back(kPowerDeltaCodes[region - 1], kPowerDeltaSymbols);
        for (int category = 0; category < kCodedCategories; ++category)
            t.vectors.emplace_back(kVectorCodes[category], VectorSymbols(category));
        return t;
    }();
    return trees;
}

// The value a level reconstructs to, in units of the region's standard deviation: the centroid
// of the inputs the encoder's quantiser maps to that level.
constexpr int kMaxLevels = 14;
constexpr float kCentroid[kCodedCategories][kMaxLevels] = {
    {0.0f, 0.392f, 0.761f, 1.120f, 1.477f, 1.832f, 2.183f, 2.541f, 2.893f, 3.245f, 3.598f, 3.942f, 4.288f, 4.724f},
    {0.0f, 0.544f, 1.060f, 1.563f, 2.068f, 2.571f, 3.072f, 3.562f, 4.070f, 4.620f},
    {0.0f, 0.746f, 1.464f, 2.180f, 2.882f, 3.584f, 4.316f},
    {0.0f, 1.006f, 2.000f, 2.993f, 3.985f},
    {0.0f, 1.321f, 2.703f, 3.983f},
    {0.0f, 1.657f, 3.491f},
    {0.0f, 1.964f},
};

// The level of the noise put where categories 5 and 6 quantised to zero, and over the whole of
// a region of category 7, in units of the region's standard deviation.
constexpr float kNoiseLevel5 = 0.17678f;
constexpr float kNoiseLevel6 = 0.25f;
constexpr float kNoiseLevel7 = 0.70711f;

// The bitstream's noise generator: four 16-bit seeds, all 1 at the start of every frame, so that
// a frame always decodes to the same samples.
class NoiseWords
{
public:
    int Next()
    {
        int word = static_cast<int16_t>(static_cast<uint16_t>(m_seed[0] + m_seed[3]));
        if (word < 0)
            ++word;
        m_seed[3] = m_seed[2];
        m_seed[2] = m_seed[1];
        m_seed[1] = m_seed[0];
        m_seed[0] = word;
        return word;
    }

private:
    int m_seed[4] = {1, 1, 1, 1};
};

// Each half of the region takes one noise word; each filled coefficient takes its next bit, low
// bit first: 1 a positive value, 0 a negative one. `everywhere` fills coded values too.
void FillNoise(float* region, float level, bool everywhere, NoiseWords& noise)
{
    for (int half = 0; half < 2; ++half)
    {
        int word = noise.Next();
        for (int i = half * kRegionSize / 2; i < (half + 1) * kRegionSize / 2; ++i)
        {
            if (!everywhere && region[i] != 0.0f)
                continue;
            region[i] = (word & 1) ? level : -level;
            word >>= 1; // arithmetic, as the generator's 16-bit words shift
        }
    }
}

enum class RegionRead
{
    Ok,
    OutOfBits,
    NoCode, // a bit pattern that starts no code word
};

RegionRead ReadRegion(BitReader& reader, int category, float deviation, float* region)
{
    const CodeTree& tree = DecodingTrees().vectors[static_cast<size_t>(category)];
    const int dimension = kVectorDimension[category];
    const int base = kMaxLevel[category] + 1;
    for (int v = 0; v < kVectorsPerRegion[category]; ++v)
    {
        int symbol = tree.Read(reader);
        if (symbol == CodeTree::kOutOfBits)
            return RegionRead::OutOfBits;
        if (symbol < 0)
            return RegionRead::NoCode;
        int levels[5] = {};
        int nonZero = 0;
        for (int j = dimension - 1; j >= 0; --j)
        {
            levels[j] = symbol % base;
            symbol /= base;
            nonZero += levels[j] != 0;
        }
        if (reader.Left() < nonZero)
            return RegionRead::OutOfBits;
        uint32_t signs = reader.Bits(nonZero);
        float* x = region + v * dimension;
        for (int j = 0; j < dimension; ++j)
        {
            float value = kCentroid[category][levels[j]] * deviation;
            if (levels[j] != 0)
            {
                if (((signs >> --nonZero) & 1) == 0)
                    value = -value;
            }
            x[j] = value;
        }
    }
    return RegionRead::Ok;
}

} // namespace

bool DecodeFrame(const uint16_t* words, int frameBits, BitBudget budget, float* coefficients)
{
    std::fill(coefficients, coefficients + kFrameSamples, 0.0f);
    BitReader reader(words, frameBits);

    int index[kRegions];
    if (reader.Left() < kRegion0PowerBits)
        return false;
    index[0] = static_cast<int>(reader.Bits(kRegion0PowerBits)) - kRegion0PowerBias;
    const Trees& trees = DecodingTrees();
    for (int region = 1; region < kRegions; ++region)
    {
        const int symbol = trees.powerDelta[static_cast<size_t>(region - 1)].Read(reader);
        if (symbol < 0)
            return false;
        index[region] = index[region - 1] + symbol + kPowerDeltaMin;
    }
    // The encoder never sends powers outside this range; a frame that does is damaged.
    for (int region = 0; region < kRegions; ++region)
        if (index[region] < kMinPowerIndex || index[region] > kMaxPowerIndex)
            return false;
    if (reader.Left() < kCategorizationControlBits)
        return false;
    const int control = static_cast<int>(reader.Bits(kCategorizationControlBits));

    Categorization categorization{};
    if (!Categorize(reader.Left(), index, budget, &categorization))
        return false;
    int* categories = categorization.categories;
    for (int i = 0; i < control; ++i)
        ++categories[categorization.balances[i]];

    NoiseWords noise;
    bool outOfBits = false;
    for (int region = 0; region < kRegions; ++region)
    {
        float* x = coefficients + region * kRegionSize;
        const float deviation = std::exp2(0.5f * static_cast<float>(index[region]));
        int category = outOfBits ? kCategories - 1 : categories[region];
        const RegionRead read = category < kCodedCategories ? ReadRegion(reader, category, deviation, x) : RegionRead::Ok;
        if (read == RegionRead::NoCode)
            return false;
        if (read == RegionRead::OutOfBits)
        {
            // The rest of the frame is noise; only at the coarsest control may a frame end so.
            outOfBits = true;
            category = kCategories - 1;
        }
        if (category == 5)
            FillNoise(x, kNoiseLevel5 * deviation, false, noise);
        else if (category == 6)
            FillNoise(x, kNoiseLevel6 * deviation, false, noise);
        else if (category == kCategories - 1)
            FillNoise(x, kNoiseLevel7 * deviation, true, noise);
    }
    if (outOfBits)
        return control == kCategorizationControls - 1;
    // The encoder pads the frame's unused end with ones.
    while (reader.Left() > 0)
        if (reader.Bit() == 0)
            return false;
    return true;
}

} // namespace audio_filter::g7221
