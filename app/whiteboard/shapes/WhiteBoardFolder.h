// The whiteboard folder: "whiteboard" in the user's Documents folder, where the core keeps the
// boards' documents and page pictures and where picture shapes read their images.
#pragma once

#include <QString>

namespace whiteboard {

// The folder's path when a folder exists there (a file of that name does not count); null
// otherwise. The folder is not created here.
QString WhiteBoardFolder();
// Where the folder is or would be, whether or not it exists; null without a Documents folder.
QString WhiteBoardFolderPath();

} // namespace whiteboard
