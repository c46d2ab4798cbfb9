// Meeting file-list items between WFILELISTITEM and FileListItemObj: generated items both ways,
// GUID texts, and each text kept whole up to the end of its record field, cut there at a
// character boundary with a zero after it.
#include "bridge/converters/FileListConverters.h"

#include "MeetingRecordGenerator.h"
#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <memory>

namespace
{

// Clears the whole object with memset, so any padding between the fields is zero too. The
// round-trip test compares records with memcmp and would otherwise see stray bytes there.
WFILELISTITEM ZeroFileItem()
{
    WFILELISTITEM item;
    std::memset(&item, 0, sizeof item);
    return item;
}

// A text of count copies of one character (given as UTF-8).
QString Repeated(const char* utf8, int count)
{
    return QString::fromUtf8(utf8).repeated(count);
}

// N comes from the array itself, so the search for the zero stops at the field's end, and a field
// without one yields all N characters. Reading wchar_t as char32_t holds only where wchar_t is
// four bytes wide, one code point per element.
template <size_t N> QString WideField(const wchar_t (&field)[N])
{
    const size_t length = wcsnlen(field, N);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(field),
                             static_cast<qsizetype>(length));
}

// The target starts zeroed, so a field the converter forgets shows up as a difference wherever the
// generated record is not zero. The byte comparison also covers what lies behind each text's zero,
// which a comparison of strings would miss.
TEST(FileListConverters, GeneratedRecordsRoundTripByteForByte)
{
    MeetingRecordGenerator generate(1076);
    for (int i = 0; i < 200; ++i)
    {
        const WFILELISTITEM record = generate.FileItem();
        auto object = std::make_shared<FileListItemObj>();
        ASSERT_TRUE(CPPTOOC_FileListItem(record, object));
        WFILELISTITEM back = ZeroFileItem();
        ASSERT_TRUE(OCTOCPP_FileListItem(object, &back));
        ASSERT_EQ(std::memcmp(&back, &record, sizeof record), 0) << "item " << i;
    }
}

TEST(FileListConverters, CjkAndEmojiNamesRoundTripThroughTheRecord)
{
    auto object = std::make_shared<FileListItemObj>();
    object->guidFile = QStringLiteral("01020304-0506-0708-090a-0b0c0d0e0f10");
    object->guidParent = QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff");
    object->strFileDisplayName =
        QString::fromUtf8("\xe4\xbc\x9a\xe8\xae\xae\xe7\xba\xaa\xe8\xa6\x81 \xf0\x9f\x93\x84.pdf");
    // An emoji takes two QChars but one wchar_t, so this name is 11 units long in the QString and
    // 9 in the record. Lengths counted on one side do not hold on the other.
    object->strFileName =
        QString::fromUtf8("\xf0\x9f\x98\x80\xf0\x9f\x8e\xa5 \xe6\x96\x87\xe4\xbb\xb6.pdf");
    object->strFileExName = QString::fromUtf8("\xe6\x96\x87\xf0\x9f\x93\x84");
    object->strFileUrl = QString::fromUtf8("https://files.example/\xe4\xbc\x9a/\xf0\x9f\x93\x84");
    object->strFileServerAddrLink = QString::fromUtf8("srv://\xe4\xbc\x9a\xf0\x9f\x8e\xa5:8080");
    object->dwFileSize = 4294967296ull + 17; // the low 32 bits travel
    // The largest 32-bit value has to come back as 4294967295; sign extension on the way to the
    // wider object field would make it far larger.
    object->dwCheckCode = 0xFFFFFFFFull;
    object->dwCreatorID = 42;
    object->wFileType = 0xFFFF;
    object->wFileWidth = 1920;
    object->wFileHeight = 1080;
    object->wSubFileCount = 3;
    // The top bit of the 16-bit value is set, so a signed step in between would bring it back
    // negative.
    object->wFileServerAppID = 0x8001;
    WFILELISTITEM record = ZeroFileItem();
    ASSERT_TRUE(OCTOCPP_FileListItem(object, &record));
    // The first group of the text becomes Data1 as a number, and the last two digits become the
    // final byte of Data4.
    EXPECT_EQ(record.guidFile.Data1, 0x01020304u);
    EXPECT_EQ(record.guidFile.Data4[7], 0x10);
    EXPECT_EQ(record.dwFileSize, 17u);

    // A fresh object is needed because GUID texts are appended to what the target already holds;
    // reusing the first object would double them.
    auto back = std::make_shared<FileListItemObj>();
    ASSERT_TRUE(CPPTOOC_FileListItem(record, back));
    for (auto field : {&FileListItemObj::guidFile, &FileListItemObj::guidParent,
                       &FileListItemObj::strFileDisplayName, &FileListItemObj::strFileName,
                       &FileListItemObj::strFileExName, &FileListItemObj::strFileUrl,
                       &FileListItemObj::strFileServerAddrLink})
        EXPECT_EQ((*back).*field, (*object).*field);
    EXPECT_EQ(back->strFileName.toUtf8(), object->strFileName.toUtf8());
    EXPECT_EQ(back->dwFileSize, 17u);
    EXPECT_EQ(back->dwCheckCode, 4294967295u);
    EXPECT_EQ(back->dwCreatorID, 42u);
    EXPECT_EQ(back->wFileType, 0xFFFF);
    EXPECT_EQ(back->wFileWidth, 1920);
    EXPECT_EQ(back->wFileHeight, 1080);
    EXPECT_EQ(back->wSubFileCount, 3);
    EXPECT_EQ(back->wFileServerAppID, 0x8001);
}

