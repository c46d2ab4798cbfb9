// The login front manager's query over the real core: the entrance request goes to the testbed's
// login site, the configuration servers it names are the testbed's service back end, and the
// entrance time-out runs on a clock the test steps.
#include "ServiceBackEnd.h"
#include "TempDir.h"
#include "bridge/container/BridgeDataContainer.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/LoginParamObj.h"
#include "bridge/objects/NetworkParamObj.h"
#include "frameclient/FrameClient.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "modules/ModuleList.h"
#include "platform/MemorySecretStore.h"
#include "platform/defaults/MemoryUserDefaults.h"
#include "shell/ShellDefaults.h"
#include "shell/login/MeetingFrontManager.h"
#include "testbed/conf/LoginTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using servicetest::ServiceBackEnd;

// Both numbers must match EntranceSrvAppID and FrontSrvAppID in the config.xml that SetUpTestSuite
// writes: the core takes them from there, the login server from here.
constexpr uint16_t kEntranceApp = 21;
constexpr uint16_t kFrontApp = 22;

CConfDataContainer& SharedContainer()
{
    // Never deleted, so the container outlives the singletons that keep hold of parts of it until
    // the process ends.
    static CConfDataContainer* container =
        new CConfDataContainer(std::make_unique<platform::MemorySecretStore>());
    return *container;
}

MeetingFrontManager& ManagerOverSharedContainer()
{
    // The shared container is the bridge's only until this function returns, which covers the
    // singleton's construction on the first call. Later calls just return the existing manager.
    ScopedBridgeDataContainer use(&SharedContainer());
    return MeetingFrontManager::instance();
}

