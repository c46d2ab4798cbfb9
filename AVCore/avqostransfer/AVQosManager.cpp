// The QoS manager and the flat QoS interface.
#include "avqostransfer/AVQosManager.h"

#include "avqostransfer/AVQosClientR.h"
#include "avqostransfer/AVQosClientS.h"
#include "avqostransfer/ParamConfig.h"
#include "avqostransfer/QosLog.h"
#include "avqostransfer/QosStepThread.h"
#include "framework/IConfigCenter.h"
#include "framework/ILogCenter.h"
#include "wbase/WLock.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace avqos_transfer {

namespace {

constexpr uint32_t kLoggerWriters = 1; // the file writer
constexpr int32_t kLoggerLevel = 2;

class CAVQosManager final : private IQosWorkListener
{
public:
    CAVQosManager() = default;
    ~CAVQosManager();
    CAVQosManager(const CAVQosManager&) = delete;
    CAVQosManager& operator=(const CAVQosManager&) = delete;

    int Init(IUnknown* framework, int flag);
    void Uninit();
    IAVQosClientS* CreateS(uint8_t mediaType, const char* channelId, const char* sessionId);
    void DestroyS(IAVQosClientS* client);
    IAVQosClientR* CreateR(uint8_t mediaType, const char* channelId, const char* sessionId);
    void DestroyR(IAVQosClientR* client);
    void ReduceTopVideoSender();
    QosManagerView View();
    void SetClock(const IQosClock* clock) { m_clock.store(clock, std::memory_order_release); }

private:
    // Runs every receive client's periodic work; answers when the earliest is next due.
    uint32_t Step();
    // IQosWorkListener: brings the next step forward. Any thread.
    void OnWorkDue(uint32_t ms) override;
    void AttachLogger(IUnknown* framework);
    void DetachLogger();
    void ReadNackKey(IUnknown* framework);

    // Guards the counters, the flags and the logger.
    WBASELIB::WLock m_stateLock;
    uint32_t m_initCount = 0;
    bool m_initialised = false;
    std::atomic<bool> m_nack{false};
    // The step thread, made by the first Init and taken by the last Uninit; the lock lets a
    // client's data thread reach it while Uninit takes it away. Taken inside m_stateLock, never
    // around another lock.
    WBASELIB::WLock m_stepsLock;
    std::unique_ptr<CQosStepThread> m_steps;
    std::atomic<uint32_t> m_stepCount{0};
    ILogCenter* m_logCenter = nullptr;
    int64_t m_logger = 0;
    std::atomic<const IQosClock*> m_clock{nullptr};

