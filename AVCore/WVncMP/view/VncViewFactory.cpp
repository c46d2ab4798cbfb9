#include "WVncMP/view/VncViewFactory.h"

#include <mutex>

namespace vncview::view {

namespace {

std::mutex g_factoryLock;
VncViewFactory g_factory;

} // namespace

void SetVncViewFactory(VncViewFactory factory)
{
    std::lock_guard<std::mutex> guard(g_factoryLock);
    g_factory = std::move(factory);
}

std::shared_ptr<VncView> CreateVncView(void* parent)
{
    VncViewFactory factory;
    {
        std::lock_guard<std::mutex> guard(g_factoryLock);
        factory = g_factory;
    }
    // Called outside the lock: the factory is the application's code.
    return factory ? factory(parent) : nullptr;
}

} // namespace vncview::view
