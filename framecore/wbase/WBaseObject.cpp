/*
 * Counts references atomically; Release returns a local copy because the object may be gone.
 */
#include "wbase/WBaseObject.h"

namespace WBASELIB {

int WBaseObject::Release()
{
    const int count = DropRef();
    if (count == 0)
        delete this;
    return count;
}

int WBaseObject::AddRef() { return m_nRef.fetch_add(1, std::memory_order_acq_rel) + 1; }

} // namespace WBASELIB