// Pumps the main thread's events until the condition holds, and returns false once the time is up.
// The condition is tested first, so one that already holds returns true without handling an event.
bool RunUntil(const std::function<bool()>& done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done())
    {
        if (deadline.hasExpired())
            return false;
        // The 20 ms is an upper limit for handling pending events. With none pending the call
        // returns at once and the loop polls the condition again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The tests meet three forms: {1, true, 0} when a configuration server gave addresses, {1, false,
// 4100} when none did, and {2, false, 4100} when the entrance request timed out.
struct Outcome
{
    qint64 kind;
    bool success;
    qint64 errorCode;
    bool operator==(const Outcome&) const = default;
};

// What the completions of one test heard, from whichever thread called them.
class Heard
{
public:
    // The id tells the queries of one test apart. The returned function keeps a pointer to this
    // object, so the object must outlive every query; the fixture's TearDown waits for them.
    MeetingFrontManager::QueryCompletion Completion(int id)
    {
        return [this, id](qint64 kind, bool success, qint64 errorCode) {
            std::lock_guard lock(m_mutex);
            m_heard.push_back({id, {kind, success, errorCode}});
        };
    }
    std::vector<std::pair<int, Outcome>> Get()
    {
        // Hands out a copy, so a test can compare it while another completion is being added.
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, Outcome>> m_heard;
};

class FrontManagerTest : public ::testing::Test
{
protected:
    // One start of the core for the suite: its entrance request keeps what it made of the
    // container's session records across a release, so the container is not started again.
    static void SetUpTestSuite()
    {
        s_dir = new kes_test::TempDir("kes-front-manager");
        const QString resources = QString::fromStdString(s_dir->File("resources"));
        QDir().mkpath(resources);
        QFile config(resources + "/config.xml");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The core reads this during initDataContainer, so the file must be complete before then.
        // The product id P7 shows up again as productId in the body sent to the configuration
        // server.
        config.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><Version>3.2.1.0</Version>"
                     "<ProductID>P7</ProductID><ProductName>Kestrune</ProductName>"
                     "<EntranceSrvAppID>21</EntranceSrvAppID><FrontSrvAppID>22</FrontSrvAppID><RoomAppID>12</RoomAppID>"
                     "</root>");
        // Closing flushes the buffered text to disk before the core opens the file.
        config.close();
        // The modules are registered before initDataContainer starts the core. SetUp relies on the
        // result, as it hands the container's component factory to the login server.
        FrameSetComponentModules(ComponentModuleList());
        // On the heap because the override has to last from this static function to
        // TearDownTestSuite.
        s_useContainer = new ScopedBridgeDataContainer(&SharedContainer());
        ConfDataContainerAdaptor* adaptor = ConfDataContainerAdaptor::getInstance();
        adaptor->SetResourceDirPath(resources);
        adaptor->setStr_localDirPath(QString::fromStdString(s_dir->File("data")));
        ASSERT_TRUE(adaptor->initDataContainer());
    }
    static void TearDownTestSuite()
    {
        // Taken down in reverse: the container is released while it is still the bridge's, then
        // the override goes, and the directory last, as the core's data folder lies inside it.
        SetMainThreadDispatcher(nullptr);
        ConfDataContainerAdaptor::getInstance()->releaseDataContainer();
        delete s_useContainer;
        s_useContainer = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(backEnd.Started());
        shell::SetAppUserDefaults(&defaults);
        // Needs the component factory from the suite's start. The port is known only once the
        // server runs, so the login record is written after this line.
        ASSERT_TRUE(login.Start(SharedContainer().m_pComponentFactory, kEntranceApp, kFrontApp));
        UseLoginPort(login.Port());
        manager.SetClockForTesting(&clock);
        // The manager is a singleton, so what the previous test left in it is reset here. Login
        // type 0 is the start value against which tests see a change to 1.
        manager.initAction();
        manager.setLoginType(0);
    }
    void TearDown() override
    {
        // Completions write to the heard member, so no query may be running when the fixture is
        // destroyed.
        manager.WaitForQueriesForTesting();
        manager.initAction(); // cancels a request still running
        // The clock is a member of the fixture, so the manager must let go of it before the
        // fixture dies.
        manager.SetClockForTesting(nullptr);
        login.Stop();
        // Delivers work still queued for the main thread, such as keeping the analytics home page,
        // while the test's defaults are in place.
        QCoreApplication::processEvents();
        shell::SetAppUserDefaults(nullptr);
    }

    // A fresh login record: the address link the core made for an earlier port is gone.
    void UseLoginPort(uint16_t port)
    {
        auto param = std::make_shared<LoginParamObj>();
        param->bSetServerAddr = 1;
        param->strLastServerAddr = QStringLiteral("127.0.0.1");
        adaptor->setLoginParamToCache(param);
        auto network = std::make_shared<NetworkParamObj>();
        // Starts from the cached record, so only the port and its flag change and the other
        // network settings stay as they were.
        adaptor->getNetworkParamFromCache(network);
        network->bSetServerPort = 1;
        network->dwServerPort = port;
        adaptor->setLoginNetworkParamToCache(network);
    }
    // Sets what the login server replies to later entrance requests. The addresses are one string,
    // with several servers separated by semicolons.
    void Entrance(const char* platformType, const QString& addresses)
    {
        testbed::conf::EntranceBehaviour entrance;
        entrance.platformType = platformType;
        entrance.configCenterAddr = addresses.toStdString();
        login.SetEntrance(entrance);
    }
    // Runs a query and waits until the entrance request was answered or failed.
    void Query(bool query, bool custom, int id)
    {
        // Read before the query, so requests of earlier queries do not count.
        const uint32_t before = login.Log().entranceRequests;
        manager.queryConfigServerAddressesInfo(query, custom, heard.Completion(id));
        // A higher count shows that the login server has seen the request, not that the query is
        // complete; tests wait on heard for that. A failed assertion leaves only this helper, not
        // the calling test.
        ASSERT_TRUE(RunUntil([&] { return login.Log().entranceRequests > before; }));
    }
    std::vector<QString> AskedPaths()
    {
        std::vector<QString> paths;
        for (const QJsonValue& request : backEnd.Requests())
            paths.push_back(request[QLatin1String("path")].toString());
        return paths;
    }

    // Static because SetUpTestSuite and TearDownTestSuite run without a fixture object.
    static kes_test::TempDir* s_dir;
    static ScopedBridgeDataContainer* s_useContainer;
    ServiceBackEnd backEnd;
    platform::MemoryUserDefaults defaults;
    ConfDataContainerAdaptor* adaptor = ConfDataContainerAdaptor::getInstance();
    testbed::conf::LoginTestServer login;
    platform::ui::ManualUiClock clock;
    // Made on first use, once the shared container is the bridge's: its entrance adaptor keeps the
    // container's request it found then.
    MeetingFrontManager& manager = ManagerOverSharedContainer();
    Heard heard;
};

kes_test::TempDir* FrontManagerTest::s_dir = nullptr;
ScopedBridgeDataContainer* FrontManagerTest::s_useContainer = nullptr;

TEST_F(FrontManagerTest, ThePlatformTypeSetsTheLoginTypeAndTheAddressesArrive)
{
    struct Case
    {
        const char* platform;
        qint64 loginType;
        const char* path;
        QString devices; // the device report's address as the back end hands it out
    };
    // The public type asks the /conf/v2 path and gets full addresses; the other type asks the
    // /tqapi path and gets an address without a host, which the manager must return as it stands.
    const Case cases[] = {
        {"public", 0, "/conf/v2/servers/addresses", backEnd.Base() + "/analysis/v2/clients/devices/"},
        {"kestrune", 1, "/tqapi/servers/addresses", "/analysis/v2/clients/devices/"},
    };
    int id = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.platform);
        // Drops the requests recorded for the previous case, so that AskedPaths and Requests()[0]
        // below speak of this case alone.
        backEnd.Clear();
        Entrance(c.platform, backEnd.Base());
        Query(true, false, ++id);
        // Each case adds one completion, so the number heard equals the id: 1 after the first
        // case, 2 after the second.
        ASSERT_TRUE(RunUntil([&] { return heard.Get().size() == static_cast<size_t>(id); }));
        EXPECT_EQ(heard.Get().back(), (std::pair<int, Outcome>{id, {1, true, 0}}));
        EXPECT_EQ(manager.loginType(), c.loginType);
        EXPECT_EQ(manager.isPublicLoginType(), c.loginType == 0);
        EXPECT_TRUE(manager.isSuccessEntranceConfigRep());
        EXPECT_EQ(manager.configUrl(), backEnd.Base());
        EXPECT_EQ(manager.serverAddressByUrlKey("ANALYSIS_POST_DEVICES"), c.devices);
        EXPECT_TRUE(manager.serverAddressByUrlKey("NO_SUCH_TYPE").isNull());
        EXPECT_EQ(AskedPaths(), (std::vector<QString>{c.path}));
        const QJsonObject body =
            QJsonDocument::fromJson(backEnd.Requests()[0][QLatin1String("body")].toString().toUtf8()).object();
        EXPECT_EQ(body["productId"].toString(), "P7");
        EXPECT_EQ(body["type"].toString(), "");
        // The analytics home page is kept on the main thread once the query succeeded.
        ASSERT_TRUE(RunUntil([&] { return defaults.String(shell::kAnalysisHomepage) != ""; }));
        EXPECT_EQ(QString::fromStdString(defaults.String(shell::kAnalysisHomepage)),
                  manager.serverAddressByUrlKey("ANALYSIS_HOMEPAGE"));
        // Otherwise the value left by the first case would end the second case's wait at once.
        defaults.RemoveObject(shell::kAnalysisHomepage);
    }
}

