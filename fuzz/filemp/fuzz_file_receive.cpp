// A hostile download server, as far as one input can play it, in a private temporary folder that
// is emptied after every input:
//   1. a login reply and sub-file grants whose names are the server's bytes, through the
//      receiver's own message handling (the name checks, the over-long-name rewrite, the copy
//      into the sub-file record and the folders and channels made for the grant);
//   2. data messages at chosen offsets and lengths into the channel a grant opened;
//   3. the channel's end: finished (a packed sub-file is then unpacked under the download's
//      bound), failed, or left open, and the download stopped;
//   4. the bytes of a packed sub-file unpacked under a bound.
// Invariants: every stored name fits its field and lies below the download folder; no file
// passes its announced size; an unpacking that succeeds stays within its bound, one that fails
// leaves no output; once the download is stopped, the meeting's budget holds only what complete
// sub-files may have written, whatever failed or never arrived gave its share back.
#include "FakeBuffers.h"
#include "FuzzCheck.h"
#include "RecordingSessionManager.h"

#include "filemp/FileDownloadBudget.h"
#include "filemp/FileReceiver.h"
#include "filemp/FileTaskThread.h"
#include "filemp/FileUnpackLimit.h"
#include "wbase/WSysUtil.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kUnpackBound = 1u << 20;
constexpr uint32_t kMaxSize = 1u << 16; // sizes the server announces, kept small for speed

std::string g_root; // made once, removed at exit

void RemoveRoot()
{
    if (!g_root.empty())
        FrameDeleteDirectory(g_root.c_str());
}

const std::string& Root()
{
    if (g_root.empty())
    {
        std::string pattern = "/tmp/fuzz-filemp-XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        g_root = pattern;
        std::atexit(&RemoveRoot);
    }
    return g_root;
}

void Put16(std::vector<uint8_t>& m, uint16_t v)
{
    m.push_back(static_cast<uint8_t>(v));
    m.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& m, uint32_t v)
{
    Put16(m, static_cast<uint16_t>(v));
    Put16(m, static_cast<uint16_t>(v >> 16));
}

// The receiver with its thread left out: the input's messages are handed to it directly, as
// its thread would, on the control session the receiver knows as 0.
class DrivenReceiver : public CFileReceiver
{
public:
    DrivenReceiver(const std::string& folder, const std::string& temp)
    {
        m_strFolder = folder;
        SetTempFolder(temp.c_str());
    }
    void Message(const std::vector<uint8_t>& bytes, uint16_t session)
    {
        m_processor.ProcessMsg(1, 2, bytes.data(), static_cast<uint32_t>(bytes.size()), session);
    }
    void SessionCreated(uint16_t session)
    {
        SESSION_EVENT2 event{};
        event.dwEvent = SESSION_EVENT_CREATED;
        event.wSessionID = session;
        ProcessSessionEvent(event);
    }
    // Every sub-file name the receiver holds fits its field and stays below the folder.
    void CheckNames() const
    {
        for (size_t i = 0; i < m_subFiles.size(); ++i)
        {
            const FILEMP_SUBFILE& sub = m_subFiles[i];
            FUZZ_CHECK(strnlen(sub.szName, sizeof(sub.szName)) <= FILEMP_MAX_NAME);
            const std::string local = LocalName(static_cast<uint32_t>(i));
            FUZZ_CHECK(local.empty() || local.front() != '/');
            size_t start = 0;
            while (start <= local.size())
            {
                const size_t end = std::min(local.find('/', start), local.size());
                FUZZ_CHECK(local.compare(start, end - start, "..") != 0);
                start = end + 1;
            }
        }
    }
    // The channel a grant opened, null when none did.
    const CFileChannel* OpenChannel() const { return m_channels.empty() ? nullptr : m_channels.begin()->second.get(); }
    void CheckChannels() const
    {
        for (const auto& [id, channel] : m_channels)
            FUZZ_CHECK(channel->GetOffset() <= channel->GetSize());
    }
    void Finish(uint32_t channelID) { OnChannelFinished(channelID); }
    void Break(uint32_t channelID) { OnChannelError(channelID); }
    // The most that a stopped download may still count: for a complete sub-file the largest size
    // a grant may announce and the unpacking bound of a packed one; for any other, what it left
    // in the folder.
    uint64_t MostWritten(const FileUnpackLimit& limit) const
    {
        uint64_t most = 0;
        for (size_t i = 0; i < m_subFiles.size(); ++i)
        {
            const FILEMP_SUBFILE& sub = m_subFiles[i];
            struct stat st{};
            if (sub.dwSize > 0 && sub.dwTransferred == sub.dwSize)
                most += kMaxSize + (sub.bCompressed ? limit.BoundFor(kMaxSize) : 0);
            else if (stat((m_strFolder + LocalName(static_cast<uint32_t>(i))).c_str(), &st) == 0 &&
                     S_ISREG(st.st_mode))
                most += static_cast<uint64_t>(st.st_size);
        }
        return most;
    }
};

