// The desktop-share module's entry: its function table and class rows, its set-up run once
// whichever class is asked for first, the RFB library's log lines in the framework log, and a
// running viewer stopped when the framework ends.
#include "CaptureLogMgr.h"
#include "FrameworkHome.h"

#include "WVncMP/IVncHostMP.h"
#include "WVncMP/IVncViewMP.h"
#include "WVncMP/VncViewConfig.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/RfbLogger.h"
#include "WVncMP/rfb/encodings/Decoder.h"
#include "WVncMP/vncview/CVncViewMP.h"
#include "modules/ModuleList.h"
#include "sessionmanager/isessionmanager.h"
#include "vncmodule/WVncLog.h"
#include "vncmodule/WVncMPModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The table is filled only when cbSize is accepted: of the three sizes tried, 40 passes, while 64
// and 0 give E_FAIL. A null table is told apart from a wrong size by E_POINTER.
TEST(WVncMPModule, FunctionTableVersionAndClassRows)
{
    struct Case
    {
        uint32_t size;
        HRESULT result;
        bool filled;
    };
    for (const Case& c : {Case{40, S_OK, true}, Case{64, E_FAIL, false}, Case{0, E_FAIL, false}}) {
        SCOPED_TRACE(c.size);
        // Zeroed for each case, so a pointer that matches afterwards was written by this call and
        // not left over from the accepted size.
        FrameModuleFuncTable table{};
        table.cbSize = c.size;
        EXPECT_EQ(WVncMP_GetFuncTable(&table), c.result);
        EXPECT_EQ(table.pfnCreateComponent == &WVncMP_CreateComponent, c.filled);
        EXPECT_EQ(table.pfnGetVersion == &WVncMP_GetVersion, c.filled);
        EXPECT_EQ(table.pfnGetClassTable == &WVncMP_GetClassTable, c.filled);
        EXPECT_EQ(table.pfnCanUnloadNow == &WVncMP_CanUnloadNow, c.filled);
    }
    EXPECT_EQ(WVncMP_GetFuncTable(nullptr), E_POINTER);

    // The third value starts at 9 because 0 is expected: a call that left it untouched would fail.
    uint32_t version = 0, second = 0, third = 9;
    EXPECT_EQ(WVncMP_GetVersion(&version, &second, &third), S_OK);
    EXPECT_EQ(version, 0x01000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(third, 0u);

    const ComponentClassEntry* rows = nullptr;
    uint32_t count = 0;
    // Both checks are fatal, since the lines after them read rows[0] and rows[1].
    ASSERT_EQ(WVncMP_GetClassTable(&rows, &count, 0), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::string(rows[0].szClassName), "VncHostMP");
    EXPECT_EQ(*rows[0].pClsid, CLSID_VncHostMP);
    EXPECT_EQ(std::string(rows[1].szClassName), "VncViewMP");
    EXPECT_EQ(*rows[1].pClsid, CLSID_VncViewMP);

    // A correct table is not enough: the entry function itself must be in the module list,
    // compared by address.
    const auto list = ComponentModuleList();
    EXPECT_NE(std::find(list.begin(), list.end(), &WVncMP_GetFuncTable), list.end());
}

class WVncMPModuleFramework : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the factory
    // without checking the framework again.
    void SetUp() override { ASSERT_TRUE(home.Start("kes-vncmodule")); }

    FrameworkHome home;
};

TEST_F(WVncMPModuleFramework, HostThenViewerRunsTheSetUpOnceAndRoutesRfbLines)
{
    IVncHostMP* host = nullptr;
    // The first request, the host's, sets the module up.
    ASSERT_EQ(home.Factory()->CreateComponent(CLSID_VncHostMP, IID_IVncHostMP, nullptr,
                                              reinterpret_cast<void**>(&host)),
              S_OK);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(vncmodule::SetupDone());
    EXPECT_NE(rfb::Logger::getLogger("WVNCLOG"), nullptr);
    EXPECT_TRUE(rfb::Decoder::supported(8)) << "the Video rectangles are registered";

    // Capture begins after the host exists, so the set-up line of the first request is not counted
    // and any line seen below would come from a second set-up.
    frametest::CaptureLogMgr log;
    IVncViewMP* view = nullptr;
    ASSERT_EQ(home.Factory()->CreateComponent(CLSID_VncViewMP, IID_IVncViewMP, nullptr,
                                              reinterpret_cast<void**>(&view)),
              S_OK);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(log.Count("Create WncMP Component"), 0u) << "the set-up ran once";

    // Every RFB channel reaches the framework log as "<channel>:<text>." and CR LF (the log
    // writes a line feed as CR LF).
    rfb::LogWriter* server = rfb::LogWriter::getLogWriter("CConnection");
    ASSERT_NE(server, nullptr);
    server->error("screen %d gone", 2);
    // Written straight to the log object with no channel name, to show that null comes out as
    // "noname".
    vnclog::WVncLog::Instance().write(30, nullptr, "orphan");
    // The bracket in the searched text pins the channel name to the start of the message, right
    // after the framework's own prefix.
    EXPECT_EQ(log.Count("] CConnection:screen 2 gone.\r\n"), 1u);
    EXPECT_EQ(log.Count("] noname:orphan.\r\n"), 1u);
    view->Release();
    host->Release();
}

TEST_F(WVncMPModuleFramework, RunningViewerStopsWhenTheFrameworkEnds)
{
    ISessionManager2* sessions = nullptr;
    ASSERT_EQ(home.Factory()->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                              reinterpret_cast<void**>(&sessions)),
              S_OK);
    sessions->Start(false);
    IVncViewMP* view = nullptr;
    ASSERT_EQ(home.Factory()->CreateComponent(CLSID_VncViewMP, IID_IVncViewMP, nullptr,
                                              reinterpret_cast<void**>(&view)),
              S_OK);
    // A local that outlives home.Stop(), so the address handed to Initialize stays valid for as
    // long as the viewer runs.
    WBASE_NOTIFY notify{};
    ASSERT_EQ(view->Initialize(sessions, &notify), S_OK);
    const GUID share{1, 2, 3, {4}};
    VncViewConfig config;
    // Nothing listens there: the session keeps trying while the framework ends.
    ASSERT_EQ(view->StartView(&share, 1, 2, 3, 9, "TCP:127.0.0.1:9;", &config), S_OK);
    // IsRunning and SessionId are read through the concrete class. The cast adds no reference, so
    // component is valid only while view is held.
    auto* component = dynamic_cast<vncview::CVncViewMP*>(view);
    ASSERT_NE(component, nullptr);
    // Without this check the false expected after Stop() would also be met by a viewer that never
    // started.
    EXPECT_TRUE(component->IsRunning());

    // Stop comes before the two releases: the test's own reference keeps the viewer alive, so its
    // state can still be read once the framework has ended.
    home.Stop();
    EXPECT_FALSE(component->IsRunning());
    EXPECT_EQ(component->SessionId(), 0);
    view->Release();
    sessions->Release();
}

} // namespace
