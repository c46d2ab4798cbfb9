// The four tuning values of the QoS loss handling, kept module-wide and carried across
// restarts in "QosCfg.xml" in the user's documents folder. The FEC adjuster starts from them
// and writes back what it learned when a send stream ends.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace avqos_transfer {

struct QosParam
{
    uint32_t ALostDuration = 80; // ms
    double ARScale = 0.5;
    uint32_t VLostDuration = 80; // ms
    double VRScale = 0.125;
};

class CParamConfig
{
public:
    static constexpr const char* kFileName = "QosCfg.xml";

    // path: the file to use; empty for the documents folder's "QosCfg.xml".
    explicit CParamConfig(std::string path = std::string());

    // The module-wide record.
    static CParamConfig& Module();

    // Defaults, then whatever the file holds (no range check).
    void LoadParam();
    // Out-of-range values go back to their defaults, then the file is written.
    void SaveParam();
    void SetParam(const QosParam& param);
    void GetParam(QosParam* param) const;

    std::string FilePath() const;

private:
    mutable std::mutex m_lock;
    std::string m_path;
    QosParam m_param;
};

} // namespace avqos_transfer
