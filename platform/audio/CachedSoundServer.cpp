/*
 * Answers the window's calls from a copy of the sound state kept under one mutex, while a single
 * thread does the slow traffic with the real server outside that mutex. Queries copy out of
 * m_state; setters check against it, then Hand edits it, queues the write and wakes the thread.
 * Run sends queued writes first, then reads everything anew and replaces m_state whole. The
 * reading counters only grow, which lets WaitForFreshState tell a reading begun after its call
 * from one already under way.
 */
#include "platform/audio/CachedSoundServer.h"

#include <algorithm>
#include <utility>

namespace platform {

CachedSoundServer::CachedSoundServer(std::unique_ptr<ISoundServer> server, std::chrono::milliseconds refreshInterval)
    : m_server(std::move(server)), m_interval(refreshInterval)
{
    // Without a server no thread runs, so m_state.answered stays false and the queries and setters
    // answer false.
    if (m_server)
        m_thread = std::thread([this] { Run(); });
}

CachedSoundServer::~CachedSoundServer()
{
    {
        // Set under the mutex so that Run cannot test its condition, miss the change and then go
        // to sleep past the notification.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_readEnd.notify_all();
    // At most one call of the real server is under way: it ends now rather than at its deadline.
    if (m_server)
        m_server->Abort();
    if (m_thread.joinable())
        m_thread.join();
}

// The pointer leads into the state's own vector: for m_state it holds only while the mutex is
// held, since Run replaces the whole state.
SoundDevice* CachedSoundServer::Find(State& state, SoundSide side, const std::string& name)
{
    std::vector<SoundDevice>& devices = state.devices[side];
    const auto at = std::find_if(devices.begin(), devices.end(), [&](const SoundDevice& d) { return d.name == name; });
    return at == devices.end() ? nullptr : &*at;
}

void CachedSoundServer::Apply(State& state, const Write& write)
{
    SoundDevice* device = Find(state, write.side, write.name);
    // A queued write may be laid over a newer reading in which the device is gone or has another
    // channel count; it then changes nothing there.
    if (!device)
        return;
    if (write.mute)
        device->muted = write.muted;
    else if (device->volumes.size() == write.volumes.size())
        device->volumes = write.volumes;
}

bool CachedSoundServer::ListDevices(SoundSide side, std::vector<SoundDevice>& devices)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_state.answered)
        return false;
    devices = m_state.devices[side];
    return true;
}

bool CachedSoundServer::DefaultDeviceName(SoundSide side, std::string& name)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto at = m_state.defaults.find(side);
    if (!m_state.answered || at == m_state.defaults.end())
        return false;
    name = at->second;
    return true;
}

bool CachedSoundServer::GetDevice(SoundSide side, const std::string& name, SoundDevice& device)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const SoundDevice* found = m_state.answered ? Find(m_state, side, name) : nullptr;
    if (found)
        device = *found;
    return found != nullptr;
}

bool CachedSoundServer::SetVolumes(SoundSide side, const std::string& name, const std::vector<uint32_t>& volumes)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const SoundDevice* found = m_state.answered ? Find(m_state, side, name) : nullptr;
        // The test for empty volumes matters for a device without channels, where the counts, 0
        // and 0, would match.
        if (!found || volumes.empty() || found->volumes.size() != volumes.size())
            return false;
    }
    // Hand takes the mutex itself, so the check above must have released it.
    Hand(Write{side, name, false, volumes, false});
    return true;
}

bool CachedSoundServer::SetMute(SoundSide side, const std::string& name, bool muted)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_state.answered || !Find(m_state, side, name))
            return false;
    }
    Hand(Write{side, name, true, {}, muted});
    return true;
}

bool CachedSoundServer::StateKnown()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A failed reading counts too: the state is then known to be unavailable.
    return m_readsEnded > 0;
}

void CachedSoundServer::WakeThread()
{
    // The thread sleeps either on m_wake or inside the server's WaitForChange, and the caller
    // cannot tell which, so both are woken.
    m_wake.notify_all();
    if (m_server)
        m_server->Wake();
}

