// Initialises the video module on a real configuration centre and keeps every line the module
// logs, for the tests that go through the codec table.
#pragma once

#include "WVideo/WVideo.h"
#include "framework/ConfigCenter.h"
#include "framework/FramePtr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wvideo_test {

// Lines logged through the module's callback since the last Clear.
std::vector<std::string> LoggedLines();
void ClearLoggedLines();
bool Logged(const std::string& text);
// How many lines hold the text.
size_t LoggedCount(const std::string& text);
void CaptureLog(const char* file, int line, const char* format, ...);

class VideoModuleFixture : public ::testing::Test
{
protected:
    // Settings present before the module initialises (the hardware budget is read then).
    virtual void Configure(IConfigCenter&) {}

    void SetUp() override
    {
        m_centre = FRAMEWORKSDK::CFramePtr<CConfigCenter>(new CConfigCenter(nullptr));
        Configure(*m_centre.Get());
        ClearLoggedLines();
        WVideo_Initialize(7, CaptureLog, static_cast<IConfigCenter*>(m_centre.Get()));
    }
    void TearDown() override { WVideo_Release(); }

    IConfigCenter& Centre() { return *m_centre.Get(); }
    int64_t Counter(const char* name) { return m_centre->Increase(name, 0); }

    FRAMEWORKSDK::CFramePtr<CConfigCenter> m_centre;
};

} // namespace wvideo_test
