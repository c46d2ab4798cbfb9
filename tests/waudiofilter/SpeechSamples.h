// Speech from espeak-ng, converted by sox to raw 16-bit PCM of the asked rate and channel
// count, made once per process for each text and format.
#pragma once

#include "AudioTestUtil.h"
#include "Command.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace audiotest {

inline const char* const kSpeechText =
    "The quick brown fox jumps over the lazy dog. Seven slow ships sailed south.";

// Empty (after a failed assertion naming the missing peer) when espeak-ng or sox cannot run.
inline std::vector<int16_t> Speech(int rate, int channels, const std::string& text = kSpeechText)
{
    static std::map<std::tuple<int, int, std::string>, std::vector<int16_t>> cache;
    static std::unique_ptr<kes_test::TempDir> dir;
    const auto key = std::make_tuple(rate, channels, text);
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    EXPECT_TRUE(kes_test::HaveProgram("espeak-ng"));
    EXPECT_TRUE(kes_test::HaveProgram("sox"));
    if (!dir)
        dir = std::make_unique<kes_test::TempDir>("kes-speech");
    const std::string wav = dir->File("speech.wav");
    const std::string raw = dir->File("speech.raw");
    const kes_test::CommandResult espeak =
        kes_test::Run("espeak-ng -w " + wav + " " + kes_test::ShellQuote(text) + " 2>&1");
    EXPECT_EQ(espeak.exitCode, 0) << espeak.output;
    // Peak near -3 dBFS, so that every test works on the same loudness.
    const kes_test::CommandResult sox =
        kes_test::Run("sox " + wav + " -t raw -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                      " -b 16 -e signed-integer " + raw + " norm -3 2>&1");
    EXPECT_EQ(sox.exitCode, 0) << sox.output;
    if (espeak.exitCode != 0 || sox.exitCode != 0)
        return {};
    return cache[key] = ToSamples(ReadFile(raw));
}

} // namespace audiotest
