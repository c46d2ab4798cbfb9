// The component as its users reach it: through the framework's factory and the program's module
// list, and directly over a scripted framework for the failure paths.
#include "FrameworkHome.h"
#include "FakeFramework.h"
#include "LogCapture.h"

#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/security/securitysettings.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/sessionmanager.h"
#include "sessionmanager/timers/timermanager.h"
#include "sessionmanager/session/wsessionmanager.h"

#include "frameclient/FrameClient.h"
#include "framework/ConfigCenter.h"
#include "modules/ModuleList.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Every test that starts the framework gets a private home folder for its log files.
class FrameworkFixture : public ::testing::Test
{
protected:
    // A failed ASSERT here skips the test body, so a test sees m_factory only after the home has
    // started. TearDown still runs in that case, so Stop is reached after a failed Start too.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Start("sessionmanager"));
        m_factory = m_home.Factory();
    }
    // The factory pointer is borrowed from m_home and not released here. It is cleared before Stop
    // so that nothing in the fixture refers to a factory whose framework has ended.
    void TearDown() override
    {
        m_factory = nullptr;
        m_home.Stop();
    }

    FrameworkHome m_home;
    IComponentFactory* m_factory = nullptr;
};

// One object goes through two full rounds of Start and Stop, once for each value of notifyOnce,
// which shows that Stop leaves the component ready to start again.
TEST_F(FrameworkFixture, CreatedByTheFactoryAndStartedAndStoppedTwice)
{
    LogCapture log;
    ISessionManager* manager = nullptr;
    ASSERT_EQ(m_factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager, nullptr,
                                         reinterpret_cast<void**>(&manager)),
              S_OK);
    ASSERT_NE(manager, nullptr);
    ISessionManager2* second = nullptr;
    ASSERT_EQ(manager->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&second)), S_OK);
    // The two interface pointers may hold different addresses for one object. Casting both to
    // CWSessionManager adjusts them to the same base, so the comparison is about the object and
    // not about the interface.
    EXPECT_EQ(static_cast<CWSessionManager*>(second), static_cast<CWSessionManager*>(manager));

    for (bool notifyOnce : {false, true})
    {
        EXPECT_EQ(manager->Start(notifyOnce), S_OK);
        EXPECT_TRUE(static_cast<CWSessionManager*>(manager)->IsStarted());
        // With the framework's network behind it, listening answers "no id" rather than a code.
        EXPECT_EQ(second->AddUdpListen(0, 0, false), 0u);
        EXPECT_EQ(manager->Stop(), S_OK);
        EXPECT_FALSE(static_cast<CWSessionManager*>(manager)->IsStarted());
    }
    EXPECT_EQ(log.Count("SessionManager Started."), 2u);
    EXPECT_EQ(log.Count("SessionManager Stoped."), 2u);
    // CreateComponent and QueryInterface each handed out one reference. Both go back here, before
    // TearDown stops the framework under the component.
    second->Release();
    manager->Release();
}

TEST_F(FrameworkFixture, ModuleEntryAndInterfaces)
{
    LogCapture log;
    IUnknown* unknown = nullptr;
    ASSERT_EQ(m_factory->CreateComponent(CLSID_SessionManager2, IID_IUnknown, nullptr,
                                         reinterpret_cast<void**>(&unknown)),
              S_OK);
    EXPECT_EQ(log.Count("Create SessionManager Component,Version = 03.08.05.03"), 1u);
    void* out = reinterpret_cast<void*>(1);
    const IID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(unknown->QueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(unknown->QueryInterface(IID_ISessionManager, nullptr), E_POINTER);
    ISessionManager* first = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_ISessionManager, reinterpret_cast<void**>(&first)), S_OK);
    // COM requires that asking any interface of an object for IID_IUnknown gives the same pointer,
    // so this comparison needs no cast, unlike one between two other interfaces.
    IUnknown* back = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, unknown) << "every face leads back to one identity";
    back->Release();
    first->Release();
    // The place of this check matters: back and first are already released, so the reference in
    // unknown alone keeps the module from reporting that it can unload.
    EXPECT_EQ(SessionManager_CanUnloadNow(), S_FALSE) << "a component is alive";
    unknown->Release();
}