// The groups are Data1, Data2, Data3, the first two bytes of Data4 and its last six, in lower-case
// hex with leading zeros. So 16909060, which is 0x01020304, gives "01020304", and the bytes 9 and
// 10 give "090a".
TEST(FileListConverters, GuidTextsAreAppendedInTheirFiveGroups)
{
    struct Case
    {
        GUID guid;
        const char* text;
    };
    const Case cases[] = {
        {{16909060, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}},
         "01020304-0506-0708-090a-0b0c0d0e0f10"},
        {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, "00000000-0000-0000-0000-000000000000"},
    };
    for (const Case& c : cases)
    {
        WFILELISTITEM record = ZeroFileItem();
        record.guidFile = c.guid;
        record.guidParent = c.guid;
        auto object = std::make_shared<FileListItemObj>();
        ASSERT_TRUE(CPPTOOC_FileListItem(record, object));
        EXPECT_EQ(object->guidFile, QString::fromLatin1(c.text));
        EXPECT_EQ(object->guidParent, QString::fromLatin1(c.text));
    }
    // The conversion adds to the GUID text instead of replacing it, so a caller that reuses an
    // object must empty that text first.
    WFILELISTITEM record = ZeroFileItem();
    auto object = std::make_shared<FileListItemObj>();
    object->guidFile = QStringLiteral("before:");
    CPPTOOC_FileListItem(record, object);
    EXPECT_EQ(object->guidFile, QStringLiteral("before:00000000-0000-0000-0000-000000000000"));
}

// A GUID text that cannot be read is not an error for the item: the call still answers true, the
// record keeps its earlier GUID, and the other fields, here the size 9, are converted as usual.
TEST(FileListConverters, GuidTextThatDoesNotParseLeavesItsGuid)
{
    WFILELISTITEM record = ZeroFileItem();
    record.guidFile = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {1, 2, 3, 4, 5, 6, 7, 8}};
    record.guidParent = record.guidFile;
    auto object = std::make_shared<FileListItemObj>();
    object->guidFile = QStringLiteral("not a guid");
    object->guidParent = QString(); // null: also left
    object->dwFileSize = 9;
    ASSERT_TRUE(OCTOCPP_FileListItem(object, &record));
    EXPECT_EQ(record.guidFile.Data1, 0xAAAAAAAAu);
    EXPECT_EQ(record.guidFile.Data4[7], 8);
    EXPECT_EQ(record.guidParent.Data2, 0xBBBB);
    EXPECT_EQ(record.dwFileSize, 9u);
}

// One row of the width test: text picks the object's member and field finds the matching array in
// the record. The array arrives as a bare pointer, so capacity must equal its real length; the
// test fills and scans that many elements, and a larger number would run past the field. A null
// stored means that NewText() is expected.
struct WideLimitCase
{
    const char* name;
    QString FileListItemObj::*text;
    wchar_t* (*field)(WFILELISTITEM&);
    size_t capacity;
    QString given;
    QString stored;
};

