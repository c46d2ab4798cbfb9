#include "wbase/WUniqueFolder.h"

#include "wbase/WSysUtil.h"

#include <cstdlib>
#include <vector>

std::string FrameMakeUniqueFolder(const std::string& parent, const std::string& prefix)
{
    if (parent.empty() || prefix.find('/') != std::string::npos || !FrameCreateDirectory(parent.c_str()))
        return std::string();
    std::string base = parent;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string pattern = base + "/" + prefix + "XXXXXX";
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    // mkdtemp creates the folder with mode 0700 and fails rather than take an existing name.
    if (!mkdtemp(text.data()))
        return std::string();
    return std::string(text.data()) + "/";
}
