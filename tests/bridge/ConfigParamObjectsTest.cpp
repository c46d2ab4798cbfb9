// The configuration, OEM and media parameter objects as made: what a new object holds, which
// texts start null, and LoginParamObj's two copies.
#include "bridge/objects/ClientConfigObj.h"
#include "bridge/objects/FeatureConfigCondition.h"
#include "bridge/objects/LoginParamObj.h"
#include "bridge/objects/MediaParamObjects.h"
#include "bridge/objects/NetworkParamObj.h"
#include "bridge/objects/SettingsParamObjects.h"
#include "bridge/objects/tagOEMInfoObj.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace
{

// Compile-time checks, so a type that became copyable here would stop the build rather than fail a
// test. LoginParamObj is asked about assignment only; its two ways of copying, the constructor
// taking a shared_ptr and copyFrom, are covered by the LoginParamObjCopies tests below.
static_assert(!std::is_copy_constructible_v<ClientConfigObj> &&
              !std::is_copy_assignable_v<LoginParamObj>);
static_assert(!std::is_copy_constructible_v<NetworkParamObj> &&
              !std::is_copy_constructible_v<tagOEMInfoObj>);
static_assert(!std::is_copy_constructible_v<RemoteVideoParamObj> &&
              !std::is_copy_constructible_v<HotKeyDefObj>);

// A null QString also reports isEmpty(), so "empty" alone can't tell the two starts apart. Empty
// stands for a text that is there with no characters, Null for a default-constructed QString().
enum class Start
{
    Empty,
    Null
};

struct TextCase
{
    const char* name;
    // Points into an object the caller owns; the row keeps nothing alive, so that object has to
    // outlive the call to ExpectTexts.
    const QString* text;
    Start start;
};

void ExpectTexts(std::initializer_list<TextCase> cases)
{
    for (const TextCase& c : cases)
    {
        // The rows share the same two expectation lines, so without the trace a failure would not
        // say which text it was about.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.text->isEmpty());
        // Comparing two booleans checks both directions: a Null row fails when the text is merely
        // empty, and an Empty row fails when the text is null.
        EXPECT_EQ(c.text->isNull(), c.start == Start::Null);
    }
}

TEST(ConfigParamObjects, NewObjectsStartWithTheirTextsEmptyOrNull)
{
    auto client = std::make_shared<ClientConfigObj>();
    auto caption = std::make_shared<CaptionParamObj>();
    auto login = std::make_shared<LoginParamObj>();
    auto net = std::make_shared<NetworkParamObj>();
    // A proxy object made on its own, to set against the one inside NetworkParamObj. Its texts
    // start null, while those of net->Proxy start empty, so code that tells null from empty sees a
    // difference depending on where the proxy object came from.
    auto proxy = std::make_shared<WNetProxyObj>();
    auto sys = std::make_shared<SysParamObj>();
    auto av = std::make_shared<AVParamObj>();
    auto file = std::make_shared<FileParamObj>();
    auto record = std::make_shared<RecordParamObj>();
    auto local = std::make_shared<LocalRecordParamObj>();
    auto notify = std::make_shared<MsgNotifyParamObj>();
    auto audio = std::make_shared<AudioParamObj>();
    auto item = std::make_shared<RemoteVideoParamItemObj>();
    auto camera = std::make_shared<RemoteCameraParamObj>();
    auto condition = std::make_shared<FeatureConfigCondition>();
    // The rows hold raw pointers to members of the objects above. The local shared_ptrs keep those
    // objects alive until the test ends, so a row must not point into a temporary object.
    ExpectTexts({
        {"strClientVersion", &client->strClientVersion, Start::Empty},
        {"strGroupName", &client->strGroupName, Start::Empty},
        {"strProductName", &client->strProductName, Start::Empty},
        {"strProductID", &client->strProductID, Start::Empty},
        {"strAdConfigLink", &client->strAdConfigLink, Start::Empty},
        {"strContent", &caption->strContent, Start::Empty},
        {"strLastServerAddr", &login->strLastServerAddr, Start::Empty},
        {"strUserPassword", &login->strUserPassword, Start::Empty},
        {"strRoomPassword", &login->strRoomPassword, Start::Empty},
        {"strLastLoginRoomName", &login->strLastLoginRoomName, Start::Empty},
        {"strRunSeq", &login->strRunSeq, Start::Empty},
        {"Proxy.strProxyIP", &net->Proxy->strProxyIP, Start::Empty},
        {"Proxy.strUserName", &net->Proxy->strUserName, Start::Empty},
        {"Proxy.strPassword", &net->Proxy->strPassword, Start::Empty},
        {"strProxyAddr", &net->strProxyAddr, Start::Empty},
        {"lone WNetProxyObj strProxyIP", &proxy->strProxyIP, Start::Null},
        {"lone WNetProxyObj strPassword", &proxy->strPassword, Start::Null},
        {"strUpgradeSilentVersion", &sys->strUpgradeSilentVersion, Start::Empty},
        {"strPhotoPath", &av->strPhotoPath, Start::Empty},
        {"strTestSoundAudioPath", &av->strTestSoundAudioPath, Start::Empty},
        {"strDownloadFilePath", &file->strDownloadFilePath, Start::Empty},
        {"strFileFixedFolder", &file->strFileFixedFolder, Start::Empty},
        {"record strRecordPath", &record->strRecordPath, Start::Empty},
        {"local strRecordPath", &local->strRecordPath, Start::Empty},
        {"strMsgNotifyAudioPath", &notify->strMsgNotifyAudioPath, Start::Empty},
        {"strKnockNotifyAudioPath", &notify->strKnockNotifyAudioPath, Start::Empty},
        {"strChatmsgSavePath", &notify->strChatmsgSavePath, Start::Empty},
        {"strLastCapDevName", &audio->strLastCapDevName, Start::Empty},
        {"strLastPlayDevName", &audio->strLastPlayDevName, Start::Empty},
        {"szCapDevice", &item->szCapDevice, Start::Empty},
        {"strName", &camera->strName, Start::Empty},
        {"condition property", &condition->property, Start::Null},
        {"condition value", &condition->value, Start::Null},
    });
}

TEST(ConfigParamObjects, NewObjectsHoldTheirDefaultsAndSubObjects)
{
    auto client = std::make_shared<ClientConfigObj>();
    // The edition is a number here that does not start at zero, so zero-filling a new object would
    // not give the same result.
    EXPECT_EQ(client->edition, 1);
    // ASSERT rather than EXPECT, because the next lines read through the pointer and a null one
    // would crash the test program instead of failing this test. The same holds for config and
    // Proxy below.
    ASSERT_NE(client->ClientCapa, nullptr);
    EXPECT_EQ(client->ClientCapa->nDownloadBitrate, 0);
    EXPECT_EQ(client->ClientCapa->nClientMode, 0);
    ASSERT_NE(client->config, nullptr);
    EXPECT_EQ(client->config->bEnableWB, 0);
    EXPECT_EQ(client->config->bEnableVote, 0);
    EXPECT_EQ(client->config->dwMediaBitrate, 0u);
    EXPECT_TRUE(client->lsDefServer.isEmpty());
    EXPECT_TRUE(client->mapAppCustomParam.isEmpty());

    auto net = std::make_shared<NetworkParamObj>();
    ASSERT_NE(net->Proxy, nullptr);
    EXPECT_EQ(net->Proxy->nProxyType, 0);
    EXPECT_EQ(net->Proxy->wProxyPort, 0);

    auto login = std::make_shared<LoginParamObj>();
    EXPECT_EQ(login->dwMeetingModel, 0u);
    EXPECT_TRUE(login->lsServerAddr.isEmpty());

    auto osd = std::make_shared<VideoOSDParamObj>();
    ASSERT_NE(osd->DateTime, nullptr);
    ASSERT_NE(osd->UserName, nullptr);
    // Compares the pointers, not the contents: date/time and user name need separate parameter
    // objects, or changing the settings of one overlay text would change the other as well.
    EXPECT_NE(osd->DateTime, osd->UserName);

    // The temporary shared_ptr lives until the end of the full expression, so reading param from
    // it inside the macro is valid; the pointer must not be stored for later use.
    EXPECT_NE(std::make_shared<RemoteAudioParamObj>()->param, nullptr);
    EXPECT_NE(std::make_shared<RemoteVideoParamItemObj>()->param, nullptr);
    EXPECT_NE(std::make_shared<RemoteCameraParamObj>()->param, nullptr);
    EXPECT_TRUE(std::make_shared<RemoteVideoParamObj>()->lsVideoParam.isEmpty());
}

TEST(ConfigParamObjects, OEMObjectTextsStartEmptyAndStayNullOnceCleared)
{
    auto oem = std::make_shared<tagOEMInfoObj>();
    // The addresses of 17 texts, so one loop can check them in place. They point into oem, which
    // stays alive to the end of the test.
    const QString* texts[] = {&oem->sProductName, &oem->sCopyRight,  &oem->sCopyRightURL,
                              &oem->sMsgBoxTitle, &oem->sMainTitle,  &oem->sHotLine,
                              &oem->sServiceLink, &oem->sManualFile, &oem->sTutorialLink,
                              &oem->sFAQLink,     &oem->sErrSrvAddr, &oem->sErrUserName,
                              &oem->sErrUserPwd,  &oem->sErrSrvPath, &oem->sErrReportExe,
                              &oem->sVersion,     &oem->sAboutInfo};
    for (const QString* text : texts)
    {
        EXPECT_TRUE(text->isEmpty());
        // Needed beside isEmpty(), which a null text would pass too.
        EXPECT_FALSE(text->isNull());
    }
    // Assigning a default-constructed QString leaves the member null: the empty start is given
    // once, when the object is made, and is not restored on later writes. Readers therefore have
    // to cope with both forms.
    oem->sHotLine = QString();
    EXPECT_TRUE(oem->sHotLine.isNull());
}

TEST(ConfigParamObjects, VideoRenderStateHoldsAFullHdSize)
{
    auto state = std::make_shared<VideoRender_StateObj>();
    // Both sizes need more than eight bits, so a member narrowed to one byte would fail here. The
    // u suffix keeps the comparisons below unsigned on both sides.
    state->dwWidth = 1920u;
    state->dwHeight = 1080u;
    EXPECT_EQ(state->dwWidth, 1920u);
    EXPECT_EQ(state->dwHeight, 1080u);
}

// A source with every copied text set, its lists filled and the switches copyFrom leaves alone
// turned on.
std::shared_ptr<LoginParamObj> FullLogin()
{
    auto source = std::make_shared<LoginParamObj>();
    // One of the switches that stay behind when the object is copied. It is set to 1 so that a
    // copy holding 0 proves it was left out; with 0 in the source the two cases would look alike.
    source->bSetServerAddr = 1;
    source->lsServerAddr = {"a.example:1089", "b.example:1089"};
    source->strLastServerAddr = "b.example:1089";
    source->lsUserName = {"ann"};
    source->lsNickName = {"Ann"};
    source->strLastUserName = "ann";
    source->strLastNickName = "Ann";
    // The two passwords differ on purpose, so a copy that mixed up the user and room password
    // fields would be noticed.
    source->strUserPassword = "pw-user";
    source->strRoomPassword = "pw-room";
    source->bLoginWithUnRegister = 1;
    source->bSaveUserPassword = 1;
    source->nUserLoginType = 3;
    source->strLoginAddrLink = "TCP:a.example:1089;";
    source->dwLoginRoomID = 4242;
    source->bAutoLogin = 1;
    source->bRunFromCmdLine = 1;
    source->strRunSeq = "seq";
    // Differs from the 0 a new object holds and from the 5 used as a receiver's own value further
    // down, so a test can tell which of the three a copy ended up with.
    source->dwMeetingModel = 2;
    source->strLastLoginRoomName = "Room";
    source->bExitNormalOnMeetingRoom = 1;
    source->bMainSpeakerWhenException = 1;
    return source;
}

TEST(LoginParamObjCopies, CopiedFieldsArriveAndTheOthersDoNot)
{
    const auto source = FullLogin();
    // The constructor takes the shared_ptr, not an object reference, and makes a second object;
    // made and source do not share their fields.
    auto made = std::make_shared<LoginParamObj>(source);
    auto copied = std::make_shared<LoginParamObj>();
    copied->copyFrom(source);
    // The same expectations run over both ways of copying. For a source without null texts the
    // results agree; the next test shows where they part.
    for (const auto& target : {made, copied})
    {
        EXPECT_EQ(target->lsServerAddr, source->lsServerAddr);
        EXPECT_EQ(target->strLastServerAddr, "b.example:1089");
        EXPECT_EQ(target->lsUserName, source->lsUserName);
        EXPECT_EQ(target->lsNickName, source->lsNickName);
        EXPECT_EQ(target->strLastUserName, "ann");
        EXPECT_EQ(target->strLastNickName, "Ann");
        EXPECT_EQ(target->strUserPassword, "pw-user");
        EXPECT_EQ(target->strRoomPassword, "pw-room");
        EXPECT_EQ(target->strLoginAddrLink, "TCP:a.example:1089;");
        EXPECT_EQ(target->strRunSeq, "seq");
        EXPECT_EQ(target->strLastLoginRoomName, "Room");
        EXPECT_EQ(target->dwLoginRoomID, 4242u);
        EXPECT_EQ(target->bLoginWithUnRegister, 1);
        EXPECT_EQ(target->nUserLoginType, 3);
        // Not copied.
        EXPECT_EQ(target->dwMeetingModel, 0u);
        // The values from here on are those of a new object, although the source holds 1 in each
        // of these switches. Someone who adds a field to the copy has to move its check up to the
        // copied group.
        EXPECT_EQ(target->bSetServerAddr, 0);
        EXPECT_EQ(target->bSaveUserPassword, 0);
        EXPECT_EQ(target->bAutoLogin, 0);
        EXPECT_EQ(target->bRunFromCmdLine, 0);
        EXPECT_EQ(target->bExitNormalOnMeetingRoom, 0);
        EXPECT_EQ(target->bMainSpeakerWhenException, 0);
    }
}

TEST(LoginParamObjCopies, NullSourceTextsStayNullOnlyInAnObjectMadeFromTheSource)
{
    auto source = std::make_shared<LoginParamObj>();
    // A new object starts with empty texts, so the three have to be made null explicitly for this
    // case to exist.
    source->strUserPassword = QString();
    source->strRoomPassword = QString();
    source->strLastLoginRoomName = QString();

    // The constructor takes the source's texts over as they are, null included.
    auto made = std::make_shared<LoginParamObj>(source);
    EXPECT_TRUE(made->strUserPassword.isNull());
    EXPECT_TRUE(made->strRoomPassword.isNull());
    EXPECT_TRUE(made->strLastLoginRoomName.isNull());
    EXPECT_FALSE(made->strRunSeq.isNull()); // the source had an empty one

    auto copied = std::make_shared<LoginParamObj>();
    copied->strUserPassword = "kept";
    copied->copyFrom(source);
    // copyFrom skips a null password: the receiver's "kept" survives. A caller that wants to erase
    // a password through copyFrom can't do it with a null text.
    EXPECT_EQ(copied->strUserPassword, "kept");
    // The same rule on a receiver that had nothing of its own: its empty starting text stays, so
    // it does not turn null as in the object made from the source.
    EXPECT_FALSE(copied->strRoomPassword.isNull());
    // The room name follows the source, null included.
    EXPECT_TRUE(copied->strLastLoginRoomName.isNull());

    // A null source is accepted by the constructor, but the result is not the same as a
    // default-made object: these texts are null here, where the default constructor leaves them
    // empty.
    auto fromNothing = std::make_shared<LoginParamObj>(std::shared_ptr<LoginParamObj>());
    EXPECT_TRUE(fromNothing->strLastServerAddr.isNull());
    EXPECT_TRUE(fromNothing->strRunSeq.isNull());
}

TEST(LoginParamObjCopies, ReceiverKeepsItsOwnStateWhereCopyFromSaysSo)
{
    auto receiver = std::make_shared<LoginParamObj>();
    receiver->dwMeetingModel = 5;
    receiver->bAutoLogin = 1;
    // A null source leaves the receiver's meeting model as it was: the 5 set above is still there
    // afterwards.
    receiver->copyFrom(nullptr);
    EXPECT_EQ(receiver->dwMeetingModel, 5u);

    const auto source = FullLogin();
    receiver->bAutoLogin = 0;
    receiver->copyFrom(source);
    // With a real source the meeting model is neither kept (5) nor copied (2) but set back to 0.
    EXPECT_EQ(receiver->dwMeetingModel, 0u);
    // The source has the switch on, and the receiver's 0 stays 0. The second receiver below starts
    // at 1 and stays 1, so together they show that copyFrom neither copies nor clears it.
    EXPECT_EQ(receiver->bAutoLogin, 0);
    auto on = std::make_shared<LoginParamObj>();
    on->bAutoLogin = 1;
    on->copyFrom(source);
    EXPECT_EQ(on->bAutoLogin, 1);
}

TEST(LoginParamObjCopies, ListsAreTheReceiversOwn)
{
    const auto source = FullLogin();
    auto receiver = std::make_shared<LoginParamObj>();
    receiver->copyFrom(source);
    // The source is changed after the copy. If the lists were shared, the receiver would now show
    // "bob" and have no server addresses; instead it keeps one user name and two addresses.
    source->lsUserName.append("bob");
    source->lsServerAddr.clear();
    EXPECT_EQ(receiver->lsUserName, QStringList{"ann"});
    EXPECT_EQ(receiver->lsServerAddr.size(), 2);
}

} // namespace
