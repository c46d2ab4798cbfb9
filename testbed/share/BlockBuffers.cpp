/*
 * Recycles block memory: Take hands out a kept buffer, and Share wraps the filled one so that its
 * deleter passes it to Return.
 */
#include "testbed/share/BlockBuffers.h"

#include <utility>

namespace testbed::share {

Bytes BlockBuffers::Take()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_kept.empty())
        return {};
    Bytes buffer = std::move(m_kept.back());
    m_kept.pop_back();
    m_keptBytes -= buffer.capacity();
    return buffer;
}

SharedBlock BlockBuffers::Share(Bytes&& block)
{
    auto* held = new Bytes(std::move(block));
    // The deleter holds the pool itself, so a block still in use keeps the pool alive to return
    // to.
    return SharedBlock(held, [self = shared_from_this()](const Bytes* done) {
        Bytes* buffer = const_cast<Bytes*>(done);
        self->Return(std::move(*buffer));
        delete buffer;
    });
}

void BlockBuffers::Return(Bytes&& buffer)
{
    // Clearing leaves the capacity, which is what gets counted.
    buffer.clear();
    std::lock_guard<std::mutex> guard(m_mutex);
    if (buffer.capacity() == 0 || m_keptBytes + buffer.capacity() > m_keepBytes)
        return; // freed with the block that held it
    m_keptBytes += buffer.capacity();
    m_kept.push_back(std::move(buffer));
}

} // namespace testbed::share
