// Seeds of both ends of the file conversations. The client's own writers (recorded by the
// tests' session managers) make what the file-transfer and file-list clients send; the file
// test server's builders make the transfer server's replies, and the test servers' command
// builder the file-list server's replies with the values the client's reader looks for.
#include "FuzzFrames.h"
#include "RecordingSessionManager.h"
#include "SeedCorpus.h"
#include "confproto/FakeSessionManager.h"

#include "filemanager/FileMgrMsgProcessor.h"
#include "filemp/FileMsgProcessor.h"
#include "testbed/conf/ConfWire.h"
#include "testbed/file/FileServerWire.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

using fuzzseed::Bytes;
using fuzzseed::SeedCorpus;
using testbed::conf::Command;

namespace {

constexpr const char* kGuidText = "{0123abcd-4567-89ef-fedc-ba9876543210}";
const GUID kGuid = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};

// What the file-transfer client sends: an upload's login, sub-file requests, channel starts and
// data, and a download's login and requests.
std::vector<Bytes> TransferClient()
{
    RecordingSessionManager sessions;
    CFileMsgProcessor writer;
    writer.Init(&sessions, nullptr, nullptr);
    writer.WriteSendLoginReq(100, 77, &kGuid, 3000, 2, "report.pdf", 1);
    FILEMP_SUBFILE sub{};
    sub.dwIndex = 0;
    sub.dwSize = 2000;
    sub.bMainName = 1;
    std::strcpy(sub.szName, "report.pdf");
    writer.WriteSendReq(sub, 1);
    sub.dwIndex = 1;
    sub.bCompressed = 1;
    std::strcpy(sub.szName, "images/page 1.png");
    writer.WriteSendReq(sub, 1);
    writer.WriteSendStart(0x100, 1, 0x55, 1);
    const Bytes data(300, 0x42);
    writer.WriteFileData(0x100, 0, data.data(), static_cast<uint32_t>(data.size()), 1);
    writer.WriteFileData(0x100, 300, data.data(), 20, 1);
    writer.WriteSendOK(0x100, 1);
    writer.WriteRecvLoginReq(100, 77, &kGuid, 1);
    writer.WriteRecvReq(1, 1);
    writer.WriteRecvStart(0x101, 0, 0x56, 1);
    writer.WriteFileSeek(0x101, 4096, 1);
    writer.WriteRecvOK(0x101, 1);
    writer.WriteBye(1);
    return sessions.sent[1];
}

// What the transfer server answers, as the file test server writes it.
std::vector<Bytes> TransferServer()
{
    using namespace testbed::file;
    SubFileGrant grant;
    grant.index = 1;
    grant.channelID = 0x101;
    grant.tag = 0x56;
    grant.size = 1000;
    grant.compressed = 1;
    grant.name = "images/page 1.png";
    const Bytes data(200, 0x24);
    return {LoginReply(0, "http://127.0.0.1/files/1"), LoginReply(3, ""),
            SubFileReply(0, 0, 0x100, 0x55), SeekMessage(0x100, 1000), RecvOKMessage(0x100),
            DownloadLoginReply(0, 3000, 2, "http://127.0.0.1/files/1"), DownloadSubFileReply(0, grant),
            FileDataMessage(0x101, 0, data.data(), static_cast<uint32_t>(data.size())), SendOKMessage(0x101),
            ByeMessage()};
}

// What the file-list client sends, as payloads.
std::vector<Bytes> FileListClient()
{
    conftest::FakeSessionManager sessions;
    CFileMgrMsgProcessor writer;
    writer.Bind(&sessions, nullptr);
    WFILELISTITEM item{};
    item.guidFile = kGuid;
    std::wcscpy(item.szDisplayName, L"Report");
    std::wcscpy(item.szFileName, L"report.pdf");
    std::wcscpy(item.szExtName, L"pdf");
    item.dwFileSize = 3000;
    item.wFileType = 1;
    writer.WriteLoginReq("room-node-1", 31, 101, 0, "user-node-1", L"alice", "secret", "", 1);
    writer.WriteSendFileReq(&kGuid, L"pdf", 3000, 1, 1, "png", 96, 1);
    writer.WriteAddFileReq(&item, 1);
    writer.WriteAddDirReq(&item, 1);
    writer.WriteRenameReq(&kGuid, L"Renamed", 1);
    writer.WriteMoveFileReq(&kGuid, &kGuid, 1);
    writer.WriteRecvFileReq(&kGuid, 77, 9, "TCP:127.0.0.1:2;", 1);
    writer.WriteRefreshReq(1);
    writer.WriteDeleteFileReq(&kGuid, 1);
    writer.WriteCancelFileReq(&kGuid, 1);
    writer.WriteLogoutReq(1);
    std::vector<Bytes> payloads;
    for (const conftest::SentPayload& sent : sessions.Sent())
        payloads.push_back(sent.bytes);
    return payloads;
}

