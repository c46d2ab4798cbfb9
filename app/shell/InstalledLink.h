// The one installed object through which the shell reaches a library above it (not owned;
// null when none is installed). Main thread only.
#pragma once

namespace shell {

template <class Link>
Link*& InstalledLink()
{
    static Link* link = nullptr;
    return link;
}

} // namespace shell
