// Installs an in-memory log manager as the QoS logger pair for the life of the object.
#pragma once

#include "CaptureLogMgr.h"

#include "avqostransfer/QosLog.h"

namespace avqostest {

class QosLogCapture
{
public:
    QosLogCapture() { avqos_transfer::SetQosLogger(&m_mgr, frametest::CaptureLogMgr::kLoggerId); }
    ~QosLogCapture() { avqos_transfer::SetQosLogger(nullptr, 0); }
    size_t Count(const std::string& text) { return m_mgr.Count(text); }
    std::vector<std::string> Lines() { return m_mgr.Lines(); }

private:
    frametest::CaptureLogMgr m_mgr;
};

} // namespace avqostest