// What the budget has given out.
uint64_t Taken(FileDownloadBudget& budget)
{
    const uint64_t left = budget.TakeUpTo(UINT64_MAX);
    budget.GiveBack(left);
    return budget.Limit() - left;
}

void ReceiveOneDownload(FuzzedDataProvider& in, const std::string& run)
{
    RecordingSessionManager sessions;
    FakeAllocator allocator;
    DrivenReceiver receiver(run + "dl/", run + "tmp");
    FUZZ_CHECK(receiver.SetContext(&sessions, &allocator));
    // Limits low enough that grants and unpackings meet them.
    FileUnpackLimit limit;
    limit.ratio = in.ConsumeIntegralInRange<uint64_t>(1, 300);
    limit.maxBytes = in.ConsumeIntegralInRange<uint64_t>(1, kUnpackBound);
    limit.totalBytes = in.ConsumeIntegralInRange<uint64_t>(1, 4 * kUnpackBound);
    auto meeting = std::make_shared<FileDownloadBudget>(in.ConsumeIntegralInRange<uint64_t>(1, 4 * kUnpackBound));
    receiver.SetUnpackLimit(limit);
    receiver.SetSharedBudget(meeting);
    std::vector<uint8_t> login;
    Put16(login, FILEMSG_RECV_LOGIN_REP);
    Put16(login, 0);
    Put32(login, in.ConsumeIntegral<uint32_t>());
    Put16(login, in.ConsumeIntegralInRange<uint16_t>(1, 4));
    Put16(login, 1);
    login.push_back(0);
    receiver.Message(login, 0);

    // The bytes the data messages carry, set aside first: the names would take them all.
    const std::vector<uint8_t> pool = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, in.remaining_bytes() / 2));
    size_t poolAt = 0;

    // Grants: the name, size and flags are the server's; the rest keeps the message well formed
    // often enough to get past the reader.
    const int grants = in.ConsumeIntegralInRange(1, 3);
    for (int g = 0; g < grants && in.remaining_bytes() > 0; ++g)
    {
        // A head, a short piece of the input repeated to a chosen length, then a tail (an
        // extension, a folder): long names from short inputs. A NUL ends a name early; most
        // inputs have theirs replaced, to reach the long names.
        // Lengths around the limits that matter: the rewrite's threshold and the record's field.
        size_t length = 0;
        switch (in.ConsumeIntegralInRange(0, 3))
        {
        case 0: length = in.ConsumeIntegralInRange<size_t>(0, 64); break;
        case 1: length = in.ConsumeIntegralInRange<size_t>(CFileReceiver::kMaxLocalName - 4, CFileReceiver::kMaxLocalName + 4); break;
        case 2: length = in.ConsumeIntegralInRange<size_t>(FILEMP_MAX_NAME - 8, FILEMP_MAX_NAME + 8); break;
        default: length = in.ConsumeIntegralInRange<size_t>(0, FILEMP_MAX_NAME + 8); break;
        }
        std::string name = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 8));
        const std::string piece = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 16));
        while (!piece.empty() && name.size() < length)
            name += piece;
        name.resize(std::min(name.size(), length));
        name += in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 48));
        if (in.ConsumeBool())
            std::replace(name.begin(), name.end(), '\0', 'n');
        std::vector<uint8_t> grant;
        Put16(grant, FILEMSG_RECV_REP);
        // Mostly a grant of the sub-file asked for (the first), sometimes anything.
        Put16(grant, in.ConsumeIntegralInRange(0, 7) != 0 ? 0 : in.ConsumeIntegral<uint16_t>());
        Put16(grant, in.ConsumeIntegralInRange(0, 7) != 0 ? 0 : in.ConsumeIntegralInRange<uint16_t>(0, 4));
        Put32(grant, static_cast<uint32_t>(g + 1)); // channel id
        Put32(grant, in.ConsumeIntegral<uint32_t>());
        Put32(grant, in.ConsumeIntegralInRange<uint32_t>(1, kMaxSize));
        grant.push_back(in.ConsumeIntegral<uint8_t>());
        grant.push_back(in.ConsumeIntegral<uint8_t>());
        Put16(grant, static_cast<uint16_t>(name.size() + 1));
        grant.insert(grant.end(), name.begin(), name.end());
        grant.push_back(0);
        receiver.Message(grant, 0);
        receiver.CheckNames();
    }

    // Data into the channel a grant opened, at offsets near where it stands or anywhere.
    const CFileChannel* channel = receiver.OpenChannel();
    if (!channel)
    {
        receiver.Stop();
        FUZZ_CHECK(Taken(*meeting) <= receiver.MostWritten(limit));
        return;
    }
    const uint32_t channelID = channel->GetChannelID();
    const uint16_t channelSession = channel->GetSessionID();
    receiver.SessionCreated(channelSession);
    const int chunks = 1 + in.ConsumeIntegralInRange(0, 7);
    for (int c = 0; c < chunks && receiver.OpenChannel(); ++c)
    {
        const size_t length = std::min(in.ConsumeIntegralInRange<size_t>(0, 4096), pool.size() - poolAt);
        const uint32_t at = receiver.OpenChannel()->GetOffset();
        uint32_t offset = at;
        switch (in.ConsumeIntegralInRange(0, 2))
        {
        case 0: break;
        case 1: offset = at + in.ConsumeIntegralInRange<uint32_t>(0, 8192) - 4096; break;
        default: offset = in.ConsumeIntegral<uint32_t>(); break;
        }
        const std::vector<uint8_t> data(pool.begin() + static_cast<std::ptrdiff_t>(poolAt),
                                        pool.begin() + static_cast<std::ptrdiff_t>(poolAt + length));
        poolAt += length;
        std::vector<uint8_t> message;
        Put16(message, FILEMSG_FILE_DATA);
        Put32(message, channelID);
        Put32(message, offset);
        Put32(message, static_cast<uint32_t>(data.size()));
        message.insert(message.end(), data.begin(), data.end());
        receiver.Message(message, channelSession);
        receiver.CheckChannels();
    }
    if (receiver.OpenChannel())
    {
        switch (in.ConsumeIntegralInRange(0, 2))
        {
        case 0: receiver.Finish(channelID); break;
        case 1: receiver.Break(channelID); break;
        default: break;
        }
    }
    receiver.Stop();
    FUZZ_CHECK(Taken(*meeting) <= receiver.MostWritten(limit));
    FUZZ_CHECK(Taken(*meeting) <= meeting->Limit());
    // The download folder and the staging folders below the temporary one, nothing beside.
    if (DIR* dir = opendir(run.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            FUZZ_CHECK(name == "." || name == ".." || name == "dl" || name == "tmp");
        }
        closedir(dir);
    }
}

