// Downloads through real sessions from the loopback file server, byte-compared.
#include "DownloadFixture.h"

#include "filemp/FileReceiver.h"
#include "filemp/FileUnpackLimit.h"

#include "framework/IConfigCenter.h"

#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace {

using testbed::file::FileServerBehaviour;

bool Exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// Reads the target when its sub-file is reported, on the transfer's thread.
struct UnpackProbe
{
    std::string folder;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::mutex mutex;
    std::vector<bool> matched;
    bool finished = false;

    static bool Proc(uint32_t, void* event, uint64_t lParam, uint32_t, void* user)
    {
        auto* self = static_cast<UnpackProbe*>(user);
        const auto code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event));
        std::lock_guard<std::mutex> guard(self->mutex);
        if (code == FILEMP_EVENT_SUBFILE_FINISHED)
        {
            const uint16_t index = static_cast<uint16_t>(lParam >> 16);
            self->matched[index] = ReadFile(self->folder + "/" + self->files[index].first) == self->files[index].second;
        }
        if (code == FILEMP_EVENT_FINISHED || code == FILEMP_EVENT_FAILED)
            self->finished = code == FILEMP_EVENT_FINISHED;
        return true;
    }
};

class Download : public DownloadFixture
{
protected:
    void ExpectFinished(uint32_t id)
    {
        ASSERT_EQ(WaitDone(), FILEMP_EVENT_FINISHED) << "error " << m_fileMP->GetErrorCode(id);
    }
    std::vector<uint16_t> Order()
    {
        auto upload = m_server.Upload(GuidText());
        return upload ? upload->downloadOrder : std::vector<uint16_t>{};
    }
    void Behave(const std::function<void(FileServerBehaviour&)>& change)
    {
        FileServerBehaviour behaviour = m_server.Behaviour();
        change(behaviour);
        m_server.SetBehaviour(behaviour);
    }

    // A transfer may still report until the tear-down releases the component: a probe it
    // calls lives as long as the fixture, not the test body.
    UnpackProbe m_unpackProbe;
};

TEST_F(Download, ASingleFileTakesTheWantedNameOnlyWhenItIsTheOnlySubFile)
{
    const std::vector<SeedFile> single = {{"report.bin", Pattern(150000, 1)}};
    Seed(single);
    const uint32_t plain = StartDownload();
    ExpectFinished(plain);
    ExpectDownloaded(single);
    EXPECT_EQ(m_fileMP->GetSubFileCount(plain), 1u);

    // The same file again under the caller's name.
    FrameDeleteDirectory(m_dst.Path().c_str());
    m_fileMP->StopFile(plain);
    const uint32_t wanted = StartDownload(L"wanted.bin");
    ASSERT_EQ(WaitFor([&] { return CountEvents(FILEMP_EVENT_FINISHED) == 2; }), true);
    EXPECT_EQ(ReadFile(m_dst / "wanted.bin"), single[0].bytes);
    EXPECT_FALSE(Exists(m_dst / "report.bin"));
    FILEMP_SUBFILE_INFO info{};
    ASSERT_EQ(m_fileMP->GetSubFileInfo(wanted, 0, &info), S_OK);
    EXPECT_EQ(WBASELIB::WideToUtf8(info.szFullPath), m_dst / "wanted.bin");
    EXPECT_EQ(info.dwSize, 150000u);
    EXPECT_EQ(info.dwTransferred, 150000u);
}

TEST_F(Download, AWantedNameIsIgnoredForATree)
{
    const std::vector<SeedFile> tree = {{"one.bin", Pattern(1000, 2)}, {"two.bin", Pattern(2000, 3)}};
    Seed(tree);
    ExpectFinished(StartDownload(L"wanted.bin"));
    ExpectDownloaded(tree);
    EXPECT_FALSE(Exists(m_dst / "wanted.bin"));
}

