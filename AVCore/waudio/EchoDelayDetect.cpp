#include "waudio/EchoDelayDetect.h"

#include "waudio/WAudioModule.h"

#include <cmath>
#include <cstring>
#include <new>

namespace waudio {

EchoDelayDetect::EchoDelayDetect()
{
    Start();
}

EchoDelayDetect::~EchoDelayDetect()
{
    Stop();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_collected = 0;
    }
    StopDetect();
}

bool EchoDelayDetect::StartDetect(void* user, uint32_t sampleRate, DelayResultFunction function)
{
    WAUDIO_LOG("StartDetect nSampleRate = %d.", static_cast<int>(sampleRate));
    StopDetect();
    WBASELIB::WAutoLock guard(&m_lock);
    try
    {
        m_correlation.assign(kLagsComputed, 0.0);
        // Zeroed, so that the coefficient's window may run past what was collected.
        m_near.assign(kWindow, 0);
        m_far.assign(kWindow, 0);
    }
    catch (const std::bad_alloc&)
    {
        m_correlation = {};
        m_near = {};
        m_far = {};
        return false;
    }
    // A rate of 0 would divide by zero when the lag becomes milliseconds.
    m_sampleRate = sampleRate > 0 ? sampleRate : 16000;
    m_function = function;
    m_user = user;
    m_collected = 0;
    return true;
}

void EchoDelayDetect::FeedDetect(const int16_t* nearSamples, const int16_t* farSamples, uint32_t count)
{
    if (!nearSamples || !farSamples)
        return;
    if (!m_lock.TryLock())
        return;
    if (!m_near.empty() && !m_far.empty() && !m_correlation.empty())
    {
        if (m_collected + count > kWindow - 1)
        {
            if (m_collected <= kWindow - 1)
            {
                const uint32_t take = kWindow - m_collected;
                std::memcpy(m_near.data() + m_collected, nearSamples, take * sizeof(int16_t));
                std::memcpy(m_far.data() + m_collected, farSamples, take * sizeof(int16_t));
                m_collected = kWindow;
            }
            PostMessage(kWindowFullMessage, nullptr, 0);
        }
        else
        {
            std::memcpy(m_near.data() + m_collected, nearSamples, count * sizeof(int16_t));
            std::memcpy(m_far.data() + m_collected, farSamples, count * sizeof(int16_t));
            m_collected += count;
        }
    }
    m_lock.Unlock();
}

bool EchoDelayDetect::StopDetect()
{
    Report report;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        report = Finish(m_collected >= kMinimumForResult && m_function);
    }
    // The result function runs without the lock: it may well start the next detection.
    Deliver(report);
    return true;
}

uint32_t EchoDelayDetect::ThreadProc()
{
    for (;;)
    {
        // No time-out: the full window's message or the quit request ends the wait, so the
        // thread sleeps through a meeting without a detection.
        WBASE_MSG msg{};
        const int got = GetMessage(kInfinite, &msg);
        m_turns.fetch_add(1, std::memory_order_relaxed);
        if (got == MSG_QUIT)
            return 0;
        if (got != MSG_OK)
            continue;
        do
        {
            if (msg.nMsgID != kWindowFullMessage)
                continue;
            Report report;
            {
                WBASELIB::WAutoLock guard(&m_lock);
                if (m_collected < kWindow)
                    continue;
                report = Finish(true);
            }
            Deliver(report);
        } while (PeekMessage(&msg));
    }
}

EchoDelayDetect::Report EchoDelayDetect::Finish(bool computeDelay)
{
    Report report;
    if (computeDelay)
    {
        report.function = m_function;
        report.user = m_user;
        report.delay = ComputeDelay();
    }
    m_collected = 0;
    m_correlation = {};
    m_near = {};
    m_far = {};
    return report;
}

void EchoDelayDetect::Deliver(const Report& report)
{
    if (report.function)
        report.function(report.user, report.delay >= 0 ? 1 : 0, report.delay);
}

int EchoDelayDetect::ComputeDelay()
{
    const uint32_t n = m_collected;
    if (n < kMinimumForResult || n > kWindow || m_correlation.empty() || m_near.empty() || m_far.empty())
        return -1;

    // Each product is divided by the overlap in integer arithmetic before it is summed: the
    // measure is the mean product per overlapping sample, truncated as the sums go.
    for (uint32_t i = 0; i < kLagsComputed; ++i)
    {
        const int32_t overlap = static_cast<int32_t>(n - i);
        double sum = 0;
        for (uint32_t j = 0; j + i < n; ++j)
            sum += static_cast<int32_t>(m_far[j]) * static_cast<int32_t>(m_near[i + j]) / overlap;
        m_correlation[i] = sum;
    }

    // The lag reported is where the correlation is smallest, not largest; the earliest lag wins
    // a tie.
    uint32_t best = kFirstLagSearched;
    double smallest = m_correlation[kFirstLagSearched];
    for (uint32_t i = kFirstLagSearched + 1; i <= kLastLagSearched; ++i)
    {
        if (m_correlation[i] < smallest)
        {
            smallest = m_correlation[i];
            best = i;
        }
    }

    float sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
    const float count = static_cast<float>(kCoefficientWindow);
    for (uint32_t k = 0; k < kCoefficientWindow; ++k)
    {
        const float x = m_far[best + k];
        const float y = m_near[k];
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    }
    const float rho = std::fabs((sxy - sx * sy / count) /
                                std::sqrt((syy - sy * sy / count) * (sxx - sx * sx / count)));
    WAUDIO_LOG("EchoDetection rho = %f pos_value = %d", static_cast<double>(rho), static_cast<int>(best));

    return static_cast<int>(best * 1000 / m_sampleRate);
}

} // namespace waudio
