/*
 * Picks the loudest speaker from regular energy readings of one audio device. ThreadProc calls
 * SampleOnce once a period to file loud readings per user; when a window is full, Evaluate turns
 * them into averages and PickAndReport hands the loudest to the callback. The owner changes
 * participants, device and callback under m_lock, while the samples and averages rely on a single
 * thread running these steps.
 */
#include "meetingcore/recording/AudioEnergy.h"

#include "WAVDevice/IAudioDevice.h"

#include <utility>

using WBASELIB::WAutoLock;

// The thread runs this class's ThreadProc and uses its members, so it must end here, before they
// are destroyed and the base destructor runs.
AudioEnergy::~AudioEnergy()
{
    StopSampling();
}

void AudioEnergy::AddUser(const RoomUserInfo& user)
{
    WAutoLock guard(&m_lock);
    for (auto& kept : m_users)
    {
        if (kept.dwUserID == user.dwUserID)
        {
            kept = user;
            return;
        }
    }
    m_users.push_back(user);
}

void AudioEnergy::RemoveUser(uint32_t userId)
{
    WAutoLock guard(&m_lock);
    m_users.remove_if([userId](const RoomUserInfo& user) { return user.dwUserID == userId; });
}

void AudioEnergy::Reset()
{
    WAutoLock guard(&m_lock);
    m_users.clear();
}

void AudioEnergy::SetReportCallback(ReportCallback callback)
{
    WAutoLock guard(&m_lock);
    m_callback = std::move(callback);
}

void AudioEnergy::Bind(IAudioDevice* device, const RoomUserInfo& localUser)
{
    // Taking the new reference before dropping the old one keeps the device alive when the same
    // one is bound again.
    if (device)
        device->AddRef();
    IAudioDevice* previous = nullptr;
    {
        WAutoLock guard(&m_lock);
        m_dwLocalUserID = localUser.dwUserID;
        previous = std::exchange(m_pAudioDevice, device);
    }
    if (previous)
        previous->Release();
    AddUser(localUser);
}

bool AudioEnergy::StartSampling(IAudioDevice* device, const RoomUserInfo& localUser)
{
    StopSampling();
    Bind(device, localUser);
    return device && Start();
}

void AudioEnergy::StopSampling()
{
    // Joined without the lock: the thread takes it for every sample.
    Stop();
    IAudioDevice* device = nullptr;
    {
        WAutoLock guard(&m_lock);
        device = std::exchange(m_pAudioDevice, nullptr);
    }
    if (device)
        device->Release();
}

std::vector<RoomUserInfo> AudioEnergy::Users() const
{
    WAutoLock guard(&m_lock);
    return {m_users.begin(), m_users.end()};
}

uint32_t AudioEnergy::ThreadProc()
{
    int counter = 0;
    while (!IsQuitting())
    {
        SampleOnce();
        // The check follows the sample and the count restarts at 0 before the increment, so the
        // first window holds eleven samples (counter 0 to 10) and later ones ten (1 to 10).
        if (counter >= kWindowCount)
        {
            EvaluateAndReport(kWindowCount);
            counter = 0;
        }
        if (Sleep(m_nSamplePeriodMs) == MSG_QUIT)
            break;
        ++counter;
    }
    return 0;
}

void AudioEnergy::SampleOnce()
{
    // Held across the device calls, so Bind or StopSampling cannot swap out and release the device
    // during a pass.
    WAutoLock guard(&m_lock);
    if (!m_pAudioDevice)
        return;
    for (const auto& user : m_users)
    {
        int32_t energy = 0;
        int32_t maximum = 0;
        int32_t minimum = 0;
        HRESULT result;
        if (user.dwUserID == m_dwLocalUserID)
        {
            result = m_pAudioDevice->GetCapEnergy(&energy, &maximum, &minimum);
            // The local user needs a raw 60 to reach the threshold: 60 - 20 = 40 is kept, 59 gives
            // 39 and is not.
            energy -= kLocalEnergyOffset;
        }
        else
        {
            result = m_pAudioDevice->GetSourceEnergy(user.audioChannel.dwSourceID, &energy, &maximum, &minimum);
        }
        // A stream the device no longer plays has no energy to count.
        if (result == S_OK && energy >= kEnergyThreshold)
            m_samples[user.dwUserID].push_back(energy);
    }
}

void AudioEnergy::EvaluateAndReport(int windowCount)
{
    Evaluate(windowCount);
    PickAndReport();
}

void AudioEnergy::Evaluate(int windowCount)
{
    m_averages.clear();
    // A third of the window, 10 / 3 = 3, so a user with only two loud samples gets no average.
    const size_t needed = static_cast<size_t>(windowCount / 3);
    for (const auto& [userId, samples] : m_samples)
    {
        if (samples.size() < needed)
            continue;
        int64_t sum = 0;
        int64_t count = 0;
        for (int32_t energy : samples)
        {
            if (energy > kEnergyThreshold)
            {
                sum += energy;
                ++count;
            }
        }
        if (count > 0)
            m_averages[userId] = static_cast<int32_t>(sum / count);
    }
    m_samples.clear();
}

void AudioEnergy::PickAndReport()
{
    ReportCallback callback;
    {
        WAutoLock guard(&m_lock);
        callback = m_callback;
    }
    if (!callback || m_averages.empty())
        return;
    // Ascending ids; only a strictly louder user replaces the candidate, so ties go to the
    // lower id.
    auto loudest = m_averages.begin();
    for (auto it = std::next(loudest); it != m_averages.end(); ++it)
    {
        if (it->second > loudest->second)
            loudest = it;
    }
    if (loudest->second < kEnergyThreshold)
        return;
    const int32_t previous = m_nReferenceEnergy;
    // The reference only moves up, in steps of at least 5: from 50, a loudest of 54 leaves it and
    // 55 replaces it. The callback runs either way, with the value from before.
    if (previous == 0 || loudest->second - previous >= kChangeThreshold)
        m_nReferenceEnergy = loudest->second;
    // Outside every lock: the callback belongs to the owner.
    callback(loudest->first, loudest->second, previous);
}
