// Whiteboard files end to end on loopback: two whiteboard components in one room of the test
// whiteboard server, each with the real file manager and transfer components logged in to the
// testbed's file-list server, with its transfer server behind it. Pictures and documents of a
// board, pictures of objects, paged documents of the room's list, refusals, and the remote
// document conversion with the file-list server's own conversion.
#include "ConvertNotify.h"
#include "FrameworkHome.h"
#include "SampleObjects.h"
#include "TempDir.h"
#include "WBLogCapture.h"
#include "WBRoomClient.h"

#include "confproto/IFileManager.h"
#include "frameclient/MainThreadDispatcher.h"
#include "framework/FrameGuid.h"
#include "multiwhiteboard/IRemoteFileConvert.h"
#include "multiwhiteboard/session/MultiWBSessionProcessor.h"
#include "testbed/file/FileTestServer.h"
#include "testbed/filelist/FileListTestServer.h"
#include "testbed/filelist/PagePng.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace multiwhiteboard;
using namespace wbtest;
using testbed::file::FileServerBehaviour;
using testbed::file::FileTestServer;
using testbed::filelist::FileListBehaviour;
using testbed::filelist::FileListTestServer;

namespace {

constexpr uint16_t kTransferApp = 4;
constexpr uint16_t kListApp = 6;
constexpr const char* kListRoom = "room-1";
// The transfer server stalls the first upload channel this long, so that both ends of a
// transfer live past the transfer component's one-second progress tick.
constexpr uint32_t kStallMs = 1500;

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes repeatable content that depends on position and seed. With seed 7 the first bytes are 7,
// 138 and 18, the last from (2 * 131 + 7) % 251 = 269 % 251. The pattern repeats every 251 bytes,
// and no power of two is a multiple of 251, so a block of such a size that is lost or swapped
// shows in a comparison.
std::string Bytes(size_t n, int seed)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed)) % 251);
    return bytes;
}

std::string Text(const GUID& guid)
{
    std::string text;
    FileGuidText(guid, &text);
    return text;
}

// The room's file list as one user's file manager reports it; main thread only.
class ListNotify : public IFileListNotify
{
public:
    // The item is copied, so the entry stays readable after the callback. Deletions leave the list
    // as it is, so files holds everything ever added and back() is the newest entry.
    HRESULT OnAddFile(const WFILELISTITEM* item) override
    {
        files.push_back(*item);
        return S_OK;
    }
    HRESULT OnDelFile(const GUID*) override { return S_OK; }
    HRESULT OnAddDir(const WFILELISTITEM*) override { return S_OK; }
    HRESULT OnDelDir(const GUID*) override { return S_OK; }
    HRESULT OnRenameRep(const GUID*, const wchar_t*, uint16_t) override { return S_OK; }
    HRESULT OnMoveFileRep(const GUID*, const GUID*, uint16_t) override { return S_OK; }
    HRESULT OnLoginResult(uint32_t, uint8_t, int8_t, uint32_t result) override
    {
        loginResult = static_cast<int64_t>(result);
        return S_OK;
    }
    std::vector<WFILELISTITEM> files;
    // Wide enough that no 32-bit result can look like the initial -1: even 0xFFFFFFFF is stored as
    // 4294967295. Any value from 0 up therefore means that the login was answered.
    int64_t loginResult = -1;
};