    WBASELIB::WLock m_sendLock;
    std::vector<CAVQosClientS*> m_send;
    WBASELIB::WLock m_recvLock;
    std::vector<CAVQosClientR*> m_recv;
};

CAVQosManager::~CAVQosManager()
{
    // A process that ends without the last Uninit: the step thread goes before the lists it
    // walks.
    std::unique_ptr<CQosStepThread> steps;
    {
        WBASELIB::WAutoLock guard(&m_stepsLock);
        steps = std::move(m_steps);
    }
    steps.reset();
}

// Made before main rather than at its first use, so that it goes after every exit handler
// registered while the program runs. The framework registers its own when it starts, before a
// component first uses the manager; that handler takes the manager down with the last Uninit,
// and found a manager already destroyed when the manager was made later than the handler.
CAVQosManager g_manager;

CAVQosManager& Manager()
{
    return g_manager;
}

int CAVQosManager::Init(IUnknown* framework, int flag)
{
    WBASELIB::WAutoLock guard(&m_stateLock);
    ++m_initCount;
    m_nack.store(flag != 0, std::memory_order_release);
    if (m_initialised)
    {
        // Every caller's flag 0 defers to the configuration, or a second component would turn
        // the switch off for every client made after it.
        if (flag == 0)
            ReadNackKey(framework);
        return 1;
    }

    {
        auto steps = std::make_unique<CQosStepThread>([this] { return Step(); });
        steps->Start();
        // Clients made before the first initialisation are driven from now on.
        steps->WorkDue(0);
        WBASELIB::WAutoLock stepsGuard(&m_stepsLock);
        m_steps = std::move(steps);
    }
    m_initialised = true;
    AttachLogger(framework);
    CParamConfig::Module().LoadParam();
    if (flag == 0)
        ReadNackKey(framework);
    return 1;
}

void CAVQosManager::AttachLogger(IUnknown* framework)
{
    if (!framework)
        return;
    ILogCenter* center = nullptr;
    if (FAILED(framework->QueryInterface(IID_ILogCenter, reinterpret_cast<void**>(&center))) ||
        !center)
        return;
    Kestrune::ILogMgr* manager = center->GetLogMgr();
    const int64_t logger =
        manager ? center->RegisterLogger(kQosLoggerName, kLoggerWriters, kLoggerLevel, nullptr) : 0;
    if (!logger)
    {
        center->Release();
        return;
    }
    m_logCenter = center;
    m_logger = logger;
    SetQosLogger(manager, logger);
}

void CAVQosManager::DetachLogger()
{
    if (m_logCenter)
    {
        // Call sites stop logging before the logger goes away.
        SetQosLogger(nullptr, 0);
        m_logCenter->UnregisterLogger(m_logger);
        m_logCenter->Release();
        m_logCenter = nullptr;
    }
    m_logger = 0;
}

void CAVQosManager::ReadNackKey(IUnknown* framework)
{
    IConfigCenter* config = nullptr;
    if (!framework ||
        FAILED(framework->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&config))) ||
        !config)
    {
        AVQOS_LOG("ERR:CAVQosManager QueryInterface ConfigCenter Component failed.\n");
        return;
    }
    bool nack = m_nack.load(std::memory_order_acquire);
    if (config->GetBool(kQosNackConfigKey, &nack))
        m_nack.store(nack, std::memory_order_release);
    config->Release();
}

void CAVQosManager::Uninit()
{
    std::unique_ptr<CQosStepThread> steps;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        if (m_initCount == 0)
            return;
        if (--m_initCount != 0 || !m_initialised)
            return;
        WBASELIB::WAutoLock stepsGuard(&m_stepsLock);
        steps = std::move(m_steps);
        m_initialised = false;
    }
    // The step thread takes the receive-list lock: stop it, holding no lock, before the lists
    // go.
    if (steps)
    {
        steps->Stop();
        steps.reset();
    }
    std::vector<CAVQosClientR*> recv;
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        recv.swap(m_recv);
    }
    for (CAVQosClientR* client : recv)
        delete client;
    std::vector<CAVQosClientS*> send;
    {
        WBASELIB::WAutoLock guard(&m_sendLock);
        send.swap(m_send);
    }
    for (CAVQosClientS* client : send)
        delete client;
    CParamConfig::Module().SaveParam();
    WBASELIB::WAutoLock guard(&m_stateLock);
    // An Init that came in meanwhile starts afresh with its own logger.
    if (!m_initialised)
        DetachLogger();
}

uint32_t CAVQosManager::Step()
{
    m_stepCount.fetch_add(1, std::memory_order_relaxed);
    uint32_t next = CQosStepThread::kNothingDue;
    WBASELIB::WAutoLock guard(&m_recvLock);
    for (CAVQosClientR* client : m_recv)
    {
        client->OnPeriodic();
        next = std::min(next, client->NextWorkInMs());
    }
    return next;
}

void CAVQosManager::OnWorkDue(uint32_t ms)
{
    WBASELIB::WAutoLock guard(&m_stepsLock);
    if (m_steps)
        m_steps->WorkDue(ms);
}

IAVQosClientS* CAVQosManager::CreateS(uint8_t mediaType, const char* channelId,
                                      const char* sessionId)
{
    if (mediaType != kMediaAudio && mediaType != kMediaVideo)
        return nullptr;
    auto* client = new CAVQosClientS(mediaType, channelId, sessionId, nullptr,
                                     m_clock.load(std::memory_order_acquire));
    WBASELIB::WAutoLock guard(&m_sendLock);
    client->SetNackParam(m_nack.load(std::memory_order_acquire));
    m_send.push_back(client);
    return client;
}

