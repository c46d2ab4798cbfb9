// The conversion side of the test file-list server: uploads announced for conversion are
// turned into page images once the transfer server holds them whole.
#include "testbed/filelist/FileListTestServer.h"

#include "testbed/file/FileTestServer.h"
#include "testbed/filelist/PagePng.h"
#include "wbase/WSysUtil.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace testbed::filelist {

// Hands over the transfer server without touching m_convert. Once it is set, Handle holds back a
// kRecvFile for an announced but unlisted file instead of answering at once.
void FileListTestServer::SetTransferServer(file::FileTestServer* transfer)
{
    std::lock_guard guard(m_stateMutex);
    m_transferServer = transfer;
}

// Sets the same pointer as SetTransferServer and ties m_convert to it, so null turns off both
// conversion and the holding back of downloads. Each later conversion makes this many pages,
// whatever the upload holds.
void FileListTestServer::EnableConversion(file::FileTestServer* transfer, uint16_t pages)
{
    std::lock_guard guard(m_stateMutex);
    m_transferServer = transfer;
    m_convert = transfer != nullptr;
    m_convertPages = pages;
}

// Tells Run whether to poll. Downloads held back count with or without conversion; uploads waiting
// in room.conversions count only while m_convert is set.
bool FileListTestServer::AwaitsTransfers()
{
    std::lock_guard guard(m_stateMutex);
    if (!m_transferServer)
        return false;
    if (!m_deferredDownloads.empty())
        return true;
    for (const auto& [name, room] : m_rooms)
        if (m_convert && !room.conversions.empty())
            return true;
    return false;
}

void FileListTestServer::AnswerDeferredDownloads()
{
    std::vector<DeferredDownload> waiting;
    {
        std::lock_guard guard(m_stateMutex);
        if (!m_transferServer)
            return;
        waiting.swap(m_deferredDownloads);
    }
    std::vector<DeferredDownload> still;
    for (DeferredDownload& d : waiting)
    {
        // The upload need only have begun on the transfer server, not be whole; until then the
        // request keeps waiting.
        if (!m_transferServer->Upload(d.guid))
        {
            still.push_back(std::move(d));
            continue;
        }
        conf::Command answer(8813);
        answer.Add("Guid", d.guid)
            .Add("Result", 0)
            .Add("CheckCode", static_cast<int64_t>(d.checkCode))
            .Add("SrvAppID", m_transferApp)
            .Add("SrvAddrLink", m_transferLink);
        Send(d.session, answer);
    }
    std::lock_guard guard(m_stateMutex);
    // Put back in front, so older requests keep their order and stay ahead of any queued since the
    // swap.
    m_deferredDownloads.insert(m_deferredDownloads.begin(), std::make_move_iterator(still.begin()),
                               std::make_move_iterator(still.end()));
}

// Stores copies of one image as page1.png, page2.png and so on under a fresh GUID and makes them
// downloadable. Returns that GUID, or an empty string when a write or SeedDownload fails. It locks
// the state for the random numbers, so the caller must not hold that lock.
std::string FileListTestServer::MakePages(uint16_t pages)
{
    // Two braces, 32 hex digits and four dashes make 38 characters, so 40 leaves room for the
    // ending zero.
    char guid[40];
    {
        std::lock_guard guard(m_stateMutex);
        const auto next = [&](uint32_t mask) { return static_cast<unsigned>(m_random() & mask); };
        std::snprintf(guid, sizeof(guid), "{%08x-%04x-%04x-%04x-%08x%04x}", next(~0u), next(0xFFFF), next(0xFFFF),
                      next(0xFFFF), next(~0u), next(0xFFFF));
    }
    std::vector<file::SeedSubFile> seeds;
    for (uint16_t i = 1; i <= pages; ++i)
    {
        file::SeedSubFile seed;
        seed.name = "page" + std::to_string(i) + ".png";
        const std::string path = m_transferServer->StoredPath(guid, seed.name);
        FrameCreateDirectory(path.substr(0, path.rfind('/')).c_str());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(kPagePng.data()), static_cast<std::streamsize>(kPagePng.size()));
        if (!out)
            return {};
        seeds.push_back(seed);
    }
    return m_transferServer->SeedDownload(guid, seeds) ? std::string(guid) : std::string();
}

