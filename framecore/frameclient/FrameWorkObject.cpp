/*
 * Implements the framework object, which starts the built-in services in dependency order, hands
 * out their interfaces, and creates components through the modules it has recorded. Start brings
 * up logging first, then reads the module tables, then starts memory, timers, network and
 * addresses; the destructor stops live components before the services they use, and logging last.
 * The module records are shared by loading, creation, enumeration and freeing, under m_lock.
 */
#include "frameclient/FrameWorkObject.h"

#include "frameclient/FrameSdk.h"
#include "framework/FrameLog.h"
#include "framework/IAddrConfig.h"
#include "framework/IConfigCenter.h"
#include "framework/ILogCenter.h"
#include "framework/IMemoryAllocator.h"
#include "framework/ITimerAllocator.h"
#include "framework/IWLog.h"
#include "wbase/WSysUtil.h"
#include "wnetwork/IWNetwork.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace FRAMEWORKSDK {

namespace {
constexpr uint32_t kTimerTickMs = 100;
constexpr uint32_t kTimerRangeMs = 10000;
constexpr uint32_t kMemoryMinSize = 128;
// 0x800000 is 8,388,608, which is the minimum of 128 doubled 16 times.
constexpr uint32_t kMemoryMaxSize = 0x800000;
constexpr uint32_t kMemoryRefill = 10;
constexpr uint32_t kClientSockets = 1000;
constexpr uint32_t kServerSockets = 10000;
// Marks a class whose table row names no category; EnumComponent also uses it for a null category,
// so the two match each other.
constexpr GUID kNoCategory{};

} // namespace

// Builds the services without starting them; InitFrameWork does that. Members are constructed in
// declaration order, so the log centre exists before the network and is destroyed after it.
CFrameWorkObject::CFrameWorkObject(std::vector<FrameModuleGetter> getters)
    : CFrameUnknown("FrameWorkObject", nullptr, nullptr), m_getters(std::move(getters)),
      m_addrConfig(GetOwner()), m_timerAllocator(GetOwner(), kTimerTickMs, kTimerRangeMs),
      m_memoryAllocator(GetOwner()), m_logCenter(GetOwner()), m_logAllocator(GetOwner()),
      m_network(GetOwner()), m_configCenter(GetOwner())
{
}

// The stop sequence runs in the destructor body, while the member services still exist. It runs
// even if the start failed or never happened, so each step there has to cope with a service that
// was not started.
CFrameWorkObject::~CFrameWorkObject() { ReleaseFrameWork(); }

// The services are members of this object, so the pointers handed out last no longer than the
// framework itself. Each cast selects the base that matches the iid before the pointer becomes
// untyped; m_addrConfig answers for two interfaces, each through its own cast.
HRESULT CFrameWorkObject::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IComponentFactory)
        return GetInterface(static_cast<IComponentFactory*>(this), out);
    if (iid == IID_ITimerAllocator)
        return GetInterface(static_cast<ITimerAllocator*>(&m_timerAllocator), out);
    if (iid == IID_IMemoryAllocator)
        return GetInterface(static_cast<IMemoryAllocator*>(&m_memoryAllocator), out);
    if (iid == IID_IWNetwork)
        return GetInterface(static_cast<IWNetwork*>(&m_network), out);
    if (iid == IID_ILogCenter)
        return GetInterface(static_cast<ILogCenter*>(&m_logCenter), out);
    if (iid == IID_IWLogAllocator)
        return GetInterface(static_cast<IWLogAllocator*>(&m_logAllocator), out);
    if (iid == IID_IIPConfig)
        return GetInterface(static_cast<IIPConfig*>(&m_addrConfig), out);
    if (iid == IID_IAddrConfig)
        return GetInterface(static_cast<IAddrConfig*>(&m_addrConfig), out);
    if (iid == IID_IConfigCenter)
        return GetInterface(static_cast<IConfigCenter*>(&m_configCenter), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CFrameWorkObject::NonDelegatingRelease()
{
    // A result of 0 is reported as 1 and nothing is deleted: a unique_ptr in FrameClient.cpp owns
    // the object, and deleting it here would destroy it twice.
    const uint32_t count = DropRef();
    return count < 1 ? 1 : count;
}

namespace {

// Every connection, listen and file takes a descriptor: the client should meet the system's
// limit, not the low soft default, before a busy conference (or a peer opening connections)
// runs it out.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    {
        FRAME_LOGT("InitFrameWork::getrlimit failed,error = %d.\n", errno);
        return;
    }
    // Kept for the log line below, because limit is overwritten when the raise succeeds.
    const auto before = static_cast<unsigned long long>(limit.rlim_cur);
    // A process may raise its soft limit up to the hard one without privileges. With soft 1024 and
    // hard 4096, the soft limit becomes 4096 and the log shows "soft = 4096 (was 1024)"; if
    // setrlimit fails, limit keeps 1024 and start-up goes on.
    if (limit.rlim_cur < limit.rlim_max)
    {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
        else
            FRAME_LOGT("InitFrameWork::setrlimit failed,error = %d.\n", errno);
    }
    FRAME_LOGT("InitFrameWork::descriptor limit,soft = %llu (was %llu),hard = %llu.\n",
               static_cast<unsigned long long>(limit.rlim_cur), before,
               static_cast<unsigned long long>(limit.rlim_max));
}

} // namespace

