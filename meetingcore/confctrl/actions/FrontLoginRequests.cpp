/*
 * Builds both requests from what the container holds at the moment of the call, reads the client
 * config afresh for each, and passes them to the writer without reporting a result to the caller.
 */
#include "meetingcore/confctrl/actions/FrontLoginRequests.h"

#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include <string>

void WriteFrontUserLogin(CConfDataContainer& container, IConfMsgWriter& writer)
{
    ClientConfig product;
    container.GetConfConfig()->ReadClientConfig(product);
    LoginParam login;
    container.GetLoginInfoFromCache(login);
    writer.WriteFrontUserLoginReq(product, login);
}

void WriteFrontRoomLogin(CConfDataContainer& container, IConfMsgWriter& writer)
{
    // Read by reference, so the current room must already carry its node ID and number when this
    // runs.
    const RoomInfo& room = container.m_curRoomInfo;
    ClientConfig product;
    container.GetConfConfig()->ReadClientConfig(product);
    uint8_t flag = 0;
    std::string preferred;
    container.GetConfConfig()->GetFlagText(&flag, &preferred);
    writer.WriteFrontRoomLoginReq(room.strRoomNodeID.c_str(), room.dwRoomID, product.wRoomAppID, preferred.c_str());
}
