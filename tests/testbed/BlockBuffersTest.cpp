// The relay's kept block buffers: a buffer is reused only once no outbox holds its block, and
// no more than the bound waits to be reused.
#include "testbed/share/BlockBuffers.h"

#include <gtest/gtest.h>

namespace {

using testbed::share::BlockBuffers;
using testbed::share::Bytes;

TEST(BlockBuffers, ABufferComesBackOnlyWhenItsLastHolderLetsGo)
{
    auto buffers = BlockBuffers::Create(1 << 20);
    Bytes collected(1000, 7);
    const uint8_t* memory = collected.data();
    auto block = buffers->Share(std::move(collected));
    auto secondHolder = block;
    block.reset();
    EXPECT_EQ(buffers->Take().capacity(), 0u) << "a viewer still sends from it";
    EXPECT_EQ((*secondHolder)[999], 7);
    secondHolder.reset();
    Bytes reused = buffers->Take();
    EXPECT_EQ(reused.data(), memory);
    EXPECT_TRUE(reused.empty());
    EXPECT_GE(reused.capacity(), 1000u);
}

TEST(BlockBuffers, KeepsNoMoreThanItsBoundAndOutlivesItsOwner)
{
    auto buffers = BlockBuffers::Create(3000);
    auto first = buffers->Share(Bytes(2000));
    auto second = buffers->Share(Bytes(2000));
    buffers.reset(); // the relay stops while viewers still hold blocks
    first.reset();
    second.reset(); // the buffers go back to a keeper that lives as long as they do

    auto fresh = BlockBuffers::Create(3000);
    fresh->Share(Bytes(2000)).reset();
    fresh->Share(Bytes(2000)).reset();
    EXPECT_GE(fresh->Take().capacity(), 2000u);
    EXPECT_EQ(fresh->Take().capacity(), 0u) << "the second one was past the bound";
}

} // namespace
