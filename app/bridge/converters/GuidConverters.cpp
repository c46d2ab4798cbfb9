#include "bridge/converters/GuidConverters.h"

#include <QStringList>

#include <charconv>
#include <cstdint>
#include <limits>

namespace {

// The value of the piece's leading hexadecimal digits; 0 when it starts with anything else.
// Digits only: no sign, white space or "0x", which the system's own texts never carry. Too
// many digits saturate, as the platform's unsigned parse does, before the value is cut to its
// field.
uint64_t ParseLeadingHex(QStringView piece)
{
    // Characters outside Latin-1 become '?', which ends the digits as any other non-digit does.
    const QByteArray latin1 = piece.toLatin1();
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(latin1.constData(), latin1.constData() + latin1.size(), value, 16);
    return error == std::errc::result_out_of_range ? std::numeric_limits<uint64_t>::max() : value;
}

uint8_t ByteAt(QStringView group, qsizetype offset)
{
    return static_cast<uint8_t>(ParseLeadingHex(group.mid(offset, 2)));
}

} // namespace

bool CPPTOOC_Guid(const GUID& source, QString* target)
{
    if (!target || target->isNull())
        return true;
    const uint8_t* b = source.Data4;
    *target += QString::asprintf("%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", source.Data1, source.Data2,
                                 source.Data3, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    return true;
}

bool OCTOCPP_Guid(const QString& source, GUID* target)
{
    if (source.isNull() || !target)
        return false;
    const QList<QStringView> groups = QStringView(source).split(u'-');
    if (groups.size() < 5 || groups[3].size() < 4 || groups[4].size() < 12)
        return false;
    target->Data1 = static_cast<uint32_t>(ParseLeadingHex(groups[0]));
    target->Data2 = static_cast<uint16_t>(ParseLeadingHex(groups[1]));
    target->Data3 = static_cast<uint16_t>(ParseLeadingHex(groups[2]));
    target->Data4[0] = ByteAt(groups[3], 0);
    target->Data4[1] = ByteAt(groups[3], 2);
    for (int i = 0; i < 6; ++i)
        target->Data4[2 + i] = ByteAt(groups[4], 2 * i);
    return true;
}
