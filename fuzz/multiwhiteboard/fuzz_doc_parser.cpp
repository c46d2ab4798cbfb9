// The room's document messages with arbitrary paths and XML, applied to a board that already
// holds pages and objects: the first byte picks the message, the path and the XML follow,
// separated by a NUL. Nothing may crash, leak or read outside the input.
#include "SeededBoard.h"

#include "multiwhiteboard/docmsg/XMLDocMsgParser.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using namespace multiwhiteboard;
using namespace wbtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = input.find('\0');
    const std::string path = input.substr(0, split);
    const std::string xml = split == std::string::npos ? std::string() : input.substr(split + 1);

    wbfuzz::SeededBoard<RecordingNotify> board;
    XMLDocMsgParser parser;
    parser.SetContainer(&board.container);

    switch (data[0] % 5)
    {
    case 0: parser.InsertWBFileNode(2, 0, path.empty() ? nullptr : path.c_str(), nullptr, xml.c_str()); break;
    case 1: parser.ModifyNode(path.c_str(), xml.c_str()); break;
    case 2: parser.DeleteNode(path.c_str()); break;
    case 3: parser.ParseDoc(input.data(), static_cast<uint32_t>(input.size())); break;
    default: parser.InsertWBFileNode(2, 0, "WBItem ID=5/Doc/Page Id=1", nullptr, input.c_str()); break;
    }
    // Whatever was applied must still be writable.
    for (auto& [id, wb] : board.container.boards)
        board.processor.OnDocOpened(id, 1, wb->GetWBData());
    return 0;
}
