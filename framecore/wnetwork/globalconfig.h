// The transport's process-wide state: buffer pool, event pool, timer manager, SIGPIPE
// disposition, proxy configuration and log handles. Init and Clear run while no other thread
// uses the library; everything else may be called from any thread.
#pragma once

#include "wnetwork/wnetdefine.h"
#include "wnetwork/proxy/wnetproxy.h"

#include <cstdint>

namespace Kestrune {
class ILogMgr;
}
namespace WBASELIB {
class WMemoryAllocator;
class WTimerManager;
} // namespace WBASELIB

namespace WNET_NETWORK {

class CGlobalConfig
{
public:
    // Buffer pool classes of the transport: 256 bytes to 128 KiB.
    static constexpr uint32_t kBufferAlign = 256;
    static constexpr uint32_t kBufferMaxSize = 0x20000;
    static constexpr uint32_t kBufferIncCount = 10;
    static constexpr uint32_t kEventPoolGrowth = 10;
    static constexpr uint32_t kTimerTickMs = 10000;
    static constexpr uint32_t kTimerRangeMs = 10000;

    // 0 (also when already initialised), 1 when the pools or the timer cannot start, 6 when an
    // object cannot be allocated. The folder text is not used.
    static uint32_t Init(const char* logFolder);
    static void Clear();
    static bool IsInitialized();

    static WBASELIB::WMemoryAllocator* GetMemoryAllocator();
    // Tests put an allocator of their own in front of the pool (null takes it away again), to
    // see how the library meets a failed allocation. It must outlive the buffers it handed out.
    static void SetMemoryAllocatorForTesting(WBASELIB::WMemoryAllocator* memory);
    static WBASELIB::WTimerManager* GetTimerManager();

    // A pooled event with pBuffer cleared, or null before Init or when the pool cannot grow.
    static WNET_EVENT2* AllocEvent();
    // Releases pBuffer (when set) and returns the event to the pool; null is ignored.
    static void FreeEvent(WNET_EVENT2* event);

    static WNET_PROXY_CONFIG GetProxyConfig();
    // Copies the whole record; null only sets the type back to WNET_PROXY_NONE.
    static void SetProxyConfig(const WNET_PROXY_CONFIG* config);

    static void SetLogMgr(Kestrune::ILogMgr* manager, int64_t logger);
    static Kestrune::ILogMgr* GetLogMgr();
    static int64_t GetLogger();
    static void SetLogLevel(int level);
    static int GetLogLevel();
};

} // namespace WNET_NETWORK
