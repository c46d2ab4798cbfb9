// Receiving the room's whole tree: ParseDoc of 20 boards of 20 pages with 50 objects each,
// against a bare TinyXML-2 parse of the same text (the floor any reader of it pays).
#include "WBStandIns.h"

#include "multiwhiteboard/docmsg/XMLDocMsgParser.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// Builds one XML text of 20 x 20 x 50 = 20000 objects and times two parsers on the same bytes. The
// text comes from the program's own writing side: a processor reports each board as opened, a
// recording writer keeps the message, and the messages are joined under one root. TreeText caches
// the result, and both benchmarks fetch it before their loops, so building it is not timed.
constexpr int kBoards = 20;
constexpr int kPages = 20;
constexpr int kObjects = 50;

// Objects of the common kinds in turn: lines and pencil strokes, shapes, text.
WBGraphicsObj* MakeObject(int n)
{
    static const int32_t kinds[] = {WBGT_BEELINE, WBGT_PENCIL, WBGT_RECT, WBGT_ELLIPSE, WBGT_TEXT, WBGT_ARROW};
    WBGraphicsObj* obj = CreateWBGraphicsObj(kinds[n % 6]);
    // Text is tested first so that it gets its string and the larger rectangle whatever other base
    // it has. For n = 4 the kind is WBGT_TEXT, the string "note 4" and the rectangle 4, 4, 104,
    // 44.
    if (auto* text = dynamic_cast<WBTextGraphics*>(obj))
    {
        text->m_text = "note " + std::to_string(n);
        SetRectPoints(text, {n, n, n + 100, n + 40});
    }
    else if (auto* plane = dynamic_cast<WBPlaneGraphics*>(obj))
        SetRectPoints(plane, {n, n, n + 60, n + 30});
    else if (auto* line = dynamic_cast<WBPointGraphics*>(obj))
        for (int i = 0; i < 8; ++i)
            line->m_point.push_back({n + i, n - i});
    // The raw pointer passes to the caller, which stores it in a page's object list.
    return obj;
}

const std::string& TreeText()
{
    static const std::string text = [] {
        std::vector<WrittenMsg> sent;
        XMLDocMsgProcessor processor{std::make_unique<RecordingWriter>(&sent)};
        std::string tree = "<WBDoc>";
        for (int b = 1; b <= kBoards; ++b)
        {
            WBData data;
            data.m_status.m_name = "board " + std::to_string(b);
            data.m_document.m_page_count = kPages;
            AppendWBPages(&data.m_document, kPages);
            for (WBPageData* page : data.m_document.m_page_vector)
                for (int o = 0; o < kObjects; ++o)
                    page->m_graphicsobj_list.push_back(MakeObject(o));
            processor.OnDocOpened(static_cast<uint32_t>(b), 1, &data);
            // Relies on OnDocOpened having recorded the board's message by the time it returns;
            // only the last recorded message is taken.
            tree += sent.back().xml;
        }
        return tree + "<WBSel Sel=\"1\"/></WBDoc>";
    }();
    return text;
}

void BM_ParseDoc(benchmark::State& state)
{
    const std::string& text = TreeText();
    for (auto _ : state)
    {
        // Everything is rebuilt in each iteration so that a parse starts with an empty container;
        // this set-up and the teardown are part of the measured time. The container comes after
        // the objects it points to, and the parser after the container, so each is destroyed
        // before what it refers to.
        std::vector<WrittenMsg> sent;
        XMLDocMsgProcessor processor{std::make_unique<RecordingWriter>(&sent)};
        QuietNotify notify;
        RecordingFileManager files;
        MapContainer container{&processor, &files, &notify};
        XMLDocMsgParser parser;
        parser.SetContainer(&container);
        parser.ParseDoc(text.data(), static_cast<uint32_t>(text.size()));
        benchmark::DoNotOptimize(container.boards.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseDoc)->Unit(benchmark::kMillisecond);

void BM_TinyXml2Parse(benchmark::State& state)
{
    const std::string& text = TreeText();
    for (auto _ : state)
    {
        // A new document per iteration, so allocating and freeing the node tree is timed here too.
        tinyxml2::XMLDocument doc;
        doc.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(doc.RootElement());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TinyXml2Parse)->Unit(benchmark::kMillisecond);

} // namespace
