#include "multiwhiteboard/files/WBFileUtil.h"

#include "wbase/WSysUtil.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace multiwhiteboard {

namespace {

using ExtensionSet = std::set<std::string>;

const ExtensionSet& PictureExtensions()
{
    static const ExtensionSet set = {"bmp", "jpg", "jpeg", "png", "ico", "gif", "cur", "emf", "wmf"};
    return set;
}

// No document or convertible kinds are opened by this client; the sets stay for the filter.
const ExtensionSet& DocumentExtensions()
{
    static const ExtensionSet set;
    return set;
}

const ExtensionSet& ConvertExtensions()
{
    static const ExtensionSet set;
    return set;
}

bool HasExtensionIn(const std::string& path, const ExtensionSet& set)
{
    const std::string ext = GetFileExtLower(path);
    return !ext.empty() && set.count(ext) != 0;
}

void AppendSet(const ExtensionSet& set, std::string* filter)
{
    for (const std::string& ext : set)
        *filter += ext + ";";
}

} // namespace

bool GetFilePathInfo(const std::string& path, std::string* folder, std::string* name, std::string* ext)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (folder)
        *folder = path.substr(0, nameStart);
    if (ext)
        *ext = path.substr(dot + 1);
    if (name)
        *name = dot >= nameStart ? path.substr(nameStart, dot - nameStart) : std::string();
    return true;
}

std::string GetFileExtLower(const std::string& path)
{
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool IsPictureFile(const std::string& path) { return HasExtensionIn(path, PictureExtensions()); }
bool IsDocFile(const std::string& path) { return HasExtensionIn(path, DocumentExtensions()); }
bool IsConvertFile(const std::string& path) { return HasExtensionIn(path, ConvertExtensions()); }

void GetSupportFilter(uint32_t flags, std::string* filter)
{
    if (!filter)
        return;
    filter->clear();
    if (flags & WB_FILTER_CONVERT)
        AppendSet(ConvertExtensions(), filter);
    if (flags & WB_FILTER_PICTURE)
        AppendSet(PictureExtensions(), filter);
    if (flags & WB_FILTER_DOCUMENT)
        AppendSet(DocumentExtensions(), filter);
}

void RemoveDirectory(const std::string& folder)
{
    // Without trailing slashes: lstat of "link/" would look through the link.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return;
    // A link given as the folder itself goes as a link; its target is someone else's.
    if (S_ISLNK(st.st_mode))
    {
        unlink(path.c_str());
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;
    // The base library's removal walks with lstat, so links below are removed, not followed.
    FrameDeleteDirectory(path.c_str());
}

uint64_t RegularFileBytes(const std::string& folder)
{
    std::error_code error;
    uint64_t bytes = 0;
    // Without following links: the default of the iterator, for folders and files alike.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
    {
        const std::filesystem::file_status status = it->symlink_status(error);
        if (!error && std::filesystem::is_regular_file(status))
        {
            const uintmax_t size = it->file_size(error);
            if (!error)
                bytes += size;
        }
        error.clear();
    }
    return bytes;
}

} // namespace multiwhiteboard