TEST(SessionManagerModule, FunctionAndClassTables)
{
    FrameModuleFuncTable table{};
    EXPECT_EQ(SessionManager_GetFuncTable(nullptr), E_POINTER);
    // The caller states the table's size in cbSize, and a size the module does not accept leaves
    // the table untouched: with 64 the call fails and the function pointer is still null, with 40
    // it is filled.
    table.cbSize = 64;
    EXPECT_EQ(SessionManager_GetFuncTable(&table), E_FAIL);
    EXPECT_EQ(table.pfnCreateComponent, nullptr);
    table.cbSize = 40;
    ASSERT_EQ(SessionManager_GetFuncTable(&table), S_OK);
    ASSERT_NE(table.pfnGetVersion, nullptr);
    // The third value starts at 7 so that reading 0 afterwards proves pfnGetVersion wrote it.
    uint32_t version = 0, second = 0, third = 7;
    table.pfnGetVersion(&version, &second, &third);
    EXPECT_EQ(version, 0x01000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(third, 0u);
    const ComponentClassEntry* rows = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(table.pfnGetClassTable(&rows, &count, 0), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(rows[0].szClassName, "SessionManager2");
    EXPECT_EQ(*rows[0].pClsid, CLSID_SessionManager2);

    // hr starts as S_OK, so the E_POINTER checked below can only have been written by pfnCreate.
    // The next call shows the reverse case: with a framework but no place for the result code,
    // nothing is created either.
    HRESULT hr = S_OK;
    EXPECT_EQ(rows[0].pfnCreate(nullptr, nullptr, &hr), nullptr) << "no framework object";
    EXPECT_EQ(hr, E_POINTER);
    FakeFramework fw;
    EXPECT_EQ(rows[0].pfnCreate(nullptr, &fw, nullptr), nullptr);
    void* out = nullptr;
    // A class id that is not in the one-row class table is answered with E_FAIL, even though the
    // framework and the output pointer are valid.
    const CLSID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(table.pfnCreateComponent(other, IID_IUnknown, nullptr, &fw, &out), E_FAIL);
}

// A manager over a scripted framework, held by one reference for the test.
class ManagerTest : public ::testing::Test
{
protected:
    // The test takes one counted reference through m_object. The reference that the query adds is
    // given back at once, so m_manager is a borrowed pointer, valid until TearDown releases
    // m_object, and tests must not release it.
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        m_object = CWSessionManager::CreateInstance(nullptr, &m_fw, &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(m_object, nullptr);
        m_object->NonDelegatingAddRef();
        ASSERT_EQ(m_object->NonDelegatingQueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&m_manager)),
                  S_OK);
        m_manager->Release(); // the test's own reference above keeps it alive
    }
    // The null check covers a SetUp that failed before an object existed. The release has to come
    // before AllReleased, because the manager may hold services until it is destroyed; m_fw is a
    // fixture member and so outlives it.
    void TearDown() override
    {
        if (m_object)
            m_object->NonDelegatingRelease();
        EXPECT_TRUE(m_fw.AllReleased()) << "the destroyed manager still holds a service";
    }
    // The downcast holds because SetUp creates a CWSessionManager. Tests use it for calls they do
    // not make through the interface, such as IsStarted, GetConfig and AllocSessionId.
    CWSessionManager& Impl() { return *static_cast<CWSessionManager*>(m_manager); }

    FakeFramework m_fw;
    FRAMEWORKSDK::INonDelegatingUnknown* m_object = nullptr;
    ISessionManager2* m_manager = nullptr;
};

// With no timer service Start fails, and every service it had taken by then must be back. The same
// object must then start normally once the timer is available, so a failure leaves no half-started
// state behind.
TEST_F(ManagerTest, FailedStartUndoesEverything)
{
    m_fw.giveTimer = false;
    EXPECT_EQ(m_manager->Start(false), E_NOINTERFACE);
    EXPECT_FALSE(Impl().IsStarted());
    EXPECT_TRUE(m_fw.AllReleased());
    EXPECT_EQ(m_manager->InitPacedCtr(true, 1000), E_POINTER) << "no network after a failed start";

    m_fw.giveTimer = true;
    EXPECT_EQ(m_manager->Start(false), S_OK);
    // Start on a running manager returns S_OK but ignores its argument: the first call passed
    // false, this one passes true, and IsNotifyOnce stays false.
    EXPECT_EQ(m_manager->Start(true), S_OK) << "a second start changes nothing";
    EXPECT_FALSE(Impl().GetConfig().IsNotifyOnce());
    EXPECT_EQ(m_manager->Stop(), S_OK);
    EXPECT_TRUE(m_fw.AllReleased());
}

