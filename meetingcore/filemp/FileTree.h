// Folder helpers of the file transfer: creating a folder path, and listing the regular files
// of a folder tree in sending order (a folder's files before those of its sub-folders).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Creates every missing folder of the path (mode 0755). 0, or -1 when one could not be made
// or the path is longer than a local path may be.
int CreateDir(const char* szPath);

struct FILEMP_TREE_ENTRY
{
    std::string strDiskName; // relative path as it lies on disk, "/" separated
    uint64_t qwSize;
};

enum class FileTreeResult
{
    Ok,
    TooLarge, // a name, path, count or size outside what the protocol can carry
};

// Walks the tree below szFolder (which ends with "/"). Links are followed, but no folder is
// entered twice (by device and inode), so a link that points up the tree cannot make the walk
// endless. A folder that cannot be opened adds nothing.
FileTreeResult ListFileTree(const std::string& szFolder, std::vector<FILEMP_TREE_ENTRY>* pEntries);
