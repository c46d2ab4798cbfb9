// Subscriptions and sources of the media processor against the testbed's media server: receive
// requests and their replies (classic and stream-server), duplicates, pause combinations with
// the client-to-client pause, re-subscription at the next tick after a lost control session,
// and send grants that come before or after their source.
#include "ComponentHarness.h"

#include "fakes/FakeAudioDevice.h"
#include "fakes/FakeVideoDevice.h"

namespace {

using namespace avmptest;
using testbed::media::ControlCommand;
using testbed::media::MediaControlBehaviour;

// LoggedIn passes this one value both to the server's RegisterLogin and to Login2, so the two
// sides of the login agree whichever user id a test chooses.
constexpr uint32_t kStreamsCheckCode = 4711;

class MultiAVMPStreams : public ComponentFixture
{
protected:
    // Sets the server's behaviour and registers the user before Login2 runs, because the login
    // reply already depends on both. The checks are EXPECT, not ASSERT: an ASSERT macro returns
    // without a value and cannot be used in a function that returns a pointer.
    IMultiAVMP* LoggedIn(const MediaControlBehaviour& behaviour = {}, uint32_t user = 1001)
    {
        m_server.Control().SetBehaviour(behaviour);
        m_server.Control().RegisterLogin(GuidText(1), std::to_string(user), kStreamsCheckCode);
        IMultiAVMP* avmp = Create();
        const WBASE_NOTIFY notify = m_probe.Notify();
        // The probe keeps the results of earlier logins, so the wait is for one more than it holds
        // now, not for a fixed count.
        const size_t before = m_probe.Results().size();
        EXPECT_EQ(avmp->Login2(TestGuid(1), user, kStreamsCheckCode, kMediaApp,
                               m_server.AddrLink().c_str(), &notify, false),
                  S_OK);
        EXPECT_TRUE(m_probe.WaitCount(before + 1));
        return avmp;
    }
    std::vector<ControlCommand> Sent(uint16_t id) { return m_server.Control().Commands(id); }
    bool WaitSent(uint16_t id, size_t count) { return m_server.Control().WaitForCommands(id, count); }
    // Waits until the server's stream side has admitted so many media logins.
    bool WaitMediaLogins(size_t count, bool sender)
    {
        // The count starts afresh from the server's records at each poll and passes at `count` or
        // more. Callers that expect a second login therefore ask for 2, the first one included.
        return PollTicking([&] {
            size_t n = 0;
            for (const auto& [id, record] : m_server.Sessions())
                n += record.loggedIn && record.sender == sender ? 1 : 0;
            return n >= count;
        });
    }

