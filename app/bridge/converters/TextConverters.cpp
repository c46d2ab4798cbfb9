#include "bridge/converters/TextConverters.h"

#include "bridge/objects/ValueObject.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdint>

static_assert(sizeof(wchar_t) == 4, "the core's wide text is 32-bit");

namespace {

// Stateless, so that a sequence cut short at the end is an error rather than kept for a next
// call; an initial byte-order mark is kept as a character, so the text reads back byte for byte.
constexpr auto kStrictDecoding = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// The decoded text, or a null text when the bytes do not decode.
QString DecodeStrictly(QStringConverter::Encoding encoding, const char* bytes, qsizetype size)
{
    QStringDecoder decoder(encoding, kStrictDecoding);
    QString text = decoder.decode(QByteArrayView(bytes, size));
    return decoder.hasError() ? QString() : text;
}

// Qt's UTF-32 decoder passes surrogates and values past U+10FFFF without reporting them, so the
// characters are checked here before they are decoded.
bool IsUnicodeScalarText(std::wstring_view text)
{
    for (wchar_t c : text)
    {
        const auto value = static_cast<uint32_t>(c);
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
    }
    return true;
}

} // namespace

bool CPPTOOC_String(const std::string& source, QString* target)
{
    if (!target || target->isNull())
        return false;
    const std::string_view bytes(source.data(), std::min(source.find('\0'), source.size()));
    QString text = DecodeStrictly(QStringConverter::Utf8, bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!text.isEmpty())
        *target = text;
    return true;
}

bool OCTOCPP_String(const QString& source, std::string* target)
{
    if (source.isNull() || !target)
        return false;
    *target = source.toStdString();
    return true;
}

bool CPPTOOC_WString(std::wstring_view source, QString* target)
{
    if (!target || target->isNull() || !IsUnicodeScalarText(source))
        return false;
    QString text = DecodeStrictly(QStringConverter::Utf32LE, reinterpret_cast<const char*>(source.data()),
                                  static_cast<qsizetype>(source.size() * sizeof(wchar_t)));
    if (text.isEmpty())
        return false;
    *target = text;
    return true;
}

bool CPPTOOC_StringList(const std::list<std::string>& source, QStringList* target)
{
    if (!target)
        return false;
    target->clear();
    for (const std::string& element : source)
    {
        QString text = NewText();
        CPPTOOC_String(element, &text);
        target->append(text);
    }
    return true;
}

bool OCTOCPP_StringList(const QStringList& source, std::list<std::string>* target)
{
    if (!target)
        return false;
    for (const QString& text : source)
    {
        std::string bytes;
        OCTOCPP_String(text, &bytes);
        target->push_back(std::move(bytes));
    }
    return true;
}

size_t Utf8Prefix(const QByteArray& bytes, size_t room)
{
    size_t size = std::min(static_cast<size_t>(bytes.size()), room);
    if (size < static_cast<size_t>(bytes.size()))
        while (size > 0 &&
               (static_cast<unsigned char>(bytes[static_cast<qsizetype>(size)]) & 0xC0) == 0x80)
            --size;
    return size;
}
