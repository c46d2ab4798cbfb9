// Seeds of both ends of the whiteboard conversation, made with the whiteboard's own writers: an
// object of every kind in its XML form, a board document holding them, the message bodies a
// client sends (login, insert, modify, delete, clear) packed as the session carries them, and
// what the room server sends back (the login reply, the document in fragments, the changes of
// other users, which it relays unchanged), and runs of the core target: those messages as session
// events, with the file server's answers and transfer events for a document of the room's list.
#include "FuzzFrames.h"
#include "SeedCorpus.h"
#include "WBGraphicsKinds.h"

#include "confproto/ConfMsgCodec.h"
#include "multiwhiteboard/graphics/WBGraphics.h"
#include "multiwhiteboard/graphics/WBGraphicsXml.h"
#include "multiwhiteboard/docmsg/XMLDocMsgBody.h"
#include "multiwhiteboard/docmsg/XMLDocMsgDefs.h"

#include <tinyxml2.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using fuzzseed::Bytes;
using fuzzseed::BytesOf;
using fuzzseed::SeedCorpus;
using namespace multiwhiteboard;

namespace {

constexpr const char* kPagePath = "WBItem ID=5/Doc/Page Id=1";

std::unique_ptr<WBGraphicsObj> Object(int32_t type)
{
    std::unique_ptr<WBGraphicsObj> obj = fuzzwb::MakeGraphicsObj(type);
    if (!obj)
        return obj;
    obj->m_id = 100 + static_cast<uint32_t>(type);
    if (auto* points = dynamic_cast<WBPointGraphics*>(obj.get()))
        points->m_point = {{10, 10}, {40, 25}, {70, 60}};
    if (auto* text = dynamic_cast<WBTextGraphics*>(obj.get()))
        text->m_text = "Agenda <draft> & notes";
    if (auto* picture = dynamic_cast<WBPictureGraphics*>(obj.get()))
    {
        picture->m_file_name = "photo.png";
        picture->m_file_stream_length = 1024;
    }
    return obj;
}

// The compact XML of every kind of object.
std::vector<std::string> ObjectXml()
{
    std::vector<std::string> texts;
    for (int32_t type = WBGT_BEELINE; type <= WBGT_PLANE; ++type)
    {
        const auto obj = Object(type);
        if (!obj)
            continue;
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* element = doc.NewElement("Obj");
        doc.InsertEndChild(element);
        WriteWBGraphicsObj(obj.get(), element);
        tinyxml2::XMLPrinter printer(nullptr, true);
        doc.Print(&printer);
        texts.emplace_back(printer.CStr());
    }
    return texts;
}

std::string Board(const std::vector<std::string>& objects)
{
    std::string board = "<WBItem ID=\"5\" Name=\"five\"><FileList/><Tool Sel=\"1\" Zoom=\"1\"/>"
                        "<Doc Count=\"2\" Width=\"800\" Height=\"600\"><Page Id=\"1\">";
    for (const std::string& obj : objects)
        board += obj;
    return board + "</Page><Page Id=\"2\"/></Doc></WBItem>";
}

Bytes InsertBody(const char* path, const std::string& xml)
{
    Bytes body(static_cast<size_t>(InsertBodyLength(path, nullptr, xml.c_str())));
    body.resize(WriteInsertBody(body.data(), 2, 0, path, nullptr, xml.c_str()));
    return body;
}

Bytes ModifyBody(const char* path, const std::string& xml)
{
    Bytes body(static_cast<size_t>(ModifyBodyLength(path, xml.c_str())));
    body.resize(WriteModifyBody(body.data(), path, xml.c_str()));
    return body;
}

Bytes DeleteBody(const char* path)
{
    Bytes body(static_cast<size_t>(DeleteBodyLength(path)));
    body.resize(WriteDeleteBody(body.data(), path));
    return body;
}

Bytes LittleEndian(uint32_t value, int bytes)
{
    Bytes out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

// The document in fragments of at most size bytes: type, whole length, continuation flag,
// fragment length, the bytes.
std::vector<Bytes> Fragments(const std::string& document, uint32_t size)
{
    std::vector<Bytes> fragments;
    for (uint32_t offset = 0; offset < document.size(); offset += size)
    {
        const uint32_t length = std::min<uint32_t>(size, static_cast<uint32_t>(document.size()) - offset);
        Bytes body = LittleEndian(WBMSG_DOC_FRAGMENT, 2);
        for (const Bytes& field : {LittleEndian(static_cast<uint32_t>(document.size()), 4),
                                   LittleEndian(offset == 0 ? 0 : 1, 2), LittleEndian(length, 2)})
            body.insert(body.end(), field.begin(), field.end());
        body.insert(body.end(), document.begin() + offset, document.begin() + offset + length);
        fragments.push_back(body);
    }
    return fragments;
}

// A body as the session carries it: the conference codec's flag byte, compressed when large.
Bytes Packed(const Bytes& body)
{
    static ConfMsgCodec codec;
    const uint8_t* packed = nullptr;
    uint32_t length = 0;
    if (!codec.PackMsg(reinterpret_cast<const char*>(body.data()), static_cast<uint32_t>(body.size()), &packed, &length))
        return {};
    return Bytes(packed, packed + length);
}

} // namespace

int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    const std::vector<std::string> objects = ObjectXml();
    const std::string board = Board(objects);
    for (const std::string& obj : objects)
        corpus.Add("fuzz_read_graphics_obj", obj);

