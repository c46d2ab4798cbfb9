// Text overlay: items are kept and counted, renderers are created, updated and destroyed with
// their items, and without a renderer pictures stay as they are.
#include "WVideo/proc/VideoTextWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using WVideo::CVideoTextWriter;
using WVideo::ITextRenderer;

namespace {

// Both renderers write into this one list, so it holds the order of calls between them as well. It
// outlives the renderers, which lets a test read the destroy lines after the writer is gone.
std::vector<std::string> g_calls;

class RecordingRenderer : public ITextRenderer
{
public:
    explicit RecordingRenderer(int id) : m_id(id) {}
    void Destroy() override
    {
        // The log line has to come before the delete, because Log reads m_id from the object.
        Log("destroy");
        delete this;
    }
    void DrawScaled(uint8_t*, int32_t stride, int32_t width, int32_t height, int32_t size, float sizeF) override
    {
        Log("drawscaled " + std::to_string(stride) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
            std::to_string(size) + " " + std::to_string(sizeF));
    }
    void Draw(uint8_t*, int32_t width) override { Log("draw " + std::to_string(width)); }
    void SetText(const wchar_t* text, uint32_t color, int32_t x, int32_t y) override
    {
        Log("text " + std::to_string(std::wstring(text).size()) + " " + std::to_string(color) + " " +
            std::to_string(x) + "," + std::to_string(y));
    }
    void SetFormat(const BitmapInfoHeader& format) override
    {
        Log("format " + std::to_string(format.biWidth) + "x" + std::to_string(format.biHeight));
    }

private:
    void Log(const std::string& what) { g_calls.push_back("r" + std::to_string(m_id) + " " + what); }
    int m_id;
};

// Renderers are numbered from 1 in the order they are made. A test that expects r1 and r2 must set
// this back to 0 first.
int g_made = 0;
ITextRenderer* MakeRecording()
{
    return new RecordingRenderer(++g_made);
}

TEST(TextWriter, WithoutRendererItemsAreCountedAndPicturesUntouched)
{
    CVideoTextWriter w;
    w.SetText3(4, nullptr, 0, 0, 0, 0.5f);
    EXPECT_EQ(w.GetCount(), 0u) << "removing an absent item changes nothing";
    w.SetText(L"one");
    w.SetText(L"two");
    EXPECT_EQ(w.GetCount(), 1u) << "SetText keeps a single item 0";
    w.SetText3(2, L"second", 0xFFFFFF, 10, 20, 0.2f);
    EXPECT_EQ(w.GetCount(), 2u);
    BitmapInfoHeader f{};
    f.biWidth = 16;
    f.biHeight = 8;
    w.SetFormat(f);
    // One 4:2:0 picture of 16 x 8 takes 128 luma and 64 chroma bytes, 192 in all.
    std::vector<uint8_t> pic(16 * 8 * 3 / 2, 0x5A);
    const std::vector<uint8_t> before = pic;
    w.Draw(pic.data(), 16);
    w.DrawScaled(pic.data(), 16, 16, 8, 100);
    EXPECT_EQ(pic, before);
    w.SetText3(2, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(w.GetCount(), 1u);
    w.Clear();
    EXPECT_EQ(w.GetCount(), 0u);
    w.Clear();
    EXPECT_EQ(w.GetCount(), 0u) << "clearing an empty writer does nothing";
}

TEST(TextWriter, RenderersFollowTheirItems)
{
    g_calls.clear();
    g_made = 0;
    {
        // The inner scope ends the writer before the comparison, so the destroy line of the
        // renderer it still holds is already in g_calls.
        CVideoTextWriter w(&MakeRecording);
        BitmapInfoHeader f{};
        f.biWidth = 320;
        f.biHeight = 240;
        w.SetFormat(f);
        // Item 7 is made first and so gets renderer r1, although item 0 comes before it when
        // formats and pictures are passed on.
        w.SetText3(7, L"seven", 0xFF, 1, 2, 0.25f);
        w.SetText(L"zero");
        // Setting an item that exists gives its renderer the new text without making another
        // renderer or repeating the format. The size changes from 0.25 to 0.5, which shows later
        // as 50 in the scaled drawing.
        w.SetText3(7, L"7", 0xAA, 3, 4, 0.5f);
        f.biWidth = 240;
        f.biHeight = 320;
        w.SetFormat(f);
        std::vector<uint8_t> pic(240 * 320 * 3 / 2);
        w.Draw(pic.data(), 240);
        w.DrawScaled(pic.data(), 240, 240, 320, 100);
        // A null text removes item 0, so r2 is destroyed here and r1 only at the end of the scope.
        w.SetText3(0, nullptr, 0, 0, 0, 0);
        // Item 7 goes with the writer.
    }
    const std::vector<std::string> expected = {
        "r1 format 320x240", "r1 text 5 255 1,2",
        "r2 format 320x240", "r2 text 4 16744448 0,0",   // SetText: 0xFF8000 at (0, 0)
        "r1 text 1 170 3,4",
        "r2 format 240x320", "r1 format 240x320",        // id order: 0 then 7
        "r2 draw 240",       "r1 draw 240",
        "r2 drawscaled 240 240x320 10 10.000000",         // 0.1 x 100
        "r1 drawscaled 240 240x320 50 50.000000",         // 0.5 x 100
        "r2 destroy",        "r1 destroy",
    };
    EXPECT_EQ(g_calls, expected);
}

} // namespace
