// The record module's logger: the recorder's lines go to its own logger "TQRecord", and making
// a recorder leaves the program-wide logger pair (through which the other modules' lines, the
// video statistics among them, are written) where it was, during the recording and after it.
#include "WRecordFile/IScreenRecorder.h"
#include "WRecordFile/RecordLog.h"
#include "WRecordFile/ScreenRecorderModule.h"

#include "CaptureLogMgr.h"
#include "framework/FrameGuid.h"
#include "framework/ILogCenter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int64_t kRecordLoggerId = 41;

// The framework's log centre as the module entry uses it: one logger id for what is registered,
// the lines written to it kept in memory.
class RecordLogCenter final : public ILogCenter, public frametest::CaptureLogBase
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
    Kestrune::ILogMgr* GetLogMgr() override { return this; }
    int64_t RegisterLogger(const char* name, uint32_t, int32_t, LoggerLevelCallback) override
    {
        registered.emplace_back(name);
        return kRecordLoggerId;
    }
    HRESULT UnregisterLogger(int64_t id) override
    {
        unregistered.push_back(id);
        return S_OK;
    }
    HRESULT AddLogWriter(const char*, Kestrune::ILogWriter*) override { return S_OK; }
    HRESULT RemoveLogWriter(const char*, Kestrune::ILogWriter*) override { return S_OK; }

    Kestrune::LogLevel GetLogLevel(int64_t id) override
    {
        return id == kRecordLoggerId ? Kestrune::LOGLEVEL_TRACE : Kestrune::LOGLEVEL_FATAL;
    }
    void WriteLog(int64_t id, const char* text, unsigned length, Kestrune::LogLevel) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (id == kRecordLoggerId)
            lines.emplace_back(text, length);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return lines;
    }

    uint32_t refs = 0;
    std::vector<std::string> registered;
    std::vector<int64_t> unregistered;

private:
    std::mutex m_mutex;
    std::vector<std::string> lines;
};

class RecordLogFramework final : public IUnknown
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

    RecordLogCenter log;
};

bool HasRecordLine(const std::vector<std::string>& lines, const std::string& text)
{
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(RecordLog, TheRecorderWritesToItsOwnLoggerAndLeavesTheProgramWideOneAlone)
{
    frametest::CaptureLogMgr program; // the program-wide pair, as another module attached it
    Kestrune::ILogMgr* const programMgr = g_pLogMgr.load();
    const int64_t programLogger = g_hLogger.load();
    RecordLogFramework framework;

    IScreenRecorder* recorders[2] = {};
    for (auto*& recorder : recorders)
        ASSERT_EQ(ScreenRecorder_CreateComponent(CLSID_ScreenRecorder, IID_IScreenRecorder, nullptr, &framework,
                                                 reinterpret_cast<void**>(&recorder)),
                  S_OK);
    // Registered once, however many recorders are made.
    EXPECT_EQ(framework.log.registered, std::vector<std::string>{"TQRecord"});
    EXPECT_EQ(g_pLogMgr.load(), programMgr);
    EXPECT_EQ(g_hLogger.load(), programLogger);

    KES_LOGT("video statistics of another module\n");
    RECORD_LOG("a recorder line\n");
    EXPECT_TRUE(HasRecordLine(framework.log.Lines(), "a recorder line"));
    EXPECT_FALSE(HasRecordLine(framework.log.Lines(), "video statistics"));
    EXPECT_EQ(program.Count("video statistics"), 1u);
    EXPECT_EQ(program.Count("a recorder line"), 0u);

    for (auto* recorder : recorders)
        recorder->Release();
    ASSERT_EQ(ScreenRecorder_CanUnloadNow(), S_OK);
    EXPECT_EQ(framework.log.unregistered, std::vector<int64_t>{kRecordLoggerId});
    EXPECT_EQ(framework.log.refs, 0u);
    // After the recording, the recorder's file takes nothing more.
    KES_LOGT("video statistics after the recording\n");
    RECORD_LOG("a late recorder line\n");
    EXPECT_FALSE(HasRecordLine(framework.log.Lines(), "a late recorder line"));
    EXPECT_FALSE(HasRecordLine(framework.log.Lines(), "after the recording"));
    EXPECT_EQ(program.Count("video statistics after the recording"), 1u);
    EXPECT_EQ(g_hLogger.load(), programLogger);
}

} // namespace
