// A control or receiving-channel message that a full send window refused is sent again when
// the session reports that it can send: nothing is left waiting for a reply that cannot come.
#include "FakeBuffers.h"
#include "RecordingSessionManager.h"
#include "TempFolder.h"

#include "filemp/FileRecvChannel.h"
#include "filemp/FileSender.h"

#include <gtest/gtest.h>

namespace {

class StepSender : public CFileSender
{
public:
    using CFileSender::OnSessionCreated;
    using CFileSender::OnSessionSendReady;
};

TEST(FileSendAgain, ARefusedLoginGoesOutOnSendReady)
{
    RecordingSessionManager manager;
    FakeAllocator allocator;
    StepSender sender;
    ASSERT_TRUE(sender.SetContext(&manager, &allocator));
    manager.result = SESSION_E_PENDING;
    sender.OnSessionCreated(0);
    EXPECT_TRUE(manager.sent[0].empty());
    manager.result = S_OK;
    sender.OnSessionSendReady(0);
    ASSERT_EQ(manager.sent[0].size(), 1u);
    EXPECT_EQ(MessageType(manager.sent[0][0]), FILEMSG_SEND_LOGIN_REQ);
    sender.OnSessionSendReady(0); // sent once only
    EXPECT_EQ(manager.sent[0].size(), 1u);
}

TEST(FileSendAgain, ARefusedReceiveStepGoesOutOnSendReady)
{
    TempFolder dir;
    RecordingSessionManager manager;
    FakeAllocator allocator;
    CFileMsgProcessor processor;
    ASSERT_TRUE(processor.Init(&manager, nullptr, nullptr));
    CFileRecvChannel channel;
    ASSERT_TRUE(channel.SetContext(&allocator, &manager, &processor));
    ASSERT_TRUE(channel.Open(3, 4, 10, (dir / "r").c_str(), 0, 0, 1, 8, nullptr));
    manager.result = SESSION_E_PENDING;
    ASSERT_TRUE(channel.OnSessionCreated(8));
    EXPECT_TRUE(manager.sent[8].empty());
    manager.result = S_OK;
    channel.OnSessionSendReady(8);
    ASSERT_EQ(manager.sent[8].size(), 2u);
    EXPECT_EQ(MessageType(manager.sent[8][0]), FILEMSG_RECV_START);
    EXPECT_EQ(MessageType(manager.sent[8][1]), FILEMSG_FILE_SEEK);
}

} // namespace
