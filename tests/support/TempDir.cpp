#include "TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace kes_test {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix)
{
    std::string pattern = (fs::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    m_path = pattern;
}

TempDir::~TempDir()
{
    // remove_all removes links, never what they point to: a test may plant links to outside.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

} // namespace kes_test