void AddFileRecord(Command& command, const char* name)
{
    tinyxml2::XMLElement* record = command.Group(name);
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"Guid", kGuidText}, {"GuidParent", "{00000000-0000-0000-0000-000000000000}"},
             {"FileDisplayName", "Report"}, {"FileName", "report.pdf"}, {"FileExName", "pdf"}, {"FileSize", "3000"},
             {"CheckCode", "77"}, {"CreatorID", "100"}, {"FileType", "1"}, {"FileWidth", "800"},
             {"FileHeight", "600"}, {"SubFileCount", "2"}, {"FileUrl", "http://127.0.0.1/files/1"},
             {"ServerAppID", "9"}, {"ServerAddrLink", "TCP:127.0.0.1:2;"}})
        Command::AddTo(record, key, value);
}

// What the file-list server answers, with the values of each reply.
std::vector<std::string> FileListServer()
{
    std::vector<std::string> texts;
    {
        Command c(8800);
        c.Add("Result", 0).Add("UserID", 100).Add("Right", 1).Add("EnableSaveFile", 1);
        texts.push_back(c.Text());
    }
    for (uint16_t id : {8802, 8813})
    {
        Command c(id);
        c.Add("Guid", kGuidText).Add("Result", 0).Add("CheckCode", 77).Add("SrvAppID", 9);
        c.Add("SrvAddrLink", "TCP:127.0.0.1:2;");
        texts.push_back(c.Text());
    }
    for (uint16_t id : {8803, 8805, 8806, 8807, 8809, 8810})
    {
        Command c(id);
        c.Add("Guid", kGuidText).Add("Result", 0);
        texts.push_back(c.Text());
    }
    for (auto [id, record] : {std::pair<uint16_t, const char*>{8804, "File"}, {8808, "FileDir"}})
    {
        Command c(id);
        AddFileRecord(c, record);
        AddFileRecord(c, record);
        texts.push_back(c.Text());
    }
    {
        Command c(8811);
        c.Add("Guid", kGuidText).Add("FileDisplayName", "Renamed").Add("Result", 0);
        texts.push_back(c.Text());
    }
    {
        Command c(8812);
        c.Add("Guid", kGuidText).Add("ParentGuid", kGuidText).Add("Result", 0);
        texts.push_back(c.Text());
    }
    for (int status : {1, 2})
    {
        Command c(8815);
        c.Add("Guid", kGuidText).Add("ConvertStatus", status).Add("QueueFiles", 3).Add("RemainTime", 20);
        c.Add("FileExName", "png").Add("FileUrl", "http://127.0.0.1/files/2").Add("ServerAddrLink", "TCP:127.0.0.1:2;");
        texts.push_back(c.Text());
    }
    return texts;
}

} // namespace

int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    for (const Bytes& message : TransferClient())
        corpus.Add("fuzz_file_server_wire", message);
    for (const Bytes& message : TransferServer())
        corpus.Add("fuzz_file_msg", message);
    // The file-list server reads its requests with the conference command reader.
    for (const Bytes& payload : FileListClient())
        corpus.Add("fuzz_room_request", payload);
    // Byte 0 of the file manager's target: even for the rest as a plain payload, odd for it
    // compressed.
    const std::vector<std::string> replies = FileListServer();
    for (size_t i = 0; i < replies.size(); ++i)
    {
        Bytes input = {static_cast<uint8_t>(i % 2)};
        input.insert(input.end(), replies[i].begin(), replies[i].end());
        corpus.Add("fuzz_file_mgr_msg", input);
    }
    // The file manager's list target: byte 0 the items started (upload and download), then
    // events, each led by its kind (0 a reply as a plain payload, 1 the session opened, 4 a
    // transfer event). One conversation with every reply, and one per reply after the login.
    const auto reply = [](Bytes& input, const std::string& text) {
        Bytes frame = {0, 0};
        frame.insert(frame.end(), text.begin(), text.end());
        AppendFrame<2>(input, frame);
    };
    const auto loggedIn = [&] {
        Bytes input = {3};
        AppendFrame<2>(input, Bytes{1});
        reply(input, replies[0]);
        return input;
    };
    Bytes conversation = loggedIn();
    for (size_t i = 1; i < replies.size(); ++i)
        reply(conversation, replies[i]);
    for (uint8_t event : {1, 2, 3})
        AppendFrame<2>(conversation, Bytes{4, event, 0});
    AppendFrame<2>(conversation, Bytes{2});
    corpus.Add("fuzz_file_list", conversation);
    for (size_t i = 1; i < replies.size(); ++i)
    {
        Bytes input = loggedIn();
        reply(input, replies[i]);
        corpus.Add("fuzz_file_list", input);
    }
    return corpus.Write();
}