// Copies the waiting conversions under the lock, then asks the transfer server about each without
// it, as MakePages and Send lock the state themselves. An upload that is not whole stays in
// room.conversions for the next pass.
void FileListTestServer::ConvertArrivedUploads()
{
    struct Awaited
    {
        std::string room;
        std::string guid;
        uint16_t session;
    };
    std::vector<Awaited> awaited;
    uint16_t pages = 0;
    {
        std::lock_guard guard(m_stateMutex);
        if (!m_transferServer || !m_convert)
            return;
        pages = m_convertPages;
        for (const auto& [roomName, room] : m_rooms)
            for (const auto& [guid, pending] : room.conversions)
                awaited.push_back({roomName, guid, pending.session});
    }
    for (const Awaited& a : awaited)
    {
        const std::optional<file::StoredUpload> upload = m_transferServer->Upload(a.guid);
        // Each announced sub-file needs an entry: with a count of 3 and two entries, the upload is
        // not whole even if both are complete.
        if (!upload || upload->count == 0 || upload->subFiles.size() != upload->count)
            continue;
        bool whole = true;
        for (const auto& [index, sub] : upload->subFiles)
            whole = whole && sub.complete;
        if (!whole)
            continue;

        Converted converted;
        converted.guid = MakePages(pages);
        converted.pages = pages;
        {
            std::lock_guard guard(m_stateMutex);
            // The erase below runs before the test for an empty GUID, so failed page making also
            // ends the wait and is not repeated.
            Room& room = m_rooms[a.room];
            // Cancelled meanwhile: the pages are made, but nobody hears of them.
            if (room.conversions.erase(a.guid) == 0 || converted.guid.empty())
                continue;
            // Setting the lowest bit keeps the code from being zero: a drawn 6 becomes 7, a drawn
            // 0 becomes 1.
            converted.checkCode = m_random() | 1;
            room.converted[a.guid] = converted;
            ++m_counters.conversions;
        }
        conf::Command progress(8815);
        progress.Add("Guid", a.guid).Add("ConvertStatus", 1).Add("RemainTime", 1).Add("QueueFiles", 0);
        conf::Command done(8815);
        done.Add("Guid", a.guid)
            .Add("ConvertStatus", 2)
            .Add("SubFileCount", pages)
            .Add("FileWidth", kPagePngWidth)
            .Add("FileHeight", kPagePngHeight)
            .Add("CheckCode", static_cast<int64_t>(converted.checkCode))
            .Add("ServerAppID", m_transferApp)
            .Add("ServerAddrLink", m_transferLink)
            .Add("FileUrl", m_transferLink)
            .Add("FileExName", "png");
        Send(a.session, progress);
        Send(a.session, done);
    }
}

// Builds the list record from the uploader's kAddFile. Handle calls this with the state lock held,
// so it must not lock again.
FileListTestServer::Entry FileListTestServer::ConvertedEntry(const conf::ReceivedCommand& command,
                                                             const Converted& converted)
{
    Entry entry;
    entry.parent = command.Value("GuidParent").value_or("");
    entry.name = command.Value("FileDisplayName").value_or("");
    entry.checkCode = converted.checkCode;
    entry.values = {};
    for (tinyxml2::XMLElement* child = command.cmd->FirstChildElement(); child; child = child->NextSiblingElement())
        if (const char* val = child->Attribute("val"))
            entry.values.emplace_back(child->Name(), val);
    // The server knows the converted file better than the uploader's record does.
    const std::pair<std::string, std::string> own[] = {
        {"Guid", converted.guid},
        {"SubFileCount", std::to_string(converted.pages)},
        {"FileWidth", std::to_string(kPagePngWidth)},
        {"FileHeight", std::to_string(kPagePngHeight)},
        {"CheckCode", std::to_string(converted.checkCode)},
        {"ServerAppID", std::to_string(m_transferApp)},
        {"ServerAddrLink", m_transferLink},
    };
    // A value the uploader sent is overwritten in place and a missing one appended. After a
    // conversion to three pages, a sent SubFileCount of 1 becomes 3.
    for (const auto& [name, value] : own)
    {
        bool found = false;
        for (auto& [n, v] : entry.values)
            if (n == name)
            {
                v = value;
                found = true;
            }
        if (!found)
            entry.values.emplace_back(name, value);
    }
    return entry;
}

} // namespace testbed::filelist
