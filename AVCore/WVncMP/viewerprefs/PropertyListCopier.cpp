#include "viewerprefs/PropertyListCopier.h"

namespace viewerprefs
{

platform::PlistValue PropertyListCopier::DeepMutableCopy(const platform::PlistValue& value)
{
    // Values copy deeply by themselves; what is left is the shape: never a scalar at the top.
    if (value.IsArray() || value.IsDictionary())
        return value;
    return platform::PlistValue(platform::PlistValue::Dictionary{});
}

} // namespace viewerprefs
