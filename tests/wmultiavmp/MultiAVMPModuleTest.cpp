// The media module's entry: the function table and its size check, version, class table,
// component creation (not available yet) and the module logger's attach and detach.
#include "wmultiavmp/MultiAVMPModule.h"
#include "wmultiavmp/adjust/AVAutoAdjustParam.h"

#include "framework/FrameGuid.h"
#include "framework/ILogCenter.h"
#include "log/Log.h"
#include "CaptureLogMgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A log centre that is no component (so the module's object count stays 0) over the in-memory
// log manager; it records what is registered and unregistered.
class FakeLogCenter final : public ILogCenter
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    Kestrune::ILogMgr* GetLogMgr() override { return &manager; }
    int64_t RegisterLogger(const char* name, uint32_t writers, int32_t level,
                           LoggerLevelCallback) override
    {
        registered += (registered.empty() ? "" : " ") + std::string(name) + "/" + std::to_string(writers) + "/" +
                      std::to_string(level);
        return frametest::CaptureLogMgr::kLoggerId;
    }
    HRESULT UnregisterLogger(int64_t id) override
    {
        unregistered = id;
        return S_OK;
    }
    HRESULT AddLogWriter(const char*, Kestrune::ILogWriter*) override { return S_OK; }
    HRESULT RemoveLogWriter(const char*, Kestrune::ILogWriter*) override { return S_OK; }

    frametest::CaptureLogMgr manager;
    uint32_t refs = 0;
    std::string registered;
    int64_t unregistered = 0;
};

// The framework object as far as the entry asks it: its log centre.
class LogFramework final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_ILogCenter))
            return E_NOINTERFACE;
        *out = static_cast<ILogCenter*>(&log);
        log.AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    FakeLogCenter log;
};

TEST(MultiAVMPModule, FunctionTableIsFilledOnlyForItsSize)
{
    EXPECT_EQ(MultiAVMP_GetFuncTable(nullptr), E_POINTER);
    for (uint32_t size : {0u, 39u, 64u})
    {
        SCOPED_TRACE(size);
        FrameModuleFuncTable table{};
        table.cbSize = size;
        EXPECT_EQ(MultiAVMP_GetFuncTable(&table), static_cast<HRESULT>(0x80004005));
        EXPECT_EQ(table.pfnGetVersion, nullptr);
    }
    FrameModuleFuncTable table{};
    table.cbSize = 40;
    ASSERT_EQ(MultiAVMP_GetFuncTable(&table), S_OK);
    EXPECT_EQ(table.pfnGetVersion, &MultiAVMP_GetVersion);
    EXPECT_EQ(table.pfnGetClassTable, &MultiAVMP_GetClassTable);
    EXPECT_EQ(table.pfnCanUnloadNow, &MultiAVMP_CanUnloadNow);
    EXPECT_EQ(table.pfnCreateComponent, &MultiAVMP_CreateComponent);
    EXPECT_EQ(table.pfnInitFrameWork, nullptr);
}

TEST(MultiAVMPModule, VersionAndClassTable)
{
    uint32_t version = 0, count = 0, reserved = 9;
    ASSERT_EQ(MultiAVMP_GetVersion(&version, &count, &reserved), S_OK);
    EXPECT_EQ(version, 0x01000001u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(MultiAVMP_GetVersion(nullptr, nullptr, &reserved), S_OK);

    const ComponentClassEntry* rows = nullptr;
    uint32_t rowCount = 0;
    ASSERT_EQ(MultiAVMP_GetClassTable(&rows, &rowCount, 0), S_OK);
    ASSERT_EQ(rowCount, 1u);
    EXPECT_STREQ(rows[0].szClassName, "MultiAVMP");
    const CLSID expected = {0x314525EE, 0x6D98, 0x4565, {0x92, 0x52, 0x6B, 0x69, 0xB1, 0x2A, 0x99, 0x2C}};
    EXPECT_TRUE(IsEqualGUID(*rows[0].pClsid, expected));
}

// The first creation attaches "TQAVNet" and loads the adaptation thresholds; once nothing of the
// module lives, CanUnloadNow detaches the logger.
// HOME pointed at a folder of the test while it lives, so that the documents folder is its own.
class ScopedHome
{
public:
    ScopedHome()
        : folder(std::filesystem::temp_directory_path() / ("home-" + std::to_string(::getpid())))
    {
        if (const char* home = std::getenv("HOME"))
            previous = home;
        std::filesystem::create_directories(folder / "Documents");
        ::setenv("HOME", folder.c_str(), 1);
    }
    ~ScopedHome()
    {
        if (previous.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", previous.c_str(), 1);
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::string previous;
};

TEST(MultiAVMPModule, CreationAttachesTheModuleLoggerAndUnloadDetachesIt)
{
    // The first creation sets up the adaptation thresholds from the documents folder's file.
    ScopedHome home;
    std::ofstream(home.folder / "Documents" / "qos.data")
        << "<root><video><badcond><bovr>33</bovr></badcond></video></root>";
    LogFramework framework;
    void* out = nullptr;
    ASSERT_EQ(MultiAVMP_CreateComponent(wmultiavmp::CLSID_MultiAVMP, IID_IUnknown, nullptr,
                                        &framework, &out),
              S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(MultiAVMP_CanUnloadNow(), S_FALSE); // the component is alive
    static_cast<IUnknown*>(out)->Release();
    EXPECT_TRUE(wmultiavmp::IsModuleLoggerAttached());
    EXPECT_EQ(wmultiavmp::CAVAutoAdjustParam::Module().Video().badBovr, 33);
    EXPECT_EQ(wmultiavmp::CAVAutoAdjustParam::Module().Video().badCount, 1);
    EXPECT_EQ(wmultiavmp::CAVAutoAdjustParam::Module().Audio().badCount, 2);
    EXPECT_NE(g_hLogger.load(), 0);
    const CLSID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(MultiAVMP_CreateComponent(other, IID_IUnknown, nullptr, &framework, &out), E_FAIL);
    EXPECT_EQ(MultiAVMP_CreateComponent(wmultiavmp::CLSID_MultiAVMP, IID_IUnknown, nullptr,
                                        &framework, nullptr),
              E_POINTER);
    EXPECT_EQ(MultiAVMP_CanUnloadNow(), S_OK);
    EXPECT_FALSE(wmultiavmp::IsModuleLoggerAttached());
    EXPECT_EQ(g_hLogger.load(), 0);
    // The module's own logger, then the QoS manager's, which the component starts.
    EXPECT_EQ(framework.log.registered, "TQAVNet/1/2 AVQuality/1/2");
    EXPECT_EQ(framework.log.unregistered, frametest::CaptureLogMgr::kLoggerId);
    EXPECT_EQ(framework.log.refs, 0u); // the log centre's reference went back
}

} // namespace
