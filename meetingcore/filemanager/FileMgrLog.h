// Logging of the file manager: every line goes to the module file log it shares with the
// whiteboard core (whichever of the two made it first). Lines start with the class and the
// operation joined by "::".
#pragma once

namespace filemanager {

void FileMgrLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace filemanager