// One participant: a whiteboard client whose file manager is the real one.
struct User
{
    // The client needs the file manager when it is built, and the file manager's Init needs the
    // client's sessions, so the order is create, build the client, Init. EXPECT is used because
    // gtest's fatal ASSERT macros return from the function and cannot stand in a constructor.
    User(IComponentFactory* factory, uint32_t userId, const char* prefix) : folder(prefix)
    {
        EXPECT_EQ(factory->CreateComponent(CLSID_FileManager2, IID_IFileManager, nullptr,
                                           reinterpret_cast<void**>(&fileManager)),
                  S_OK);
        // The idle step set on the client next has a condition that is never true, so each run of
        // it pumps the main loop for the full 5 ms. Without it, the file manager's callbacks would
        // not be delivered while the test waits on the client.
        client = std::make_unique<Client>(factory, userId, fileManager);
        // The file manager reports on the main thread, which the test thread plays.
        client->idle = [] { DefaultMainLoop().PumpUntil([] { return false; }, std::chrono::milliseconds(5)); };
        EXPECT_EQ(fileManager->Init(client->sessions, folder.Path().c_str(), folder.Path().c_str()), S_OK);
    }
    // The board is destroyed while its file manager and client still exist. The pump after the
    // release lets main-thread work already queued run while the client and the list it may refer
    // to are still there; only then does the client go.
    ~User()
    {
        if (client && client->board)
            client->board->Destroy();
        if (fileManager)
            fileManager->Release();
        DefaultMainLoop().Pump();
        client.reset();
    }
    std::string BoardFolder() const { return folder.File("wb"); }
    // The folder of a received file, named after it; none before it was asked for.
    std::vector<std::filesystem::path> FoldersOf(const GUID& file) const
    {
        const std::filesystem::path folder = std::filesystem::path(BoardFolder()) / Text(file);
        if (std::filesystem::is_directory(folder))
            return {folder};
        return {};
    }
    // Files below the folder of a received file, by name.
    std::vector<std::filesystem::path> Received(const GUID& file) const
    {
        // A file that was never asked for has no folder and gives an empty list. Directory
        // iteration has no promised order, so tests may compare the number of paths or look at
        // each, but not rely on their sequence.
        std::vector<std::filesystem::path> out;
        for (const std::filesystem::path& dir : FoldersOf(file))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
                if (entry.is_regular_file())
                    out.push_back(entry.path());
        return out;
    }

    kes_test::TempDir folder;
    IFileManager* fileManager = nullptr;
    std::unique_ptr<Client> client;
    ListNotify list;
};

