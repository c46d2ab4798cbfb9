// The global methods: the application key by edition, build and login type (the keys from a
// deployment file under a test's XDG_CONFIG_DIRS), the services' language code, random digits,
// file sizes, the GMT shift and the fitting of a title to a view, measured with the same font.
#include "shell/GlobalMethods.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "platform/ISecretStore.h"
#include "platform/defaults/MemoryUserDefaults.h"
#include "shell/ShellDefaults.h"
#include "shell/login/MeetingFrontManager.h"

#include "ShellTestEnv.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace {

// The tests run against a temporary configuration folder and in-memory user defaults. The members
// are built before SetUp, so XDG_CONFIG_DIRS already names the folder when SetUp installs the
// defaults and writes the key file. A test then sets the login flag, the build override or the
// language it needs and compares the answers. TearDown takes back what was set process-wide,
// because the next test runs in the same process.
class GlobalMethodsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell::SetAppUserDefaults(&defaults);
        const QString folder = QString::fromStdString(m_dir.Path().string()) + "/" + platform::GetAppId();
        QDir().mkpath(folder);
        // A local object: it closes, and so flushes its text, when SetUp returns and before a test
        // body asks for a key.
        QFile file(folder + "/deployment.conf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Every entry has its own value, so a wrong choice of edition, build or login type shows
        // up as a different key.
        file.write("[AppKeys]\nStandardRelease=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1\n"
                   "StandardDevelopment=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa2\n"
                   "OtherRelease=bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb1\nOtherDevelopment=bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb2\n"
                   "PrivateCloud=ccccccccccccccccccccccccccccccc1\n");
    }
    void TearDown() override
    {
        // Drops the override, so that isTestApp answers for the build itself in the next test.
        GlobalMethods::SetTestAppForTesting(std::nullopt);
        // The defaults are a member and die after TearDown, so the pointer to them has to be
        // withdrawn first.
        shell::SetAppUserDefaults(nullptr);
    }
    void SetPrivate(bool isPrivate)
    {
        defaults.SetObject(shell::kPrivateNetworkLogin, isPrivate);
    }

    kes_test::TempDir m_dir{"kes-shell-keys"};
    // Declared after m_dir because its initializer reads that path; destruction runs in reverse,
    // so this goes before the folder does.
    shelltest::ScopedEnv m_dirs{"XDG_CONFIG_DIRS", m_dir.Path().c_str()};
    platform::MemoryUserDefaults defaults;
};

