// The loopback site's accounts as README.md documents them for a person trying the client:
// the pairs written `user`/`password` in its section on trying the client. The source folder comes from
// KES_SOURCE_DIR, which the test's CMake entry sets.
#pragma once

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kes_test {

// Each documented (user, password) in the order written; empty when the README cannot be read.
inline std::vector<std::pair<std::string, std::string>> DocumentedAccounts()
{
    const char* source = std::getenv("KES_SOURCE_DIR");
    std::ifstream readme(std::string(source ? source : ".") + "/README.md");
    std::stringstream text;
    text << readme.rdbuf();
    const std::string all = text.str();
    // That section alone: later sections may show other examples.
    const size_t begin = all.find("## Trying it");
    const size_t end = begin == std::string::npos ? begin : all.find("\n## ", begin + 1);
    if (begin == std::string::npos)
        return {};
    const std::string setUp = all.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    static const std::regex pair("`([^`/\\s]+)`/`([^`]+)`");
    std::vector<std::pair<std::string, std::string>> accounts;
    for (auto it = std::sregex_iterator(setUp.begin(), setUp.end(), pair); it != std::sregex_iterator(); ++it)
        accounts.emplace_back((*it)[1].str(), (*it)[2].str());
    return accounts;
}

} // namespace kes_test
