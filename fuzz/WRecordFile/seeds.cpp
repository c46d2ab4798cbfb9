// Seeds of the fragment walk: the box layouts a fragmented recording has, whole and cut off.
#include "SeedCorpus.h"

#include <string>

using fuzzseed::Bytes;
using fuzzseed::SeedCorpus;

namespace {

void AddBox(Bytes& file, const char* type, uint32_t size)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<uint8_t>(size >> shift));
    file.insert(file.end(), type, type + 4);
    // The size counts the 8 header bytes, so 24 gives 16 zero bytes; the guard keeps sizes under 8
    // from wrapping around.
    file.insert(file.end(), size > 8 ? size - 8 : 0, 0);
}

} // namespace

int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    Bytes file;
    AddBox(file, "ftyp", 24);
    AddBox(file, "moov", 64);
    for (int fragment = 0; fragment < 3; ++fragment)
    {
        AddBox(file, "moof", 40);
        AddBox(file, "mdat", 100 + 20 * fragment);
    }
    AddBox(file, "mfra", 32);
    corpus.Add("fuzz_record_salvage", file);
    // Loses the 32-byte mfra and the third mdat's last 8 bytes, leaving two whole fragments.
    corpus.Add("fuzz_record_salvage", Bytes(file.begin(), file.end() - 40));
    // Ends 12 bytes into the first moof, since ftyp and moov take 88.
    corpus.Add("fuzz_record_salvage", Bytes(file.begin(), file.begin() + 100));
    return corpus.Write();
}
