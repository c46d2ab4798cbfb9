// The receiver of the module notifications (203 to 219, 1128): calls its owner's matching
// operation. Every registered one sees every notification.
#pragma once

#include "meetingcore/confctrl/messages/HandlerMsg.h"
#include "meetingcore/confctrl/states/IConfEventCallback.h"

struct WBASE_NOTIFY;

class CommonMsgHandler : public MsgHandler
{
public:
    explicit CommonMsgHandler(IConfEventCallback* owner);
    ~CommonMsgHandler() override;
    CommonMsgHandler(const CommonMsgHandler&) = delete;
    CommonMsgHandler& operator=(const CommonMsgHandler&) = delete;

    void MakeAVMPNotify(WBASE_NOTIFY* out);
    void MakeVncHostNotify(WBASE_NOTIFY* out);
    void MakeVncViewNotify(WBASE_NOTIFY* out);
    void MakeUpdateNotify(WBASE_NOTIFY* out);

    bool handleMsg(HandlerMsg* msg) override;

private:
    IConfEventCallback* m_owner;
};
