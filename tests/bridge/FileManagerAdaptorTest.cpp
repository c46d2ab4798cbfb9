// The file manager adaptor over a file manager that keeps what it was handed: GUIDs from their
// comma form, wanted names, the notification target and what happens to a notification on the
// main thread, from another thread and after its adaptor has gone; and every method without a
// file manager.
#include "MediaAdaptorFixture.h"
#include "QStringPrinter.h"

#include "bridge/files/FileManagerAdaptor.h"
#include "bridge/files/FileManagerConverters.h"
#include "fakes/FakeFileManager.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace fileadaptortest
{

// Keeps the GUIDs, the wanted name and the notification target of the last call.
class KeepingFileManager final : public fakes::FakeFileManager
{
public:
    using fakes::FakeFileManager::FakeFileManager;
    // Keeps the GUID first and the parent second. A null name is kept as "<null>", which sets it
    // apart from an empty one.
    HRESULT AddDir(const GUID* guid, const GUID* parent, const wchar_t* name) override
    {
        guids = {*guid, *parent};
        this->name = name ? name : L"<null>";
        return S_OK;
    }
    // The start methods answer different ids, 5, 6 and 7, so a test can tell which one the adaptor
    // called. The target is copied so that a test can fire it later, even after the adaptor has
    // gone.
    uint32_t StartSendFile(const GUID* guid, const wchar_t*, const wchar_t*,
                           const WBASE_NOTIFY* target) override
    {
        guids = {*guid};
        notify = *target;
        return 5;
    }
    uint32_t StartSendFile2(const WFILELISTITEM* item, const wchar_t*, const wchar_t*,
                            const WBASE_NOTIFY* target) override
    {
        guids = {item->guidFile, item->guidParent};
        name = item->szDisplayName;
        notify = *target;
        return 6;
    }
    // The counter shows whether a refused name got this far, and the kept name shows whether null
    // or empty text was handed over.
    uint32_t StartRecvFile(const GUID* guid, uint32_t, uint16_t, const char*, const wchar_t*,
                           const wchar_t* fileName, uint8_t, const WBASE_NOTIFY* target) override
    {
        guids = {*guid};
        name = fileName ? fileName : L"<null>";
        notify = *target;
        ++recvCalls;
        return 7;
    }
    // Adds one to the values it finds instead of setting them, so a test sees that the caller's
    // values went in as well as came out. It writes through both pointers, so the adaptor must
    // pass valid ones even when its own caller gave null.
    HRESULT GetFileSrvInfo(uint32_t, uint32_t* code, uint16_t* app, char* addr,
                           uint32_t size) override
    {
        addrSize = size;
        *code += 1;
        *app += 1;
        // strncpy pads with zeros up to the given size, so it touches the whole length it is told;
        // a size beyond the real buffer would write past its end. With size 0 it writes nothing.
        std::strncpy(addr, "TCP:127.0.0.1:4004;", size);
        return S_OK;
    }
    // Plays the core's part: calls the kept target on the calling thread and returns its answer.
    // The event travels in a pointer argument, so it is first widened to pointer size. Some start
    // call must have filled the target before, as its function pointer is null until then.
    bool Notify(uint32_t msgID, uint32_t event, uint32_t param, uint32_t value) const
    {
        return notify.pfnNotify(msgID, reinterpret_cast<void*>(static_cast<uintptr_t>(event)),
                                param, value, notify.pUserData);
    }

    std::vector<GUID> guids;
    std::wstring name;
    WBASE_NOTIFY notify{};
    int recvCalls = 0;
    uint32_t addrSize = 0;
};

// What the file panel heard, and on which thread.
struct Receiver
{
    std::vector<QVariantList> heard;
    bool allOnMain = true;
};

// The cast back from the untyped target holds only for a Receiver, so a start call that uses this
// callback must pass one. allOnMain stays false after a single call from another thread.
FileManagerAdaptor::TransferCallback Heard()
{
    return [](const std::shared_ptr<void>& target, const QVariantList& info)
    {
        auto* receiver = static_cast<Receiver*>(target.get());
        receiver->heard.push_back(info);
        receiver->allOnMain = receiver->allOnMain && QThread::currentThread() == qApp->thread();
    };
}

// The expected form of one notification, with the message id 200 in front, as the adaptor hands it
// to the callback.
QVariantList Info(uint32_t event, uint32_t param, uint32_t value)
{
    return {200u, event, param, value};
}

// Eleven hex fields; the single digit at the end reads as the byte 0x01.
constexpr const char* kGuidText = "11223344,5566,7788,99,aa,bb,cc,dd,ee,ff,1";

class FileManagerAdaptorTest : public mediatest::MediaAdaptorTest
{
protected:
    // The fake is built only after the base SetUp has run, which is why it sits in an optional.
    void SetUp() override
    {
        mediatest::MediaAdaptorTest::SetUp();
        manager.emplace(components);
        container.m_pFileManager = &*manager;
    }
    // The container must let go of the pointer before the fake is destroyed along with the
    // fixture.
    void TearDown() override
    {
        container.m_pFileManager = nullptr;
        mediatest::MediaAdaptorTest::TearDown();
    }

    std::optional<KeepingFileManager> manager;
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
};

// Checks the parser through AddDir and directly, then passes refused texts to each method that
// takes a GUID.
TEST_F(FileManagerAdaptorTest, CommaGuidsReadElevenHexFieldsAndRefuseFewer)
{
    FileManagerAdaptor adaptor;
    // The parent is a 0 and ten commas, which still makes eleven fields, so it is accepted.
    ASSERT_EQ(adaptor.AddDir(QString::fromLatin1(kGuidText), QStringLiteral("0,,,,,,,,,,"),
                             QStringLiteral("Docs")),
              S_OK);
    const GUID expected = {
        0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01}};
    ASSERT_EQ(manager->guids.size(), 2u);
    EXPECT_EQ(std::memcmp(&manager->guids[0], &expected, sizeof expected), 0);
    const GUID zero{};
    EXPECT_EQ(std::memcmp(&manager->guids[1], &zero, sizeof zero), 0) << "empty fields read as 0";

    struct Case
    {
        const char* text;
        GUID guid;
    };
    // In the last case "12zz" stops at the z and gives 0x12, "x" gives 0, "1ffff" cut to 16 bits
    // gives 0xffff and "1ff" cut to eight gives 0xff. Six empty fields follow as zeros, 7 is the
    // eleventh field, and 99 is dropped.
    const std::vector<Case> parsed = {
        {"1,2,3,4,5,6,7,8,9,a,b", {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}},
        {"ffffffff,FFFF,ffff,FF,ff,ff,ff,ff,ff,ff,ff",
         {0xffffffff, 0xffff, 0xffff, {255, 255, 255, 255, 255, 255, 255, 255}}},
        // Leading text that is not hexadecimal ends a field; values are cut to their width;
        // fields after the eleventh are ignored.
        {"12zz,x,1ffff,1ff,,,,,,,7,99", {0x12, 0, 0xffff, {0xff, 0, 0, 0, 0, 0, 0, 7}}},
    };
    for (const Case& c : parsed)
    {
        SCOPED_TRACE(c.text);
        GUID out{};
        ASSERT_TRUE(OCTOCPP_CommaGuid(QString::fromLatin1(c.text), &out));
        EXPECT_EQ(std::memcmp(&out, &c.guid, sizeof out), 0);
    }

    // Forgets the GUIDs of the accepted call, so the check after the loop sees only what the
    // refused calls let through.
    manager->guids.clear();
    // Ten fields are one too few, and the dashed form has no commas at all, so it counts as a
    // single field.
    for (const char* refused : {"1,2,3,4,5,6,7,8,9,a", "", "11223344-5566-7788-99aa-bbccddeeff01"})
    {
        SCOPED_TRACE(refused);
        const QString text = QString::fromLatin1(refused);
        EXPECT_EQ(adaptor.AddDir(text, QString::fromLatin1(kGuidText), QStringLiteral("x")),
                  E_INVALIDARG);
        // The same bad text as the parent, with a valid first GUID, so both arguments are shown to
        // be checked.
        EXPECT_EQ(adaptor.AddDir(QString::fromLatin1(kGuidText), text, QStringLiteral("x")),
                  E_INVALIDARG);
        EXPECT_EQ(adaptor.DeleteDir(text), E_INVALIDARG);
        EXPECT_EQ(adaptor.DeleteFile(text), E_INVALIDARG);
        EXPECT_EQ(adaptor.Rename(text, QStringLiteral("x")), E_INVALIDARG);
        EXPECT_EQ(adaptor.MoveFile(text, QString::fromLatin1(kGuidText)), E_INVALIDARG);
        EXPECT_EQ(
            adaptor.StartSendFile(text, QStringLiteral("/tmp/x"), QString(), receiver, Heard()),
            E_INVALIDARG);
        EXPECT_EQ(adaptor.StartRecvFile(text, 1, 2, QStringLiteral("TCP:1;"),
                                        QStringLiteral("/tmp"), QString(), false, receiver,
                                        Heard()),
                  E_INVALIDARG);
        // A valid file GUID with a bad parent, so the refusal can only come from the parent.
        auto item = std::make_shared<WFILELISTITEMObj>();
        item->guidFile = QString::fromLatin1(kGuidText);
        item->guidParent = text;
        EXPECT_EQ(
            adaptor.StartSendFile2(item, QStringLiteral("/tmp/x"), QString(), receiver, Heard()),
            E_INVALIDARG);
    }
    EXPECT_TRUE(manager->guids.empty()) << "nothing refused reaches the file manager";
    // The receiver may be stored only after the arguments have passed; otherwise a refused start
    // would replace the receiver of transfers already running.
    EXPECT_FALSE(adaptor.callback()) << "a refused start keeps no receiver";
}

