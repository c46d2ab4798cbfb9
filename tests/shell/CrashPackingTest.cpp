// Packing crash reports: Report.xml as xmllint and tinyxml2's printer read it, the "logDoc"
// folder, the archive as unzip checks it, and packing each crash once.
#include "shell/UsageStatistics.h"
#include "shell/crash/CrashFiles.h"
#include "shell/crash/CrashPacking.h"
#include "shell/crash/KvXmlCreate.h"

#include "Command.h"
#include "CrashTestSupport.h"
#include "TempDir.h"
#include "XmlLint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <tinyxml2.h>

namespace {

using shelltest::ReadAll;
using shelltest::WriteFile;

// Builds a documents folder with crash files and logs, packs it, and reads the results with tools
// other than the code under test. The XML tests call KvXmlCreate directly, while the archive tests
// go through PackCrashReports with the input made here. That input has a fixed time and fixed
// digits, so the archive's name can be foretold. The crash log a packing returns is handed back as
// the saved one in the next input, which is how a crash already packed is known. UsageStatistics
// is shared by the whole process, so it is reset before and after each test.
struct PackingFixture : ::testing::Test
{
    kes_test::TempDir dir{"crash-packing"};
    // Derived from dir, so it must stay declared after it; d in turn is made from this path.
    QString documents = QString::fromStdString(dir.Path().string());
    QDir d{documents};

    void SetUp() override
    {
        UsageStatistics::instance().ResetForTesting();
        // Set after the reset and pointed into the temporary folder, so the packing looks for
        // crash files there.
        UsageStatistics::instance().setCrashLogFolder(d.filePath("CrashReporter"));
    }
    void TearDown() override { UsageStatistics::instance().ResetForTesting(); }

    // `saved` is the crash log remembered from an earlier packing; left out, it stands for a first
    // run in which no crash has been packed.
    CrashPackingInput Input(const QString& saved = QString())
    {
        CrashPackingInput input;
        input.documents = documents;
        input.facts.productId = "kes-product";
        input.facts.version = "1.2.3";
        input.savedLastCrash = saved;
        input.now = QDateTime(QDate(2026, 12, 14), QTime(23, 5, 9));
        // Together with the time above this fixes the archive's name, with these digits in braces
        // at its end.
        input.randomDigits = "01234567";
        return input;
    }
    std::string XmlPath() const { return d.filePath("Report.xml").toStdString(); }
};

TEST_F(PackingFixture, ReportXmlBeforeAnyMeetingHoldsTheDefaults)
{
    // Facts left at their defaults, no description, no contact, and false for a report that the
    // user did not start.
    ASSERT_TRUE(KvXmlCreate::createXml(documents, CrashReportFacts{}, std::nullopt, std::nullopt, false));
    EXPECT_TRUE(kes_test::XmlLintAccepts(XmlPath()));
    // Every key is present even without a value, so a reader of the string can rely on the keys
    // and their order. The zeros are the defaults of the numeric entries.
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/runinfo)"),
              "LoginSrvAddr:;;RoomSrvAddr:;UserName:;UserID:;Right:0;AudioState:0;DataState:0;RoomID:0;RoomName:;");
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/error/item/code)"), "2001");
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/error/item/text)"), "crash");
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/product)"), kCrashReportProductTitle);
    EXPECT_EQ(kes_test::XPath(XmlPath(), "count(/root/audiocap/device)"), "2");
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/audiocap/device[1])"), "麦克风");
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/videocap/device)"), "USB 视频设备");
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/osinfo)"), "Linux");
    // XPath counts from 1, so this pins runinfo as the eighth child of the root: the order of the
    // elements matters here, not just their presence.
    EXPECT_EQ(kes_test::XPath(XmlPath(), "local-name(/root/*[8])"), "runinfo");
}

TEST_F(PackingFixture, ReportXmlAfterAMeetingIsThePrintersForm)
{
    CrashReportFacts facts;
    facts.productId = "kes-product";
    facts.version = "1.2.3";
    facts.loginSrvAddr = "10.0.0.1:1089;";
    facts.roomSrvAddr = "10.0.0.2:6501;";
    // The name holds characters that are markup in XML. They must be escaped in the file for
    // xmllint to accept it, and must come back unchanged through XPath.
    facts.roomName = "Room <&>";
    facts.roomId = "4242";
    facts.userRight = "3";
    facts.dataState = "2";
    facts.userName = "alice";
    facts.userId = "17";
    // The last argument marks a manual report, and the description and the contact are given this
    // time.
    ASSERT_TRUE(KvXmlCreate::createXml(documents, facts, QString("what happened"), QString("a@b"), true));
    EXPECT_TRUE(kes_test::XmlLintAccepts(XmlPath()));
    // The separators are uneven and fixed as they are: the login address brings its own ";" and
    // gets a second one, the room address brings one and gets no other, and nothing follows a
    // given room name.
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/runinfo)"),
              "LoginSrvAddr:10.0.0.1:1089;;RoomSrvAddr:10.0.0.2:6501;UserName:alice;UserID:17;Right:3;AudioState:0;"
              "DataState:2;RoomID:4242;RoomName:Room <&>");
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/productid)"), "kes-product");
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/version)"), "1.2.3");
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/error/desc)"), "what happened");
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/contact)"), "a@b");
    // A manual report carries no error code.
    EXPECT_EQ(kes_test::XPath(XmlPath(), "string(/root/error/item/code)"), "");

    const QByteArray written = ReadAll(d.filePath("Report.xml"));
    EXPECT_FALSE(written.startsWith("<?xml"));
    // The indent is four spaces for each level, so time, a child of the root, has four and device,
    // one level deeper, has eight.
    EXPECT_TRUE(written.contains("\n    <time>")) << written.toStdString();
    EXPECT_TRUE(written.contains("\n        <device>")) << written.toStdString();
    tinyxml2::XMLDocument reread;
    ASSERT_EQ(reread.Parse(written.constData(), written.size()), tinyxml2::XML_SUCCESS);
    tinyxml2::XMLPrinter printer;
    reread.Print(&printer);
    // Parsing the file and printing it again must give the same bytes. That holds only if indents,
    // escapes and line ends are just those of the tinyxml2 printer; a difference in a single space
    // would fail here.
    EXPECT_EQ(QByteArray(printer.CStr()), written);
}

