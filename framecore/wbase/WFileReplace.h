// Replacing a small file (settings, saved parameters) whole or not at all, so that a full disk
// or a crash part way never leaves it empty or cut short: readers see the old file or the new one.
#pragma once

#include <cstddef>
#include <string>

// Writes the bytes to path + ".tmp" beside the file (mode 0600), flushes them to the disk and
// renames the copy over path. False, with errno set, when a step fails: path is then as it was
// and the temporary copy is gone.
bool FrameReplaceFileWhole(const std::string& path, const void* data, size_t size);
