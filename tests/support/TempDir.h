// A private temporary folder for a test or a suite, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kes_test {

class TempDir
{
public:
    // Makes "<prefix>-XXXXXX" in the system's temporary folder; the prefix tells whose
    // leftovers a crashed run left behind. Throws std::system_error when it cannot.
    explicit TempDir(std::string_view prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // A name inside the folder, as the string that command lines and C interfaces take.
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace kes_test
