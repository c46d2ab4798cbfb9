// The string tables: the message key of a result code, the language list, the start language
// under the environment's locale and the lookups without a key or without a table. The tables
// are the test's own (tests/shell/tables), except where the shipped English one is the point.
#include "shell/TQCommonString.h"

#include "bridge/container/ConfDataContainerAdaptor.h"

#include "ShellTestEnv.h"
#include "testbed/conf/LoginTestServer.h"
#include "testbed/room/RoomTestServer.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// The fixture's tests share one process-wide TQCommonString, so the table folder and the loaded
// language outlive a test unless they are put back. SetUp only names the folder; the tests then
// choose their own language, since what an earlier test loaded says nothing about theirs.
class StringTableTest : public ::testing::Test
{
protected:
    void SetUp() override { TQCommonString::SetTableFolderForTesting(shelltest::TestTables()); }
    void TearDown() override
    {
        // The folder goes back first, so that the start language chosen next is looked up among
        // the shipped tables and not among the test's.
        TQCommonString::SetTableFolderForTesting(QString());
        strings.initDefaultLanguage();
    }
    // Flattens each dictionary entry to "number=code/info" so that a test can compare it as one
    // text: key 1 with the code zh-Hans and the info Language_Hans becomes
    // "1=zh-Hans/Language_Hans". A field an entry lacks reads as empty text.
    QStringList Codes()
    {
        QStringList codes;
        for (auto it = strings.languageDictionary().begin(); it != strings.languageDictionary().end(); ++it)
            codes << QString::number(it.key()) + "=" + it->value(QStringLiteral("lanCodeString")) + "/" +
                         it->value(QStringLiteral("lanInfoString"));
        return codes;
    }

    TQCommonString& strings = TQCommonString::instance();
};

// One result code and what goes with it. The key is the expected message key in the first test,
// but only a label for the failure trace in the test of the shipped table.
struct ErrorCase
{
    // Chooses the Custom family before the number is looked at: 4097 gives Custom_Error_4097 when
    // set and Protocol_Error_4097 when not.
    bool custom;
    qint64 code;
    const char* key;
};

TEST_F(StringTableTest, AResultCodeBecomesTheKeyOfItsFamily)
{
    strings.onLanguage(QStringLiteral("en"));
    // The rows sit on both sides of each border between families: 4096 is still a client error and
    // 4097 a protocol error, 255 is a file error and 256 a client error, and 0 falls in the same
    // family as negative codes. A comparison that is off by one fails here.
    const ErrorCase cases[] = {
        {false, 4097, "Protocol_Error_4097"}, {false, 8454, "Protocol_Error_8454"},
        {false, 4096, "Client_Error_4096"},   {false, 256, "Client_Error_256"},
        {false, 255, "File_Error_255"},       {false, 1, "File_Error_1"},
        {false, 0, "Exeption_Error_0"},       {false, -5, "Exeption_Error_-5"},
        {true, 4097, "Custom_Error_4097"},    {true, -5, "Custom_Error_-5"},
    };
    for (const ErrorCase& c : cases)
        EXPECT_EQ(TQCommonString::ErrorKey(c.custom, c.code), QString::fromLatin1(c.key)) << c.custom << " " << c.code;
    // A listed code shows its text.
    EXPECT_EQ(TQCommonString::getErrorMsgStringByErrorCode(true, 7), QStringLiteral("custom seven"));
}

TEST_F(StringTableTest, ACodeTheTableLacksShowsTheGeneralSentenceNeverItsKey)
{
    // The test's English table has a general sentence of its own; the "fixed" one has none, and
    // the program's own sentence stands in.
    strings.onLanguage(QStringLiteral("en"));
    EXPECT_EQ(TQCommonString::getErrorMsgStringByErrorCode(false, 8472), QStringLiteral("general 8472"));
    EXPECT_EQ(TQCommonString::getErrorMsgStringByErrorCode(true, -5), QStringLiteral("general -5"));
    strings.onLanguage(QStringLiteral("fixed"));
    // Without a loaded table the fallback sentence below would prove nothing about a table that
    // merely lacks a general sentence, so the test stops here.
    ASSERT_TRUE(strings.hasLanguageTable());
    EXPECT_EQ(TQCommonString::getErrorMsgStringByErrorCode(false, 8472),
              QStringLiteral("The request failed (error 8472)."));
}