TEST_F(FrontManagerTest, EveryOtherConfigurationServerIsAsked)
{
    const QString base = backEnd.Base();
    backEnd.Script("/a/conf/v2/servers/addresses", "{}");
    backEnd.Script("/b/conf/v2/servers/addresses",
                   R"({"result": [{"type": "ANALYSIS_HOMEPAGE", "addresses": [{"url": "b"}]}]})");
    backEnd.Script("/c/conf/v2/servers/addresses",
                   R"({"result": [{"type": "ANALYSIS_HOMEPAGE", "addresses": [{"url": "c"}]}]})");
    // Of a, b and c the manager asks a and c. The empty answer of a makes it go on, b is passed
    // over although it has an address to give, and c supplies the result and becomes configUrl.
    Entrance("public", base + "/a;" + base + "/b;" + base + "/c");
    Query(true, false, 1);
    ASSERT_TRUE(RunUntil([&] { return !heard.Get().empty(); }));
    EXPECT_EQ(heard.Get(), (std::vector<std::pair<int, Outcome>>{{1, {1, true, 0}}}));
    EXPECT_EQ(AskedPaths(), (std::vector<QString>{"/a/conf/v2/servers/addresses", "/c/conf/v2/servers/addresses"}));
    EXPECT_EQ(manager.configUrl(), base + "/c");
    EXPECT_EQ(manager.serverAddressByUrlKey("ANALYSIS_HOMEPAGE"), "c");

    // No server with addresses: kind 1 without success, and no addresses kept.
    backEnd.Script("/c/conf/v2/servers/addresses", R"({"result": null})");
    // The script for a still answers {}, so with c now null both servers asked have nothing to
    // give. The addresses kept from the first query must go too.
    Query(true, false, 2);
    ASSERT_TRUE(RunUntil([&] { return heard.Get().size() == 2; }));
    EXPECT_EQ(heard.Get().back(), (std::pair<int, Outcome>{2, {1, false, 4100}}));
    EXPECT_TRUE(manager.serverAddresses().isEmpty());
    EXPECT_TRUE(manager.serverAddressByUrlKey("ANALYSIS_HOMEPAGE").isNull());
}