TEST_F(Download, ATreeWithSubFoldersAndAnEmptyFileArrivesWhole)
{
    const std::vector<SeedFile> tree = {{"top.txt", Pattern(70000, 4)},
                                        {"sub/empty.txt", {}},
                                        {"sub/mid.bin", Pattern(200000, 5)},
                                        {"sub/deeper/last.bin", Pattern(1, 6)}};
    Seed(tree);
    const uint32_t id = StartDownload();
    ExpectFinished(id);
    ExpectDownloaded(tree);
    EXPECT_EQ(CountEvents(FILEMP_EVENT_SUBFILE_FINISHED), tree.size());
    uint32_t total = 0;
    uint32_t done = 0;
    ASSERT_EQ(m_fileMP->GetProgress(id, &total, &done), S_OK);
    EXPECT_EQ(total, 270001u);
    EXPECT_EQ(done, 270001u);
}

TEST_F(Download, CompressedSubFilesAreReportedOnlyOnceUnpacked)
{
    const std::vector<SeedFile> tree = {{"a.txt", Pattern(300000, 7), true},
                                        {"plain.bin", Pattern(5000, 8)},
                                        {"docs/b.txt", std::vector<uint8_t>(120000, 'b'), true}};
    Seed(tree);
    UnpackProbe& probe = m_unpackProbe;
    probe.folder = m_dst.Path();
    for (const SeedFile& file : tree)
        probe.files.emplace_back(file.name, file.bytes);
    probe.matched.assign(tree.size(), false);
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &UnpackProbe::Proc;
    notify.pUserData = &probe;
    const std::wstring folder = WBASELIB::Utf8ToWide(m_dst.Path().c_str());
    const std::string link = m_server.AddressLink();
    const uint32_t id = m_fileMP->StartRecvFile(&m_guid, kUserID, kCheckCode, kAppID, link.c_str(), folder.c_str(),
                                                L"", 0, m_temp.Path().c_str(), &notify, 0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> guard(probe.mutex);
        return probe.finished || m_fileMP->GetErrorCode(id) != 0;
    }));
    ASSERT_EQ(m_fileMP->GetErrorCode(id), 0u);
    ExpectDownloaded(tree);
    std::lock_guard<std::mutex> guard(probe.mutex);
    for (size_t i = 0; i < tree.size(); ++i)
        EXPECT_TRUE(probe.matched[i]) << tree[i].name;
}

TEST_F(Download, SubFilesAreAskedForOneAtATimeInOrder)
{
    Seed({{"0.bin", Pattern(40000, 9)}, {"1.bin", Pattern(40000, 10)}, {"2.bin", Pattern(40000, 11)}});
    ExpectFinished(StartDownload());
    EXPECT_EQ(Order(), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(m_server.Counters().downloadChannels, 3u);
}

TEST_F(Download, TransferSubFileSetsTheOrderAndTheLimitRangeHoldsTheRest)
{
    std::vector<SeedFile> tree;
    for (int i = 0; i < 6; ++i)
        tree.push_back({std::to_string(i) + ".bin", Pattern(3000, 20 + i)});
    Seed(tree);
    Behave([](FileServerBehaviour& b) { b.holdLogins = true; });
    const uint32_t id = StartDownload();
    ASSERT_TRUE(WaitFor([&] { return m_server.Counters().controlSessions == 1; }));
    ASSERT_EQ(m_fileMP->TransferSubFile(id, 3, 1, 1), S_OK);
    // Posted before the held login is answered, the request reaches the transfer thread no
    // later than the reply (a batch takes requests first).
    Behave([](FileServerBehaviour& b) { b.holdLogins = false; });
    ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_SUBFILE_FINISHED) == 3; }));
    EXPECT_EQ(Order(), (std::vector<uint16_t>{3, 4, 2}));
    EXPECT_EQ(CountEvents(FILEMP_EVENT_FINISHED), 0u);

    ASSERT_EQ(m_fileMP->TransferSubFile(id, 5, 0, 0), S_OK);
    ExpectFinished(id);
    EXPECT_EQ(Order(), (std::vector<uint16_t>{3, 4, 2, 5, 0, 1}));
    ExpectDownloaded(tree);
}

