/*
 * Builds inputs for the board drawing target as byte runs of framed messages and adds each to the
 * corpus. An object starts as a Look, becomes a graphics object of the asked kind, and is turned
 * into XML by the whiteboard's own writer, so it has the form that writer produces. The XML, with
 * a path before it where the message kind needs one, is then framed with a kind byte and a length.
 * The target applies messages in order, so an object must be inserted before a message modifies or
 * deletes it.
 */
#include "BoardDrawSeeds.h"
#include "WBGraphicsKinds.h"

#include "multiwhiteboard/graphics/WBGraphics.h"
#include "multiwhiteboard/graphics/WBGraphicsXml.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using fuzzseed::Bytes;
using namespace multiwhiteboard;

namespace {

constexpr const char* kTarget = "fuzz_board_draw";
// Must name the board and page that the target seeds before each input, as the modify and delete
// paths below are built on it.
constexpr const char* kPage = "WBItem ID=5/Doc/Page Id=1";
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The values one object of each kind is written with.
struct Look
{
    std::vector<WBPoint> points = {{10, 10}, {120, 60}, {200, 150}};
    uint8_t width = 2;
    int32_t lineStyle = 0;
    int32_t fillMode = 1;
    // As in a Windows LOGFONT, a negative height asks for a character height and a positive one
    // for a cell height.
    int32_t fontHeight = -16;
    std::string text = "Agenda & notes";
};

// Gives null for a type the factory does not make. Every kind it does make has to derive from
// WBPointGraphics; the later casts may give null, which skips their fields.
std::unique_ptr<WBGraphicsObj> Object(int32_t type, uint32_t id, const Look& look)
{
    std::unique_ptr<WBGraphicsObj> obj = fuzzwb::MakeGraphicsObj(type);
    if (!obj)
        return obj;
    obj->m_id = id;
    auto* points = dynamic_cast<WBPointGraphics*>(obj.get());
    points->m_point = look.points;
    points->m_point_width = look.width;
    points->m_point_color = 0x2040C0;
    if (auto* line = dynamic_cast<WBLineGraphics*>(obj.get()))
        line->m_line_style = look.lineStyle;
    if (auto* plane = dynamic_cast<WBPlaneGraphics*>(obj.get()))
    {
        plane->m_fill_mode = look.fillMode;
        plane->m_brush_color = 0x80E0F0;
        // The plane kinds travel as their eight outline points, rebuilt from the first and last.
        const WBPoint a = look.points.front();
        const WBPoint b = look.points.back();
        // The default look gives the corners (10, 10) and (200, 150), and the middle point is
        // dropped. The look needs at least one point here.
        SetRectPoints(plane, {a.x, a.y, b.x, b.y});
    }
    if (auto* text = dynamic_cast<WBTextGraphics*>(obj.get()))
    {
        text->m_text = look.text;
        text->m_text_font.lfHeight = look.fontHeight;
    }
    if (auto* picture = dynamic_cast<WBPictureGraphics*>(obj.get()))
    {
        picture->m_file_guid.Data1 = 0x1234;
        picture->m_file_name = "photo.png";
        picture->m_file_stream_length = 1024;
    }
    return obj;
}

// Returns an empty string when the kind cannot be made or written, so a caller joining results
// simply adds nothing.
std::string Xml(int32_t type, uint32_t id, const Look& look = {})
{
    const auto obj = Object(type, id, look);
    if (!obj)
        return {};
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* element = doc.NewElement("Obj");
    doc.InsertEndChild(element);
    if (!WriteWBGraphicsObj(obj.get(), element))
        return {};
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return printer.CStr();
}

// One message of the target's input: its kind, its u16 length and its text.
void Message(Bytes* input, uint8_t kind, const std::string& text)
{
    // Text past 65535 bytes is cut, so the two length bytes always match what follows. A length of
    // 300 is written as 0x2C, 0x01.
    const size_t length = std::min<size_t>(text.size(), 0xFFFF);
    input->push_back(kind);
    input->push_back(static_cast<uint8_t>(length));
    input->push_back(static_cast<uint8_t>(length >> 8));
    input->insert(input->end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

std::string PathAndXml(const std::string& path, const std::string& xml)
{
    // The NUL is added as a counted string, since a "\0" literal would append nothing; the target
    // splits at the first NUL.
    return path + std::string(1, '\0') + xml;
}

} // namespace

void AddBoardDrawSeeds(fuzzseed::SeedCorpus& corpus)
{
    // Every kind on page 1 with ordinary values, in one message and one per message.
    std::string all;
    Bytes each;
    for (int32_t type = WBGT_BEELINE; type <= WBGT_PLANE; ++type)
    {
        const std::string xml = Xml(type, 100 + static_cast<uint32_t>(type));
        all += xml;
        Message(&each, 4, xml);
    }
    Bytes one;
    Message(&one, 4, all);
    corpus.Add(kTarget, one);
    corpus.Add(kTarget, each);

    // The extremes a peer may send, each kind with each.
    Look wide;
    wide.width = 255;
    wide.lineStyle = 4;
    Look far;
    // The span from kMin to kMax is 2^32 - 1, more than an int32_t width or height can hold.
    far.points = {{kMin, kMin}, {0, 0}, {kMax, kMax}};
    far.lineStyle = 1;
    Look dashedFar = far;
    dashedFar.width = 1;
    dashedFar.lineStyle = 3;
    Look tallText;
    // kMin has no positive counterpart in int32_t, which matters to code that negates a height.
    tallText.fontHeight = kMin;
    tallText.text = std::string(200, 'W');
    Look hugeText;
    hugeText.fontHeight = -1'000'000;
    hugeText.text = "big";
    Look tinyText;
    tinyText.fontHeight = kMax;
    Look markup;
    markup.text = "<b>bold</b> <img src=\"x\"/> &lt;";
    Look stroke;
    stroke.points.clear();
    // Points stay within the seeded board's 320 x 240: i = 9 gives (13, 237). The path repeats
    // after 960 points.
    for (int32_t i = 0; i < 2000; ++i)
        stroke.points.push_back({(i * 37) % 320, (i * 53) % 240});
    stroke.lineStyle = 2;
    for (const Look& look : {wide, far, dashedFar, tallText, hugeText, tinyText, markup, stroke})
    {
        Bytes input;
        for (int32_t type = WBGT_BEELINE; type <= WBGT_PLANE; ++type)
            Message(&input, 4, Xml(type, 200 + static_cast<uint32_t>(type), look));
        corpus.Add(kTarget, input);
    }

    // The board's view as the room changes it, then a modification and a deletion.
    Bytes changes;
    Message(&changes, 4, Xml(WBGT_RECT, 300) + Xml(WBGT_TEXT, 301, markup));
    Message(&changes, 1, PathAndXml("WBItem ID=5/Tool", "<Tool Sel=\"2\" Zoom=\"400\"/>"));
    Message(&changes, 1, PathAndXml("WBItem ID=5/Tool", "<Tool Sel=\"1\" Zoom=\"1\"/>"));
    Message(&changes, 1, PathAndXml("WBItem ID=5/BkColor", "<BkColor color=\"3\"/>"));
    Message(&changes, 1, PathAndXml("WBItem ID=5/Indicator", "<Indicator X=\"40\" Y=\"30\"/>"));
    Message(&changes, 1, PathAndXml("WBItem ID=5/Scroll", "<Scroll ptX=\"50\" ptY=\"50\"/>"));
    // Reuses id 300, so the rectangle inserted above moves to the extreme coordinates.
    Message(&changes, 1, PathAndXml(std::string(kPage) + "/Obj ID=300", Xml(WBGT_RECT, 300, far)));
    // A delete carries only a path, so there is no NUL.
    Message(&changes, 2, std::string(kPage) + "/Obj ID=301");
    Message(&changes, 0, PathAndXml("WBItem ID=5", "<Doc Count=\"2\" Width=\"2147483647\" Height=\"1\"/>"));
    corpus.Add(kTarget, changes);

    // A whole document holding a second board, as the room sends it after the login.
    Bytes document;
    // Board 6 differs from the seeded board 5, and WBSel names it.
    Message(&document, 3,
            "<WBDoc><WBItem ID=\"6\" Name=\"six\"><FileList/><Tool Sel=\"1\" Zoom=\"50\"/>"
            "<Doc Count=\"1\" Width=\"640\" Height=\"480\"><Page Id=\"1\">" +
                all + "</Page></Doc></WBItem><WBSel ID=\"6\"/></WBDoc>");
    corpus.Add(kTarget, document);
}