TEST_F(GlobalMethodsTest, TheApplicationKeyFollowsLoginTypeAndBuild)
{
    // Without a started core the client configuration is the default one: the standard edition.
    struct Case
    {
        bool isPrivate;
        bool isPublicAsked;
        bool testApp;
        const char* key;
    };
    // Private login yields the private key for both builds, in upper case although the file has it
    // in lower case. Asking for the public key outweighs private login: the last row gets the
    // standard release key.
    const Case cases[] = {
        {false, false, false, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1"},
        {false, true, true, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa2"},
        {true, false, false, "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC1"},
        {true, false, true, "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC1"},
        {true, true, false, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1"},
    };
    for (const Case& c : cases)
    {
        SetPrivate(c.isPrivate);
        GlobalMethods::SetTestAppForTesting(c.testApp);
        EXPECT_EQ(GlobalMethods::appKey(c.isPublicAsked), QString::fromLatin1(c.key))
            << c.isPrivate << c.isPublicAsked << c.testApp;
    }
}

TEST_F(GlobalMethodsTest, WithoutADeploymentFileTheKeysArePlaceholders)
{
    shelltest::ScopedEnv none("XDG_CONFIG_DIRS", "/nonexistent-kes-folder");
    const QString key = GlobalMethods::appKey(true);
    EXPECT_EQ(key.size(), 32);
    // An empty key would pass this loop unnoticed, hence the size check before it.
    for (QChar c : key)
        EXPECT_TRUE(c.isDigit());
}

TEST_F(GlobalMethodsTest, TheBuildIsNoDevelopmentBuildUnlessToldSo)
{
    EXPECT_FALSE(GlobalMethods::isTestApp());
    GlobalMethods::SetTestAppForTesting(true);
    EXPECT_TRUE(GlobalMethods::isTestApp());
}

TEST_F(GlobalMethodsTest, TheServicesLanguageCode)
{
    ConfDataContainerAdaptor* adaptor = ConfDataContainerAdaptor::getInstance();
    // The adaptor is a singleton that outlives this test, so its language is kept here and put
    // back at the end.
    const QString before = adaptor->str_appLanCodeString();
    for (const auto& [code, expected] : {std::pair{"zh-Hant", "zh_tw"}, {"zh-Hans-CN", "zh_cn"}, {"ja", "en"}, {"en", "en"}})
    {
        adaptor->setStr_appLanCodeString(QString::fromLatin1(code));
        EXPECT_EQ(GlobalMethods::currentLanguage(), QString::fromLatin1(expected)) << code;
    }
    adaptor->setStr_appLanCodeString(before);
}

TEST_F(GlobalMethodsTest, RandomDigitsAndFileSizes)
{
    const QString digits = GlobalMethods::randomNumberStringWithLength(8);
    ASSERT_EQ(digits.size(), 8);
    for (QChar c : digits)
        EXPECT_TRUE(c.isDigit());
    EXPECT_EQ(GlobalMethods::randomNumberStringWithLength(0), QString());
    EXPECT_EQ(GlobalMethods::randomNumberStringWithLength(-3), QString());

    EXPECT_EQ(GlobalMethods::fileSizeAtPath(QString::fromStdString(m_dir.File("missing"))), 0);
    QFile file(QString::fromStdString(m_dir.File("five")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    // Closed first, so that the five bytes are in the file when its size is asked by path.
    file.close();
    EXPECT_EQ(GlobalMethods::fileSizeAtPath(file.fileName()), 5);
}

TEST_F(GlobalMethodsTest, AGmtTimeMovesToTheLocalWallClock)
{
    shelltest::ScopedEnv zone("TZ", "Asia/Shanghai");
    tzset();
    const QDateTime gmt(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    // QDateTime compares instants, so the result must be a moment eight hours later, not the same
    // moment shown in another zone: 10:00 becomes 18:00.
    EXPECT_EQ(GlobalMethods::getNowDateFromatGMTDate(gmt), gmt.addSecs(8 * 3600));
}

int Width(const QString& text)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    return static_cast<int>(std::floor(QFontMetricsF(font).horizontalAdvance(text)));
}

TEST_F(GlobalMethodsTest, ATitleIsCutWhereItsShortenedFormReachesTheLimit)
{
    const QString title = QStringLiteral("A rather long participant name");
    // Fits: unchanged.
    EXPECT_EQ(GlobalMethods::getSuitableStringByViewWidth(Width(title) + 20, title), title);
    // One point too narrow: the first shortened form at or beyond the limit.
    const double view = Width(title) + 19;
    const QString cut = GlobalMethods::getSuitableStringByViewWidth(view, title);
    ASSERT_TRUE(cut.endsWith(QLatin1String("...")));
    // The view loses 20 points of margin: a title 170 wide gives a view of 189 and a limit of 169,
    // one too few.
    const int limit = static_cast<int>(view) - 20;
    EXPECT_GE(Width(cut), limit);
    // Chopping four characters removes the dots and the last kept letter. That form is still below
    // the limit, so the cut is the shortest one that reaches it.
    EXPECT_LT(Width(cut.chopped(4) + "..."), limit);
    // So narrow that "..." alone reaches the limit.
    EXPECT_EQ(GlobalMethods::getSuitableStringByViewWidth(20 + Width(QStringLiteral("...")), title), QStringLiteral("..."));
    // A zero width makes the limit negative, which the bare dots already reach.
    EXPECT_EQ(GlobalMethods::getSuitableStringByViewWidth(0, title), QStringLiteral("..."));
}

} // namespace
