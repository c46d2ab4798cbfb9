// The channels through which events reach the whiteboard's worker thread, and the handlers
// that receive them there. GetNotify gives the record a producer reports through; SetHandler
// names the channel's receiver (null leaves the current one).
#pragma once

#include "multiwhiteboard/session/WBHandlerMsg.h"
#include "wbase/WNotify.h"

#include <cstdint>

namespace multiwhiteboard {

enum : uint32_t
{
    WBMSG_DISPATCH_SESSION = 6001,
    WBMSG_DISPATCH_FILEMANAGER = 6002,
    WBMSG_DISPATCH_LOCALCONVERT = 6003,
    WBMSG_DISPATCH_OPERATE = 6004,
};

class ISessionMsgHandler
{
public:
    virtual void OnSessionMsg(uint32_t sessionId) = 0;

protected:
    ~ISessionMsgHandler() = default;
};

// One interface per channel, all of the same shape.
template <typename Handler>
class IChannelMsgHandler
{
public:
    virtual void OnMsg(HandlerMsg* msg) = 0;

protected:
    ~IChannelMsgHandler() = default;
};

struct FileManagerChannel;
struct LocalConvertChannel;
struct OperateChannel;
using IFileMangerMsgHandler = IChannelMsgHandler<FileManagerChannel>;
using ILocalConvertMsgHander = IChannelMsgHandler<LocalConvertChannel>;
using IOperateMsgHandler = IChannelMsgHandler<OperateChannel>;

// A channel of the worker thread: producers report through its notify record (the event code
// as first value, the id as second), the worker hands each message to the channel's handler.
template <typename Handler>
class IMsgDispatcherChannel
{
public:
    virtual void GetNotify(WBASE_NOTIFY* notify) = 0;
    virtual void SetHandler(Handler* handler) = 0;

protected:
    ~IMsgDispatcherChannel() = default;
};

using ISessionMsgDispatcher = IMsgDispatcherChannel<ISessionMsgHandler>;
using IFileManagerMsgDispatcher = IMsgDispatcherChannel<IFileMangerMsgHandler>;
using ILocalConvertMsgDispatcher = IMsgDispatcherChannel<ILocalConvertMsgHander>;
using IOperateMsgDispatcher = IMsgDispatcherChannel<IOperateMsgHandler>;

} // namespace multiwhiteboard