// The wanted name is joined to a folder, so a name that could lead elsewhere must be refused
// before the file manager is called.
TEST_F(FileManagerAdaptorTest, AWantedNameMustBeAPlainName)
{
    FileManagerAdaptor adaptor;
    const QString guid = QString::fromLatin1(kGuidText);
    // Refused are names with a slash anywhere, even at the end, and the two directory names "."
    // and "..".
    for (const char* refused : {"../x", "/etc/passwd", "a/b", ".", "..", "x/", "/"})
    {
        SCOPED_TRACE(refused);
        EXPECT_EQ(adaptor.StartRecvFile(guid, 1, 2, QStringLiteral("TCP:1;"),
                                        QStringLiteral("/tmp"), QString::fromLatin1(refused), false,
                                        receiver, Heard()),
                  E_INVALIDARG);
    }
    EXPECT_EQ(manager->recvCalls, 0);
    struct Accepted
    {
        QString name;
        std::wstring reaches;
    };
    // A null QString arrives as a null pointer, recorded as "<null>", while NewText() arrives as
    // empty text. Leading dots are allowed as long as the whole name is not "." or "..".
    const std::vector<Accepted> accepted = {{QString(), L"<null>"},
                                            {NewText(), L""},
                                            {QStringLiteral("report.pdf"), L"report.pdf"},
                                            {QStringLiteral("..hidden"), L"..hidden"},
                                            {QStringLiteral("..."), L"..."}};
    for (const Accepted& a : accepted)
    {
        SCOPED_TRACE(a.name.toStdString());
        EXPECT_EQ(adaptor.StartRecvFile(guid, 1, 2, QStringLiteral("TCP:1;"),
                                        QStringLiteral("/tmp"), a.name, false, receiver, Heard()),
                  7);
        EXPECT_EQ(manager->name, a.reaches);
    }
}