// The cipher settings are the installation's: starting the component applies them, or every
// installation would cipher with the built-in values whatever it was configured with.
TEST_F(ManagerTest, StartAppliesTheCipherSettings)
{
    // The test keeps its own reference, so config is still valid after Stop. The scripted
    // framework's pointer is cleared before that reference is released at the end.
    auto* config = new CConfigCenter(nullptr);
    config->AddRef();
    m_fw.configCenter = config;
    // The setting is decimal text: 1 * 16777216 + 2 * 65536 + 3 * 256 + 4 = 16909060.
    config->Set(kSessionXorMaskSetting, "16909060"); // 0x01020304
    ASSERT_EQ(m_manager->Start(false), S_OK);
    // XOR with zero yields the mask itself, so ciphering four zero bytes makes the mask readable
    // in the output, highest byte first: 1, 2, 3, 4.
    const uint8_t zeros[4] = {};
    uint8_t out[4] = {};
    uint32_t used = 0;
    GetSessionSecurity(SECURITY_TYPE_XOR)->Encrypt(zeros, 4, nullptr, out, 4, &used);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(m_manager->Stop(), S_OK);
    // The mask is set through a free function and not through this manager, so it would outlast
    // the test. Without this line later tests in the process would cipher with 0x01020304.
    SetSessionXorMask(kDefaultSessionXorMask);
    m_fw.configCenter = nullptr;
    config->Release();
}

// Stop does not depend on a Start before it: each call succeeds and writes its log line, even when
// there is nothing to stop.
TEST_F(ManagerTest, StopWithoutStartAndTwice)
{
    LogCapture log;
    EXPECT_EQ(m_manager->Stop(), S_OK);
    EXPECT_EQ(m_manager->Stop(), S_OK);
    EXPECT_EQ(log.Count("SessionManager Stoped."), 2u);
}

TEST_F(ManagerTest, SessionIdsAreAllFreeAgainAfterARestart)
{
    const uint16_t first = Impl().AllocSessionId();
    EXPECT_NE(first, 0);
    ASSERT_EQ(m_manager->Start(false), S_OK);
    ASSERT_EQ(m_manager->Stop(), S_OK);
    ASSERT_EQ(m_manager->Start(false), S_OK);
    // The allocator is pointed straight at the old id. If that id were still taken, the allocator
    // would have to answer with another one; without this step a fresh id would come back and
    // prove nothing.
    Impl().GetIdAllocator().SetNextForTesting(first);
    EXPECT_EQ(Impl().AllocSessionId(), first) << "the id taken before the restart is free again";
}

TEST_F(ManagerTest, IdReturningOperationsAnswerZeroOnFailure)
{
    // Before Start the calls that return an id can only say 0, while the removing calls return an
    // HRESULT and say E_POINTER. After Start the same removal gets E_INVALIDARG, because there is
    // now a network to ask but no such listener.
    EXPECT_EQ(m_manager->AddUdpListen(0, 5000, true), 0u);
    EXPECT_EQ(m_manager->AddTcpListen(0, 5000, true), 0u);
    // The cast to ISessionManager selects that interface's two-argument overload, which must
    // report failure in the same way.
    EXPECT_EQ(static_cast<ISessionManager*>(&Impl())->AddUdpListen(0, 5000), 0u);
    EXPECT_EQ(m_manager->RemoveUdpListen(1), E_POINTER);
    EXPECT_EQ(m_manager->RemoveTcpListen(1), E_POINTER);
    ASSERT_EQ(m_manager->Start(false), S_OK);
    EXPECT_EQ(m_manager->AddUdpListen(0, 5000, true), 0u);
    EXPECT_EQ(m_manager->AddTcpListen(0, 5000, false), 0u);
    EXPECT_EQ(m_manager->RemoveUdpListen(1), E_INVALIDARG);
    const WBASE_NOTIFY notify{};
    EXPECT_EQ(m_manager->CreateSession("TCP:127.0.0.1:1;", 3, 1, &notify), 0);
    EXPECT_EQ(m_manager->CreateSession2("TCP:127.0.0.1:1;", 0, 1, nullptr, 0, true), 0);
    RAW_APP_INFO raw{};
    raw.dwPatternLen = 33; // longer than the pattern field
    EXPECT_EQ(m_manager->RegisterRawApplication(&raw, &notify), 0u);
    EXPECT_EQ(m_manager->RegisterRawApplication(nullptr, &notify), 0u);
    // The text names a UDP address but only SERVER_ADDR_TCP is asked for, so the count is 0 and
    // items stays null. Freeing null is accepted, so a caller may free without checking the count.
    ServerAddrItem* items = nullptr;
    EXPECT_EQ(m_manager->ParseServerAddr("UDP:127.0.0.1:1;", SERVER_ADDR_TCP, 0, nullptr, &items), 0);
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(m_manager->FreeServerAddr(nullptr), S_OK);
}