class WhiteboardFiles : public ::testing::Test
{
protected:
    // Each step feeds a later one: the test thread becomes the main loop's thread before any
    // component is made, the home supplies the factory, and the transfer server runs before the
    // file-list server, which is given its id and address. The board is registered before anyone
    // joins it.
    void SetUp() override
    {
        DefaultMainLoop().BindToCurrentThread();
        ASSERT_TRUE(m_home.Start("wbfiles"));
        IComponentFactory* factory = m_home.Factory();
        ASSERT_TRUE(m_transfer.Start(factory, kTransferApp, m_store.Path().string()));
        // Others fetch a board's files while they are still being sent.
        FileServerBehaviour fetchEarly;
        fetchEarly.notReadyWhileIncomplete = true;
        m_transfer.SetBehaviour(fetchEarly);
        ASSERT_TRUE(m_files.Start(factory, kListApp, m_transfer.AppID(), m_transfer.AddressLink()));
        m_files.SetTransferServer(&m_transfer);
        ASSERT_TRUE(m_board.Start(factory));
        m_board.RegisterBoard(kRoom, kCheckCode);
        a = std::make_unique<User>(factory, 501, "wbfiles-a");
        b = std::make_unique<User>(factory, 502, "wbfiles-b");
        for (User* user : {a.get(), b.get()})
        {
            ASSERT_EQ(user->fileManager->Login(kListApp, m_files.AddressLink().c_str(), kListRoom, 1, 1001, 0,
                                               ("node-" + std::to_string(user->client->m_userId)).c_str(), L"User",
                                               nullptr, nullptr, &user->list),
                      S_OK);
            ASSERT_TRUE(Pump([&] { return user->list.loginResult >= 0; }));
            ASSERT_EQ(user->list.loginResult, 0);
            std::filesystem::create_directories(user->BoardFolder());
            ASSERT_TRUE(user->client->Join(m_board, kCheckCode, user->BoardFolder().c_str()));
            ASSERT_TRUE(user->client->LoggedIn());
            user->client->board->SetAccessMode(0xFFFF);
        }
    }
    // Runs from the users of a service to the service itself: the converter works with a's file
    // manager and goes first, then both participants, then the servers they are connected to, and
    // last the home whose factory made the components.
    void TearDown() override
    {
        if (m_converter)
        {
            m_converter->Destroy();
            m_converter->Release();
        }
        a.reset();
        b.reset();
        m_files.Stop();
        m_transfer.Stop();
        m_board.Stop();
        m_home.Stop();
    }
    // Returns false when 30 seconds pass without done coming true, so the result has to be
    // checked. The file manager's callbacks are delivered on the main thread, so the lists and
    // login results change only while the loop is pumped.
    static bool Pump(const std::function<bool()>& done)
    {
        return DefaultMainLoop().PumpUntil(done, std::chrono::seconds(30));
    }
    // Hands over a fresh behaviour, so notReadyWhileIncomplete from SetUp has to be set again
    // here. It must run before the upload it is meant to slow down.
    void StallFirstUpload()
    {
        FileServerBehaviour stall;
        stall.pauseReadingMsOnce = kStallMs;
        stall.notReadyWhileIncomplete = true;
        m_transfer.SetBehaviour(stall);
    }
    // A document of the room's list: pages on the transfer server, the entry on the list.
    WFILELISTITEM SeedDocument(const GUID& guid, uint16_t pages)
    {
        // Pages count from 1 in their names: page1.png holds Bytes(300, 1), page2.png Bytes(300,
        // 2), so the contents differ from page to page. Each file is written to its stored path
        // before SeedDownload announces it.
        const std::string text = Text(guid);
        std::vector<testbed::file::SeedSubFile> seeds;
        for (uint16_t i = 1; i <= pages; ++i)
        {
            testbed::file::SeedSubFile seed;
            seed.name = "page" + std::to_string(i) + ".png";
            const std::string stored = m_transfer.StoredPath(text, seed.name);
            std::filesystem::create_directories(std::filesystem::path(stored).parent_path());
            std::ofstream(stored, std::ios::binary) << Bytes(300, i);
            seeds.push_back(seed);
        }
        EXPECT_TRUE(m_transfer.SeedDownload(text, seeds));
        m_files.SeedFile(kListRoom, text, "Deck", 4242);
        WFILELISTITEM item{};
        item.guidFile = guid;
        item.wSubFileCount = pages;
        item.wWidth = 800;
        item.wHeight = 600;
        item.dwCheckCode = 4242;
        item.wServerAppID = m_transfer.AppID();
        std::snprintf(item.szServerAddrLink, sizeof(item.szServerAddrLink), "%s", m_transfer.AddressLink().c_str());
        std::wcsncpy(item.szDisplayName, L"Deck", 1039);
        return item;
    }
    // The sub-file completions a user heard for a board, as indexes in order; worker only.
    static std::vector<uint32_t> Pages(Client& c, uint32_t id, const GUID& file)
    {
        // The prefix ends in a space after the GUID, so what follows is the index. From "0
        // page1.png" stoul reads 0 and stops at the blank. The calls vector belongs to the
        // client's worker, hence the tests run this inside Eventually.
        const std::string prefix = Line("OnRecvSubFileComplete %u %s ", id, Text(file).c_str());
        std::vector<uint32_t> out;
        for (const std::string& call : c.notify.calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                out.push_back(static_cast<uint32_t>(std::stoul(call.substr(prefix.size()))));
        return out;
    }
    IRemoteFileConvert* Converter()
    {
        // Keeps the converter in m_converter, where TearDown destroys and releases it, so a test
        // calls this once: a second call would overwrite the pointer to the first. It works
        // through a's file manager.
        EXPECT_EQ(m_home.Factory()->CreateComponent(CLSID_RemoteFileConvert, IID_IRemoteFileConvert, nullptr,
                                                    reinterpret_cast<void**>(&m_converter)),
                  S_OK);
        EXPECT_EQ(m_converter->Initialize(a->fileManager), S_OK);
        EXPECT_EQ(m_converter->Create(&m_convertNotify), S_OK);
        return m_converter;
    }
    bool Heard(size_t calls)
    {
        return Pump([&] { return m_convertNotify.Calls().size() >= calls; });
    }

    FrameworkHome m_home;
    kes_test::TempDir m_store{"wbfiles-store"};
    FileTestServer m_transfer;
    FileListTestServer m_files;
    WBTestServer m_board;
    std::unique_ptr<User> a;
    std::unique_ptr<User> b;
    IRemoteFileConvert* m_converter = nullptr;
    RecordingConvertNotify m_convertNotify;
};

} // namespace

