/*
 * Turns Qt texts into the fixed wide buffers that devices read, and device-written names back into
 * QStrings through a bounded UTF-8 field that limits their length.
 */
#include "bridge/media/DeviceText.h"

#include "bridge/converters/WideFields.h"
#include "bridge/objects/ValueObject.h"

DeviceWideText ToDeviceWideText(const QString& text)
{
    DeviceWideText out;
    WriteWideField(text, out.text);
    return out;
}

void SetDeviceName(const DeviceWideText& name, QString* target)
{
    if (!target)
        return;
    QString decoded = NewText();
    ReadWideField(name.text, &decoded);
    char utf8[DeviceWideText::kChars] = {};
    WriteUtf8Field(decoded, utf8);
    *target = QString::fromUtf8(utf8);
}
