// The buffers of the relay's finished blocks, kept for the blocks that follow. A block of a
// megabyte would otherwise be fresh memory each time, given back to the system when it is
// freed, and the page faults of touching it again cost the relay more than copying into it.
// A buffer comes back when the last outbox lets go of its block, on whichever thread that is;
// at most `keepBytes` of capacity wait here.
#pragma once

#include "testbed/share/ShareWire.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace testbed::share {

using SharedBlock = std::shared_ptr<const Bytes>;

class BlockBuffers : public std::enable_shared_from_this<BlockBuffers>
{
public:
    static std::shared_ptr<BlockBuffers> Create(size_t keepBytes)
    {
        return std::shared_ptr<BlockBuffers>(new BlockBuffers(keepBytes));
    }

    // An empty buffer, with the capacity of one that came back when there is one.
    Bytes Take();
    // Shares `block` read-only; its buffer comes back here when the last holder lets go.
    SharedBlock Share(Bytes&& block);

private:
    explicit BlockBuffers(size_t keepBytes) : m_keepBytes(keepBytes) {}
    void Return(Bytes&& buffer);

    const size_t m_keepBytes;
    std::mutex m_mutex;
    std::vector<Bytes> m_kept; // under m_mutex
    size_t m_keptBytes = 0;    // their capacity, under m_mutex
};

} // namespace testbed::share
