// The words of a line of a text protocol between test programs (the puppet control, the
// benchmarks' end processes): split at white space, empty words never.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace testbed::common {

inline std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

} // namespace testbed::common
