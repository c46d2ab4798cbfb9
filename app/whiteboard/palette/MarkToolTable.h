// The annotation tool palette's buttons as data: each button's tag, pictures, tool-tip key and
// the tool code it selects; the pen, line and rectangle buttons stand for one of their variants
// (the sub-type), which decides their picture, tool tip and code. The pop-overs that choose a
// variant are built from the same variant lists.
#pragma once

#include <QString>
#include <QtGlobal>

#include <span>

namespace whiteboard::marktool {

enum Tag : qint64
{
    kCloseTag = 1000,
    kSelectTag = 1001,
    kHandTag = 1002,
    kEraserTag = 1003,
    kPenTag = 1004,
    kLineTag = 1005,
    kRectTag = 1006,
    kTextTag = 1007,
    kPictureTag = 1008,
    kModeTag = 1009,
    kColorTag = 1010,
    kFontTag = 1011,
    kRotateLeftTag = 1012,
    kRotateRightTag = 1013,
};

// Tool codes of the page views that only the palette chooses (1 to 8 are shape types).
enum ToolCode : qint64
{
    kNoTool = 0,
    kPencilCode = 3,
    kTextCode = 8,
    kHandCode = 9,
    kEraserCode = 14,
    kSelectCode = 15,
    kRotateLeftCode = 16,
    kRotateRightCode = 17,
};

// One variant of a pen, line or rectangle button: its sub-type is also its tool code.
struct Variant
{
    qint64 subType;
    const char* image; // the normal picture; the selected one adds "_hot"
    const char* toolTipKey;
};

std::span<const Variant> PenVariants();
std::span<const Variant> LineVariants();
std::span<const Variant> RectVariants();

struct Button
{
    qint64 tag;
    const char* image;         // the normal picture; null for a button with variants
    const char* selectedImage; // null for a button that is never highlighted
    const char* toolTipKey;    // null for a button without a tool tip
    qint64 code;               // the tool code it selects; -1 for none
    std::span<const Variant> variants;
};

// The fourteen buttons, top to bottom.
std::span<const Button> Buttons();
const Button* ButtonOf(qint64 tag);

// The variant of that sub-type, or null.
const Variant* FindVariant(std::span<const Variant> variants, qint64 subType);
// What a press selects: the variant of that sub-type, the last variant for any other value.
const Variant& PressedVariant(std::span<const Variant> variants, qint64 subType);
QString SelectedImageOf(const Variant& variant);

} // namespace whiteboard::marktool