TEST_F(Download, TransferSubFileMovesAnOpenChannelAsideWithoutCountingIt)
{
    const std::vector<SeedFile> tree = {
        {"0.bin", Pattern(200000, 35)}, {"1.bin", Pattern(1000, 36)}, {"2.bin", Pattern(1000, 37)}};
    Seed(tree);
    Behave([](FileServerBehaviour& b) {
        b.stallDownloadOnce = true;
        b.downloadChunk = 1000;
    });
    const uint32_t id = StartDownload();
    ASSERT_TRUE(WaitFor([&] {
        uint32_t done = 0;
        m_fileMP->GetProgress(id, nullptr, &done);
        return done == 1000;
    }));
    ASSERT_EQ(m_fileMP->TransferSubFile(id, 2, 0, 0), S_OK);
    ExpectFinished(id);
    EXPECT_EQ(Order(), (std::vector<uint16_t>{0, 2, 0, 1}));
    ExpectDownloaded(tree);
}

TEST_F(Download, NotReadyIsAskedAgainAfterThePauseOnTheClock)
{
    const std::vector<SeedFile> single = {{"late.bin", Pattern(10000, 30)}};
    Seed(single);
    Behave([](FileServerBehaviour& b) { b.notReadyTimes = 3; });
    const uint32_t id = StartDownload();
    for (uint32_t answered = 1; answered <= 3; ++answered)
    {
        ASSERT_TRUE(WaitFor([&] { return m_server.Counters().notReadyAnswers == answered; }));
        EXPECT_EQ(Order().size(), answered);
        WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + 200);
    }
    ExpectFinished(id);
    EXPECT_EQ(Order(), (std::vector<uint16_t>{0, 0, 0, 0}));
    ExpectDownloaded(single);
}

TEST_F(Download, ANameOfThreeHundredBytesIsStoredUnderTheGuidWithItsExtension)
{
    const std::string name = std::string(296, 'n') + ".pdf";
    Seed({{name, Pattern(9000, 31), false, "long.pdf"}});
    ExpectFinished(StartDownload());
    EXPECT_EQ(ReadFile(m_dst / (GuidText() + ".pdf")), Pattern(9000, 31));
}

TEST_F(Download, SkipExistingLeavesACompleteTargetAlone)
{
    const std::vector<SeedFile> tree = {{"have.bin", Pattern(5000, 32)}, {"need.bin", Pattern(6000, 33)}};
    Seed(tree);
    const std::vector<uint8_t> mine = Pattern(5000, 99);
    WriteFile(m_dst / "have.bin", mine);
    ExpectFinished(StartDownload(L"", 1));
    EXPECT_EQ(ReadFile(m_dst / "have.bin"), mine);
    EXPECT_EQ(ReadFile(m_dst / "need.bin"), tree[1].bytes);
    EXPECT_EQ(m_server.Counters().downloadChannels, 1u);
    EXPECT_EQ(CountEvents(FILEMP_EVENT_SUBFILE_FINISHED), 2u);
}

struct Misbehaviour
{
    const char* name;
    std::function<void(FileServerBehaviour&)> change;
};

class DownloadDespite : public Download, public ::testing::WithParamInterface<Misbehaviour>
{
};

TEST_P(DownloadDespite, TheFileArrivesWhole)
{
    const std::vector<SeedFile> single = {{"big.bin", Pattern(400000, 40)}};
    Seed(single);
    Behave(GetParam().change);
    ExpectFinished(StartDownload());
    ExpectDownloaded(single);
}

