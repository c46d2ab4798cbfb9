// One object of every kind with the attributes its XML form carries set away from the defaults,
// and a comparison of every field. Shared by the XML tests and the xmllint peer test.
#pragma once

#include "multiwhiteboard/graphics/WBGraphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace wbtest {

using multiwhiteboard::WBGraphicsObj;

// The classes of codes 11 to 13 are never made by the factory, but peers may still send them.
inline std::unique_ptr<WBGraphicsObj> MakeKind(int32_t type)
{
    using namespace multiwhiteboard;
    // The three base classes are built directly; other codes go through the factory, whose raw
    // pointer is wrapped at once so that the caller owns the object.
    switch (type)
    {
    case WBGT_POINT: return std::make_unique<WBPointGraphics>();
    case WBGT_LINE: return std::make_unique<WBLineGraphics>();
    case WBGT_PLANE: return std::make_unique<WBPlaneGraphics>();
    default: return std::unique_ptr<WBGraphicsObj>(CreateWBGraphicsObj(type));
    }
}

// Builds a filled object of the given code. Text, pictures and hands return early with their own
// fields; the remaining kinds share width, color and three points, then add what their class has.
inline std::unique_ptr<WBGraphicsObj> MakeSample(int32_t type)
{
    using namespace multiwhiteboard;
    auto obj = MakeKind(type);
    // For type 1 this is 0x9000000B, or 2415919115, which as a signed 32-bit number reads
    // -1879048181.
    obj->m_id = 0x9000000Au + static_cast<uint32_t>(type); // above 2^31: written negative
    auto* point = dynamic_cast<WBPointGraphics*>(obj.get());
    if (auto* text = dynamic_cast<WBTextGraphics*>(obj.get()))
    {
        // Angle brackets, ampersand, quotes and a line break all need care in XML, so lost
        // escaping shows up as a changed string.
        text->m_text = "Hello <world> & \"friends\"\nline two";
        text->m_text_color = 0xFF00FF;
        text->m_text_font.lfHeight = -30;
        text->m_text_font.lfWidth = 11;
        text->m_text_font.lfWeight = 700;
        text->m_text_font.lfUnderline = 1;
        text->m_text_font.lfStrikeOut = 1;
        text->m_text_font.lfCharSet = 134;
        SetRectPoints(text, {110, 70, 10, 20});
        return obj;
    }
    if (auto* picture = dynamic_cast<WBPictureGraphics*>(obj.get()))
    {
        picture->m_file_name = "slide 3.png";
        picture->m_file_stream_pos = 4096;
        // Above 2147483647, so reading it as a signed 32-bit number would fail or change it.
        picture->m_file_stream_length = 3000000000u;
        SetRectPoints(picture, {110, 70, 10, 20});
        return obj;
    }
    if (type == WBGT_HAND)
    {
        // Only the first point travels for a hand.
        point->m_point = {{-7, 12}};
        return obj;
    }
    point->m_point_width = 5;
    point->m_point_color = 0x123456;
    point->m_point = {{1, 2}, {-3, 4}, {50, -60}};
    // The casts are tested one after the other, not as alternatives, so an object that is both a
    // line and a plane gets both sets of fields.
    if (auto* line = dynamic_cast<WBLineGraphics*>(obj.get()))
        line->m_line_style = 3;
    if (auto* plane = dynamic_cast<WBPlaneGraphics*>(obj.get()))
    {
        plane->m_fill_mode = 2;
        plane->m_brush_color = 0xFEDCBA;
        plane->m_brush_style = 6;
        SetRectPoints(plane, {110, 70, 10, 20});
    }
    return obj;
}

inline std::vector<int32_t> AllKinds()
{
    std::vector<int32_t> kinds;
    // The range covers all 13 codes, including 11 to 13, which MakeKind builds without the
    // factory.
    for (int32_t type = 1; type <= 13; ++type)
        kinds.push_back(type);
    return kinds;
}

// Compares what both objects share first, then the fields of every class that the first one
// belongs to. A failed ASSERT leaves this helper only; the calling test goes on.
inline void ExpectSameObject(const WBGraphicsObj& a, const WBGraphicsObj& b)
{
    using namespace multiwhiteboard;
    EXPECT_EQ(a.m_id, b.m_id);
    EXPECT_EQ(a.m_obj_type, b.m_obj_type);
    const auto* pa = dynamic_cast<const WBPointGraphics*>(&a);
    const auto* pb = dynamic_cast<const WBPointGraphics*>(&b);
    // Both casts must succeed before the pointers are followed below.
    ASSERT_TRUE(pa && pb);
    // Stops on unequal lengths, because the loop indexes both vectors by the length of the first.
    ASSERT_EQ(pa->m_point.size(), pb->m_point.size());
    for (size_t i = 0; i < pa->m_point.size(); ++i)
    {
        EXPECT_EQ(pa->m_point[i].x, pb->m_point[i].x) << "point " << i;
        EXPECT_EQ(pa->m_point[i].y, pb->m_point[i].y) << "point " << i;
    }
    EXPECT_EQ(pa->m_point_width, pb->m_point_width);
    EXPECT_EQ(pa->m_point_color, pb->m_point_color);
    if (const auto* la = dynamic_cast<const WBLineGraphics*>(&a))
    {
        // The cast of b is to a reference, so it throws std::bad_cast if b is of another class.
        // The type check above reports a difference but does not stop.
        EXPECT_EQ(la->m_line_style, dynamic_cast<const WBLineGraphics&>(b).m_line_style);
    }
    if (const auto* ca = dynamic_cast<const WBPlaneGraphics*>(&a))
    {
        const auto& cb = dynamic_cast<const WBPlaneGraphics&>(b);
        EXPECT_EQ(ca->m_fill_mode, cb.m_fill_mode);
        EXPECT_EQ(ca->m_brush_color, cb.m_brush_color);
        EXPECT_EQ(ca->m_brush_style, cb.m_brush_style);
    }
    if (const auto* ta = dynamic_cast<const WBTextGraphics*>(&a))
    {
        const auto& tb = dynamic_cast<const WBTextGraphics&>(b);
        EXPECT_EQ(ta->m_text, tb.m_text);
        EXPECT_EQ(ta->m_text_color, tb.m_text_color);
        // Compares the whole structure byte by byte, including bytes that belong to no named
        // value, so both fonts must have been filled alike from the start.
        EXPECT_EQ(std::memcmp(&ta->m_text_font, &tb.m_text_font, sizeof(ta->m_text_font)), 0);
    }
    if (const auto* ia = dynamic_cast<const WBPictureGraphics*>(&a))
    {
        const auto& ib = dynamic_cast<const WBPictureGraphics&>(b);
        EXPECT_EQ(ia->m_file_guid, ib.m_file_guid);
        EXPECT_EQ(ia->m_file_name, ib.m_file_name);
        EXPECT_EQ(ia->m_file_stream_pos, ib.m_file_stream_pos);
        EXPECT_EQ(ia->m_file_stream_length, ib.m_file_stream_length);
    }
}

} // namespace wbtest
