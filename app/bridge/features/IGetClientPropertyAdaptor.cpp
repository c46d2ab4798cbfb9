#include "bridge/features/IGetClientPropertyAdaptor.h"

#include "bridge/converters/TextConverters.h"
#include "bridge/features/FeatureServices.h"
#include "bridge/objects/ValueObject.h"

#include <cstring>
#include <string>

bool IGetClientPropertyAdaptor::GetPropertyValue(const char* name, char* buffer, uint32_t* length)
{
    if (!name || !buffer || !length)
        return false;
    QString property = NewText();
    CPPTOOC_String(std::string(name), &property);

    QString text;
    if (const std::shared_ptr<IDeviceParamsSource> source = GetFeatureServices().deviceParams)
        text = source->getDeviceParamsDic().value(property);

    // The description is the device's own, but its texts (a host name) may be longer than the
    // centre's buffer: the answer is cut rather than written past it.
    const QByteArray bytes = text.toUtf8();
    const size_t size = *length > 0 ? Utf8Prefix(bytes, *length - 1) : 0;
    if (*length > 0)
    {
        std::memcpy(buffer, bytes.constData(), size);
        buffer[size] = '\0';
    }
    *length = static_cast<uint32_t>(size);
    return true;
}