// A wide field holds one character less than its capacity, because the last element is kept for
// the zero. The rows sit on both sides of that limit: for 1040 elements, 1039 characters stay
// whole and the 1040th is dropped.
TEST(FileListConverters, WideTextsAreCutOnlyWhereTheirFieldEnds)
{
    const QString emoji500 = Repeated("\xf0\x9f\x93\x84", 500); // 2,000 UTF-8 bytes, 500 characters
    // The closing X marks the one character that must be lost: the first 1039 are all n, so an X
    // in the record would mean that the zero had no room.
    const QString name1040 = Repeated("n", 1039) + QStringLiteral("X");
    // Eight characters of scheme and 592 more make 600, of which a field of 512 keeps 511.
    const QString url600 = QStringLiteral("https://") + Repeated("u", 592);
    // The limit counts characters, not UTF-8 bytes or QChars. Fifteen emoji are 60 bytes and 30
    // QChars, yet they fit a field of 16, while 20 plain letters are cut to 15. The lone surrogate
    // has no valid encoding, and its row expects NewText() rather than the "ab" before it.
    const WideLimitCase cases[] = {
        {"display name of 100", &FileListItemObj::strFileDisplayName,
         [](WFILELISTITEM& r) { return r.szDisplayName; }, 1040, Repeated("d", 100),
         Repeated("d", 100)},
        {"display name of 2000 bytes", &FileListItemObj::strFileDisplayName,
         [](WFILELISTITEM& r) { return r.szDisplayName; }, 1040, emoji500, emoji500},
        {"display name of 1039", &FileListItemObj::strFileDisplayName,
         [](WFILELISTITEM& r) { return r.szDisplayName; }, 1040, name1040.left(1039),
         name1040.left(1039)},
        {"display name of 1040", &FileListItemObj::strFileDisplayName,
         [](WFILELISTITEM& r) { return r.szDisplayName; }, 1040, name1040, name1040.left(1039)},
        {"file name of 2000", &FileListItemObj::strFileName,
         [](WFILELISTITEM& r) { return r.szFileName; }, 1040, Repeated("\xe6\x96\x87", 2000),
         Repeated("\xe6\x96\x87", 1039)},
        {"extension of 20", &FileListItemObj::strFileExName,
         [](WFILELISTITEM& r) { return r.szExtName; }, 16, Repeated("e", 20), Repeated("e", 15)},
        {"extension of 15 emoji", &FileListItemObj::strFileExName,
         [](WFILELISTITEM& r) { return r.szExtName; }, 16, Repeated("\xf0\x9f\x98\x80", 15),
         Repeated("\xf0\x9f\x98\x80", 15)},
        {"url of 300", &FileListItemObj::strFileUrl, [](WFILELISTITEM& r) { return r.szFileUrl; },
         512, url600.left(300), url600.left(300)},
        {"url of 600", &FileListItemObj::strFileUrl, [](WFILELISTITEM& r) { return r.szFileUrl; },
         512, url600, url600.left(511)},
        {"lone surrogate", &FileListItemObj::strFileName,
         [](WFILELISTITEM& r) { return r.szFileName; }, 1040, QStringLiteral("ab") + QChar(0xD800),
         QString()},
    };
    for (const WideLimitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        WFILELISTITEM record = ZeroFileItem();
        wchar_t* field = c.field(record);
        std::fill(field, field + c.capacity, L'#'); // what was there before
        auto object = std::make_shared<FileListItemObj>();
        (*object).*c.text = c.given;
        ASSERT_TRUE(OCTOCPP_FileListItem(object, &record));
        // Checked apart from the text, since the bounded reads below would also accept a field
        // that is full to its last element.
        EXPECT_EQ(field[c.capacity - 1], L'\0');
        EXPECT_EQ(QString::fromUcs4(reinterpret_cast<const char32_t*>(field),
                                    static_cast<qsizetype>(wcsnlen(field, c.capacity))),
                  c.stored.isNull() ? NewText() : c.stored);
        // Nothing of the earlier text is left behind the zero.
        for (size_t i = wcsnlen(field, c.capacity); i < c.capacity; ++i)
            ASSERT_EQ(field[i], L'\0') << i;

        // Reads back the record just written, so the shortened text is what the object receives;
        // the lost tail does not return.
        auto back = std::make_shared<FileListItemObj>();
        ASSERT_TRUE(CPPTOOC_FileListItem(record, back));
        EXPECT_EQ((*back).*c.text, c.stored.isNull() ? NewText() : c.stored);
    }
}

