// Text across the bridge: the core's UTF-8 byte strings, wide strings of 32-bit characters
// (UTF-32, little-endian) and lists of byte strings, to and from QString and QStringList.
// A null QString stands for nil: these functions neither fill nor read one, and answer false.
// Decoding is strict: bytes that do not decode give no text, never replacement characters.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <list>
#include <string>
#include <string_view>

// The bytes up to the first zero byte, decoded as UTF-8, replace the target's text only when
// they give a non-empty text: an empty or undecodable core text leaves the target as it was.
// False only for a null target.
bool CPPTOOC_String(const std::string& source, QString* target);
// The target := the whole text's UTF-8 bytes; false (and the target unchanged) for a null text.
bool OCTOCPP_String(const QString& source, std::string* target);
// The wide text decoded as UTF-32 replaces the target's text when that is non-empty (true);
// false, and the target unchanged, for an empty or undecodable text or a null target. Fixed-size
// wide fields pass the characters up to their first zero.
bool CPPTOOC_WString(std::wstring_view source, QString* target);
// The target emptied, then one text per element in order (an empty element gives an empty text).
bool CPPTOOC_StringList(const std::list<std::string>& source, QStringList* target);
// Each text appended to the target as UTF-8, after what it already holds.
bool OCTOCPP_StringList(const QStringList& source, std::list<std::string>* target);
// How many of the UTF-8 bytes fit in `room` bytes without splitting a character: a cut is moved
// back over continuation bytes, so what is kept decodes on its own.
size_t Utf8Prefix(const QByteArray& bytes, size_t room);
