// Reference-counted base of the base library's shared objects (pooled buffers, packet records).
#pragma once

#include <atomic>

namespace WBASELIB {

class WBaseObject
{
public:
    WBaseObject() = default;
    virtual ~WBaseObject() = default;
    WBaseObject(const WBaseObject&) = delete;
    WBaseObject& operator=(const WBaseObject&) = delete;

    // Lowers the count; the release that reaches 0 deletes the object. Returns the new count.
    virtual int Release();
    // Returns the new count.
    virtual int AddRef();

protected:
    // Lowers the count without acting on it; for classes whose objects are not deleted at 0.
    int DropRef() { return m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    // Sets the count of an object that nobody else holds.
    void ResetRef(int count) { m_nRef.store(count, std::memory_order_release); }

private:
    std::atomic<int> m_nRef{1};
};

} // namespace WBASELIB
