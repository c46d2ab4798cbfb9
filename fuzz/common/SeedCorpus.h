// What a folder's seed generator writes: for each fuzz target a folder of inputs, one file per
// input, named by its position. The generator is run with the corpus root as its argument and
// rewrites each target's folder whole, so an input that a generator no longer makes is gone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzseed {

using Bytes = std::vector<uint8_t>;

inline Bytes BytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

class SeedCorpus
{
public:
    // argv[1]: the corpus root; the generator's usage is printed without it.
    SeedCorpus(int argc, char** argv)
    {
        if (argc == 2)
            m_root = argv[1];
        else
            std::fprintf(stderr, "usage: %s <corpus root>\n", argc > 0 ? argv[0] : "seeds");
    }

    void Add(const std::string& target, const Bytes& input) { m_inputs[target].push_back(input); }
    void Add(const std::string& target, std::string_view text) { Add(target, BytesOf(text)); }

    // Writes every target's folder; 0 on success, 1 when anything could not be written (or no
    // root was given, or a target got no input).
    int Write() const
    {
        if (m_root.empty())
            return 1;
        int status = 0;
        for (const auto& [target, inputs] : m_inputs)
        {
            const std::filesystem::path folder = m_root / target;
            std::error_code error;
            std::filesystem::remove_all(folder, error);
            std::filesystem::create_directories(folder, error);
            if (error || inputs.empty())
            {
                std::fprintf(stderr, "seeds: cannot fill %s\n", folder.c_str());
                status = 1;
                continue;
            }
            for (size_t i = 0; i < inputs.size(); ++i)
            {
                char name[32];
                std::snprintf(name, sizeof(name), "seed-%03zu", i);
                std::FILE* out = std::fopen((folder / name).c_str(), "wb");
                const bool written = out && std::fwrite(inputs[i].data(), 1, inputs[i].size(), out) == inputs[i].size();
                if (!out || std::fclose(out) != 0 || !written)
                {
                    std::fprintf(stderr, "seeds: cannot write %s/%s\n", folder.c_str(), name);
                    status = 1;
                }
            }
        }
        return status;
    }

private:
    std::filesystem::path m_root;
    std::map<std::string, std::vector<Bytes>> m_inputs;
};

} // namespace fuzzseed