// Unlike the wide fields, this one holds UTF-8, so its limit is in bytes: 511 and a zero in 512. A
// character that does not fit whole is dropped whole.
TEST(FileListConverters, AddressLinkIsCutAtACharacterBoundaryWithAZero)
{
    struct Case
    {
        const char* name;
        QString given;
        QByteArray stored;
    };
    const QByteArray ascii600(600, 'a');
    // 509 ASCII bytes, then three-byte characters: a cut at 511 bytes falls inside the first.
    const QByteArray cjk = QByteArray(509, 'b') + QByteArray("\xe4\xbc\x9a").repeated(30);
    // In the split case, 509 bytes leave room for two more, too few for a three-byte character, so
    // 509 stay. In the emoji case, 127 characters take 508 bytes and one more would need 512, so
    // the text ends at 127.
    const Case cases[] = {
        {"600 ASCII bytes", QString::fromLatin1(ascii600), ascii600.left(511)},
        {"511 bytes", QString::fromLatin1(ascii600.left(511)), ascii600.left(511)},
        {"split character", QString::fromUtf8(cjk), cjk.left(509)},
        {"emoji", Repeated("\xf0\x9f\x8e\xa5", 200), Repeated("\xf0\x9f\x8e\xa5", 127).toUtf8()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WFILELISTITEM record = ZeroFileItem();
        // Filled with a visible character, so a missing zero would show as extra text or as no end
        // at all.
        std::memset(record.szServerAddrLink, '#', sizeof record.szServerAddrLink);
        auto object = std::make_shared<FileListItemObj>();
        object->strFileServerAddrLink = c.given;
        ASSERT_TRUE(OCTOCPP_FileListItem(object, &record));
        const size_t length = strnlen(record.szServerAddrLink, sizeof record.szServerAddrLink);
        // Makes sure a zero was found inside the field; strnlen returns the full size when there
        // is none.
        ASSERT_LT(length, sizeof record.szServerAddrLink);
        EXPECT_EQ(QByteArray(record.szServerAddrLink, static_cast<qsizetype>(length)), c.stored);
        auto back = std::make_shared<FileListItemObj>();
        ASSERT_TRUE(CPPTOOC_FileListItem(record, back));
        EXPECT_EQ(back->strFileServerAddrLink.toUtf8(), c.stored);
    }
}

// Reading accepts one character more than writing stores: a full field gives 1040, 16 or 512
// characters, where the write direction keeps 1039, 15 or 511. Such a record is therefore read
// whole but loses its last character when written back.
TEST(FileListConverters, FieldsWithoutAZeroAreReadOnlyToTheirEnd)
{
    WFILELISTITEM record = ZeroFileItem();
    std::fill(std::begin(record.szDisplayName), std::end(record.szDisplayName), L'd');
    std::fill(std::begin(record.szExtName), std::end(record.szExtName), L'e');
    std::memset(record.szServerAddrLink, 'l', sizeof record.szServerAddrLink);
    auto object = std::make_shared<FileListItemObj>();
    ASSERT_TRUE(CPPTOOC_FileListItem(record, object));
    EXPECT_EQ(object->strFileDisplayName, Repeated("d", 1040));
    EXPECT_EQ(object->strFileExName, Repeated("e", 16));
    EXPECT_EQ(object->strFileServerAddrLink, Repeated("l", 512));
}

// Both directions treat some texts as absent and leave the target alone: an empty field when
// reading, a null QString when writing. An object filled a second time can therefore keep a text
// from the first, and a field is cleared by giving an empty, non-null text, which a new object
// holds by default.
TEST(FileListConverters, EmptyRecordTextsAndNullObjectTextsLeaveTheirTargets)
{
    auto object = std::make_shared<FileListItemObj>();
    object->strFileDisplayName = QStringLiteral("kept");
    object->strFileServerAddrLink = QStringLiteral("kept link");
    ASSERT_TRUE(CPPTOOC_FileListItem(ZeroFileItem(), object));
    EXPECT_EQ(object->strFileDisplayName, QStringLiteral("kept"));
    EXPECT_EQ(object->strFileServerAddrLink, QStringLiteral("kept link"));

    WFILELISTITEM record = ZeroFileItem();
    // Old contents are needed here, since a zeroed field would look the same whether it was
    // skipped or cleared.
    MeetingRecordGenerator::WriteWide("old name", record.szFileName);
    std::strcpy(record.szServerAddrLink, "old link");
    auto nulls = std::make_shared<FileListItemObj>();
    nulls->strFileName = QString();
    nulls->strFileServerAddrLink = QString();
    ASSERT_TRUE(OCTOCPP_FileListItem(nulls, &record));
    EXPECT_EQ(WideField(record.szFileName), QStringLiteral("old name"));
    EXPECT_STREQ(record.szServerAddrLink, "old link");
    // An empty text empties its field.
    ASSERT_TRUE(OCTOCPP_FileListItem(std::make_shared<FileListItemObj>(), &record));
    EXPECT_EQ(record.szFileName[0], L'\0');
    EXPECT_EQ(record.szServerAddrLink[0], '\0');
}

// A missing object or record is refused with false before anything is written, which the unchanged
// size 5 shows. In the reading direction the record is not passed by pointer, so just the object
// can be null.
TEST(FileListConverters, NullArgumentsAnswerFalseAndChangeNothing)
{
    WFILELISTITEM record = ZeroFileItem();
    record.dwFileSize = 5;
    EXPECT_FALSE(CPPTOOC_FileListItem(record, nullptr));
    EXPECT_FALSE(OCTOCPP_FileListItem(nullptr, &record));
    EXPECT_FALSE(OCTOCPP_FileListItem(std::make_shared<FileListItemObj>(), nullptr));
    EXPECT_EQ(record.dwFileSize, 5u);
}

} // namespace
