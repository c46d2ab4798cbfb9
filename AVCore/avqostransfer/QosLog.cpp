// Storage of the QoS logger pair: atomics, because the session, timer and encoder threads log
// while the manager may attach or detach.
#include "avqostransfer/QosLog.h"

#include <atomic>

namespace avqos_transfer {

namespace {
std::atomic<Kestrune::ILogMgr*> g_qosLogMgr{nullptr};
std::atomic<int64_t> g_qosLogger{0};
} // namespace

void SetQosLogger(Kestrune::ILogMgr* manager, int64_t logger)
{
    g_qosLogger.store(logger, std::memory_order_release);
    g_qosLogMgr.store(manager, std::memory_order_release);
}

Kestrune::ILogMgr* GetQosLogMgr()
{
    return g_qosLogMgr.load(std::memory_order_acquire);
}

int64_t GetQosLogger()
{
    return g_qosLogger.load(std::memory_order_acquire);
}

} // namespace avqos_transfer
