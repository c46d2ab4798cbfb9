// The meeting window's layout state, as the participant with the data right sends it and every
// other client applies it: the data tabs (tab area), the video tiles (split area), the areas in
// full screen and the one block shown full screen. The application's copies of the core's
// RoomWndState, FullArea, AreaData and DataBlock.
//
// A window that changes the layout makes a new state, copies the state in force into it with
// copy, and changes the copy: copy fills the receiver's own sub-objects and shares the block
// objects of the lists, so equality of block lists is by object identity. A null argument
// copies nothing and is equal to nothing.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QList>

#include <memory>

struct DataBlockObj : ValueObject
{
    static constexpr qint32 kVideoDataType = 6;

    quint8 pos = 0;
    qint32 dataType = 0; // kVideoDataType a participant's video, 0 nothing
    quint64 dataID = 0;
    quint32 userData = 0;

    void copy(const std::shared_ptr<DataBlockObj>& block);
    bool isEqualTo(const std::shared_ptr<DataBlockObj>& block) const;
};

using DataBlockObjList = QList<std::shared_ptr<DataBlockObj>>;

struct AreaDataObj : ValueObject
{
    static constexpr quint8 kTabAreaID = 1;
    static constexpr quint8 kSplitAreaID = 2;

    quint8 id = 0;
    quint8 screenID = 0;
    qint32 style = 0;
    qint32 userData = 0; // the selected tab's position, or the split setting
    DataBlockObjList dataBlockList;

    // The four values, and a new list of the area's own block objects.
    void copy(const std::shared_ptr<AreaDataObj>& area);
    // The four values, and the same block objects in the same order.
    bool isEqualTo(const std::shared_ptr<AreaDataObj>& area) const;
    // A new area with the given one's values and block objects; null for a null area.
    static std::shared_ptr<AreaDataObj> newCopy(const std::shared_ptr<AreaDataObj>& area);
};

struct FullAreaObj : ValueObject
{
    qint32 style = 0;
    qint32 userData = 0;
    QList<quint8> idSet; // ids of the areas in full screen; empty when none is

    void copy(const std::shared_ptr<FullAreaObj>& area);
    bool isEqualTo(const std::shared_ptr<FullAreaObj>& area) const;
};

struct RoomWndStateObj : ValueObject
{
    quint8 screenID = 0;
    qint32 layoutMode = 1;
    std::shared_ptr<FullAreaObj> fullArea = std::make_shared<FullAreaObj>();
    std::shared_ptr<AreaDataObj> tabArea = NewArea(AreaDataObj::kTabAreaID);
    std::shared_ptr<AreaDataObj> splitArea = NewArea(AreaDataObj::kSplitAreaID);
    std::shared_ptr<DataBlockObj> fullDataBlock = NewVideoBlock(); // id 0: none

    // The given state's values into this state's own sub-objects, which stay the same objects.
    void copy(const std::shared_ptr<RoomWndStateObj>& state);
    // Stops at the first difference.
    bool isEqualTo(const std::shared_ptr<RoomWndStateObj>& state) const;
    bool IsHaveFullArea() const;
    // Do nothing: the full-screen type lives in the full area.
    void GetFullType(qint32* type, qint32* subType) const;
    void FormatFullType(qint32 type, qint32 subType);

private:
    // An area whose style is its id, as a new state's tab and split areas are.
    static std::shared_ptr<AreaDataObj> NewArea(quint8 id);
    static std::shared_ptr<DataBlockObj> NewVideoBlock();
};
