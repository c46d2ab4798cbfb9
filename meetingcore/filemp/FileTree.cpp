/*
 * Creates local folder paths and lists the regular files below a folder for sending. A walker made
 * for one listing recurses folder by folder, appends a folder's files to the caller's vector
 * before it enters the sub-folders, and carries the visited folders and the byte total through the
 * whole recursion. One breach of a protocol limit ends the entire walk, while entries that cannot
 * be read are passed over.
 */
#include "filemp/FileTree.h"

#include "filemp/FileLog.h"

#include "confproto/FileMPDefs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <utility>

int CreateDir(const char* szPath)
{
    if (!szPath)
        return -1;
    std::string path = szPath;
    // Each search restarts at the front, so longer runs collapse too: "a///b" becomes "a//b", then
    // "a/b".
    for (size_t at; (at = path.find("//")) != std::string::npos;)
        path.erase(at, 1);
    if (path.empty() || path.back() != '/')
        path += '/';
    // Refused, never cut: a cut path would create a different folder.
    if (path.size() > FILEMP_MAX_PATH)
        return -1;
    // Starting at 1 skips the root slash, and the slash added at the end brings in the last
    // folder: "/a/b/" tests "/a", then "/a/b".
    for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
    {
        const std::string part = path.substr(0, at);
        if (access(part.c_str(), F_OK) == 0)
            continue;
        FileMPLog("CreateDir access:%s.\n", part.c_str());
        // EEXIST counts as success because another thread or process may make the folder between
        // the access test and this call.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
        {
            FileMPLog("CreateDir mkdir:%d.\n", errno);
            return -1;
        }
    }
    return 0;
}

namespace {

constexpr uint64_t kMaxSize = UINT32_MAX; // sizes are u32 on the wire
constexpr size_t kMaxCount = 65535;       // counts and indexes are u16 on the wire

class TreeWalker
{
public:
    TreeWalker(const std::string& root, std::vector<FILEMP_TREE_ENTRY>* out) : m_root(root), m_out(out) {}

    FileTreeResult Walk(const std::string& relative)
    {
        const std::string dirPath = relative.empty() ? m_root : m_root + relative + "/";
        FileMPLog("FindFile path:%s.\n", dirPath.c_str());
        struct stat self{};
        // A folder that has vanished or was already visited counts as empty, not as an error.
        if (stat(dirPath.c_str(), &self) != 0 || !m_seen.insert({self.st_dev, self.st_ino}).second)
            return FileTreeResult::Ok;
        DIR* dir = opendir(dirPath.c_str());
        if (!dir)
        {
            FileMPLog("FindFile opendir error!.\n");
            return FileTreeResult::Ok;
        }
        std::vector<std::string> folders;
        std::vector<FILEMP_TREE_ENTRY> files;
        FileTreeResult result = FileTreeResult::Ok;
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string rel = relative.empty() ? name : relative + "/" + name;
            const std::string full = dirPath + name;
            struct stat st{};
            if (stat(full.c_str(), &st) != 0)
                continue;
            if (rel.size() > FILEMP_MAX_NAME || full.size() > FILEMP_MAX_PATH)
            {
                result = FileTreeResult::TooLarge;
                break;
            }
            if (S_ISDIR(st.st_mode))
                folders.push_back(rel);
            else if (S_ISREG(st.st_mode))
            {
                m_total += static_cast<uint64_t>(st.st_size);
                // The limits hold for the whole tree: three files of 2 GB pass one by one, but
                // their total exceeds 4294967295 and ends the walk.
                if (static_cast<uint64_t>(st.st_size) > kMaxSize || m_total > kMaxSize ||
                    m_out->size() + files.size() >= kMaxCount)
                {
                    result = FileTreeResult::TooLarge;
                    break;
                }
                files.push_back(FILEMP_TREE_ENTRY{rel, static_cast<uint64_t>(st.st_size)});
            }
        }
        closedir(dir);
        if (result != FileTreeResult::Ok)
            return result;
        // Reached only after the folder is closed, so the recursion holds one directory handle at
        // a time. On TooLarge, files of earlier folders remain in the output.
        for (auto& file : files)
            m_out->push_back(std::move(file));
        for (const std::string& folder : folders)
            if (Walk(folder) != FileTreeResult::Ok)
                return FileTreeResult::TooLarge;
        return FileTreeResult::Ok;
    }

private:
    const std::string& m_root;
    std::vector<FILEMP_TREE_ENTRY>* m_out;
    std::set<std::pair<dev_t, ino_t>> m_seen;
    uint64_t m_total = 0;
};

} // namespace

FileTreeResult ListFileTree(const std::string& szFolder, std::vector<FILEMP_TREE_ENTRY>* pEntries)
{
    TreeWalker walker(szFolder, pEntries);
    return walker.Walk("");
}