// Walks one adaptor through the ways a notification can be handled: delivered at once, refused,
// queued from another thread, sent to a newer receiver, and refused for want of a receiver.
TEST_F(FileManagerAdaptorTest, NotificationsReachTheReceiverOnTheMainThreadWithoutWaiting)
{
    FileManagerAdaptor adaptor;
    ASSERT_EQ(adaptor.StartSendFile(QString::fromLatin1(kGuidText), QStringLiteral("/tmp/x"),
                                    QString(), receiver, Heard()),
              5);
    EXPECT_EQ(manager->notify.nNotifyMode, WBASE_NOTIFYMODE_CALLBACK);
    EXPECT_EQ(manager->notify.nMsgID, 200u);

    // On the main thread: at once.
    EXPECT_TRUE(manager->Notify(200, FILEMP_EVENT_CANSEND, 5, 0));
    EXPECT_EQ(receiver->heard, std::vector<QVariantList>{Info(FILEMP_EVENT_CANSEND, 5, 0)});

    // Another message id: nothing, and 0.
    EXPECT_FALSE(manager->Notify(201, FILEMP_EVENT_FINISHED, 5, 0));

    // From another thread: the notifier returns before the main thread has run anything.
    bool answered = false;
    // The main thread sits in join() and runs no events, so a callback that waited for it would
    // hang the test here. The parameter 0x20005 must arrive whole, although its low 16 bits alone
    // are the transfer id 5.
    std::thread([&] { answered = manager->Notify(200, FILEMP_EVENT_FINISHED, 0x20005, 9); }).join();
    EXPECT_TRUE(answered);
    // Still one entry: the second notification is queued, not delivered, until Drain runs the
    // events.
    EXPECT_EQ(receiver->heard.size(), 1u);
    Drain();
    EXPECT_EQ(receiver->heard,
              (std::vector<QVariantList>{Info(FILEMP_EVENT_CANSEND, 5, 0),
                                         Info(FILEMP_EVENT_FINISHED, 0x20005, 9)}));
    EXPECT_TRUE(receiver->allOnMain);

    // A later start replaces the receiver for every transfer.
    auto second = std::make_shared<Receiver>();
    ASSERT_EQ(adaptor.StartRecvFile(QString::fromLatin1(kGuidText), 1, 2, QStringLiteral("TCP:1;"),
                                    QStringLiteral("/tmp"), QString(), false, second, Heard()),
              7);
    // The id 5 came from the first start, yet its notification goes to the second receiver: the
    // adaptor keeps one receiver, not one for each transfer.
    EXPECT_TRUE(manager->Notify(200, FILEMP_EVENT_FAILED, 5, 0));
    EXPECT_EQ(receiver->heard.size(), 2u);
    EXPECT_EQ(second->heard, std::vector<QVariantList>{Info(FILEMP_EVENT_FAILED, 5, 0)});

    // No receiver: 0.
    second.reset();
    EXPECT_FALSE(manager->Notify(200, FILEMP_EVENT_FAILED, 7, 0));
    // The target is alive again but the callback is missing; both are needed for a delivery.
    adaptor.setTarget(receiver);
    adaptor.setCallback(nullptr);
    EXPECT_FALSE(manager->Notify(200, FILEMP_EVENT_FAILED, 7, 0));
}

