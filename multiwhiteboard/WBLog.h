// Logging of the whiteboard core: every line goes to the shared module file log ("TQWB",
// made when the first whiteboard component is created). Lines start with the class and the
// operation joined by "::".
#pragma once

namespace multiwhiteboard {

void WBLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Test hook: while set, every line also goes to the sink, formatted.
using WBLogSink = void (*)(const char* text, void* user);
void SetWBLogSinkForTesting(WBLogSink sink, void* user);

} // namespace multiwhiteboard
