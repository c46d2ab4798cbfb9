/*
 * Fills the stored parameters of the local video media whenever the user or the room differs from
 * the remembered pair. The product's limits, that pair, the local user and the current room are
 * all read before anything is written. Each medium then starts from its stored or default
 * parameters, takes its size, frame rate and bitrate, is normalised and is written back. The pair
 * is written last, and the next call compares against it.
 */
#include "bridge/container/InitialVideoParams.h"

#include "meetingcore/config/VideoParamUtil.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint8_t kLocalVideoMediaCount = 6;

struct DefaultVideoRow
{
    int32_t width;
    int32_t height;
    int32_t frameRate;
    int32_t bitrate; // bit/s
};

constexpr DefaultVideoRow kDefaultRows[] = {
    {640, 480, 10, 239000}, // a room of two broadcast videos on one display
    {640, 480, 15, 359000},
};

// The smaller of a record's signed value and one of the product's unsigned limits.
int32_t Capped(int64_t value, int64_t limit)
{
    // Compared in 64 bits, so a limit above 2,147,483,647 stays positive; the result fits 32 bits
    // as long as the value itself does.
    return static_cast<int32_t>(std::min(value, limit));
}

void NormaliseSize(VideoParam& param, bool vertical)
{
    // The snap works on the landscape shape, so the turn to portrait has to come last.
    VideoParamUtil::AdjustSize(param, false);
    VideoParamUtil::MatchDefaultSize(param);
    if (vertical)
        VideoParamUtil::AdjustSize(param, true);
}

} // namespace

void ChooseInitialVideoParams(CConfDataContainer& container)
{
    IConfConfig* config = container.GetConfConfig();
    if (!config)
        return;
    ClientConfig product;
    config->ReadClientConfig(product);
    UserLastConfigInfo last;
    config->ReadUserLastConfigInfo(last);
    RoomUserInfo local;
    container.m_userManager.GetLocalUser(local);
    const uint32_t roomID = container.m_curRoomInfo.dwRoomID;

    const RoomConfig& limits = product.config;
    const DefaultVideoRow& row =
        kDefaultRows[(limits.dwVideoBrdCount != 2 || limits.bEnableDualDisp) ? 1 : 0];
    const bool vertical = product.bCameraVerticalMode != 0;
    const bool same = last.dwUserID == local.dwUserID && last.dwRoomID == roomID;
    if (!same)
    {
        const VideoParam& room = container.m_roomAVSetting;
        const bool roomSetting = container.m_curRoomInfo.bUserSrvAVSetting != 0;
        for (uint8_t media = 0; media < kLocalVideoMediaCount; ++media)
        {
            VideoParam param;
            if (roomSetting)
            {
                // Fields not set below keep what is stored for this medium. A room bitrate of 500
                // under a product limit of 300 is stored as 300 * 1000 = 300000.
                config->ReadVideoParam(param, media);
                param.nEncoderID = room.nEncoderID;
                param.nEncoderMode = 2;
                param.nFrameRate = row.frameRate;
                param.nVBRQuality = room.nVBRQuality;
                // Both in kbit/s; the record holds bit/s.
                param.nBitrate = static_cast<int32_t>(std::min<int64_t>(room.nBitrate, limits.dwVideoBitrate) * 1000);
                param.nWidth = Capped(room.nWidth, limits.dwVideoWidth);
                param.nHeigth = Capped(room.nHeigth, limits.dwVideoHeight);
            }
            else
            {
                config->GetDefaultVideoParam(param);
                param.nWidth = Capped(row.width, limits.dwVideoWidth);
                param.nHeigth = Capped(row.height, limits.dwVideoHeight);
                param.nFrameRate = row.frameRate;
                // The limit is in kbit/s and is multiplied in 64 bits: with 300, the row's 359000
                // becomes 300000.
                param.nBitrate = Capped(row.bitrate, int64_t{limits.dwVideoBitrate} * 1000);
            }
            NormaliseSize(param, vertical);
            config->WriteVideoParam(param, media);
        }
    }
    last.dwUserID = local.dwUserID;
    last.dwRoomID = roomID;
    config->WriteUserLastConfigInfo(last);
}
