// The deep copy made wherever a stored property list is edited: an array stays an array,
// anything else becomes a dictionary (a value that is none becomes an empty one).
#pragma once

#include "platform/defaults/PlistValue.h"

namespace viewerprefs
{

class PropertyListCopier
{
public:
    static platform::PlistValue DeepMutableCopy(const platform::PlistValue& value);
};

} // namespace viewerprefs