// No session is created here, so id 9 is unknown to each call. Closing and freeing an event count
// as done and return S_OK; the others fail. GetSessionEvent has no result code, so it returns null
// and leaves the reason in the log.
TEST_F(ManagerTest, OperationsByUnknownSessionId)
{
    LogCapture log;
    ASSERT_EQ(m_manager->Start(false), S_OK);
    const uint8_t data[4] = {};
    SESSION_INFO info{};
    int32_t value = 0, length = 4;
    EXPECT_EQ(m_manager->SendData(9, data, 4), E_FAIL);
    EXPECT_EQ(m_manager->GetSessionInfo(9, &info), E_FAIL);
    EXPECT_EQ(m_manager->SetSessionNotify(9, nullptr), E_FAIL);
    EXPECT_EQ(m_manager->SetSessionUserData(9, 1, 2), E_FAIL);
    EXPECT_EQ(m_manager->SetSessionTimeout(9, 5000), E_FAIL);
    EXPECT_EQ(m_manager->SetSessionOption(9, SESSION_OPT_TIMEOUT, &value, 4), E_FAIL);
    EXPECT_EQ(m_manager->GetSessionOption(9, SESSION_OPT_TIMEOUT, &value, &length), E_FAIL);
    EXPECT_EQ(m_manager->CloseSession(9), S_OK);
    EXPECT_EQ(m_manager->GetSessionEvent(9), nullptr);
    EXPECT_EQ(log.Count("Failed get session event,session queue is not existed,sessionid = 9"), 1u);
    EXPECT_EQ(m_manager->FreeSessionEvent(9, nullptr), S_OK);
}

TEST_F(ManagerTest, ApplicationsRegisterUntilStop)
{
    const WBASE_NOTIFY notify{};
    ASSERT_EQ(m_manager->Start(false), S_OK);
    EXPECT_EQ(m_manager->RegisterApplication(5, &notify, 2), S_OK);
    EXPECT_EQ(m_manager->RegisterApplication(5, &notify, 1), E_FAIL);
    // Id 6 has not been registered, so this refusal comes from the third argument: 2 was accepted
    // above for id 5, 3 is not. Id 5 was refused just before because it is already taken.
    EXPECT_EQ(m_manager->RegisterApplication(6, &notify, 3), E_FAIL);
    EXPECT_EQ(m_manager->RegisterApplication(6, nullptr, 0), E_POINTER);
    EXPECT_EQ(m_manager->UnregisterApplication(77), S_OK);
    ASSERT_EQ(m_manager->Stop(), S_OK);
    ASSERT_EQ(m_manager->Start(false), S_OK);
    EXPECT_EQ(m_manager->RegisterApplication(5, &notify, 1), S_OK) << "a stop forgets registrations";
}

TEST_F(ManagerTest, PacingGoesToTheNetworkAndItsRefusalIsAFailure)
{
    ASSERT_EQ(m_manager->Start(false), S_OK);
    EXPECT_EQ(m_manager->InitPacedCtr(true, 2000000), S_OK);
    // The network's own code does not reach the caller: 17 comes back as E_FAIL. The refused call
    // is still recorded, hence two entries in pacedCalls.
    m_fw.network.pacedResult = 17;
    EXPECT_EQ(m_manager->InitPacedCtr(false, 0), E_FAIL);
    ASSERT_EQ(m_fw.network.pacedCalls.size(), 2u);
    EXPECT_EQ(m_fw.network.pacedCalls[0], std::make_pair(true, 2000000u));
    EXPECT_EQ(Impl().OnTimer(1), E_FAIL);
}

// The timer thread serves every component of the process: it ends with the last one.
TEST(SessionManagerTimers, TimerThreadEndsWithTheLastStartedComponent)
{
    // Each component gets its own framework, so the TimerManager is what they share and what this
    // test observes.
    FakeFramework fwA, fwB;
    HRESULT hr = E_FAIL;
    std::unique_ptr<CWSessionManager> a(new CWSessionManager(nullptr, &fwA, &hr));
    std::unique_ptr<CWSessionManager> b(new CWSessionManager(nullptr, &fwB, &hr));
    ASSERT_EQ(a->Start(false), S_OK);
    ASSERT_EQ(b->Start(false), S_OK);
    TimerManager* timers = TimerManager::GetInstance(); // as a session object does
    const int32_t id = timers->AllocTimer();
    EXPECT_EQ(a->Stop(), S_OK);
    EXPECT_TRUE(timers->IsRunning()) << "b still runs";
    // FreeTimer returns true only if the id is still allocated, so this shows that stopping one
    // component did not wipe the timers of the other.
    EXPECT_TRUE(timers->FreeTimer(id)) << "b's sessions keep their timers";
    EXPECT_EQ(b->Stop(), S_OK);
    EXPECT_FALSE(timers->IsRunning());
    EXPECT_EQ(a->Stop(), S_OK); // a stopped component does not count twice
}

} // namespace