void CachedSoundServer::Hand(Write write)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        Apply(m_state, write);
        const auto same = std::find_if(m_writes.begin(), m_writes.end(), [&](const Write& w) {
            return w.side == write.side && w.name == write.name && w.mute == write.mute;
        });
        // The newer write takes the older one's place in the queue: volume, mute, volume for one
        // device leaves the last volume first and the mute second.
        if (same != m_writes.end())
            *same = std::move(write);
        else
            m_writes.push_back(std::move(write));
    }
    WakeThread();
}

bool CachedSoundServer::WaitForFreshState(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // With reading 4 under way, m_readsBegun is 4 and the target 5: the end of reading 4 is not
    // enough, as it may have missed a recent change. Callers asking during the same reading share
    // one target, and so one reading.
    const uint64_t target = m_readsBegun + 1;
    m_readsAsked = std::max(m_readsAsked, target);
    lock.unlock();
    WakeThread();
    lock.lock();
    return m_readEnd.wait_for(lock, limit, [&] { return m_readsEnded >= target || m_stop; }) && !m_stop &&
           m_readsEnded >= target;
}

CachedSoundServer::State CachedSoundServer::Read()
{
    State state;
    state.answered = m_server->ListDevices(SoundSide::Output, state.devices[SoundSide::Output]) &&
                     m_server->ListDevices(SoundSide::Input, state.devices[SoundSide::Input]);
    // Both lists must answer, or the reading counts as failed and no half-filled state is shown. A
    // missing default name only leaves its entry out.
    if (!state.answered)
        return State{};
    for (SoundSide side : {SoundSide::Output, SoundSide::Input})
    {
        std::string name;
        if (m_server->DefaultDeviceName(side, name))
            state.defaults[side] = name;
    }
    return state;
}

void CachedSoundServer::Run()
{
    auto nextRead = std::chrono::steady_clock::now(); // the first reading at once
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop)
    {
        const auto due = [&] {
            return m_stop || !m_writes.empty() || m_readsAsked > m_readsBegun ||
                   std::chrono::steady_clock::now() >= nextRead;
        };
        // The wait is rounded up to whole milliseconds: 0.4 ms left becomes 1, not 0, which would
        // make the loop spin until nextRead.
        if (!due() && m_changeReports)
        {
            // Waits in the server, whose change reports and Wake end the wait; a write or a
            // reading asked for meanwhile woke it before it began.
            const auto limit = std::chrono::ceil<std::chrono::milliseconds>(nextRead - std::chrono::steady_clock::now());
            lock.unlock();
            const ServerChange change = m_server->WaitForChange(limit);
            lock.lock();
            if (change == ServerChange::Reported)
                nextRead = std::chrono::steady_clock::now();
            else if (change == ServerChange::NotReported)
                m_changeReports = false;
            // The lock was off during the wait, so the loop tests again for the end, writes and
            // readings asked for.
            continue;
        }
        m_wake.wait_until(lock, nextRead, due);
        if (m_stop)
            break;
        if (!m_writes.empty())
        {
            // Carried out in order, without the lock: the window's calls go on meanwhile. The
            // state is read again right after, to show what the server made of them.
            std::deque<Write> writes;
            // Emptying the queue lets a write handed over from now on queue afresh instead of
            // replacing one that is being sent.
            writes.swap(m_writes);
            lock.unlock();
            for (const Write& write : writes)
            {
                if (write.mute)
                    m_server->SetMute(write.side, write.name, write.muted);
                else
                    m_server->SetVolumes(write.side, write.name, write.volumes);
            }
            lock.lock();
            nextRead = std::chrono::steady_clock::now();
            // Going round again sends writes that arrived meanwhile before the reading starts.
            continue;
        }
        // No write is waiting: this reading begins after every write handed over so far.
        ++m_readsBegun;
        lock.unlock();
        State state = Read();
        lock.lock();
        // Writes handed over while the state was read are not carried out yet: they stay shown.
        for (const Write& write : m_writes)
            Apply(state, write);
        // A failed reading replaces the state as well, so old values are not shown for a server
        // that stopped answering.
        m_state = std::move(state);
        m_readsEnded = m_readsBegun;
        nextRead = std::chrono::steady_clock::now() + m_interval;
        m_readEnd.notify_all();
    }
}

} // namespace platform
