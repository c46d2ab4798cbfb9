// A folder of the fuzz target's own for the files the code under test reads and writes: made
// once, on a memory file system where there is one (saving a file there costs no disk sync,
// so a run measures the parsing, not the disk), and removed with all it holds when the
// process ends normally.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzscratch {

// The folder's path, ending in "/". prefix names the folder ("<prefix>-XXXXXX").
inline const std::string& Folder(const char* prefix)
{
    static const std::string folder = [prefix] {
        std::string base = "/dev/shm";
        if (::access(base.c_str(), W_OK) != 0)
        {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp && *tmp ? tmp : "/tmp";
        }
        std::string pattern = base + "/" + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        static std::string made;
        made = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return pattern + "/";
    }();
    return folder;
}

// The same folder, also made the process's home, so that default paths stay inside it.
inline const std::string& HomeFolder(const char* prefix)
{
    static const std::string& folder = [prefix]() -> const std::string& {
        const std::string& made = Folder(prefix);
        setenv("HOME", made.c_str(), 1);
        return made;
    }();
    return folder;
}

// Puts the input into the file, replacing what it held; data may be null for an empty file
// (fwrite may not be given a null pointer, even for no bytes).
inline void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    if (std::FILE* out = std::fopen(path.c_str(), "wb"))
    {
        if (size > 0)
            std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
}

} // namespace fuzzscratch