INSTANTIATE_TEST_SUITE_P(
    Server, DownloadDespite,
    ::testing::Values(Misbehaviour{"DataAtAWrongOffset", [](FileServerBehaviour& b) { b.wrongOffsetOnce = true; }},
                      Misbehaviour{"DataPastTheSize", [](FileServerBehaviour& b) { b.pastSizeOnce = true; }},
                      Misbehaviour{"ACutChannel", [](FileServerBehaviour& b) { b.cutAfterBytesOnce = 100000; }},
                      Misbehaviour{"MalformedReplies", [](FileServerBehaviour& b) { b.malformedReplies = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Download, CutChannelsAreAskedForAgainAndComplete)
{
    const std::vector<SeedFile> tree = {{"a.bin", Pattern(300000, 41)}, {"b.bin", Pattern(300000, 42)}};
    Seed(tree);
    Behave([](FileServerBehaviour& b) { b.cutAfterBytesOnce = 64000; });
    const uint32_t id = StartDownload();
    ASSERT_TRUE(WaitFor([&] { return m_server.Counters().cuts == 1; }));
    Behave([](FileServerBehaviour& b) { b.cutAfterBytesOnce = 64000; });
    ExpectFinished(id);
    ExpectDownloaded(tree);
    EXPECT_EQ(m_server.Counters().cuts, 2u);
}

TEST_F(Download, ChannelsThatMoveNothingFailTheTransferAfterTheRetryLimit)
{
    const std::vector<SeedFile> single = {{"a.bin", Pattern(50000, 43)}};
    Seed(single);
    // One short of the limit still completes; the limit itself fails with the channel's code.
    Behave([](FileServerBehaviour& b) { b.dropDownloadStarts = CFileReceiver::kDefaultRetryLimit - 1; });
    const uint32_t survived = StartDownload();
    ExpectFinished(survived);
    ExpectDownloaded(single);
    m_fileMP->StopFile(survived);
    // A download never overwrites a file it did not make itself.
    ASSERT_EQ(unlink((m_dst / "a.bin").c_str()), 0);

    Behave([](FileServerBehaviour& b) { b.dropDownloadStarts = CFileReceiver::kDefaultRetryLimit; });
    const uint32_t failed = StartDownload();
    ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_FAILED) == 1; }));
    EXPECT_EQ(m_fileMP->GetErrorCode(failed), static_cast<uint32_t>(FILECHANNEL_ERROR_SESSION));
    // Both downloads asked once per try: four failed tries and a good one, then five failed.
    EXPECT_EQ(Order().size(), 2u * CFileReceiver::kDefaultRetryLimit);
}

struct UnsafeName
{
    const char* label;
    std::string name;
};

class DownloadUnsafe : public Download, public ::testing::WithParamInterface<UnsafeName>
{
};

TEST_P(DownloadUnsafe, FailsWithNothingWrittenOutsideTheFolder)
{
    // Absolute names point next to the local folder, so a write there would show.
    std::string name = GetParam().name;
    if (name == "<absolute>")
        name = m_dst.Path() + "-absolute.bin";
    Seed({{name, Pattern(1000, 50), false, "stored.bin"}});
    const uint32_t id = StartDownload();
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FAILED);
    EXPECT_EQ(m_fileMP->GetErrorCode(id), FILEMP_ERROR_INTERNAL);
    EXPECT_EQ(m_server.Counters().downloadChannels, 0u);
    EXPECT_FALSE(Exists(m_dst.Path() + "-absolute.bin"));
    const std::string parent = m_dst.Path().substr(0, m_dst.Path().rfind('/'));
    EXPECT_FALSE(Exists(parent + "/escape.bin"));
    EXPECT_FALSE(Exists(parent + "/../escape.bin"));
}

INSTANTIATE_TEST_SUITE_P(Names, DownloadUnsafe,
                         ::testing::Values(UnsafeName{"Absolute", "<absolute>"},
                                           UnsafeName{"DotDot", "../escape.bin"},
                                           UnsafeName{"DotDotInside", "sub/../../escape.bin"},
                                           UnsafeName{"DotDotAtTheEnd", "sub/.."},
                                           UnsafeName{"LongerThanTheField", std::string(1041, 'x')},
                                           UnsafeName{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.label); });

struct Refusal
{
    const char* label;
    uint16_t loginResult;
    uint16_t requestResult;
    uint32_t expected;
};

