// Finds the participant speaking loudest. Five times a second the sampling thread reads the
// energy (0..100) of every participant whose audio is heard from the audio device, keeps the
// loud samples, and every two seconds averages them and reports the loudest participant to a
// callback when he is loud enough. The participant list is kept by the main thread.
#pragma once

#include "meetingcore/records/RoomUserInfo.h"
#include "wbase/WLock.h"
#include "wbase/WThread.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <vector>

class IAudioDevice;

class AudioEnergy : public WBASELIB::WThread
{
public:
    // (user id, his average energy, the reference energy before this report)
    using ReportCallback = std::function<void(uint32_t userId, int32_t energy, int32_t previousReference)>;

    static constexpr uint32_t kSamplePeriodUs = 200000;
    static constexpr uint32_t kWindowUs = 2000000;
    static constexpr int32_t kEnergyThreshold = 40;
    static constexpr int32_t kChangeThreshold = 5;
    static constexpr int32_t kLocalEnergyOffset = 20;
    static constexpr int kWindowCount = static_cast<int>(kWindowUs / kSamplePeriodUs);

    // The sampling period is a seam for tests; the window stays ten samples.
    explicit AudioEnergy(uint32_t samplePeriodMs = kSamplePeriodUs / 1000) : m_nSamplePeriodMs(samplePeriodMs) {}
    ~AudioEnergy() override;

    // Replaces the record with the same user id, or appends a copy.
    void AddUser(const RoomUserInfo& user);
    void RemoveUser(uint32_t userId);
    void Reset();

    // The callback runs on the sampling thread; set it before starting.
    void SetReportCallback(ReportCallback callback);

    // Binds the device (one reference held until the next bind or stop) and lists the local
    // user's record, which comes from the owner: sampling never reads a participant manager,
    // which belongs to the main thread.
    void Bind(IAudioDevice* device, const RoomUserInfo& localUser);
    // Binds, then starts the sampling thread; without a device nothing starts (false).
    bool StartSampling(IAudioDevice* device, const RoomUserInfo& localUser);
    // Stops the thread and drops the device reference.
    void StopSampling();

    // The steps of the thread body, so a bound detector can be driven without the thread.
    void SampleOnce();
    void EvaluateAndReport(int windowCount = kWindowCount);

    std::vector<RoomUserInfo> Users() const;
    int32_t ReferenceEnergy() const { return m_nReferenceEnergy; }

protected:
    uint32_t ThreadProc() override;

private:
    void Evaluate(int windowCount);
    void PickAndReport();

    const uint32_t m_nSamplePeriodMs;
    mutable WBASELIB::WLock m_lock; // the participant list, the device and the callback
    int32_t m_nReferenceEnergy = 0;
    uint32_t m_dwLocalUserID = 0;
    ReportCallback m_callback;
    std::list<RoomUserInfo> m_users;
    IAudioDevice* m_pAudioDevice = nullptr; // one reference held while set
    // Used by the sampling thread only (or by the caller stepping it).
    std::map<uint32_t, int32_t> m_averages;
    std::map<uint32_t, std::vector<int32_t>> m_samples;
};