// An early return undoes nothing: services already started stay up until the destructor runs
// ReleaseFrameWork. Of componentPath only null is checked; the modules come from m_getters.
HRESULT CFrameWorkObject::InitFrameWork(bool runServer, const wchar_t* componentPath,
                                        const wchar_t* logFolder)
{
    if (m_bInitialized)
        return S_OK;
    if (!componentPath)
        return E_INVALIDARG;

    // The file name is appended without a separator, so this path has to end in one.
    const std::string documents = GetDocumentsPath();
    // Without a home folder there is no configuration to read, rather than one from wherever the
    // process happens to run.
    const std::string configPath = documents.empty() ? std::string() : documents + "LogConfig.xml";
    // UTF-8, so that non-ASCII home paths survive.
    const std::string folder = WBASELIB::WideToUtf8(logFolder);
    m_logCenter.Init(configPath.c_str(), folder.c_str(), runServer);
    // Comes after the log centre's Init, since attaching registers a logger there, and before the
    // steps below so that they can log. The result is ignored: a framework without its logger
    // still starts.
    FrameAttachLogger(static_cast<IComponentFactory*>(this), "FrameCore", Kestrune::LOG_WRITER_FILE);
    RaiseDescriptorLimit();
    if (documents.empty())
        FRAME_LOGT("InitFrameWork::the user has no home folder,no documents folder.\n");

    m_logAllocator.Init(runServer);
    if (logFolder)
        m_logAllocator.SetLogFolder(logFolder);
    FRAME_LOGT("InitFrameWork::Finish init log allocator.\n");

    // A module that fails to load is skipped and does not fail the start. Loading only reads
    // tables; no component is created here, so the memory and timer services need not be running
    // yet.
    for (FrameModuleGetter getter : m_getters)
        TryLoadComponentModule(getter);
    FRAME_LOGT("InitFrameWork::Finish load components.\n");

    if (!m_memoryAllocator.Init(kMemoryMinSize, kMemoryMaxSize, kMemoryRefill))
        return E_OUTOFMEMORY;
    FRAME_LOGT("InitFrameWork::Finish init memory allocator.\n");

    if (!m_timerAllocator.Start(false))
        return E_UNEXPECTED;
    FRAME_LOGT("InitFrameWork::Finish start timer allocator.\n");

    // The same figure is passed for both socket arguments: 1000 and 1000 for a client, 10000 and
    // 10000 when runServer is set.
    const uint32_t sockets = runServer ? kServerSockets : kClientSockets;
    if (!m_network.InitNetwork(true, true, sockets, sockets, folder.c_str()))
        return E_UNEXPECTED;
    // The network gets its own logger, which ReleaseFrameWork reads back from m_network to
    // unregister it.
    const int64_t networkLogger =
        m_logCenter.RegisterLogger("Network", Kestrune::LOG_WRITER_FILE, Kestrune::LOGLEVEL_TRACE, nullptr);
    m_network.SetLogLevel(Kestrune::LOGLEVEL_TRACE);
    m_network.SetLogMgr(m_logCenter.GetLogMgr(), networkLogger);
    FRAME_LOGT("InitFrameWork::Finish init network,runserver = %d.\n", runServer ? 1 : 0);

    if (!m_addrConfig.InitIPList())
        return E_UNEXPECTED;
    FRAME_LOGT("InitFrameWork::Finish init IPList.\n");

    // Set only after the last step, so a start that broke off early does not count as done.
    m_bInitialized = true;
    FRAME_LOGT("InitFrameWork::Framework init success.\n");
    return S_OK;
}

