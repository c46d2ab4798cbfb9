// Reed-Solomon encode and decode throughput of our erasure code against ISA-L's, for the same
// (k, r), packet sizes and encoding matrix in one run. Throughput counts the k data packets of
// a group per iteration. Before timing, each case checks that ISA-L with our matrix produces
// the same parity bytes, and that both decoders give the data back.
#include "avqostransfer/fec/GfAddMul.h"
#include "avqostransfer/fec/wfec.h"

#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace avqos_transfer;

struct Group
{
    int k;
    int r;
    int length;
    wfec_parms* code;
    std::vector<std::vector<uint8_t>> data;
    std::vector<std::vector<uint8_t>> parity;
    std::vector<const uint8_t*> src;

    Group(int k_, int r_, int length_) : k(k_), r(r_), length(length_), code(wfec_new(k_, k_ + r_))
    {
        std::mt19937 rng(static_cast<uint32_t>(k * 1000 + r * 10 + length));
        data.assign(k, std::vector<uint8_t>(length));
        parity.assign(r, std::vector<uint8_t>(length));
        for (auto& p : data)
            for (auto& b : p)
                b = static_cast<uint8_t>(rng());
        for (auto& p : data)
            src.push_back(p.data());
        for (int i = 0; i < r; ++i)
            wfec_encode(code, src.data(), parity[i].data(), k + i, length);
    }
    ~Group() { wfec_free(code); }
    // Rows k..k+r-1 of our encoding matrix, the form ISA-L's tables take.
    std::vector<uint8_t> ParityRows() const
    {
        std::vector<uint8_t> rows;
        for (int i = 0; i < r; ++i)
            rows.insert(rows.end(), wfec_matrix_row(code, k + i), wfec_matrix_row(code, k + i) + k);
        return rows;
    }
};

void Fail(benchmark::State& state, const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    state.SkipWithError(what);
}

void SetBytes(benchmark::State& state, const Group& g)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g.k * g.length);
    state.SetLabel(GfKernelName(GfActiveKernel()));
}

// All r parity packets in one pass, as ISA-L computes them.
void BM_Encode_Ours(benchmark::State& state)
{
    Group g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
            static_cast<int>(state.range(2)));
    std::vector<std::vector<uint8_t>> out(g.r, std::vector<uint8_t>(g.length));
    std::vector<uint8_t*> dst;
    for (auto& o : out)
        dst.push_back(o.data());
    for (auto _ : state)
    {
        wfec_encode_parity(g.code, g.src.data(), dst.data(), g.k, g.r, g.length);
        benchmark::DoNotOptimize(dst.data());
    }
    SetBytes(state, g);
}

// The same with the AVX2 split-table kernel, the one machines without GFNI run.
void BM_Encode_OursAvx2(benchmark::State& state)
{
    if (!GfKernelSupported(GfKernel::Avx2))
        return Fail(state, "no AVX2");
    Group g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
            static_cast<int>(state.range(2)));
    std::vector<std::vector<uint8_t>> out(g.r, std::vector<uint8_t>(g.length));
    std::vector<uint8_t*> dst;
    for (auto& o : out)
        dst.push_back(o.data());
    for (auto _ : state)
    {
        GfMulRowsWith(GfKernel::Avx2, wfec_matrix_row(g.code, g.k), g.r, g.k, g.src.data(),
                      dst.data(), g.length);
        benchmark::DoNotOptimize(dst.data());
    }
    for (int i = 0; i < g.r; ++i)
    {
        if (out[i] != g.parity[i])
            return Fail(state, "AVX2 parity differs");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g.k * g.length);
    state.SetLabel("avx2");
}

// One parity packet per call, as the FEC encoder sends them (one in front of each data unit).
void BM_Encode_OursPerRow(benchmark::State& state)
{
    Group g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
            static_cast<int>(state.range(2)));
    std::vector<uint8_t> out(g.length);
    for (auto _ : state)
    {
        for (int i = 0; i < g.r; ++i)
        {
            wfec_encode(g.code, g.src.data(), out.data(), g.k + i, g.length);
            benchmark::DoNotOptimize(out.data());
        }
    }
    SetBytes(state, g);
}

