// The string tables: the message key of a result code, the language list, the start language
// under the environment's locale and the lookups without a key or without a table. The tables
// are the test's own (tests/shell/tables), except where the shipped English one is the point.
#include "shell/TQCommonString.h"

#include "bridge/container/ConfDataContainerAdaptor.h"

#include "ShellTestEnv.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

class StringTableTest : public ::testing::Test
{
protected:
    void SetUp() override { TQCommonString::SetTableFolderForTesting(shelltest::TestTables()); }
    void TearDown() override
    {
        TQCommonString::SetTableFolderForTesting(QString());
        strings.initDefaultLanguage();
    }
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

struct ErrorCase
{
    bool custom;
    qint64 code;
    const char* key;
};

TEST_F(StringTableTest, AResultCodeBecomesTheKeyOfItsFamily)
{
    strings.onLanguage(QStringLiteral("en"));
    const ErrorCase cases[] = {
        {false, 4097, "Protocol_Error_4097"}, {false, 8454, "Protocol_Error_8454"},
        {false, 4096, "Client_Error_4096"},   {false, 256, "Client_Error_256"},
        {false, 255, "File_Error_255"},       {false, 1, "File_Error_1"},
        {false, 0, "Exeption_Error_0"},       {false, -5, "Exeption_Error_-5"},
        {true, 4097, "Custom_Error_4097"},    {true, -5, "Custom_Error_-5"},
    };
    for (const ErrorCase& c : cases)
        EXPECT_EQ(TQCommonString::getErrorMsgStringByErrorCode(c.custom, c.code), QString::fromLatin1(c.key))
            << c.custom << " " << c.code;
    // A listed code shows its text.
    EXPECT_EQ(TQCommonString::getErrorMsgStringByErrorCode(true, 7), QStringLiteral("custom seven"));
}

TEST_F(StringTableTest, TheShippedTableNamesTheCodesTheClientShows)
{
    TQCommonString::SetTableFolderForTesting(QString());
    strings.onLanguage(QStringLiteral("en"));
    for (const auto& [custom, code] : {std::pair{true, 1}, {true, 2}, {true, 5}, {false, 8454}})
    {
        const QString text = TQCommonString::getErrorMsgStringByErrorCode(custom, code);
        EXPECT_FALSE(text.contains(QLatin1String("_Error_"))) << code;
        EXPECT_FALSE(text.isEmpty()) << code;
    }
}

TEST_F(StringTableTest, TheLanguageListReadsEveryEntryBeforeTheClosingSeparator)
{
    strings.onLanguage(QStringLiteral("en"));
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
    EXPECT_TRUE(Codes().contains("7=xx/One"));
    EXPECT_FALSE(strings.languageDictionary().contains(9));

    strings.onLanguage(QStringLiteral("repeat"));
    strings.resetLanguageDictionary();
    EXPECT_EQ(strings.languageDictionary().value(4).value(QStringLiteral("lanCodeString")), QStringLiteral("bb"));
    // Text that is no number counts as 0.
    EXPECT_EQ(strings.languageDictionary().value(0).value(QStringLiteral("lanCodeString")), QStringLiteral("cc"));
}

struct LocaleCase
{
    const char* lang;
    const char* preferred;
    const char* start;
};

TEST_F(StringTableTest, TheStartLanguageFollowsTheLocaleWhenTheListOffersIt)
{
    shelltest::ScopedEnv all("LC_ALL", nullptr);
    shelltest::ScopedEnv messages("LC_MESSAGES", nullptr);
    strings.onLanguage(QStringLiteral("en"));
    const LocaleCase cases[] = {
        {"zh_CN.UTF-8", "zh-Hans-CN", "zh-Hans"},
        {"zh_TW.UTF-8", "zh-Hant-TW", "zh-Hant"},
        {"fr_FR.UTF-8", "fr-FR", "en"},
        {"C", "en", "en"},
    };
    for (const LocaleCase& c : cases)
    {
        shelltest::ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(TQCommonString::PreferredLanguage(), QString::fromLatin1(c.preferred)) << c.lang;
        EXPECT_EQ(strings.getDefaultLanguage(), QString::fromLatin1(c.start)) << c.lang;
    }
}

TEST_F(StringTableTest, AFixedStartLanguageWinsOverTheLocale)
{
    shelltest::ScopedEnv all("LC_ALL", "zh_CN.UTF-8");
    strings.onLanguage(QStringLiteral("fixed"));
    EXPECT_EQ(strings.getDefaultLanguage(), QStringLiteral("fixed"));
    // The shipped table fixes none.
    TQCommonString::SetTableFolderForTesting(QString());
    strings.onLanguage(QStringLiteral("en"));
    EXPECT_EQ(strings.TQLocalizedString(QStringLiteral("DefaultLanguage")), QStringLiteral("DefaultLanguage"));
}

TEST_F(StringTableTest, AMissingKeyReadsAsItselfAndAMissingLanguageAsNothing)
{
    strings.onLanguage(QStringLiteral("en"));
    EXPECT_EQ(TQCommonString::getCommonStringByKey(QStringLiteral("Greeting")), QStringLiteral("Hello"));
    EXPECT_EQ(TQCommonString::getCommonStringByKey(QStringLiteral("NoSuchKey")), QStringLiteral("NoSuchKey"));

    strings.onLanguage(QStringLiteral("xx-none"));
    EXPECT_FALSE(strings.hasLanguageTable());
    EXPECT_TRUE(TQCommonString::getCommonStringByKey(QStringLiteral("Greeting")).isNull());
    // A code never reaches outside the tables' folder.
    strings.onLanguage(QStringLiteral("../shell/tables/en"));
    EXPECT_FALSE(strings.hasLanguageTable());
}

TEST_F(StringTableTest, ALanguageChangeLoadsTheCodeTheContainerAdaptorHolds)
{
    ConfDataContainerAdaptor* adaptor = ConfDataContainerAdaptor::getInstance();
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
    oem->sMsgBoxTitle = QStringLiteral("kept");
    TQCommonString::readOemInfo(oem);
    EXPECT_EQ(oem->sProductName, QStringLiteral("Kestrune"));
    EXPECT_FALSE(oem->sCopyRight.isEmpty());
    EXPECT_EQ(oem->sMsgBoxTitle, QStringLiteral("kept"));
    EXPECT_EQ(oem->sManualFile, QString(""));
}

} // namespace
