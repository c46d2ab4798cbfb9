// The board the document fuzz targets apply their input to: a container whose neighbours are
// the tests' stand-ins, already holding one board with pages and an object, so that inserts,
// modifications and deletions from the input meet real items.
#pragma once

#include "WBStandIns.h"

#include "multiwhiteboard/docmsg/XMLDocMsgParser.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include <memory>
#include <vector>

namespace wbfuzz {

inline constexpr const char* kSeedBoard =
    "<WBItem ID=\"5\" Name=\"five\"><FileList/><Tool Sel=\"1\" Zoom=\"1\"/><Doc Count=\"3\" Width=\"9\" Height=\"9\">"
    "<Page Id=\"1\"><Obj ID=\"7\" Type=\"9\" X=\"1\" Y=\"1\"/></Page></Doc></WBItem>";

// Notify: the stand-in that hears the board's changes (recording or quiet).
template <class Notify>
struct SeededBoard
{
    SeededBoard()
    {
        multiwhiteboard::XMLDocMsgParser seed;
        seed.SetContainer(&container);
        seed.InsertWBFileNode(2, 0, nullptr, nullptr, kSeedBoard);
    }

    std::vector<wbtest::WrittenMsg> sent;
    multiwhiteboard::XMLDocMsgProcessor processor{std::make_unique<wbtest::RecordingWriter>(&sent)};
    Notify notify;
    wbtest::RecordingFileManager files;
    wbtest::MapContainer container{&processor, &files, &notify};
};

} // namespace wbfuzz