// Covers both moments at which an adaptor can go: after a notification was queued but before it
// ran, and before the notification was sent at all.
TEST_F(FileManagerAdaptorTest, ANotificationForAGoneAdaptorIsDropped)
{
    // Compared against a starting count, not zero, so adaptors alive elsewhere do not disturb the
    // check.
    const size_t before = FileManagerAdaptor::liveCount();
    auto adaptor = std::make_unique<FileManagerAdaptor>();
    EXPECT_EQ(FileManagerAdaptor::liveCount(), before + 1);
    ASSERT_EQ(adaptor->StartSendFile(QString::fromLatin1(kGuidText), QStringLiteral("/tmp/x"),
                                     QString(), receiver, Heard()),
              5);
    // Posted from another thread, then the adaptor goes before the main thread runs it.
    std::thread([&] { manager->Notify(200, FILEMP_EVENT_FINISHED, 5, 0); }).join();
    // The queued notification is still waiting at this point, so when Drain runs it, it must look
    // for the adaptor again instead of relying on the one it was posted for.
    adaptor.reset();
    Drain();
    EXPECT_TRUE(receiver->heard.empty());
    // After it has gone the target it handed out answers 0 from any thread.
    EXPECT_FALSE(manager->Notify(200, FILEMP_EVENT_FINISHED, 5, 0));
    // Starts as true, so the false below must come from the callback itself.
    bool answered = true;
    std::thread([&] { answered = manager->Notify(200, FILEMP_EVENT_FINISHED, 5, 0); }).join();
    EXPECT_FALSE(answered);
    Drain();
    EXPECT_TRUE(receiver->heard.empty());
    EXPECT_EQ(FileManagerAdaptor::liveCount(), before);
}

