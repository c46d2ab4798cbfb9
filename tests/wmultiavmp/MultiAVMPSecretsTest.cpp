// A full run of two components (login, stream-server grants and subscriptions, logout) with the
// module logger writing real, scrambled log files: read back descrambled, the files hold none
// of the check codes or access tokens of the run.
#include "ComponentHarness.h"

#include "fakes/FakeAudioDevice.h"
#include "frameclient/FrameSdk.h"
#include "log/LogPlatform.h"
#include "log/LogTypes.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace avmptest;

// The media module's log files the framework wrote since `since` (its writer keeps them in
// "log/<day>/" beside the program), descrambled.
std::string ReadModuleLogs(std::filesystem::file_time_type since)
{
    std::string content;
    std::error_code error;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "log";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    {
        if (!entry.is_regular_file() || entry.path().filename().string().rfind("TQAVNet", 0) != 0 ||
            entry.last_write_time() < since)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream data;
        data << in.rdbuf();
        std::string bytes = data.str();
        Kestrune::ScrambleLogBytes(bytes.data(), bytes.data(), bytes.size(), Kestrune::kDefaultLogScrambleMask);
        content += bytes;
    }
    return content;
}

class MultiAVMPSecrets : public ComponentFixture
{
protected:
    fakes::FakeAudioDevice m_audio{0xC3};
};

TEST_F(MultiAVMPSecrets, LogsHoldNoCheckCodeOrToken)
{
    // The module logger writes through the framework's own log centre to its files for this run.
    const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);
    m_framework->logCenterOwner = m_home.Factory();
    ASSERT_EQ(FrameAttachLogger(m_framework.get(), wmultiavmp::kModuleLoggerName, 1), S_OK);

    testbed::media::MediaControlBehaviour behaviour;
    behaviour.cpVersion = "2.0";
    behaviour.grantOnLogin = {{1, "0"}};
    m_server.Control().SetBehaviour(behaviour);
    const uint32_t codes[] = {918273645u, 3141592653u};
    m_server.Control().RegisterLogin(GuidText(1), "1001", codes[0]);
    m_server.Control().RegisterLogin(GuidText(2), "1002", codes[1]);

    IMultiAVMP* publisher = Create();
    IMultiAVMP* subscriber = Create();
    LoginProbe(&probes)[2] = m_probes;
    const WBASE_NOTIFY notify0 = probes[0].Notify();
    const WBASE_NOTIFY notify1 = probes[1].Notify();
    ASSERT_EQ(publisher->AddSource(1, 0, static_cast<IAudioDevice*>(&m_audio)), S_OK);
    ASSERT_EQ(publisher->Login2(TestGuid(1), 1001, codes[0], kMediaApp, m_server.AddrLink().c_str(), &notify0, true),
              S_OK);
    ASSERT_EQ(subscriber->Login2(TestGuid(2), 1002, codes[1], kMediaApp, m_server.AddrLink().c_str(), &notify1,
                                 false),
              S_OK);
    ASSERT_TRUE(probes[0].WaitCount(1));
    ASSERT_TRUE(probes[1].WaitCount(1));
    ASSERT_EQ(probes[0].Results()[0], 1u);
    ASSERT_EQ(subscriber->StartRecvMedia(1001, 1, 0, 1), S_OK);
    // Both the publish and the subscribe login reached the stream side.
    ASSERT_TRUE(PollTicking([&] {
        int publish = 0;
        int subscribe = 0;
        for (const auto& [id, record] : m_server.Sessions())
            (record.sender ? publish : subscribe) += record.loggedIn && record.tlv ? 1 : 0;
        return publish >= 1 && subscribe >= 1;
    }));
    const auto grant = m_server.Control().GrantOf("1001", 1, "0");
    const auto subscription = m_server.Control().SubscriptionOf("1002", "1001", 1, "0");
    ASSERT_TRUE(grant && subscription);
    publisher->Logout();
    subscriber->Logout();
    Destroy(subscriber);
    Destroy(publisher);
    FrameDetachLogger(); // the file writer flushes every line

    const std::string logs = ReadModuleLogs(start);
    ASSERT_NE(logs.find("CMultiAVMPImpl::Login2 UserID[1001] CheckCode[***]"), std::string::npos);
    ASSERT_NE(logs.find("Select Stream Server"), std::string::npos);
    const std::vector<std::string> secrets = {std::to_string(codes[0]),
                                              std::to_string(codes[1]),
                                              std::to_string(static_cast<int32_t>(codes[1])),
                                              grant->token,
                                              subscription->token};
    for (const std::string& secret : secrets)
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

} // namespace
