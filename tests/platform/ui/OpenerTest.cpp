// The desktop opener: a stub xdg-open first on PATH writes down the arguments it was given, so
// the test sees the exact argument vector, and refused addresses never start it.
#include "platform/ui/Opener.h"

#include "TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class OpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString stub = QString::fromStdString(m_dir.File("xdg-open"));
        QFile script(stub);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // One line per argument, then a marker that the call is complete.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.args\"; done\n"
                     "echo end >> \"$0.args\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        setenv("PATH", (m_dir.Path().string() + ":" + m_oldPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", m_oldPath.c_str(), 1); }

    // The lines the stub wrote once a call has ended (the deadline only ends a hung run).
    QStringList Calls()
    {
        QFile file(QString::fromStdString(m_dir.File("xdg-open.args")));
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired())
        {
            if (file.open(QIODevice::ReadOnly))
            {
                const QString text = QString::fromUtf8(file.readAll());
                file.close();
                if (text.endsWith(QLatin1String("end\n")))
                    return text.split('\n', Qt::SkipEmptyParts);
            }
            QThread::msleep(20);
        }
        return {};
    }

    kes_test::TempDir m_dir{"kes-opener"};
    std::string m_oldPath;
};

TEST_F(OpenerTest, APathIsTheOnlyArgumentAndNoShellReadsIt)
{
    const QString path = QStringLiteral("/tmp/a folder; touch /tmp/kes-opener-pwned $(id)/");
    ASSERT_TRUE(platform::ui::OpenPath(path));
    EXPECT_EQ(Calls(), (QStringList{path, QStringLiteral("end")}));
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
    EXPECT_TRUE(platform::ui::IsOpenableUrl(QStringLiteral("HTTP://Example.org/")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_dir.File("xdg-open.args"))));
}

} // namespace