    LoginProbe m_probe;
    // Capture sources outlive the components, which release them last.
    fakes::FakeAudioDevice m_audio{0xA1};
    fakes::FakeVideoDevice m_video{0xB2};
};

// Follows one classic subscription from request to withdrawal. The 8703 command serves both ways,
// with Recv 1 to subscribe and Recv 0 to withdraw.
TEST_F(MultiAVMPStreams, SubscriptionIsRequestedAndItsReplyStartsTheReceiver)
{
    IMultiAVMP* avmp = LoggedIn();
    ASSERT_EQ(avmp->StartRecvMedia(1002, 2, 1, 7), S_OK);
    ASSERT_TRUE(WaitSent(8703, 1));
    // Copied out, since Sent returns a temporary vector that is gone after this statement.
    const ControlCommand request = Sent(8703)[0];
    EXPECT_EQ(request.Field("Recv"), "1");
    EXPECT_EQ(request.Field("MediaType"), "2");
    EXPECT_EQ(request.Field("MediaID"), "1");
    EXPECT_EQ(request.Field("FrontUserID"), "1001");
    EXPECT_EQ(request.Field("SrcUserID"), "1002");
    EXPECT_EQ(request.Field("Guid"), GuidText(1));
    // The reply's channel admits the receiver's own session at the stream side.
    EXPECT_TRUE(WaitMediaLogins(1, false));

    // A second subscription to the same stream is refused and sends nothing.
    EXPECT_EQ(avmp->StartRecvMedia(1002, 2, 1, 8), E_FAIL);
    EXPECT_EQ(avmp->StartRecvMedia(1002, 3, 1, 8), E_FAIL); // no such media type
    // Still one: neither the duplicate nor the unknown media type left an entry behind.
    EXPECT_EQ(Impl(avmp)->ReceiverCount(), 1u);

    // Unsubscribing an unknown stream sends nothing; the known one is withdrawn with Recv 0.
    EXPECT_EQ(avmp->StopRecvMedia(1003, 2, 1), S_OK);
    EXPECT_EQ(avmp->StopRecvMedia(1002, 2, 1), S_OK);
    // The unknown stream was stopped first, so a command sent for it would sit at index 1 ahead of
    // the real withdrawal. The exact size and the Recv value below rule that out.
    ASSERT_TRUE(WaitSent(8703, 2));
    EXPECT_EQ(Sent(8703).size(), 2u);
    EXPECT_EQ(Sent(8703)[1].Field("Recv"), "0");
    EXPECT_EQ(Impl(avmp)->ReceiverCount(), 0u);
}

// The server's cpVersion "2.0" is what moves the component from 8703 to 8715. The subscription
// goes through IKvpAVMP, which takes the user and media ids as text.
TEST_F(MultiAVMPStreams, StreamServerModeRequestsWith8715AndSubscribesByToken)
{
    MediaControlBehaviour behaviour;
    behaviour.cpVersion = "2.0";
    IMultiAVMP* avmp = LoggedIn(behaviour);
    IKvpAVMP* kvp = nullptr;
    ASSERT_EQ(avmp->QueryInterface(IID_IKvpAVMP, reinterpret_cast<void**>(&kvp)), S_OK);
    ASSERT_EQ(kvp->StartRecvMedia("1002", 1, "0", 3), S_OK);
    kvp->Release();
    ASSERT_TRUE(WaitSent(8715, 1));
    // Checked only after 8715 has arrived; before that, an empty 8703 list would prove nothing.
    EXPECT_TRUE(Sent(8703).empty());
    // The TLV subscribe login carries the handed-out stream and token.
    ASSERT_TRUE(WaitMediaLogins(1, false));
    const auto records = m_server.Sessions();
    bool tlv = false;
    for (const auto& [id, record] : records)
        tlv = tlv || (record.loggedIn && record.tlv);
    EXPECT_TRUE(tlv);
}

TEST_F(MultiAVMPStreams, RefusedStreamReplyStopsTheReceiverButKeepsIt)
{
    MediaControlBehaviour behaviour;
    behaviour.cpVersion = "2.0";
    behaviour.refuseRecv = true;
    IMultiAVMP* avmp = LoggedIn(behaviour);
    ASSERT_EQ(avmp->StartRecvMedia(1002, 2, 1, 3), S_OK);
    // The receiver is counted from StartRecvMedia on, so the count below would be 1 even before
    // the reply. Waiting for the log line makes sure that the refusal has been handled first.
    ASSERT_TRUE(Poll([&] { return m_log->Count("GetStreamRep,Result = 3") == 1; }));
    EXPECT_EQ(Impl(avmp)->ReceiverCount(), 1u);
    // A reply for a stream nobody subscribed to changes nothing.
    ASSERT_TRUE(m_server.Control().SendRaw(
        "1001", R"(<cmd id="8716"><SrcUserID val="9"/><MediaID val="1"/><MediaType val="2"/><Result val="0"/>)"
                R"(<Recv val="1"/></cmd>)"));
    ASSERT_TRUE(Poll([&] { return m_log->Count("OnSessionData(KVP) OnRecvRep,Receiver is not existed.") == 1; }));
}

// A stream is paused while the user or the relay asks for it, and 8707 goes out only when that
// combined state flips. With both set, the user's resume leaves relay = 1 and sends nothing; the
// relay's stop then clears the last reason and sends the second command, with Pause 0.
TEST_F(MultiAVMPStreams, PauseIsSentOnlyWhenTheEffectiveStateChanges)
{
    FakeC2CTransfer& c2c = m_c2c;
    // Set before LoggedIn creates the component, which registers its callback with this relay; the
    // check on Notify below confirms it.
    m_framework->c2c = &c2c;
    IMultiAVMP* avmp = LoggedIn();
    ASSERT_EQ(avmp->StartRecvMedia(1002, 2, 1, 7), S_OK);
    ASSERT_TRUE(WaitSent(8703, 1));
    IC2CTransferNotify* relay = c2c.Notify();
    ASSERT_NE(relay, nullptr);

    // One row per step: what happens, and how many 8707 the server has seen after it.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        // Running total of 8707 commands since the start of the test, not the number this step
        // adds. The steps build on each other, so their order matters.
        size_t pauses;
        bool paused;
    };
    const std::vector<Step> steps = {
        {"user pause", [&] { avmp->PauseRecvMedia(1002, 2, 1, true); }, 1, true},
        {"user pause again", [&] { avmp->PauseRecvMedia(1002, 2, 1, true); }, 1, true},
        {"relay arrives while paused", [&] { relay->OnRecvFromC2C(1002, 2, 1, 1); }, 1, true},
        {"user resumes, relay still set", [&] { avmp->PauseRecvMedia(1002, 2, 1, false); }, 1, true},
        {"relay stops", [&] { relay->OnRecvFromC2C(1002, 2, 1, 0); }, 2, false},
        {"relay arrives", [&] { relay->OnRecvFromC2C(1002, 2, 1, 1); }, 3, true},
        {"relay arrives again", [&] { relay->OnRecvFromC2C(1002, 2, 1, 1); }, 3, true},
        {"pause of an unknown stream", [&] { avmp->PauseRecvMedia(1009, 2, 1, true); }, 3, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        // Taken before the step acts, as its line may be logged at once. Each step adds exactly
        // one line of either kind, even when it sends nothing, which gives the quiet steps
        // something to wait for.
        const size_t lines = m_log->Count("ProcessMessage RecvFromC2C") + m_log->Count("PauseRecvMedia,");
        step.act();
        // Relay messages are handled on the control thread: wait until this one was.
        ASSERT_TRUE(Poll([&] {
            return m_log->Count("ProcessMessage RecvFromC2C") + m_log->Count("PauseRecvMedia,") == lines + 1;
        }));
        ASSERT_TRUE(WaitSent(8707, step.pauses));
        ASSERT_TRUE(Poll([&] { return m_server.Control().IsPaused("1001", "1002", 2, "1") == step.paused; }));
        EXPECT_EQ(Sent(8707).size(), step.pauses);
    }
    // Index 1 is the command from "relay stops", the only step that ends a pause at the server.
    EXPECT_EQ(Sent(8707)[1].Field("Pause"), "0");
}

TEST_F(MultiAVMPStreams, LostControlSessionIsReopenedAndEveryReceiverRequestedAgain)
{
    IMultiAVMP* avmp = LoggedIn();
    ASSERT_EQ(avmp->StartRecvMedia(1002, 1, 0, 1), S_OK);
    ASSERT_EQ(avmp->StartRecvMedia(1002, 2, 1, 2), S_OK);
    ASSERT_EQ(avmp->StartRecvMedia(1003, 2, 1, 3), S_OK);
    ASSERT_TRUE(WaitSent(8703, 3));
    m_server.CloseSession(m_server.Control().SessionOf("1001"));
    // The component must have noticed the loss before the tick, since the tick is what reopens the
    // session.
    ASSERT_TRUE(Poll([&] { return !Impl(avmp)->ReconnectState().IsConnected(); }));
    Tick();
    // The first result came from LoggedIn; the second belongs to the reopened session.
    ASSERT_TRUE(m_probe.WaitCount(2));
    ASSERT_TRUE(WaitSent(8703, 6));
    const auto requests = Sent(8703);
    std::set<std::string> again;
    // Requests 0 to 2 are the original subscriptions. The repeated ones are collected in a set, so
    // the test does not depend on the order in which receivers are requested again.
    for (size_t i = 3; i < requests.size(); ++i)
    {
        EXPECT_EQ(requests[i].Field("Recv"), "1");
        again.insert(requests[i].Field("SrcUserID") + "/" + requests[i].Field("MediaType") + "/" +
                     requests[i].Field("MediaID"));
    }
    EXPECT_EQ(again, (std::set<std::string>{"1002/1/0", "1002/2/1", "1003/2/1"}));
}

TEST_F(MultiAVMPStreams, GrantBeforeTheSourceStartsItsSenderWhenAdded)
{
    fakes::FakeAudioDevice& audio = m_audio;
    IMultiAVMP* avmp = LoggedIn();
    ASSERT_TRUE(m_server.Control().Grant("1001", 1, "0", true));
    // Makes sure the grant was handled before AddSource; otherwise the source might come first and
    // the case under test would not occur.
    ASSERT_TRUE(Poll([&] { return m_log->Count("OnSendEnable,") == 1; }));
    EXPECT_TRUE(Sent(8706).empty()); // no source yet: nothing to answer
    ASSERT_EQ(avmp->AddSource(1, 0, static_cast<IAudioDevice*>(&audio)), S_OK);
    EXPECT_TRUE(WaitMediaLogins(1, true));
    // Added again: "has been added", and still one source.
    EXPECT_EQ(avmp->AddSource(1, 0, static_cast<IAudioDevice*>(&audio)), S_OK);
    EXPECT_EQ(m_log->Count("has been added"), 1u);

    // Withdrawn and granted anew: answered each time, and the sender logs in again.
    ASSERT_TRUE(m_server.Control().Grant("1001", 1, "0", false));
    // The first grant found no source and went unanswered, so the withdrawal's answer is the first
    // 8706.
    ASSERT_TRUE(WaitSent(8706, 1));
    EXPECT_EQ(Sent(8706)[0].Field("Send"), "0");
    ASSERT_TRUE(m_server.Control().Grant("1001", 1, "0", true));
    ASSERT_TRUE(WaitSent(8706, 2));
    EXPECT_EQ(Sent(8706)[1].Field("Send"), "1");
    EXPECT_TRUE(WaitMediaLogins(2, true));
    EXPECT_EQ(avmp->EnableSend(1, 0, false), S_OK);
    // No source has media id 5, so there is nothing to switch.
    EXPECT_EQ(avmp->EnableSend(1, 5, false), E_FAIL);
    EXPECT_EQ(avmp->RemoveSource(1, 0), S_OK);
    EXPECT_EQ(avmp->RemoveSource(1, 0), S_OK); // absent: still 0
    EXPECT_EQ(avmp->EnableSend(1, 0, true), E_FAIL);
}

// Runs without a login: AddSource judges the media type and the device on its own.
TEST_F(MultiAVMPStreams, SourcesOfOtherTypesOrWithoutEncoderAreRefused)
{
    fakes::FakeAudioDevice& audio = m_audio;
    IMultiAVMP* avmp = Create();
    EXPECT_EQ(avmp->AddSource(1, 0, nullptr), E_POINTER);
    EXPECT_EQ(avmp->AddSource(3, 0, static_cast<IAudioDevice*>(&audio)), E_FAIL);
    // An audio device offered as video has no video encoder: refused, yet kept registered.
    EXPECT_EQ(avmp->AddSource(2, 0, static_cast<IAudioDevice*>(&audio)), E_NOINTERFACE);
    EXPECT_EQ(m_log->Count("ERR:CMultiAVMPImpl::AddSource Query Video Enc Source Fail!"), 1u);
    // The entry kept from the failed call is found first, so this returns S_OK without asking for
    // the encoder again.
    EXPECT_EQ(avmp->AddSource(2, 0, static_cast<IAudioDevice*>(&audio)), S_OK);
    EXPECT_EQ(m_log->Count("has been added"), 1u);
    EXPECT_EQ(avmp->RemoveAllSources(), S_OK);
}

TEST_F(MultiAVMPStreams, LogoutDropsReceiversAndKeepsSourcesWithSendersStopped)
{
    fakes::FakeVideoDevice& video = m_video;
    IMultiAVMP* avmp = LoggedIn();
    // The source is added for reliable UDP (2) while the subscription below uses TCP (0).
    ASSERT_EQ(avmp->AddSource(2, 1, static_cast<IVideoDevice*>(static_cast<IVideoDevice*>(&video)), 2), S_OK);
    ASSERT_EQ(avmp->StartRecvMedia(1002, 2, 1, 7, 0), S_OK);
    ASSERT_TRUE(m_server.Control().Grant("1001", 2, "1", true));
    ASSERT_TRUE(WaitMediaLogins(1, true));
    EXPECT_TRUE(WaitMediaLogins(1, false));
    EXPECT_EQ(avmp->EnableAutoAdjust(2, 1, true), S_OK);
    EXPECT_EQ(avmp->EnableAdaptiveBandwidth(2, 1, true), S_OK);
    VideoSourceMaxParam limits{640, 360, 15, 500000};
    EXPECT_EQ(avmp->SetVideoSourceMaxParam(1, &limits), S_OK);
    EXPECT_EQ(avmp->SetVideoSourceMaxParam(2, &limits), E_FAIL);
    ASSERT_EQ(avmp->Logout(), S_OK);
    EXPECT_EQ(Impl(avmp)->ReceiverCount(), 0u);
    // A fresh add would return S_OK too; the "has been added" line is what shows that the source
    // survived Logout.
    EXPECT_EQ(avmp->AddSource(2, 1, static_cast<IVideoDevice*>(&video)), S_OK);
    EXPECT_EQ(m_log->Count("has been added"), 1u);
    EXPECT_EQ(avmp->WriteMediaSample(1002, 2, 1, nullptr, 0), E_FAIL);
    EXPECT_EQ(avmp->SimulationLogin(1002, 2, 1), E_FAIL);
}

} // namespace

namespace {

TEST_F(MultiAVMPStreams, LostReceiverSessionIsRequestedAgainAtTheNextTick)
{
    IMultiAVMP* avmp = LoggedIn();
    ASSERT_EQ(avmp->StartRecvMedia(1002, 2, 1, 7, 0), S_OK);
    ASSERT_TRUE(WaitMediaLogins(1, false));
    uint16_t media = 0;
    for (const auto& [id, record] : m_server.Sessions())
        if (record.loggedIn && !record.sender)
            media = id;
    // 0 means that no receiver session was found, and closing it would not test the loss.
    ASSERT_NE(media, 0);
    // Not lost yet: the tick requests nothing.
    Tick();
    EXPECT_EQ(Sent(8703).size(), 1u);
    m_server.CloseSession(media);
    // The loss reaches the component at some later moment, so ticks repeat until one of them sees
    // it and sends the second request.
    ASSERT_TRUE(Poll([&] {
        Tick();
        return Sent(8703).size() >= 2;
    }));
    // Several ticks may have run by now, yet the reconnect is logged once.
    EXPECT_EQ(m_log->Count("start to reconnect receiver: meidatype:2, mediaid:1"), 1u);
    EXPECT_TRUE(WaitMediaLogins(2, false));
}

} // namespace
