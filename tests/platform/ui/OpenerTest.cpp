// The desktop opener: a stub xdg-open first on PATH writes down the arguments it was given, so
// the test sees the exact argument vector, and refused addresses never start it.
#include "platform/ui/Opener.h"

#include "StubOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Hands paths and web addresses to the desktop opener and reads back what the fixture's stub
// received. Each expected list closes with "end", so an additional argument would show up as an
// entry before it. Refusals are checked by the return value and by the stub not having been
// called.
class OpenerTest : public ::testing::Test
{
protected:
    QStringList Calls() const { return m_stub.Calls(); }

    kes_test::StubOpener m_stub;
};

TEST_F(OpenerTest, APathIsTheOnlyArgumentAndNoShellReadsIt)
{
    // A shell would split this at the spaces and the semicolon and expand $(id); it has to arrive
    // unchanged as one entry.
    const QString path = QStringLiteral("/tmp/a folder; touch /tmp/kes-opener-pwned $(id)/");
    ASSERT_TRUE(platform::ui::OpenPath(path));
    EXPECT_EQ(Calls(), (QStringList{path, QStringLiteral("end")}));
}

TEST_F(OpenerTest, APathOpensInTheFolderGiven)
{
    const QString folder = QDir::tempPath();
    const QString path = folder + QStringLiteral("/-recording.mp4");
    ASSERT_TRUE(platform::ui::OpenPath(path, folder));
    EXPECT_EQ(Calls(), (QStringList{path, QStringLiteral("end")}));
    // Canonical paths agree even if the temporary folder is reached through a symbolic link.
    EXPECT_EQ(QFileInfo(m_stub.WorkingDirectory()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    // An empty folder passed explicitly is refused, unlike one left out.
    for (const char* refused : {"", "relative/folder"})
        EXPECT_FALSE(platform::ui::OpenPath(path, QString::fromLatin1(refused))) << refused;
}

TEST_F(OpenerTest, AWebAddressIsTheOnlyArgument)
{
    const QString url = QStringLiteral("https://example.org/Privacy.html?a=1&b=2");
    ASSERT_TRUE(platform::ui::OpenUrl(url));
    EXPECT_EQ(Calls(), (QStringList{url, QStringLiteral("end")}));
}

TEST_F(OpenerTest, OtherSchemesAndRelativePathsAreRefused)
{
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "-h", "", "http://",
                            "mailto:someone@example.org"})
        EXPECT_FALSE(platform::ui::OpenUrl(QString::fromLatin1(url))) << url;
    for (const char* path : {"", "relative/folder", "-h"})
        EXPECT_FALSE(platform::ui::OpenPath(QString::fromLatin1(path))) << path;
    // Capitals in the scheme do not matter. This only judges the address, so the stub must still
    // be uncalled below.
    EXPECT_TRUE(platform::ui::IsOpenableUrl(QStringLiteral("HTTP://Example.org/")));
    EXPECT_FALSE(m_stub.Called());
}

} // namespace