class DownloadRefused : public Download, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(DownloadRefused, FailsWithTheMappedCode)
{
    Seed({{"x.bin", Pattern(100, 60)}});
    Behave([](FileServerBehaviour& b) {
        b.loginResult = GetParam().loginResult;
        b.requestResult = GetParam().requestResult;
    });
    const uint32_t id = StartDownload();
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FAILED);
    EXPECT_EQ(m_fileMP->GetErrorCode(id), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Results, DownloadRefused,
                         ::testing::Values(Refusal{"Login8193", 8193, 0, 13}, Refusal{"Login4101", 4101, 0, 11},
                                           Refusal{"Login8198", 8198, 0, 7}, Refusal{"LoginOther", 77, 0, 1},
                                           Refusal{"Request4103", 0, 4103, 8}, Refusal{"Request4099", 0, 4099, 9},
                                           Refusal{"Request8195", 0, 8195, 12}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Download, AFileOrIndexTheServerNeverReceivedIsRefused)
{
    // No such file: the login is refused.
    const uint32_t unknown = StartDownload();
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FAILED);
    EXPECT_EQ(m_fileMP->GetErrorCode(unknown), FILEMP_ERROR_RESULT_4102);

    // Announced, but never received in full: the request is refused.
    testbed::file::SeedSubFile partial;
    partial.name = "partial.bin";
    partial.size = 100;
    partial.complete = false;
    ASSERT_TRUE(m_server.SeedDownload(GuidText(), {partial}));
    const uint32_t id = StartDownload();
    ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_FAILED) == 2; }));
    EXPECT_EQ(m_fileMP->GetErrorCode(id), FILEMP_ERROR_INTERNAL);
}

TEST_F(Download, AnUploadedTreeDownloadsByteIdentical)
{
    const std::vector<std::string> names = {"root.bin", "dir/a.txt", "dir/sub/b.bin", "other/c.bin"};
    std::vector<SeedFile> expected;
    for (size_t i = 0; i < names.size(); ++i)
    {
        WriteFile(m_src / names[i], Pattern(20000 * (i + 1), static_cast<uint32_t>(70 + i)));
        expected.push_back({names[i], Pattern(20000 * (i + 1), static_cast<uint32_t>(70 + i))});
    }
    ASSERT_NE(StartUpload(m_src.Path()), nullptr);
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FINISHED);
    const uint32_t id = StartDownload();
    ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_FINISHED) == 2; })) << m_fileMP->GetErrorCode(id);
    ExpectDownloaded(expected);
}

// A download folder alone in a folder of its own: whatever a download writes beside it shows.
class FencedDownload : public Download
{
protected:
    std::string Folder() const { return m_fence / "dl"; }
    // Every regular file below the fence, by its path below the fence, with its size.
    std::map<std::string, uintmax_t> Written() const
    {
        std::map<std::string, uintmax_t> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_fence.Path()))
            if (entry.is_regular_file() || entry.is_symlink())
                files[std::filesystem::relative(entry.path(), m_fence.Path()).string()] =
                    entry.is_regular_file() ? entry.file_size() : 0;
        return files;
    }
    uint32_t Start() { return StartDownload(L"", 0, Folder()); }
    // Downloads into that folder below the fence; the download's last event, FINISHED or FAILED.
    uint32_t DownloadInto(const std::string& folder, uint8_t unattended)
    {
        const uint32_t id = StartDownload(L"", 0, m_fence / folder, unattended);
        uint32_t ended = 0;
        EXPECT_TRUE(WaitFor([&] {
            for (const Event& e : Events())
                if (e.fileID == (id & 0xFFFF) && (e.event == FILEMP_EVENT_FINISHED || e.event == FILEMP_EVENT_FAILED))
                    ended = e.event;
            return ended != 0;
        }));
        return ended;
    }

    TempFolder m_fence{"filemp-fence"};
};

struct LongName
{
    const char* label;
    std::vector<std::string> names; // announced, one sub-file each
    bool finishes;
    // The names the files end under, below the download folder ("{guid}" stands for the GUID).
    std::vector<std::string> stored;
};

class DownloadLongName : public FencedDownload, public ::testing::WithParamInterface<LongName>
{
};

