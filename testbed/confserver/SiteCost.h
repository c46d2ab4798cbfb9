// What the site costs per stream it forwards, told on the puppet control's "cost": the share of
// one core the whole program took since the last ask (its media server, its participants'
// cameras and encoders, everything), the streams its media server forwards now (one for each
// receiver of a source), that share per stream, and the media messages forwarded a second.
#pragma once

#include <chrono>
#include <string>

namespace testbed::media {
class MediaTestServer;
}

namespace confserver {

class SiteCost
{
public:
    explicit SiteCost(testbed::media::MediaTestServer& media);

    // "cpu_pct P streams S cpu_pct_per_stream Q forwarded_per_s F", over the time since the
    // last call (or the construction).
    std::string Since();

private:
    testbed::media::MediaTestServer& m_media;
    std::chrono::steady_clock::time_point m_wall;
    double m_cpuSeconds = 0;
    unsigned long long m_forwarded = 0;
};

} // namespace confserver
