// Installs an in-memory log manager as the media sessions' logger pair for the life of the object.
#pragma once

#include "CaptureLogMgr.h"

#include "wmultiavmp/MediaLog.h"

namespace avmptest {

class MediaLogCapture
{
public:
    MediaLogCapture() { wmultiavmp::SetMediaLogger(&m_mgr, frametest::CaptureLogMgr::kLoggerId); }
    ~MediaLogCapture() { wmultiavmp::SetMediaLogger(nullptr, 0); }
    size_t Count(const std::string& text) { return m_mgr.Count(text); }

private:
    frametest::CaptureLogMgr m_mgr;
};

} // namespace avmptest