TEST_P(DownloadLongName, EndsInsideTheFolderUnderANameThatFitsItsField)
{
    std::vector<SeedFile> seeds;
    for (size_t i = 0; i < GetParam().names.size(); ++i)
        seeds.push_back({GetParam().names[i], Pattern(3000, static_cast<uint32_t>(80 + i)), false,
                         "disk" + std::to_string(i) + ".bin"});
    Seed(seeds);
    const uint32_t id = Start();
    ASSERT_EQ(WaitDone(), GetParam().finishes ? FILEMP_EVENT_FINISHED : FILEMP_EVENT_FAILED)
        << "error " << m_fileMP->GetErrorCode(id);
    std::map<std::string, uintmax_t> expected;
    for (std::string name : GetParam().stored)
        expected["dl/" + name.replace(0, 6, GuidText())] = 3000;
    EXPECT_EQ(Written(), expected);
    // The first sub-file keeps its bytes even when a later one wants the same name.
    EXPECT_EQ(ReadFile(m_fence / (*expected.begin()).first), seeds[0].bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Server, DownloadLongName,
    ::testing::Values(
        // Everything from the last dot on is the whole name: its rewrite would not fit the field.
        LongName{"ADotAndTheWholeField", {"." + std::string(FILEMP_MAX_NAME - 1, 'x')}, true, {"{guid}"}},
        LongName{"AnExtensionHoldingAFolder", {std::string(300, 'n') + ".d/file"}, true, {"{guid}"}},
        // Both long names become the same local name: the second may not replace the first.
        LongName{"TwoOfOneTreeWithOneLocalName",
                 {std::string(300, 'a') + ".bin", std::string(300, 'b') + ".bin"},
                 false,
                 {"{guid}.bin"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FencedDownload, AnInflatingSubFileFailsAtItsBoundAndLeavesNothingBehind)
{
    // 8 MiB of zeros, packed about a thousand to one: far past the default ratio.
    SeedFile bomb{"zeros.bin", std::vector<uint8_t>(8u << 20, 0), true, "zeros.gz", 9};
    Seed({bomb, {"after.bin", Pattern(1000, 90)}});
    const uint32_t id = Start();
    ASSERT_EQ(WaitDone(), FILEMP_EVENT_FAILED);
    EXPECT_EQ(m_fileMP->GetErrorCode(id), FILEMP_ERROR_PACKING);
    const auto written = Written();
    EXPECT_EQ(written.count("dl/zeros.bin"), 0u) << "the partial output was left";
    for (const auto& [path, size] : written)
        EXPECT_EQ(path.rfind("dl/", 0), 0u) << path << " lies outside the download folder";
    // Nor did the staging copy grow: it holds the packed bytes only.
    const uint32_t packed = static_cast<uint32_t>(std::filesystem::file_size(m_store / (GuidText() + "/zeros.gz")));
    size_t staged = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_temp.Path()))
        if (entry.is_regular_file() && entry.path().string().find("/Recv-") != std::string::npos)
        {
            ++staged;
            EXPECT_LE(entry.file_size(), packed) << entry.path();
        }
    EXPECT_EQ(staged, 1u);
}

TEST_F(FencedDownload, TheUnpackingBoundFollowsItsSettings)
{
    // Text that packs about six to one: refused under a ratio of two, unpacked under sixteen.
    std::vector<uint8_t> text;
    for (int i = 0; text.size() < 200000; ++i)
    {
        const std::string line = "line " + std::to_string(i * 7919 % 100003) + " of the minutes\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    Seed({{"minutes.txt", text, true}});
    IConfigCenter* config = nullptr;
    ASSERT_EQ(m_factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&config)), S_OK);
    struct Case
    {
        const char* ratio;
        uint32_t event;
    };
    for (const Case& c : {Case{"2", FILEMP_EVENT_FAILED}, Case{"16", FILEMP_EVENT_FINISHED}})
    {
        SCOPED_TRACE(c.ratio);
        config->Set(FileUnpackLimit::kRatioKey, c.ratio);
        std::filesystem::remove_all(Folder());
        const size_t heard = CountEvents(c.event);
        const size_t ended = CountEvents(FILEMP_EVENT_FAILED) + CountEvents(FILEMP_EVENT_FINISHED);
        const uint32_t id = Start();
        ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_FAILED) + CountEvents(FILEMP_EVENT_FINISHED) > ended; }));
        EXPECT_EQ(CountEvents(c.event), heard + 1);
        m_fileMP->StopFile(id);
    }
    EXPECT_EQ(ReadFile(Folder() + "/minutes.txt"), text);
    config->Remove(FileUnpackLimit::kRatioKey);
    config->Release();
}

