/*
 * Turns Qt key, mouse and wheel events into the viewer's ViewEvent. A key is looked up in the
 * fixed character codes first and falls back on the event's own text; mouse and wheel events share
 * one builder for place, time and modifiers, then add their button or wheel distance. No state is
 * kept between calls, so the caller passes the view's height for each flip of y.
 */
#include "meeting/desktopshare/VncViewEvents.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace meeting::vncqt {

namespace view = ::vncview::view;

namespace {

// The desktop's function-key codes.
constexpr char16_t kUpArrow = 0xF700;
constexpr char16_t kF1 = 0xF704;
// F1 to F35 run without gaps in both numberings: F5 becomes 0xF708, and F35 ends at 0xF726, just
// below Insert.
constexpr int kFunctionKeys = 35;

struct KeyCode
{
    int qtKey;
    char16_t character;
};

// Qt reports Shift+Tab as a key of its own, Backtab, hence its separate row.
constexpr KeyCode kKeys[] = {
    {Qt::Key_Up, kUpArrow},      {Qt::Key_Down, 0xF701},     {Qt::Key_Left, 0xF702},
    {Qt::Key_Right, 0xF703},     {Qt::Key_Insert, 0xF727},   {Qt::Key_Delete, 0xF728},
    {Qt::Key_Home, 0xF729},      {Qt::Key_End, 0xF72B},      {Qt::Key_PageUp, 0xF72C},
    {Qt::Key_PageDown, 0xF72D},  {Qt::Key_Print, 0xF72E},    {Qt::Key_ScrollLock, 0xF72F},
    {Qt::Key_Pause, 0xF730},     {Qt::Key_SysReq, 0xF731},   {Qt::Key_Menu, 0xF735},
    {Qt::Key_Help, 0xF746},      {Qt::Key_Backspace, 127},   {Qt::Key_Tab, 9},
    {Qt::Key_Backtab, 25},       {Qt::Key_Return, 13},       {Qt::Key_Enter, 13},
    {Qt::Key_Escape, 27},
};

// What every pointer event carries: where, when, and the modifiers held.
view::ViewEvent PointerViewEvent(const QSinglePointEvent& event, double viewHeight)
{
    view::ViewEvent out;
    out.location = BottomLeft(event.position(), viewHeight);
    // Qt counts milliseconds, the event seconds: 2500 becomes 2.5.
    out.timestamp = static_cast<double>(event.timestamp()) / 1000.0;
    out.modifierFlags = ModifierFlags(event.modifiers());
    return out;
}

} // namespace

std::optional<char16_t> CharacterForKey(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey < Qt::Key_F1 + kFunctionKeys)
        return static_cast<char16_t>(kF1 + (qtKey - Qt::Key_F1));
    for (const KeyCode& key : kKeys)
        if (key.qtKey == qtKey)
            return key.character;
    return std::nullopt;
}

uint32_t ModifierFlags(Qt::KeyboardModifiers modifiers)
{
    // Caps lock is no Qt modifier, so its flag is never set here; a caller that needs it adds it.
    uint32_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= view::kShiftKeyMask;
    if (modifiers & Qt::ControlModifier)
        flags |= view::kControlKeyMask;
    if (modifiers & Qt::AltModifier)
        flags |= view::kAlternateKeyMask;
    if (modifiers & Qt::MetaModifier)
        flags |= view::kCommandKeyMask;
    if (modifiers & Qt::KeypadModifier)
        flags |= view::kNumericPadKeyMask;
    return flags;
}

bool IsModifierKey(int qtKey)
{
    // The drawing view sends these keys to FlagsChanged instead of KeyDown or KeyUp.
    switch (qtKey)
    {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

view::ViewPoint BottomLeft(const QPointF& point, double viewHeight)
{
    return {point.x(), viewHeight - point.y()};
}

QRectF TopLeftRect(const view::ViewRect& rect, double viewHeight)
{
    // The top edge is what counts in Qt: y 10 and height 50 in a view 200 high give a top of 140.
    return QRectF(rect.x, viewHeight - rect.y - rect.height, rect.width, rect.height);
}

view::ViewEvent KeyViewEvent(const QKeyEvent& event)
{
    view::ViewEvent out;
    out.timestamp = static_cast<double>(event.timestamp()) / 1000.0;
    out.modifierFlags = ModifierFlags(event.modifiers());
    if (const std::optional<char16_t> character = CharacterForKey(event.key()))
    {
        // The event's text is ignored here: Backspace gives 127, though Qt's text for it is 8.
        out.characters = std::u16string(1, *character);
        out.charactersIgnoringModifiers = out.characters;
        return out;
    }
    out.characters = event.text().toStdU16String();
    // The key's own character: Qt names a letter key by its upper-case code.
    const int key = event.key();
    // Qt's codes for keys without a character lie above the Unicode range and are kept out. Key_A
    // (0x41) gives "a", or "A" with Shift held.
    if (key > 0 && key < 0x110000 && !(key & Qt::KeyboardModifierMask))
    {
        const char32_t code = static_cast<char32_t>(key);
        QString plain = QString::fromUcs4(&code, 1);
        if (!(event.modifiers() & Qt::ShiftModifier))
            plain = plain.toLower();
        out.charactersIgnoringModifiers = plain.toStdU16String();
    }
    if (out.charactersIgnoringModifiers.empty())
        out.charactersIgnoringModifiers = out.characters;
    return out;
}

view::ViewEvent MouseViewEvent(const QMouseEvent& event, double viewHeight)
{
    view::ViewEvent out = PointerViewEvent(event, viewHeight);
    // Qt names no button in a move event, so moves and drags carry 3, as extra buttons do.
    switch (event.button())
    {
    case Qt::LeftButton:
        out.buttonNumber = 0;
        break;
    case Qt::RightButton:
        out.buttonNumber = 1;
        break;
    case Qt::MiddleButton:
        out.buttonNumber = 2;
        break;
    default:
        out.buttonNumber = 3;
        break;
    }
    return out;
}

view::ViewEvent WheelViewEvent(const QWheelEvent& event, double viewHeight)
{
    view::ViewEvent out = PointerViewEvent(event, viewHeight);
    // Qt reports 120 per wheel notch; finer wheels give fractions, so -60 becomes -0.5.
    out.deltaY = event.angleDelta().y() / 120.0;
    return out;
}

} // namespace meeting::vncqt