TEST_F(WhiteboardFiles, APictureOpenedByAIsKeptOnTheServerAndArrivesAtBByteIdentical)
{
    const std::string bytes = Bytes(60000, 7);
    const std::string path = a->folder.File("holiday.png");
    std::ofstream(path, std::ios::binary) << bytes;
    StallFirstUpload();
    const int32_t size[2] = {640, 480};
    Client& ca = *a->client;
    Client& cb = *b->client;
    const uint32_t id = ca.board->Open1(path.c_str(), size, static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(id, 0u);
    GUID file{};
    // One wait does two things: it picks up the GUID from the board's document and holds until
    // sending is allowed. UploadDocument comes only after that, and the GUID is needed for the
    // file lines checked below.
    ASSERT_TRUE(ca.Eventually([&] {
        if (WBContainer* board = ca.core->FindWBContainer(id))
            file = board->GetWBData()->m_document.m_file_guid;
        return ca.Count(Line("OnCanSendFile %u", id)) == 1;
    }));
    const std::string guid = Text(file);
    ASSERT_EQ(ca.board->UploadDocument(id, true), S_OK);

    ASSERT_TRUE(cb.Heard(Line("OnAddWB %u", id)));
    ASSERT_TRUE(cb.Heard(Line("OnWillRecvFile %u %s", id, guid.c_str())));
    ASSERT_TRUE(cb.Heard(Line("OnRecvFileComplete %u %s", id, guid.c_str()))) << cb.Heard();
    // The trailing space makes this a prefix for any percentage. At least one such line is due
    // because the stall of 1500 ms outlasts the one-second progress tick.
    EXPECT_GE(cb.CountOnWorker(Line("OnRecvFileProgress %u %s ", id, guid.c_str())), 1u);
    EXPECT_TRUE(ca.Heard(Line("OnSendFileComplete %u %s", id, guid.c_str())));
    EXPECT_GE(ca.CountOnWorker(Line("OnSendFileProgress %u %s ", id, guid.c_str())), 1u);
    const auto received = b->Received(file);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].filename(), "holiday.png");
    EXPECT_EQ(ReadAll(received[0]), bytes);
    // Kept on the server: the picture is in the room's list for both.
    ASSERT_TRUE(Pump([&] { return !a->list.files.empty() && !b->list.files.empty(); }));
    EXPECT_EQ(b->list.files.back().guidFile, file);
    EXPECT_EQ(b->list.files.back().wWidth, 640);
}

