// Keeps the media sessions' log lines in memory for the life of the object.
#pragma once

#include "CaptureLogMgr.h"

namespace avmptest {

class MediaLogCapture
{
public:
    size_t Count(const std::string& text) { return m_mgr.Count(text); }

private:
    frametest::CaptureLogMgr m_mgr;
};

} // namespace avmptest
