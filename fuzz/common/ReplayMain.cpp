// The main of a fuzz target in the test tree, where no libFuzzer is linked: the target's entry
// is fed every seed of the target once, as libFuzzer would start a run, so that a target that
// no longer builds, or a seed that now fails, fails the tests.
//
//   <target> <name> <fuzz folder>...
//
// The seeds are the files of <fuzz folder>/*/corpus/<name>/, for each folder given (the build
// tree's, where the seed generators write, and the source tree's, where inputs are checked in),
// in name order. A target without a single seed fails: its generator stopped writing for it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> SeedsOf(const char* name, char** folders, int count)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> seeds;
    for (int i = 0; i < count; ++i)
    {
        std::error_code error;
        for (const fs::directory_entry& library : fs::directory_iterator(folders[i], error))
        {
            const fs::path corpus = library.path() / "corpus" / name;
            std::error_code ignored;
            if (!fs::is_directory(corpus, ignored))
                continue;
            for (const fs::directory_entry& seed : fs::directory_iterator(corpus, ignored))
                if (seed.is_regular_file(ignored))
                    seeds.push_back(seed.path());
        }
    }
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <target name> <fuzz folder>...\n", argv[0]);
        return 2;
    }
    const std::vector<std::filesystem::path> seeds = SeedsOf(argv[1], argv + 2, argc - 2);
    if (seeds.empty())
    {
        std::fprintf(stderr, "%s: no seeds in any */corpus/%s/\n", argv[0], argv[1]);
        return 1;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const std::filesystem::path& seed : seeds)
    {
        std::ifstream in(seed, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.eof() && in.fail())
        {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], seed.c_str());
            return 1;
        }
        // A buffer of exactly the input's size, as libFuzzer hands it, so that a read past it is
        // caught.
        const std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), input.get());
        std::fprintf(stderr, "%s\n", seed.c_str());
        LLVMFuzzerTestOneInput(input.get(), bytes.size());
    }
    std::fprintf(stderr, "%s: %zu seeds replayed\n", argv[0], seeds.size());
    return 0;
}