void BM_Encode_IsaL(benchmark::State& state)
{
    Group g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
            static_cast<int>(state.range(2)));
    std::vector<uint8_t> rows = g.ParityRows();
    std::vector<uint8_t> tables(32 * g.k * g.r);
    ec_init_tables(g.k, g.r, rows.data(), tables.data());
    std::vector<std::vector<uint8_t>> out(g.r, std::vector<uint8_t>(g.length));
    std::vector<uint8_t*> dst, srcs;
    for (auto& o : out)
        dst.push_back(o.data());
    for (auto& d : g.data)
        srcs.push_back(d.data());
    ec_encode_data(g.length, g.k, g.r, tables.data(), srcs.data(), dst.data());
    for (int i = 0; i < g.r; ++i)
    {
        if (out[i] != g.parity[i])
            return Fail(state, "ISA-L parity differs from ours with the same matrix");
    }
    for (auto _ : state)
    {
        ec_encode_data(g.length, g.k, g.r, tables.data(), srcs.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
    SetBytes(state, g);
}

// The first r data packets are lost; the group is rebuilt from the rest and the parity.
void BM_Decode_Ours(benchmark::State& state)
{
    Group g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
            static_cast<int>(state.range(2)));
    std::vector<std::vector<uint8_t>> work(g.r, std::vector<uint8_t>(g.length));
    std::vector<uint8_t*> pkt(g.k);
    std::vector<int> index(g.k);
    auto arm = [&] {
        for (int i = 0; i < g.k; ++i)
        {
            if (i < g.r)
            {
                std::memcpy(work[i].data(), g.parity[i].data(), g.length);
                pkt[i] = work[i].data();
                index[i] = g.k + i;
            }
            else
            {
                pkt[i] = g.data[i].data();
                index[i] = i;
            }
        }
    };
    arm();
    if (wfec_decode(g.code, pkt.data(), index.data(), g.length) != 0)
        return Fail(state, "decode failed");
    for (int i = 0; i < g.k; ++i)
    {
        if (std::memcmp(pkt[i], g.data[i].data(), g.length) != 0)
            return Fail(state, "decode gave wrong data");
    }
    for (auto _ : state)
    {
        // Only the pointer tables are reset: the parity buffers now hold data, which costs
        // the decoder the same.
        for (int i = 0; i < g.k; ++i)
        {
            pkt[i] = i < g.r ? work[i].data() : g.data[i].data();
            index[i] = i < g.r ? g.k + i : i;
        }
        benchmark::DoNotOptimize(wfec_decode(g.code, pkt.data(), index.data(), g.length));
    }
    SetBytes(state, g);
}

void BM_Decode_IsaL(benchmark::State& state)
{
    Group g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
            static_cast<int>(state.range(2)));
    const int k = g.k;
    std::vector<std::vector<uint8_t>> out(g.r, std::vector<uint8_t>(g.length));
    std::vector<uint8_t*> dst, srcs;
    for (auto& o : out)
        dst.push_back(o.data());
    // Survivors: parity 0..r-1 in place of data 0..r-1, then data r..k-1.
    for (int i = 0; i < k; ++i)
        srcs.push_back(i < g.r ? g.parity[i].data() : g.data[i].data());
    std::vector<uint8_t> matrix(k * k), inverse(k * k), decodeRows(g.r * k),
        tables(32 * k * g.r);
    auto decode = [&] {
        for (int i = 0; i < k; ++i)
        {
            const int row = i < g.r ? k + i : i;
            std::memcpy(&matrix[i * k], wfec_matrix_row(g.code, row), k);
        }
        if (gf_invert_matrix(matrix.data(), inverse.data(), k) != 0)
            return false;
        std::memcpy(decodeRows.data(), inverse.data(), g.r * k);
        ec_init_tables(k, g.r, decodeRows.data(), tables.data());
        ec_encode_data(g.length, k, g.r, tables.data(), srcs.data(), dst.data());
        return true;
    };
    if (!decode())
        return Fail(state, "ISA-L inversion failed");
    for (int i = 0; i < g.r; ++i)
    {
        if (out[i] != g.data[i])
            return Fail(state, "ISA-L decode gave wrong data");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(decode());
    SetBytes(state, g);
}

void Cases(benchmark::internal::Benchmark* b)
{
    for (const auto& kr : {std::pair{4, 2}, std::pair{8, 4}, std::pair{12, 6}, std::pair{16, 4}})
        for (int length : {232, 1000, 65536})
            b->Args({kr.first, kr.second, length});
}

BENCHMARK(BM_Encode_Ours)->Apply(Cases);
BENCHMARK(BM_Encode_OursAvx2)->Apply(Cases);
BENCHMARK(BM_Encode_OursPerRow)->Apply(Cases);
BENCHMARK(BM_Encode_IsaL)->Apply(Cases);
BENCHMARK(BM_Decode_Ours)->Apply(Cases);
BENCHMARK(BM_Decode_IsaL)->Apply(Cases);

} // namespace