TEST_F(FrontManagerTest, OnlyTheLastQueryOfAQueryFlagCompletes)
{
    // With the query flag off the reply sets the login type and nothing completes.
    Entrance("kestrune", backEnd.Base());
    Query(false, false, 1);
    // SetUp left the type at 0, so 1 can only come from this reply.
    ASSERT_TRUE(RunUntil([&] { return manager.loginType() == 1; }));
    // Goes well past the 3000 ms entrance time-out, so a timer left running would fire here and be
    // heard.
    clock.Advance(10000);
    QCoreApplication::processEvents();
    manager.WaitForQueriesForTesting();
    EXPECT_TRUE(heard.Get().empty());
    EXPECT_TRUE(AskedPaths().empty());

    // A second query drops the pending completion of the first uncalled.
    Entrance("public", backEnd.Base());
    // Called directly because the Query helper would wait for the entrance request first, and the
    // next query has to come while this one is pending.
    manager.queryConfigServerAddressesInfo(true, false, heard.Completion(2));
    Query(true, false, 3);
    ASSERT_TRUE(RunUntil([&] { return !heard.Get().empty(); }));
    // The condition never holds, so this simply pumps events for 300 ms to give a late completion
    // of query 2 the chance to show; the result is of no interest.
    RunUntil([] { return false; }, 300);
    manager.WaitForQueriesForTesting();
    EXPECT_EQ(heard.Get(), (std::vector<std::pair<int, Outcome>>{{3, {1, true, 0}}}));
}

TEST_F(FrontManagerTest, SilenceTimesOutOnTheClock)
{
    testbed::conf::EntranceBehaviour silent;
    silent.answer = testbed::conf::Answer::Silent;
    login.SetEntrance(silent);
    for (const bool custom : {true, false})
    {
        SCOPED_TRACE(custom);
        // Outcomes pile up over both rounds, so the checks are relative: 0 before the first, 1
        // before the second.
        const size_t before = heard.Get().size();
        Query(true, custom, custom ? 1 : 2);
        // The limit is 3000 ms exactly: nothing is heard at 2999, and the next millisecond brings
        // the outcome. It comes from within Advance, as no events are pumped before the check.
        clock.Advance(2999);
        EXPECT_EQ(heard.Get().size(), before);
        clock.Advance(1);
        ASSERT_EQ(heard.Get().size(), before + 1);
        EXPECT_EQ(heard.Get().back().second, (Outcome{2, false, 4100}));
        // With no reply to name a platform, the custom flag decides the login type: 1 when set, 0
        // when not.
        EXPECT_EQ(manager.loginType(), custom ? 1 : 0);
        EXPECT_FALSE(manager.isSuccessEntranceConfigRep());
        EXPECT_TRUE(manager.configUrl().isEmpty());
    }
}

// "confserver room", as the start script runs it, names its own back end in the entrance reply.
TEST_F(FrontManagerTest, ConfserverRoomNamesItsBackEnd)
{
    const char* program = std::getenv("KES_CONFSERVER");
    // A null pointer, meaning the variable is not set, fails the test before a process is started.
    ASSERT_TRUE(program);
    QProcess server;
    // Errors go straight to the test's own error output, so the lines read below are the server's
    // standard output alone.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QString::fromLocal8Bit(program), {"room"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QString loginLink;
    QString backEndBase;
    QDeadlineTimer deadline(60000);
    while ((loginLink.isEmpty() || backEndBase.isEmpty()) && !deadline.hasExpired())
    {
        // Buffered lines are taken first: one read can bring several, and waitForReadyRead signals
        // only new data. Waiting in steps of 1 s lets the loop look at its deadline.
        if (!server.canReadLine() && !server.waitForReadyRead(1000))
            continue;
        const QString line = QString::fromUtf8(server.readLine()).trimmed();
        // Split at spaces, "login site: X" has the link as field 2; "service back end: X" below
        // has one word more, hence field 3.
        if (line.startsWith("login site: "))
            loginLink = line.section(' ', 2, 2);
        if (line.startsWith("service back end: "))
            backEndBase = line.section(' ', 3, 3);
    }
    ASSERT_TRUE(loginLink.startsWith("TCP:127.0.0.1:")) << loginLink.toStdString();
    ASSERT_TRUE(backEndBase.startsWith("http://127.0.0.1:")) << backEndBase.toStdString();
    UseLoginPort(static_cast<uint16_t>(loginLink.section(':', 2, 2).section(';', 0, 0).toUInt()));

    // The Query helper would wait in vain here: it counts requests at the fixture's login server,
    // and this one goes to the started program.
    manager.queryConfigServerAddressesInfo(true, false, heard.Completion(1));
    ASSERT_TRUE(RunUntil([&] { return !heard.Get().empty(); }));
    EXPECT_EQ(heard.Get(), (std::vector<std::pair<int, Outcome>>{{1, {1, true, 0}}}));
    EXPECT_EQ(manager.configUrl(), backEndBase);
    EXPECT_EQ(manager.serverAddressByUrlKey("ANALYSIS_POST_DEVICES"), "/analysis/v2/clients/devices/");
    // Asks the program to end and expects it to do so by itself within 20 s.
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(20000));
}

} // namespace