HRESULT CFrameWorkObject::ReleaseFrameWork()
{
    m_bInitialized = false;

    // Components made through this factory and still alive stop first: their sockets notify
    // them, their threads use the timers, and their events and buffers come from the pools
    // released below.
    CFrameUnknown::RunFrameExit(static_cast<IComponentFactory*>(this));
    FRAME_LOGT("ReleaseFrameWork::stopped live components.\n");

    // Read before the next call replaces it with 0. The network lets go of the manager first, so
    // it no longer holds the handle when that is unregistered.
    const int64_t networkLogger = m_network.GetLogger();
    m_network.SetLogMgr(nullptr, 0);
    if (networkLogger)
        m_logCenter.UnregisterLogger(networkLogger);
    m_network.ReleaseNetwork();
    FRAME_LOGT("ReleaseFrameWork::Released network.\n");

    m_timerAllocator.Stop();
    FRAME_LOGT("ReleaseFrameWork::stoped timer allocator.\n");

    m_memoryAllocator.Clear();
    FRAME_LOGT("ReleaseFrameWork::cleared memory.\n");

    // From here on CreateComponent finds no class and returns E_FAIL. The live components were
    // stopped above, before their modules' tables are dropped.
    FreeAllModules();
    FRAME_LOGT("ReleaseFrameWork::freed all components.\n");

    FRAME_LOGT("ReleaseFrameWork::released log center.\n");
    // Every thread that may still log (the log allocator's housekeeping among them) stops, and
    // the program-wide pair is cleared, before the centre tears its loggers down.
    m_logAllocator.StopThread();
    // Also gives back the log-centre reference that FrameAttachLogger kept.
    FrameDetachLogger();
    m_logCenter.Uninit();
    FrameReleaseModuleWLog();
    return S_OK;
}

// Checks a module in steps and records it only if all pass: the getter succeeds, the version
// matches exactly, and a class table is returned. On failure the local record is discarded,
// leaving m_modules untouched.
void CFrameWorkObject::TryLoadComponentModule(FrameModuleGetter getter)
{
    ModuleRecord record{};
    // The getter is told the size of the table it may fill, so this must be set before the call.
    record.table.cbSize = kFrameModuleTableSize;
    if (!getter || FAILED(getter(&record.table)))
    {
        FRAME_LOGT("TryLoadComponentDll,Call function failed.\n");
        return;
    }
    // Starts at 0, so a module without pfnGetVersion is compared as version 0.
    uint32_t version = 0, second = 0, reserved = 0;
    if (record.table.pfnGetVersion)
        record.table.pfnGetVersion(&version, &second, &reserved);
    if (version != kFrameModuleVersion)
    {
        FRAME_LOGT("TryLoadComponentDll,Version mismatch,Version = %u.\n", version);
        return;
    }
    const ComponentClassEntry* rows = nullptr;
    uint32_t count = 0;
    if (!record.table.pfnGetClassTable || FAILED(record.table.pfnGetClassTable(&rows, &count, 0)))
        return;
    // A null row pointer gives a record with no classes, whatever count says.
    for (uint32_t i = 0; rows && i < count; ++i)
    {
        if (!rows[i].pClsid)
            continue;
        // The ids are copied, so later searches do not read the module's own table.
        record.classes.push_back({*rows[i].pClsid, rows[i].pCategory ? *rows[i].pCategory : kNoCategory});
    }
    // Taken only for the append; the calls into the module above run without m_lock.
    WBASELIB::WAutoLock guard(&m_lock);
    m_modules.push_back(std::move(record));
}

// The caller must hold m_lock for as long as it uses the result, which points into m_modules. If
// two modules list the same class, the one loaded first wins.
const CFrameWorkObject::ModuleRecord* CFrameWorkObject::FindComponentModule(REFCLSID clsid) const
{
    for (const ModuleRecord& module : m_modules)
        for (const ClassRecord& cls : module.classes)
            if (cls.clsid == clsid)
                return &module;
    return nullptr;
}

HRESULT CFrameWorkObject::CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, void** out)
{
    // Held across construction: component constructors run one at a time and may call back
    // into the factory on the same thread.
    WBASELIB::WAutoLock guard(&m_lock);
    const ModuleRecord* module = FindComponentModule(clsid);
    // On this path out is left as the caller set it.
    if (!module || !module->table.pfnCreateComponent)
        return E_FAIL;
    return module->table.pfnCreateComponent(clsid, iid, outer, static_cast<IComponentFactory*>(this), out);
}

// The callback runs with m_lock held, so a slow one delays CreateComponent on other threads. Its
// category pointer refers to a local copy and must not be kept after the call. A class listed by
// two modules is reported twice.
HRESULT CFrameWorkObject::EnumComponent(const GUID* category, EnumComponentProc callback, void* context)
{
    if (!callback)
        return E_POINTER;
    const GUID wanted = category ? *category : kNoCategory;
    WBASELIB::WAutoLock guard(&m_lock);
    for (const ModuleRecord& module : m_modules)
        for (const ClassRecord& cls : module.classes)
            if (cls.category == wanted)
                callback(&wanted, &cls.clsid, context);
    return S_OK;
}

void CFrameWorkObject::FreeAllModules()
{
    // Linked modules hold no library handle: only their records go.
    WBASELIB::WAutoLock guard(&m_lock);
    m_modules.clear();
}

} // namespace FRAMEWORKSDK
