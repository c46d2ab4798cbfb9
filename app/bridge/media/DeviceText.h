// The texts the media adaptors exchange with devices and renders: names that a device writes
// into a wide buffer of 256 characters, and overlay texts and paths handed to it in one.
#pragma once

#include "wbase/WTypes.h"

#include <QString>

// The buffer a device fills or reads: 256 wide characters, zeroed.
struct DeviceWideText
{
    static constexpr unsigned kChars = 256;
    wchar_t text[kChars] = {};
};

// The text as a zeroed wide buffer: at most 255 characters, so that it ends in a zero; a null
// text gives an empty one.
DeviceWideText ToDeviceWideText(const QString& text);
// Replaces the target's content with the name the device wrote, as UTF-8 of at most 255 bytes
// (256 with its ending zero) cut at a character's start; an undecodable name gives an empty
// text. Nothing for a null target.
void SetDeviceName(const DeviceWideText& name, QString* target);
// Lets `read` (buffer, capacity in characters) -> result fill a zeroed buffer, sets the target
// from it as SetDeviceName does and answers the result.
template <class Read>
HRESULT ReadDeviceName(Read read, QString* target)
{
    DeviceWideText name;
    const HRESULT result = read(name.text, DeviceWideText::kChars);
    SetDeviceName(name, target);
    return result;
}