void UnpackOneFile(FuzzedDataProvider& in, const std::string& folder)
{
    const std::string target = folder + "target";
    const std::string staging = folder + "staging";
    const std::vector<uint8_t> packed = in.ConsumeRemainingBytes<uint8_t>();
    FILE* out = std::fopen(target.c_str(), "wb");
    FUZZ_CHECK(out != nullptr);
    if (!packed.empty())
        std::fwrite(packed.data(), 1, packed.size(), out);
    std::fclose(out);
    const bool unpacked = CFileDecryptThread::DecryptFileEx(staging.c_str(), target.c_str(), kUnpackBound);
    struct stat st{};
    const bool present = stat(target.c_str(), &st) == 0;
    FUZZ_CHECK(unpacked ? present && static_cast<uint64_t>(st.st_size) <= kUnpackBound : !present);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string run = Root() + "/run/";
    FuzzedDataProvider in(data, size);
    FrameCreateDirectory(run.c_str());
    if (in.ConsumeBool())
        ReceiveOneDownload(in, run);
    else
        UnpackOneFile(in, run);
    // Nothing may have been written beside the run's folder either.
    FrameDeleteDirectory(run.c_str());
    FUZZ_CHECK(rmdir(Root().c_str()) == 0 && mkdir(Root().c_str(), 0700) == 0);
    return 0;
}