// Every result the loopback site answers with, from its login site and its room server, and
// those the client makes itself: each is a sentence of its own in the shipped table.
TEST_F(StringTableTest, TheShippedTableHasASentenceForEveryCodeTheSiteAnswers)
{
    // SetUp chose the test's folder. The language has to be loaded after this switch, or the texts
    // below would come from the wrong table.
    TQCommonString::SetTableFolderForTesting(QString());
    strings.onLanguage(QStringLiteral("en"));
    // Default-constructed behaviours supply the refusal codes the test servers answer with unless
    // told otherwise, so a changed default is checked against the shipped table without an edit
    // here.
    const testbed::conf::FrontBehaviour front;
    const testbed::room::RoomBehaviour room;
    const ErrorCase cases[] = {
        {true, 1, "connection lost"},
        {true, 2, "server not reached"},
        {true, 5, "update check failed"},
        {false, 8454, "no room server"},
        {false, testbed::room::kResultNeedRoomPassword, "room password"},
        {false, testbed::room::kResultBadToken, "bad token"},
        {false, testbed::room::kResultWrongRoom, "wrong room"},
        {false, testbed::room::kResultWrongChairPassword, "wrong chair password"},
        {false, room.refuseResult, "room refused"},
        {false, front.refuseResult, "login refused"},
        {false, front.roomListRefuseResult, "room list refused"},
        {false, testbed::conf::kResultUnknownUser, "unknown user"},
        {false, testbed::conf::kResultWrongPassword, "wrong password"},
        {false, testbed::conf::kResultNotLoggedIn, "not logged in"},
        {false, testbed::conf::kResultNoSuchRoom, "no such room"},
    };
    const QString general = TQCommonString::getErrorMsgStringByErrorCode(false, 99999);
    QStringList seen;
    for (const ErrorCase& c : cases)
    {
        SCOPED_TRACE(c.key);
        const QString text = TQCommonString::getErrorMsgStringByErrorCode(c.custom, c.code);
        // The four key families share the piece "_Error_", so finding it means that a key was
        // shown in place of a sentence.
        EXPECT_FALSE(text.contains(QLatin1String("_Error_"))) << text.toStdString();
        EXPECT_NE(text, general);
        EXPECT_TRUE(text.endsWith(QLatin1Char('.'))) << text.toStdString();
        // Compares with the texts of the earlier rows. Two rows with the same code fail here as
        // well, so a new row needs both a code and a sentence of its own.
        EXPECT_FALSE(seen.contains(text)) << "two codes share: " << text.toStdString();
        seen << text;
    }
    // A code no table lists still reads as a sentence that names it.
    EXPECT_EQ(general, QStringLiteral("The request failed (error 99999)."));
}

TEST_F(StringTableTest, TheLanguageListReadsEveryEntryBeforeTheClosingSeparator)
{
    strings.onLanguage(QStringLiteral("en"));
    // Rebuilds the list from the table loaded just before, so it has to follow onLanguage.
    strings.resetLanguageDictionary();
    const QStringList codes = Codes();
    for (const char* entry : {"1=zh-Hans/Language_Hans", "2=en/Language_English", "3=zh-Hant/Language_Hant"})
        EXPECT_TRUE(codes.contains(QLatin1String(entry))) << entry;
    // The empty part after the closing separator is no entry.
    for (const auto& entry : strings.languageDictionary())
        EXPECT_FALSE(entry.value(QStringLiteral("lanCodeString")).isEmpty());
}

TEST_F(StringTableTest, AMalformedEntryEndsTheListAndARepeatedNumberTakesTheLaterEntry)
{
    strings.onLanguage(QStringLiteral("broken"));
    strings.resetLanguageDictionary();
    // Entry 7 stands before the malformed one and is kept, while 9 comes after it and is dropped,
    // although the rest of the list had been read.
    EXPECT_TRUE(Codes().contains("7=xx/One"));
    EXPECT_FALSE(strings.languageDictionary().contains(9));

    strings.onLanguage(QStringLiteral("repeat"));
    strings.resetLanguageDictionary();
    // The number is the dictionary's key, so the second entry numbered 4 replaces the first and
    // "bb" is what remains.
    EXPECT_EQ(strings.languageDictionary().value(4).value(QStringLiteral("lanCodeString")), QStringLiteral("bb"));
    // Text that is no number counts as 0.
    EXPECT_EQ(strings.languageDictionary().value(0).value(QStringLiteral("lanCodeString")), QStringLiteral("cc"));
}

// A value of LANG, the language tag expected from it, and the table code expected once that tag is
// matched against the language list.
struct LocaleCase
{
    const char* lang;
    const char* preferred;
    const char* start;
};