// A whiteboard's pictures are fetched on every client as soon as someone shares them: their
// unpacking has a lower ceiling than the user's own downloads, and all of one such download a
// total. The same files under the same settings still reach a user who asked for them.
TEST_F(FencedDownload, DownloadsTheUserDidNotStartKeepToTheirOwnLimits)
{
    // A page that packs about six to one and unpacks to 400000 bytes, and one of 300000 as is.
    std::vector<uint8_t> text;
    for (int i = 0; text.size() < 400000; ++i)
    {
        const std::string line = "line " + std::to_string(i * 7919 % 100003) + " of the page\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    text.resize(400000);
    Seed({{"page1.bmp", text, true}, {"page2.bmp", Pattern(300000, 7)}});
    IConfigCenter* config = nullptr;
    ASSERT_EQ(m_factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&config)), S_OK);
    struct Case
    {
        const char* why;
        const char* maxBytes; // unattended unpacking ceiling
        const char* total;    // unattended total
        uint8_t unattended;
        uint32_t event;
    };
    const Case cases[] = {
        {"within both", "500000", "2000000", 1, FILEMP_EVENT_FINISHED},
        {"a page unpacking beyond the ceiling", "300000", "2000000", 1, FILEMP_EVENT_FAILED},
        {"pages beyond the total", "500000", "600000", 1, FILEMP_EVENT_FAILED},
        {"the user's own download", "300000", "600000", 0, FILEMP_EVENT_FINISHED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        config->Set(FileUnpackLimit::kUnattendedMaxBytesKey, c.maxBytes);
        config->Set(FileUnpackLimit::kUnattendedTotalBytesKey, c.total);
        std::filesystem::remove_all(Folder());
        const size_t heard = CountEvents(c.event);
        const size_t ended = CountEvents(FILEMP_EVENT_FAILED) + CountEvents(FILEMP_EVENT_FINISHED);
        const uint32_t id = StartDownload(L"", 0, Folder(), c.unattended);
        ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_FAILED) + CountEvents(FILEMP_EVENT_FINISHED) > ended; }));
        EXPECT_EQ(CountEvents(c.event), heard + 1);
        if (c.event == FILEMP_EVENT_FINISHED)
        {
            EXPECT_EQ(ReadFile(Folder() + "/page1.bmp"), text);
        }
        m_fileMP->StopFile(id);
    }
    config->Remove(FileUnpackLimit::kUnattendedMaxBytesKey);
    config->Remove(FileUnpackLimit::kUnattendedTotalBytesKey);
    config->Release();
}

// All the downloads nobody asked for of one meeting (of the file component, which lives as long
// as its meeting's file manager) share a budget: a participant who shares picture after picture
// cannot make every client write many times one download's total.
TEST_F(FencedDownload, DownloadsNobodyAskedForShareABudgetForTheMeeting)
{
    Seed({{"page1.bmp", Pattern(300000, 7)}});
    IConfigCenter* config = nullptr;
    ASSERT_EQ(m_factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&config)), S_OK);
    config->Set(FileUnpackLimit::kUnattendedMeetingBytesKey, "700000");
    EXPECT_EQ(DownloadInto("first", 1), FILEMP_EVENT_FINISHED);
    EXPECT_EQ(DownloadInto("second", 1), FILEMP_EVENT_FINISHED);
    // 900000 bytes in all: the third is refused before it writes.
    EXPECT_EQ(DownloadInto("third", 1), FILEMP_EVENT_FAILED);
    EXPECT_EQ(Written().count("third/page1.bmp"), 0u);
    // A download the user asked for is not held to it.
    EXPECT_EQ(DownloadInto("asked", 0), FILEMP_EVENT_FINISHED);
    EXPECT_EQ(ReadFile(m_fence / "asked/page1.bmp"), Pattern(300000, 7));
    config->Remove(FileUnpackLimit::kUnattendedMeetingBytesKey);
    config->Release();
}