    // The parser target: byte 0 picks the operation (0 insert at the path, 1 modify, 2 delete,
    // 3 a whole document, 4 insert on the page), then the path, a NUL and the XML.
    const auto parserInput = [](uint8_t operation, const std::string& path, const std::string& xml) {
        Bytes input = {operation};
        input.insert(input.end(), path.begin(), path.end());
        input.push_back(0);
        input.insert(input.end(), xml.begin(), xml.end());
        return input;
    };
    corpus.Add("fuzz_doc_parser", parserInput(0, "", board));
    corpus.Add("fuzz_doc_parser", parserInput(0, kPagePath, objects[0]));
    corpus.Add("fuzz_doc_parser", parserInput(1, std::string(kPagePath) + "/Obj ID=107", objects[6]));
    corpus.Add("fuzz_doc_parser", parserInput(2, std::string(kPagePath) + "/Obj ID=7", ""));
    corpus.Add("fuzz_doc_parser", BytesOf(std::string(1, '\3') + "<WBDoc>" + board + "<WBSel ID=\"5\"/></WBDoc>"));
    for (const std::string& obj : objects)
        corpus.Add("fuzz_doc_parser", BytesOf(std::string(1, '\4') + obj));

    // What the client sends, and what the server sends back.
    GUID room{};
    room.Data1 = 0x1234;
    const std::vector<Bytes> sent = {
        BuildLoginBody(100, 0, room), BuildBareBody(WBMSG_GETDOC_REQ),
        InsertBody(nullptr, board), InsertBody(kPagePath, objects[2]),
        ModifyBody((std::string(kPagePath) + "/Obj ID=107").c_str(), objects[7]),
        DeleteBody((std::string(kPagePath) + "/Obj ID=103").c_str()), BuildBareBody(WBMSG_CLEARDOC),
        BuildBareBody(WBMSG_BYE)};
    Bytes toServer;
    for (const Bytes& body : sent)
        AppendFrame<2>(toServer, Packed(body));
    corpus.Add("fuzz_wb_server", toServer);

    Bytes loginReply = LittleEndian(WBMSG_LOGIN_REP, 2);
    for (uint8_t b : {0, 0, 0, 0})
        loginReply.push_back(b);
    for (uint32_t fragmentSize : {64u, 100000u})
    {
        Bytes toClient;
        AppendFrame<2>(toClient, Packed(loginReply));
        for (const Bytes& fragment : Fragments("<WBDoc>" + board + "</WBDoc>", fragmentSize))
            AppendFrame<2>(toClient, Packed(fragment));
        for (size_t i = 3; i < sent.size() - 1; ++i)
            AppendFrame<2>(toClient, Packed(sent[i]));
        corpus.Add("fuzz_doc_decoder", toClient);
        corpus.Add("fuzz_msg_handler", toClient);
    }

    // The core target: the session opens, the room's messages arrive as session data, and the
    // room's file list and file server take the board's document through its transfer.
    const auto step = [](Bytes* input, std::initializer_list<uint8_t> head, const Bytes& block) {
        input->insert(input->end(), head.begin(), head.end());
        const Bytes length = LittleEndian(static_cast<uint32_t>(block.size()), 2);
        input->insert(input->end(), length.begin(), length.end());
        input->insert(input->end(), block.begin(), block.end());
    };
    Bytes session;
    step(&session, {0, 0, 1}, {});
    step(&session, {0, 3, 1}, Packed(loginReply));
    for (const Bytes& fragment : Fragments("<WBDoc>" + board + "</WBDoc>", 256))
        step(&session, {0, 3, 1}, Packed(fragment));
    for (size_t i = 3; i < sent.size() - 1; ++i)
        step(&session, {0, 3, 1}, Packed(sent[i]));
    // Data of another session, a send window that opens, and the session's end.
    step(&session, {0, 3, 0}, Packed(sent[3]));
    step(&session, {0, 4, 1}, {});
    step(&session, {0, 2, 1}, {});
    corpus.Add("fuzz_wb_core", session);

    Bytes document;
    step(&document, {0, 0, 1}, {});
    step(&document, {0, 3, 1}, Packed(loginReply));
    // The file server's answers: 3 sub-files, 40 of 100 bytes, its check code, application and
    // address; then a document of the list with 3 pages of 640 x 480, named "Slides".
    step(&document, {2, 3, 0, 100, 0, 0, 0, 40, 0, 0, 0, 0xDE, 0xC0, 0, 0, 9, 0}, BytesOf("tcp://files.example:8000"));
    Bytes name;
    for (char c : std::string("Slides"))
        name.insert(name.end(), {static_cast<uint8_t>(c), 0});
    step(&document, {3, 3, 0, 0x80, 2, 0xE0, 1, 0, 0x10, 0, 0, 7}, name);
    // Each kind of transfer event for the first transfers, then a close of every board.
    for (uint8_t event = 0; event < 6; ++event)
        for (uint8_t transfer = 0; transfer < 2; ++transfer)
            document.insert(document.end(), {1, event, transfer, static_cast<uint8_t>(event % 3), 0});
    document.insert(document.end(), {4, 0xFF});
    corpus.Add("fuzz_wb_core", document);
    return corpus.Write();
}