TEST_F(StringTableTest, TheStartLanguageFollowsTheLocaleWhenTheListOffersIt)
{
    // Both variables outrank LANG for the message language. A value set on the machine running the
    // test would otherwise decide every row.
    shelltest::ScopedEnv all("LC_ALL", nullptr);
    shelltest::ScopedEnv messages("LC_MESSAGES", nullptr);
    strings.onLanguage(QStringLiteral("en"));
    // zh_CN names no script, so the tag has to gain one from the region: zh-Hans-CN, which the
    // list's zh-Hans entry then serves. fr-FR finds no entry in the list and falls back to en.
    const LocaleCase cases[] = {
        {"zh_CN.UTF-8", "zh-Hans-CN", "zh-Hans"},
        {"zh_TW.UTF-8", "zh-Hant-TW", "zh-Hant"},
        {"fr_FR.UTF-8", "fr-FR", "en"},
        {"C", "en", "en"},
    };
    for (const LocaleCase& c : cases)
    {
        // Scoped to the loop body, so each row's value is undone before the next one is set.
        shelltest::ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(TQCommonString::PreferredLanguage(), QString::fromLatin1(c.preferred)) << c.lang;
        EXPECT_EQ(strings.getDefaultLanguage(), QString::fromLatin1(c.start)) << c.lang;
    }
}

TEST_F(StringTableTest, AFixedStartLanguageWinsOverTheLocale)
{
    // The locale asks for Chinese, so getting "fixed" back can only come from the table's own
    // setting.
    shelltest::ScopedEnv all("LC_ALL", "zh_CN.UTF-8");
    strings.onLanguage(QStringLiteral("fixed"));
    EXPECT_EQ(strings.getDefaultLanguage(), QStringLiteral("fixed"));
    // The shipped table fixes none.
    TQCommonString::SetTableFolderForTesting(QString());
    strings.onLanguage(QStringLiteral("en"));
    // A missing key reads as itself, so getting the key's name back shows that the shipped table
    // has no such entry.
    EXPECT_EQ(strings.TQLocalizedString(QStringLiteral("DefaultLanguage")), QStringLiteral("DefaultLanguage"));
}

TEST_F(StringTableTest, AMissingKeyReadsAsItselfAndAMissingLanguageAsNothing)
{
    strings.onLanguage(QStringLiteral("en"));
    EXPECT_EQ(TQCommonString::getCommonStringByKey(QStringLiteral("Greeting")), QStringLiteral("Hello"));
    EXPECT_EQ(TQCommonString::getCommonStringByKey(QStringLiteral("NoSuchKey")), QStringLiteral("NoSuchKey"));

    strings.onLanguage(QStringLiteral("xx-none"));
    EXPECT_FALSE(strings.hasLanguageTable());
    // The failed load also drops the English table: Greeting read "Hello" a moment ago. The result
    // is null and not the key, so a caller can tell a missing table from a missing entry.
    EXPECT_TRUE(TQCommonString::getCommonStringByKey(QStringLiteral("Greeting")).isNull());
    // A code never reaches outside the tables' folder.
    strings.onLanguage(QStringLiteral("../shell/tables/en"));
    EXPECT_FALSE(strings.hasLanguageTable());
}

TEST_F(StringTableTest, ALanguageChangeLoadsTheCodeTheContainerAdaptorHolds)
{
    ConfDataContainerAdaptor* adaptor = ConfDataContainerAdaptor::getInstance();
    // The adaptor is shared as well, and the fixture does not restore it. The checks below are
    // EXPECTs, which do not leave the test, so the last line still puts this value back.
    const QString before = adaptor->str_appLanCodeString();
    adaptor->setStr_appLanCodeString(QStringLiteral("repeat"));
    strings.languageChanged();
    EXPECT_TRUE(strings.hasLanguageTable());
    EXPECT_EQ(strings.languageDictionary().value(4).value(QStringLiteral("lanCodeString")), QStringLiteral("bb"));
    adaptor->setStr_appLanCodeString(before);
}

TEST_F(StringTableTest, TheOemTextsFillOnlyTheirNineFields)
{
    TQCommonString::SetTableFolderForTesting(QString());
    strings.onLanguage(QStringLiteral("en"));
    auto oem = std::make_shared<tagOEMInfoObj>();
    // A marker set before the call: it survives only if readOemInfo leaves this field alone.
    oem->sMsgBoxTitle = QStringLiteral("kept");
    TQCommonString::readOemInfo(oem);
    EXPECT_EQ(oem->sProductName, QStringLiteral("Kestrune"));
    EXPECT_FALSE(oem->sCopyRight.isEmpty());
    EXPECT_EQ(oem->sMsgBoxTitle, QStringLiteral("kept"));
    // QString treats null and empty as equal here, so this accepts either.
    EXPECT_EQ(oem->sManualFile, QString(""));
}

} // namespace