TEST_F(PackingFixture, ArchiveHoldsReportLogsAndCrashFilesAndPacksEachCrashOnce)
{
    WriteFile(d.filePath("CrashReporter/2026-12-14 23:00:00+0000.crash"), "first crash");
    WriteFile(d.filePath("log/20261214/app.log"), "log line");
    // An archive that waits in the subfolder from an earlier run; it must not be packed into the
    // new one.
    WriteFile(d.filePath("CrashReporter/unsent/old.zip"), "kept aside");

    const CrashPackingResult first = PackCrashReports(Input());
    ASSERT_TRUE(first.archive);
    ASSERT_TRUE(first.archiveMade);
    // The caller gets the text of the crash, not its file name, to store and compare at the next
    // packing.
    EXPECT_EQ(first.lastCrashLog, "first crash");
    EXPECT_EQ(first.archive->archiveName, "2026-12-14-23-05-09-{01234567}.zip");
    EXPECT_EQ(first.archive->day, "2026-12-14");
    EXPECT_EQ(first.archive->archivePath, d.filePath(first.archive->archiveName));
    // Checks the form with another time and other digits, so the name above is not the only one
    // that fits: two digits for each part after the year, and eight in the braces.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-\{\d{8}\}\.zip$)")
                    .match(CrashArchiveName(QDateTime::currentDateTime(), "98765432"))
                    .hasMatch());

    const std::string zip = kes_test::ShellQuote(first.archive->archivePath.toStdString());
    // unzip -t unpacks every entry in memory and compares its checksum; any damage gives an exit
    // status other than 0.
    const kes_test::CommandResult test = kes_test::Run("unzip -t " + zip + " 2>&1");
    EXPECT_EQ(test.exitCode, 0) << test.output;
    // This form of listing prints one bare entry name per line, which is why the entries sought
    // below end in a newline.
    const kes_test::CommandResult list = kes_test::Run("unzip -Z1 " + zip + " 2>&1");
    // The logs keep their folders, while the crash file lies at the top of the archive and not
    // under CrashReporter.
    for (const char* entry : {"Report.xml\n", "log/\n", "log/20261214/app.log\n", "2026-12-14 23:00:00+0000.crash\n"})
        EXPECT_NE(list.output.find(entry), std::string::npos) << entry << " missing from\n" << list.output;
    EXPECT_EQ(list.output.find("unsent"), std::string::npos) << list.output;

    // The same crash log as the one stored: nothing is packed.
    const CrashPackingResult again = PackCrashReports(Input(first.lastCrashLog));
    // The saved text equals the crash log found, so there is neither an archive nor a new log to
    // store.
    EXPECT_FALSE(again.archive);
    EXPECT_TRUE(again.lastCrashLog.isEmpty());

    // A new crash: packed again.
    WriteFile(d.filePath("CrashReporter/2026-12-15 08:00:00+0000.crash"), "second crash");
    QFile newest(d.filePath("CrashReporter/2026-12-15 08:00:00+0000.crash"));
    // setFileTime() works only on an open file.
    ASSERT_TRUE(newest.open(QIODevice::ReadWrite));
    // Both crash files are written within moments of each other. A minute's lead makes this one
    // the newest without depending on how finely the file system keeps times.
    newest.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    newest.close();
    const CrashPackingResult second = PackCrashReports(Input(first.lastCrashLog));
    ASSERT_TRUE(second.archive);
    EXPECT_EQ(second.lastCrashLog, "second crash");
}

TEST_F(PackingFixture, NoCrashFilesPackNothing)
{
    EXPECT_FALSE(PackCrashReports(Input()).archive);
    // With no crash to pack, not even the working folder may be created.
    EXPECT_FALSE(QFileInfo::exists(d.filePath("logDoc")));
    // Without a folder there is no answer at all, whereas a folder that holds no crash files gives
    // an empty list.
    EXPECT_EQ(CrashFilesIn(QString()), std::nullopt);
    EXPECT_EQ(CrashFilesIn(documents), QStringList());
}

TEST_F(PackingFixture, StaleLogDocKeepsItsOldCopies)
{
    // The names match what a packing would copy into logDoc, so these leftovers stand in the way
    // of the new copies.
    WriteFile(d.filePath("logDoc/Report.xml"), "old report");
    WriteFile(d.filePath("logDoc/log/old.log"), "old log");
    WriteFile(d.filePath("log/new.log"), "new log");
    WriteFile(d.filePath("CrashReporter/a.crash"), "crash a");

    const CrashPackingResult result = PackCrashReports(Input());
    ASSERT_TRUE(result.archiveMade);
    // A copy whose target exists is not made, and the packing still succeeds.
    EXPECT_EQ(ReadAll(d.filePath("logDoc/Report.xml")), "old report");
    EXPECT_TRUE(QFileInfo::exists(d.filePath("logDoc/log/old.log")));
    // The log folder counts as one target: because logDoc/log is there already, the new log is not
    // merged into it.
    EXPECT_FALSE(QFileInfo::exists(d.filePath("logDoc/log/new.log")));
    // No older copy had this name, so the crash file does arrive.
    EXPECT_EQ(ReadAll(d.filePath("logDoc/a.crash")), "crash a");
}

} // namespace
