/*
 * Holds the fixed tables of the annotation tools and the lookups over them. A tag leads through
 * ButtonOf to a button row; a row with variants leads on to its list, where a sub-type picks the
 * picture and text. The tables last for the whole program, so returned pointers and spans stay
 * valid.
 */
#include "whiteboard/palette/MarkToolTable.h"

namespace whiteboard::marktool {

namespace {

constexpr Variant kPen[] = {
    {3, "wb_tool_pencil", "whiteBoardMarkTool_Stylus"},
    {4, "wb_tool_marker", "whiteBoardMarkTool_Highlighter"},
};
constexpr Variant kLine[] = {
    {1, "wb_tool_line", "whiteBoardMarkTool_Straight"},
    {2, "wb_tool_arrow", "whiteBoardMarkTool_Arrow"},
};
constexpr Variant kRect[] = {
    {5, "wb_tool_rectangle", "whiteBoardMarkTool_Rect"},
    {6, "wb_tool_rounded", "whiteBoardMarkTool_RoundRect"},
    {7, "wb_tool_ellipse", "whiteBoardMarkTool_Ellipse"},
};

// The pen, line and rectangle rows have null pictures and the code -1, because their variants
// supply both. Other rows with -1 have no tool code of their own, such as close or colour.
const Button kButtons[] = {
    {kCloseTag, "wb_tool_close", nullptr, "whiteBoardMarkTool_Close", -1, {}},
    {kSelectTag, "wb_tool_select", "wb_tool_select_hot", "whiteBoardMarkTool_Select", kSelectCode, {}},
    {kHandTag, "wb_tool_hand", "wb_tool_hand_hot", nullptr, kHandCode, {}},
    {kEraserTag, "wb_tool_eraser", "wb_tool_eraser_hot", "whiteBoardMarkTool_Eraser", kEraserCode, {}},
    {kPenTag, nullptr, nullptr, nullptr, -1, kPen},
    {kLineTag, nullptr, nullptr, nullptr, -1, kLine},
    {kRectTag, nullptr, nullptr, nullptr, -1, kRect},
    {kTextTag, "wb_tool_text", "wb_tool_text_hot", "whiteBoardMarkTool_Text", kTextCode, {}},
    {kPictureTag, "wb_tool_picture", nullptr, "whiteBoardMarkTool_Picture", -1, {}},
    {kModeTag, "wb_tool_linetype", nullptr, "whiteBoardMarkTool_Mode", -1, {}},
    {kColorTag, "wb_tool_color", nullptr, "whiteBoardMarkTool_Color", -1, {}},
    {kFontTag, "wb_tool_font", nullptr, "whiteBoardMarkTool_Font", -1, {}},
    {kRotateLeftTag, "wb_tool_rotateLeft", nullptr, nullptr, kRotateLeftCode, {}},
    {kRotateRightTag, "wb_tool_rotateRight", nullptr, nullptr, kRotateRightCode, {}},
};

} // namespace

std::span<const Variant> PenVariants()
{
    return kPen;
}

std::span<const Variant> LineVariants()
{
    return kLine;
}

std::span<const Variant> RectVariants()
{
    return kRect;
}

std::span<const Button> Buttons()
{
    return kButtons;
}

// Answers null for a tag that has no row, so callers must check.
const Button* ButtonOf(qint64 tag)
{
    for (const Button& button : kButtons)
        if (button.tag == tag)
            return &button;
    return nullptr;
}

const Variant* FindVariant(std::span<const Variant> variants, qint64 subType)
{
    for (const Variant& variant : variants)
        if (variant.subType == subType)
            return &variant;
    return nullptr;
}

// Falls back to the last variant for a foreign sub-type: 1 among the pen variants gives the
// marker, 4. The span must not be empty, since back() would have nothing to return.
const Variant& PressedVariant(std::span<const Variant> variants, qint64 subType)
{
    const Variant* found = FindVariant(variants, subType);
    return found ? *found : variants.back();
}

// For the arrow this gives wb_tool_arrow_hot, so each variant needs a picture of that name.
QString SelectedImageOf(const Variant& variant)
{
    return QLatin1String(variant.image) + QLatin1String("_hot");
}

} // namespace whiteboard::marktool