// The meeting's budget outlives the file component, which is made anew at every entry into the
// room: a client back in the same meeting goes on from what it spent. A download that fails gives
// back the share it took at the server's reply.
TEST_F(FencedDownload, AMeetingsBudgetHoldsAcrossEntriesAndAFailedDownloadGivesItsShareBack)
{
    constexpr uint32_t kMeeting = 0x5EED0142;
    Seed({{"page1.bmp", Pattern(300000, 7)}});
    IConfigCenter* config = nullptr;
    ASSERT_EQ(m_factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&config)), S_OK);
    config->Set(FileUnpackLimit::kUnattendedMeetingBytesKey, "1000000");
    ASSERT_EQ(m_fileMP->SetMeeting(kMeeting), S_OK);
    EXPECT_EQ(DownloadInto("first", 1), FILEMP_EVENT_FINISHED);

    // The room is entered again: a new component, told of the same meeting.
    m_fileMP->Release();
    m_fileMP = nullptr;
    ASSERT_EQ(m_factory->CreateComponent(CLSID_FileMP2, IID_IFileMP2, nullptr, reinterpret_cast<void**>(&m_fileMP)),
              S_OK);
    ASSERT_EQ(m_fileMP->Initialize(m_client), S_OK);
    ASSERT_EQ(m_fileMP->SetMeeting(kMeeting), S_OK);
    Behave([](FileServerBehaviour& b) { b.dropDownloadStarts = CFileReceiver::kDefaultRetryLimit; });
    const uint32_t failed = StartDownload(L"", 0, m_fence / "failed", 1);
    ASSERT_TRUE(WaitFor([&] { return CountEvents(FILEMP_EVENT_FAILED) == 1; }));
    m_fileMP->StopFile(failed);
    // 300000 spent before and 300000 given back by the failure: two more fit, a third does not.
    EXPECT_EQ(DownloadInto("second", 1), FILEMP_EVENT_FINISHED);
    EXPECT_EQ(DownloadInto("third", 1), FILEMP_EVENT_FINISHED);
    EXPECT_EQ(DownloadInto("fourth", 1), FILEMP_EVENT_FAILED);
    EXPECT_EQ(Written().count("fourth/page1.bmp"), 0u);
    config->Remove(FileUnpackLimit::kUnattendedMeetingBytesKey);
    config->Release();
}

// Unpacking reserves what a packed page may grow to, far more than it does: what it did not
// write goes back to the meeting's budget once it ends.
TEST_F(FencedDownload, AnUnpackedPageTakesFromTheMeetingsBudgetWhatItWrote)
{
    // About 65000 bytes packed, 400000 unpacked; the bound reserved is 256 times the packed size.
    std::vector<uint8_t> text;
    for (int i = 0; text.size() < 400000; ++i)
    {
        const std::string line = "line " + std::to_string(i * 7919 % 100003) + " of the page\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    text.resize(400000);
    Seed({{"page1.bmp", text, true}});
    IConfigCenter* config = nullptr;
    ASSERT_EQ(m_factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&config)), S_OK);
    config->Set(FileUnpackLimit::kUnattendedMeetingBytesKey, "1000000");
    EXPECT_EQ(DownloadInto("first", 1), FILEMP_EVENT_FINISHED);
    EXPECT_EQ(DownloadInto("second", 1), FILEMP_EVENT_FINISHED);
    EXPECT_EQ(ReadFile(m_fence / "second/page1.bmp"), text);
    // Received and unpacked, each takes about 465000: a third does not fit.
    EXPECT_EQ(DownloadInto("third", 1), FILEMP_EVENT_FAILED);
    config->Remove(FileUnpackLimit::kUnattendedMeetingBytesKey);
    config->Release();
}

TEST_F(Download, ACutChannelIsContinuedFromWhereItStopped)
{
    const std::vector<SeedFile> single = {{"long.bin", Pattern(300000, 91)}};
    Seed(single);
    Behave([](FileServerBehaviour& b) { b.cutAfterBytesOnce = 100000; });
    ExpectFinished(StartDownload());
    ExpectDownloaded(single);
    // The second channel was asked from the bytes the first had written, not from 0 again.
    const std::vector<uint32_t> seeks = m_server.Counters().downloadSeeks;
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_EQ(seeks[0], 0u);
    EXPECT_GT(seeks[1], 0u);
}

} // namespace