// The size comes from the caller and may be anything, so the adaptor has to bring it into range
// before passing it on.
TEST_F(FileManagerAdaptorTest, TheServerAddressNeverOverrunsItsBuffer)
{
    FileManagerAdaptor adaptor;
    qint64 code = 41;
    int app = 5;
    QString link;
    // A request for 1,000,000 is cut to 512. The code and app id go in as 41 and 5 and come back
    // one higher, which shows that they travel both ways.
    EXPECT_EQ(adaptor.GetFileSrvInfo(3, &code, &app, link, 1'000'000), S_OK);
    EXPECT_EQ(manager->addrSize, 512u);
    EXPECT_EQ(code, 42);
    EXPECT_EQ(app, 6);
    EXPECT_EQ(link, QStringLiteral("TCP:127.0.0.1:4004;"));
    // The null pointers must not reach the fake, which writes through them. The size -4 has to
    // become 0; converted straight to uint32_t it would be 4294967292.
    EXPECT_EQ(adaptor.GetFileSrvInfo(3, nullptr, nullptr, link, -4), S_OK);
    EXPECT_EQ(manager->addrSize, 0u);
}

// With no file manager in the container each call must return an error and leave the caller's
// objects and the adaptor's stored receiver untouched.
TEST_F(FileManagerAdaptorTest, WithoutAFileManagerEveryMethodAnswersUnexpected)
{
    container.m_pFileManager = nullptr;
    FileManagerAdaptor adaptor;
    const QString guid = QString::fromLatin1(kGuidText);
    qint64 a = 0;
    qint64 b = 0;
    int app = 0;
    QString text = QStringLiteral("kept");
    // Its setters only raise a flag, so a single check shows whether the adaptor wrote anything.
    struct NoSubFile final : ISubFileObject
    {
        QString wszFilePath() const override { return QStringLiteral("p"); }
        void setWszFilePath(const QString&) override { touched = true; }
        qint64 dwFileSize() const override { return 0; }
        void setDwFileSize(qint64) override { touched = true; }
        qint64 dwTransferedSize() const override { return 0; }
        void setDwTransferedSize(qint64) override { touched = true; }
        bool bMainFile() const override { return false; }
        void setBMainFile(bool) override { touched = true; }
        bool touched = false;
    } subFile;
    // The results are widened to qint64 so that HRESULT and transfer id answers fit in one table.
    // The item given to StartSendFile2 has no GUIDs set and must still get E_UNEXPECTED.
    const std::vector<std::pair<const char*, qint64>> results = {
        {"AddDir", adaptor.AddDir(guid, guid, QStringLiteral("x"))},
        {"DeleteDir", adaptor.DeleteDir(guid)},
        {"DeleteFile", adaptor.DeleteFile(guid)},
        {"Rename", adaptor.Rename(guid, QStringLiteral("x"))},
        {"MoveFile", adaptor.MoveFile(guid, guid)},
        {"StartSendFile",
         adaptor.StartSendFile(guid, QStringLiteral("/tmp/x"), QString(), receiver, Heard())},
        {"StartSendFile2",
         adaptor.StartSendFile2(std::make_shared<WFILELISTITEMObj>(), QStringLiteral("/tmp/x"),
                                QString(), receiver, Heard())},
        {"StartRecvFile",
         adaptor.StartRecvFile(guid, 1, 2, QStringLiteral("TCP:1;"), QStringLiteral("/tmp"),
                               QString(), false, receiver, Heard())},
        {"GetFileSrvInfo", adaptor.GetFileSrvInfo(1, &a, &app, text, 256)},
        {"GetSubFileInfo", adaptor.GetSubFileInfo(1, 0, subFile)},
        {"TransferSubFile", adaptor.TransferSubFile(1, 0, 0, false)},
        {"StopFile", adaptor.StopFile(1)},
        {"GetProgress", adaptor.GetProgress(1, &a, &b)},
        {"GetFileUrl", adaptor.GetFileUrl(1, text, 256)},
        {"GetErrorCode", adaptor.GetErrorCode(1)},
        {"Refresh", adaptor.Refresh()},
    };
    for (const auto& [what, result] : results)
        EXPECT_EQ(result, static_cast<qint64>(E_UNEXPECTED)) << what;
    // A count answers 0 here instead of an error code, which a caller would take for a number of
    // sub-files.
    EXPECT_EQ(adaptor.GetSubFileCount(1), 0);
    EXPECT_EQ(adaptor.EnableSaveFileInServer(), 0) << "a flag: not enabled";
    // The text was passed to GetFileSrvInfo and GetFileUrl, and neither may have cleared it.
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_FALSE(subFile.touched);
    // The three start calls above failed, so none of them may have left its callback behind.
    EXPECT_FALSE(adaptor.callback());
}

} // namespace fileadaptortest
