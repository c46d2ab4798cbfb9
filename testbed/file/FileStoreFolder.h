// Where a file server keeps its store when the person starting it names none. Uploads land
// there and downloads are served from there, so it must be the user's alone: a fixed name in
// the shared /tmp could be made beforehand by someone else (as a link to a folder of theirs, or
// one they can read).
#pragma once

#include <string>

namespace testbed::file {

// "$XDG_RUNTIME_DIR/kestrune-filestore" when that runtime folder is the user's own and private
// and the store in it is (or can be made as) a private folder of the user, not a link; else a
// new folder "/tmp/kestrune-filestore-XXXXXX" made for this run. "" when neither can be had.
std::string DefaultFileStoreFolder();

} // namespace testbed::file