IAVQosClientR* CAVQosManager::CreateR(uint8_t mediaType, const char* channelId,
                                      const char* sessionId)
{
    if (mediaType != kMediaAudio && mediaType != kMediaVideo)
        return nullptr;
    auto* client =
        new CAVQosClientR(mediaType, channelId, sessionId, m_clock.load(std::memory_order_acquire));
    client->SetWorkListener(this);
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        client->SetNackParam(m_nack.load(std::memory_order_acquire));
        m_recv.push_back(client);
    }
    // Its first probe is due now.
    OnWorkDue(client->NextWorkInMs());
    return client;
}

void CAVQosManager::DestroyS(IAVQosClientS* client)
{
    if (!client)
        return;
    // Only the listed clients are converted: the argument may already be gone, and is only
    // compared, never dereferenced.
    CAVQosClientS* found = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_sendLock);
        for (auto it = m_send.begin(); it != m_send.end(); ++it)
        {
            if (static_cast<IAVQosClientS*>(*it) == client)
            {
                found = *it;
                m_send.erase(it);
                break;
            }
        }
    }
    // A client the manager does not hold was never its to delete (or is already gone).
    delete found;
}

void CAVQosManager::DestroyR(IAVQosClientR* client)
{
    if (!client)
        return;
    // Only the listed clients are converted: the argument may already be gone, and is only
    // compared, never dereferenced.
    CAVQosClientR* found = nullptr;
    {
        // The step thread holds this lock through a periodic pass: once the client is off the
        // list, no pass runs on it, so it can be deleted outside.
        WBASELIB::WAutoLock guard(&m_recvLock);
        for (auto it = m_recv.begin(); it != m_recv.end(); ++it)
        {
            if (static_cast<IAVQosClientR*>(*it) == client)
            {
                found = *it;
                m_recv.erase(it);
                break;
            }
        }
    }
    // The step thread plans without it from its next step on.
    delete found;
}

void CAVQosManager::ReduceTopVideoSender()
{
    WBASELIB::WAutoLock guard(&m_sendLock);
    CAVQosClientS* top = nullptr;
    uint32_t topRate = 0;
    for (CAVQosClientS* client : m_send)
    {
        const uint32_t rate = client->GetSendBitrate();
        if (client->GetMediaType() == kMediaVideo && rate > topRate)
        {
            top = client;
            topRate = rate;
        }
    }
    if (top)
        top->RequestReduce(0, 0);
}

QosManagerView CAVQosManager::View()
{
    QosManagerView view;
    {
        WBASELIB::WAutoLock guard(&m_stateLock);
        view.initialised = m_initialised;
        view.initCount = m_initCount;
    }
    view.nack = m_nack.load(std::memory_order_acquire);
    {
        WBASELIB::WAutoLock guard(&m_sendLock);
        view.sendClients = m_send.size();
    }
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        view.recvClients = m_recv.size();
    }
    view.steps = m_stepCount.load(std::memory_order_relaxed);
    return view;
}

} // namespace

QosManagerView GetQosManagerView()
{
    return Manager().View();
}

void SetQosManagerClockForTesting(const IQosClock* clock)
{
    Manager().SetClock(clock);
}

} // namespace avqos_transfer

using avqos_transfer::Manager;

int InitQosManager(IUnknown* framework, int flag)
{
    return Manager().Init(framework, flag);
}

void UninitQosManager()
{
    Manager().Uninit();
}

IAVQosClientS* CreateQosClientS(uint8_t mediaType, const char* channelId, const char* sessionId)
{
    return Manager().CreateS(mediaType, channelId, sessionId);
}

void DestroyQosClientS(IAVQosClientS* client)
{
    Manager().DestroyS(client);
}

IAVQosClientR* CreateQosClientR(uint8_t mediaType, const char* channelId, const char* sessionId)
{
    return Manager().CreateR(mediaType, channelId, sessionId);
}

void DestroyQosClientR(IAVQosClientR* client)
{
    Manager().DestroyR(client);
}

void ReduceTopVideoSender()
{
    Manager().ReduceTopVideoSender();
}
