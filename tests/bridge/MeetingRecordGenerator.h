// Window states, chat messages and file-list items with every field set from a seeded
// generator, for round trips through value objects: numbers over their whole range, texts from
// RecordGenerator (ASCII, CJK, emoji, empty), lists of random length, empty ones among them.
#pragma once

#include "RecordGenerator.h"

#include "confproto/WFileListItem.h"
#include "meetingcore/records/ChatMsgInfo.h"
#include "meetingcore/records/RoomWndState.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>

// Builds each record from successive draws on the inherited generator, with the larger records
// composed of the smaller: WndState calls Area and Block, and Chat calls ProxyUser. The order of
// the draws decides which value lands in which field, so adding, dropping or moving one shifts the
// values of everything generated after it for the same seed. FileItem fills a plain struct with
// fixed-size text fields, so its texts are cut to fit and stay zero-terminated.
class MeetingRecordGenerator : public RecordGenerator
{
public:
    using RecordGenerator::RecordGenerator;

    DataBlock Block()
    {
        // A braced list evaluates its elements from left to right, so the draws reach the fields
        // in a fixed order; plain function arguments would not promise that.
        return {Number<uint8_t>(), Number<int32_t>(), Number<uint32_t>(), Number<uint32_t>()};
    }

    AreaData Area()
    {
        AreaData area{
            Number<uint8_t>(), Number<uint8_t>(), Number<int32_t>(), Number<int32_t>(), {}};
        // The length is drawn once, before the loop: a draw of 13 gives 3 blocks, and a draw of
        // 255 gives none.
        for (int i = Number<uint8_t>() % 5; i > 0; --i)
            area.dataBlockList.push_back(Block());
        return area;
    }

    RoomWndState WndState()
    {
        RoomWndState state;
        state.screenID = Number<uint8_t>();
        state.layoutMode = Number<int32_t>();
        state.fullArea.style = Number<int32_t>();
        state.fullArea.userData = Number<int32_t>();
        // Gives 0 to 3 ids; a draw of 6 gives 2.
        for (int i = Number<uint8_t>() % 4; i > 0; --i)
            state.fullArea.idSet.push_back(Number<uint8_t>());
        state.tabArea = Area();
        state.splitArea = Area();
        state.fullDataBlock = Block();
        return state;
    }

    ChatProxyUser ProxyUser() { return {Number<int32_t>(), Number<uint32_t>(), Text()}; }

    ChatMsgInfo Chat()
    {
        ChatMsgInfo chat;
        chat.msg_number = Number<uint32_t>();
        chat.msg = Text();
        chat.color = Number<uint32_t>();
        chat.need_check = Number<uint8_t>() % 2 != 0;
        chat.src_user_id = Number<uint32_t>();
        chat.src_real_user = ProxyUser();
        chat.dst_user_id = Number<uint32_t>();
        chat.dst_real_user = ProxyUser();
        return chat;
    }

    WFILELISTITEM FileItem()
    {
        WFILELISTITEM item;
        std::memset(&item, 0, sizeof item); // padding too, so that records compare byte for byte
        for (GUID* guid : {&item.guidFile, &item.guidParent})
        {
            guid->Data1 = Number<uint32_t>();
            guid->Data2 = Number<uint16_t>();
            guid->Data3 = Number<uint16_t>();
            for (uint8_t& b : guid->Data4)
                b = Number<uint8_t>();
        }
        WriteWide(Text(), item.szDisplayName);
        WriteWide(Text(), item.szFileName);
        WriteWide(Text(), item.szExtName);
        item.dwFileSize = Number<uint32_t>();
        item.dwCheckCode = Number<uint32_t>();
        item.dwCreatorID = Number<uint32_t>();
        item.wFileType = Number<uint16_t>();
        item.wWidth = Number<uint16_t>();
        item.wHeight = Number<uint16_t>();
        item.wSubFileCount = Number<uint16_t>();
        WriteWide(Text(), item.szFileUrl);
        item.wServerAppID = Number<uint16_t>();
        const std::string link = Text();
        // The copy stops one byte short of the field, so the last zero from the memset stays as
        // terminator.
        std::memcpy(item.szServerAddrLink, link.data(),
                    std::min(link.size(), sizeof item.szServerAddrLink - 1));
        return item;
    }

    // The UTF-8 text as wide characters into a zeroed field, cut to leave a zero.
    template <size_t N> static void WriteWide(const std::string& text, wchar_t (&field)[N])
    {
        // One element per code point, so an emoji counts as one character here and not as a
        // surrogate pair.
        const QList<uint> characters = QString::fromStdString(text).toUcs4();
        std::fill(std::begin(field), std::end(field), L'\0');
        // With N = 4, a text of five characters keeps its first three, and the fourth element
        // stays zero.
        std::copy_n(characters.begin(), std::min<qsizetype>(characters.size(), N - 1), field);
    }
};
