// GUIDs cross the bridge as text: "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", lower
// case, no braces, as file, document and roll-call identifiers appear in the windows.
#pragma once

#include "wbase/WTypes.h"

#include <QString>

// Appends the 36-character text to the target. Always true; nothing is appended to a null
// target or a null text.
bool CPPTOOC_Guid(const GUID& source, QString* target);
// Parses the text's first five "-"-separated groups (later groups are ignored). Each value is
// read from the leading hexadecimal digits of its piece (0 when there are none) and cut to its
// field. False, and the GUID unchanged, for a null text or target, fewer than five groups, or a
// fourth group under 4 or a fifth under 12 characters.
bool OCTOCPP_Guid(const QString& source, GUID* target);
