// Opening the files a transfer writes and the copies it unpacks from. Their names come from the
// server, and the folders they lie in may be shared with other users: such a file is never
// opened through a symbolic link, never anything but a regular file (a FIFO would hold the
// transfer thread, a device would take the bytes), and a new file is never one that already
// existed.
#pragma once

#include <cstdio>
#include <string>

enum class TargetOpen
{
    CreateNew, // the file must not exist yet
    Resume,    // an existing part is kept as it is (nothing is cut); made when missing
    Replace,   // emptied when it exists, made when missing
    Read,      // an existing file, for reading only
};

// A descriptor, the position at the start, closing on exec; -1 (errno set) when the path is a
// link, not a regular file, or cannot be opened as asked. Read and write, except for Read.
int OpenTargetFd(const std::string& path, TargetOpen how);
// The same as a stdio stream.
FILE* OpenTargetFile(const std::string& path, TargetOpen how);