TEST_F(WhiteboardFiles, APictureObjectReachesBWithItsFileAndItsRemovalDeletesTheFolderButNotTheDocuments)
{
    Client& ca = *a->client;
    Client& cb = *b->client;
    // The board's own document: a paged document of the room's list, which B opens as well.
    const GUID doc{0xD0C0001, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const WFILELISTITEM item = SeedDocument(doc, 2);
    const uint32_t id = ca.board->Open2(&item);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(cb.Heard(Line("OnAddWB %u", id)));
    ASSERT_TRUE(cb.Eventually([&] { return Pages(cb, id, doc).size() == 2; }));

    const std::string bytes = Bytes(20000, 3);
    const std::string path = a->folder.File("stamp.png");
    std::ofstream(path, std::ios::binary) << bytes;
    // release() gives up the sample's ownership, because an accepted AddObject takes the object
    // over. For the same reason the GUID is copied to file before that call: picture must not be
    // read afterwards.
    auto* picture = static_cast<WBPictureGraphics*>(MakeSample(WBGT_PICTURE).release());
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(FrameCreateGUID(&picture->m_file_guid), S_OK);
    picture->m_id = 9001;
    picture->m_file_name = path;
    picture->m_file_stream_pos = 0;
    picture->m_file_stream_length = static_cast<uint32_t>(bytes.size());
    const GUID file = picture->m_file_guid;
    const std::string guid = Text(file);
    ASSERT_EQ(ca.board->AddObject(id, 1, picture), S_OK);

    ASSERT_TRUE(cb.Heard(Line("OnAddWBObject %u 1 9001", id)));
    ASSERT_TRUE(cb.Heard(Line("OnRecvFileComplete %u %s", id, guid.c_str()))) << cb.Heard();
    const auto received = b->Received(file);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(ReadAll(received[0]), bytes);
    // B reads the picture by the plain name the object carries, and nothing beside it.
    std::vector<std::string> names;
    // The lambda returns true at once, so this is no wait but a way to run the reading on the
    // worker. Page 1 of the calls is element 0 of the page vector. If the board were missing,
    // names would stay empty and the comparison would fail.
    cb.Eventually([&] {
        if (WBContainer* board = cb.core->FindWBContainer(id))
            for (WBGraphicsObj* obj : board->GetWBData()->m_document.m_page_vector[0]->m_graphicsobj_list)
                if (auto* p = dynamic_cast<WBPictureGraphics*>(obj))
                    names.push_back(p->m_file_name);
        return true;
    });
    ASSERT_EQ(names, std::vector<std::string>{"stamp.png"});
    // Both lie where the page view looks: the whiteboard folder, the file id, the object's name;
    // the document's page backgrounds as well.
    const std::filesystem::path board(b->BoardFolder());
    EXPECT_EQ(received[0], board / guid / "stamp.png");
    std::vector<std::string> backgrounds;
    cb.Eventually([&] {
        if (WBContainer* container = cb.core->FindWBContainer(id))
            for (WBPageData* page : container->GetWBData()->m_document.m_page_vector)
                if (page->m_bg)
                    backgrounds.push_back(page->m_bg->m_file_name);
        return true;
    });
    ASSERT_EQ(backgrounds.size(), 2u);
    for (const std::string& name : backgrounds)
        EXPECT_TRUE(std::filesystem::is_regular_file(board / Text(doc) / name)) << name;

    // The object goes: B's copy of its file goes with its folder.
    const std::filesystem::path pictureFolder = received[0].parent_path();
    const auto documentFiles = b->Received(doc);
    ASSERT_EQ(documentFiles.size(), 2u);
    ASSERT_EQ(ca.board->DelObject(id, 1, 9001), S_OK);
    ASSERT_TRUE(cb.Heard(Line("OnRemoveWBObject %u 1 9001", id)));
    // The folder is polled, since its removal need not be finished when the notification is heard.
    // The document's files are counted again after the board has closed, when both must still be
    // there.
    ASSERT_TRUE(cb.Eventually([&] { return !std::filesystem::exists(pictureFolder); }));
    // The board closes: its own document's folder stays.
    ASSERT_EQ(ca.board->Close(id), S_OK);
    ASSERT_TRUE(cb.Heard(Line("OnCloseWB %u", id)));
    EXPECT_EQ(b->Received(doc).size(), 2u);
}

// A listening socket on the loopback that only counts who knocks.
class Listener
{
public:
    // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then
    // reads back. If a step fails, m_port stays 0, and the test checks for that before going on.
    // The socket is non-blocking so that accept in Knocked returns at once when nobody has
    // connected.
    Listener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(addr);
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(m_fd, 8) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
            m_port = ntohs(addr.sin_port);
    }
    ~Listener()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    uint16_t Port() const { return m_port; }
    bool Knocked() const
    {
        // The kernel completes a connection to a listening socket by itself and queues it, so one
        // made earlier is still found here. Each call takes one connection off the queue.
        const int peer = accept(m_fd, nullptr, nullptr);
        if (peer < 0)
            return false;
        close(peer);
        return true;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

TEST_F(WhiteboardFiles, AFileLinkIsNeverConnectedToTheRoomsFileListServerNamesTheSource)
{
    WBLogCapture log;
    Client& ca = *a->client;
    Client& cb = *b->client;
    const GUID doc{0xD0C0002, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const WFILELISTITEM item = SeedDocument(doc, 1);
    const uint32_t id = ca.board->Open2(&item);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(cb.Eventually([&] { return Pages(cb, id, doc).size() == 1; }));
    // Read after the first document has arrived at B, so that the check for two more requests
    // below counts the linked files alone.
    const uint32_t listRequests = m_files.Counters().requests;

    // A hostile participant links files of the room to servers of its choice: a port of its own
    // on this host, and a host of its own.
    Listener theirs;
    ASSERT_NE(theirs.Port(), 0);
    const std::string links[] = {"TCP:127.0.0.1:" + std::to_string(theirs.Port()) + ";", "TCP:203.0.113.9:4004;"};
    const GUID files[] = {{0xF11E0001, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}, {0xF11E0002, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}};
    for (size_t i = 0; i < 2; ++i)
    {
        // Puts the file on the transfer server and the room's list, so there is a source to be
        // named for it. OnFileAdded is then called directly on A's document processor, on its
        // worker, which lets the test choose the link's text.
        SeedDocument(files[i], 1);
        OnWorker::Run(ca.core, [&] {
            ca.core->GetSessionProcessor()->GetDocProcessor()->OnFileAdded(id, files[i], 4242, kTransferApp,
                                                                           links[i].c_str());
        });
    }
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(links[i]);
        // Asked of the room's file-list server, fetched from the transfer server its reply names.
        EXPECT_TRUE(cb.Heard(Line("OnRecvFileComplete %u %s", id, Text(files[i]).c_str()))) << cb.Heard();
        EXPECT_EQ(b->Received(files[i]).size(), 1u);
    }
    // Exactly one request for each file, so the source was asked for and not taken from the link.
    // Knocked covers the link to this host; for the other, the file's arrival is the evidence.
    EXPECT_EQ(m_files.Counters().requests, listRequests + 2);
    EXPECT_FALSE(theirs.Knocked()) << "B connected to the link's own address";
}

TEST_F(WhiteboardFiles, APagedDocumentArrivesInPageOrderInRangesOfTheDownloadPageCount)
{
    Client& cb = *b->client;
    const GUID doc{0xD0C0002, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const WFILELISTITEM item = SeedDocument(doc, 8);
    const uint32_t id = cb.board->Open2(&item);
    ASSERT_NE(id, 0u);
    std::vector<uint32_t> pages;
    // Leaves the indexes in pages, so the checks after a wait look at exactly what ended it. The
    // wait is for at least count, and the comparison that follows catches a surplus.
    const auto heard = [&](const GUID& file, uint32_t board, size_t count) {
        return cb.Eventually([&] {
            pages = Pages(cb, board, file);
            return pages.size() >= count;
        });
    };
    // The page asked for and the default count (2) after it.
    ASSERT_TRUE(heard(doc, id, 3));
    // Sub-file indexes start at 0 while pages start at 1: page 1 and two more are 0, 1, 2, and
    // page 4 is index 3, which brings 3, 4, 5. Pages 7 and 8, indexes 6 and 7, are not asked for.
    EXPECT_EQ(pages, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_TRUE(cb.Heard(Line("OnRecvSubFileComplete %u %s 0 page1.png", id, Text(doc).c_str())));
    // Turning to page 4 asks from its sub-file on.
    ASSERT_EQ(cb.board->SetCurPage(id, 4), S_OK);
    ASSERT_TRUE(heard(doc, id, 6));
    EXPECT_EQ(pages, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    const auto served = m_transfer.Upload(Text(doc));
    ASSERT_TRUE(served);
    for (uint16_t index : served->downloadOrder)
        EXPECT_LT(index, 6) << "a page beyond the ranges asked for was fetched";

    // With 1000 asked (999 kept), a second document comes whole, in page order.
    const GUID whole{0xD0C0003, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const WFILELISTITEM second = SeedDocument(whole, 8);
    ASSERT_EQ(cb.board->SetDefaultDownloadPageCount(1000), S_OK);
    const uint32_t id2 = cb.board->Open2(&second);
    ASSERT_NE(id2, 0u);
    ASSERT_TRUE(heard(whole, id2, 8));
    EXPECT_EQ(pages, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(cb.Heard(Line("OnRecvFileComplete %u %s", id2, Text(whole).c_str())));
}

TEST_F(WhiteboardFiles, ARefusedDownloadReportsProgressMinusOne)
{
    Client& cb = *b->client;
    const GUID unknown{0xBAD0001, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // The item is built by hand and not through SeedDocument, so the transfer server was given no
    // file for this GUID. Open2 still returns a board id; the refusal shows up later, as -1 in the
    // place of the percentage.
    WFILELISTITEM item{};
    item.guidFile = unknown;
    item.wSubFileCount = 1;
    item.wWidth = 10;
    item.wHeight = 10;
    item.wServerAppID = m_transfer.AppID();
    std::snprintf(item.szServerAddrLink, sizeof(item.szServerAddrLink), "%s", m_transfer.AddressLink().c_str());
    const uint32_t id = cb.board->Open2(&item);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(cb.Heard(Line("OnRecvFileProgress %u %s -1", id, Text(unknown).c_str())));
}

TEST_F(WhiteboardFiles, AConvertedDocumentJoinsTheListAndOpensAtBWithItsPages)
{
    m_files.EnableConversion(&m_transfer, 3);
    StallFirstUpload();
    const std::string path = a->folder.File("Quarterly.pptx");
    std::ofstream(path, std::ios::binary) << Bytes(40000, 5);
    IRemoteFileConvert* converter = Converter();
    const uint32_t job = converter->Convert(GUID{}, path.c_str(), 1, "png", 150);
    ASSERT_NE(job, 0u);
    const std::string id = std::to_string(job);
    ASSERT_TRUE(Pump([&] {
        const auto calls = m_convertNotify.Calls();
        // rfind with position 0 looks only at the start of the text, so this is a test for a
        // prefix. The check for an empty list has to come first, since back() needs an element.
        return !calls.empty() && calls.back().rfind("complete", 0) == 0;
    }));
    std::vector<std::string> calls = m_convertNotify.Calls();
    // At least one upload event and the three closing lines. The check also makes calls.end() - 3
    // below valid.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].rfind("event " + id + " 40000 ", 0), 0u) << calls[0]; // upload progress, kind 1
    EXPECT_NE(calls[0].find("kind 1"), std::string::npos);
    const std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"state " + id + " 1", "state " + id + " 2", "complete " + id + " 0"}));
    EXPECT_EQ(m_files.Counters().conversions, 1u);

    // B sees the converted document in the list and opens it as a board of its pages.
    ASSERT_TRUE(Pump([&] { return !b->list.files.empty(); }));
    const WFILELISTITEM converted = b->list.files.back();
    EXPECT_EQ(std::wstring(converted.szDisplayName), L"Quarterly");
    EXPECT_EQ(converted.wSubFileCount, 3);
    Client& cb = *b->client;
    ASSERT_EQ(cb.board->SetDefaultDownloadPageCount(1000), S_OK);
    const uint32_t board = cb.board->Open2(&converted);
    ASSERT_NE(board, 0u);
    ASSERT_TRUE(cb.Eventually([&] { return Pages(cb, board, converted.guidFile).size() >= 3; }));
    const auto pages = b->Received(converted.guidFile);
    ASSERT_EQ(pages.size(), 3u);
    const std::string png(testbed::filelist::kPagePng.begin(), testbed::filelist::kPagePng.end());
    for (const auto& page : pages)
        EXPECT_EQ(ReadAll(page), png) << page;
}

TEST_F(WhiteboardFiles, ConversionRefusalsAndCancelReachTheServerAndTheClient)
{
    m_files.EnableConversion(&m_transfer, 2);
    const std::string path = a->folder.File("notes.docx");
    std::ofstream(path, std::ios::binary) << Bytes(500, 1);
    IRemoteFileConvert* converter = Converter();

    // The three refusals of the upload.
    size_t heard = 0;
    // Each pair is the server's result and the kind the client should hear: 8468 gives 2, 8201
    // gives 3, 8202 gives 4. A new behaviour is built in each round, so it carries one refusal
    // only.
    for (const auto& [result, kind] : {std::pair{8468u, 2u}, {8201u, 3u}, {8202u, 4u}})
    {
        SCOPED_TRACE(result);
        FileListBehaviour refuse;
        refuse.refuse[8702] = result;
        m_files.SetBehaviour(refuse);
        const uint32_t job = converter->Convert(GUID{}, path.c_str(), 1, "png", 96);
        ASSERT_NE(job, 0u);
        ASSERT_TRUE(Heard(++heard));
        EXPECT_EQ(m_convertNotify.Calls().back(),
                  "event " + std::to_string(job) + " 0 0 kind " + std::to_string(kind));
    }

    // The list add of the converted document refused.
    FileListBehaviour refuseAdd;
    refuseAdd.refuse[8703] = 8193;
    m_files.SetBehaviour(refuseAdd);
    const uint32_t job = converter->Convert(GUID{}, path.c_str(), 1, "png", 96);
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(Pump([&] {
        const auto calls = m_convertNotify.Calls();
        // The three lines heard so far all begin with "event", so the list is not empty and an
        // older line cannot end this wait.
        return calls.back().rfind("complete", 0) == 0;
    }));
    EXPECT_EQ(m_convertNotify.Calls().back(), "complete " + std::to_string(job) + " 1");
    heard = m_convertNotify.Calls().size();
    m_files.SetBehaviour({});

    // An over-long path: kind 5, and the server hears nothing of it.
    const uint32_t requests = m_files.Counters().requests;
    // 5 + 4990 + 5 = 5000 characters. The job still gets an id, and the unchanged request count
    // below shows that the refusal came without asking the server.
    const std::string longPath = "/tmp/" + std::string(4990, 'n') + ".pptx";
    const uint32_t tooLong = converter->Convert(GUID{}, longPath.c_str(), 1, "png", 96);
    ASSERT_NE(tooLong, 0u);
    ASSERT_TRUE(Heard(++heard));
    EXPECT_EQ(m_convertNotify.Calls().back(), "event " + std::to_string(tooLong) + " 0 0 kind 5");
    EXPECT_EQ(m_files.Counters().requests, requests);

    // Requests the file manager refuses.
    EXPECT_EQ(converter->Convert(GUID{}, path.c_str(), 1, "", 96), 0u);
    EXPECT_EQ(converter->Convert(GUID{}, path.c_str(), 1, "png", 1001), 0u);

    // A cancelled job: the server hears 8716.
    FileListBehaviour silent;
    // The server takes the request without answering, so the job is still open when it is
    // cancelled. Waiting for the request count to rise makes sure that it got there first; the
    // normal behaviour is back before Cancel is called.
    silent.silent = true;
    m_files.SetBehaviour(silent);
    const uint32_t waiting = converter->Convert(GUID{}, path.c_str(), 1, "png", 96);
    ASSERT_NE(waiting, 0u);
    ASSERT_TRUE(Pump([&] { return m_files.Counters().requests > requests; }));
    m_files.SetBehaviour({});
    ASSERT_EQ(converter->Cancel(waiting), S_OK);
    EXPECT_TRUE(Pump([&] { return m_files.Counters().cancels >= 1; }));
}
