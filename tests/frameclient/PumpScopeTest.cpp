#include "frameclient/PumpScope.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using FRAMEWORKSDK::CPumpScope;

namespace {

// What ran, in order: (key, arg), and whether a go was open meanwhile.
struct Log
{
    std::vector<std::pair<int, uint32_t>> ran;
    bool openWhileRunning = false;
    bool deferWhileRunning = true;
};
Log* g_log = nullptr;
int g_keys[3];

void Record(void* key, uint32_t arg)
{
    g_log->ran.emplace_back(static_cast<int>(static_cast<int*>(key) - g_keys), arg);
    g_log->openWhileRunning = g_log->openWhileRunning || CPumpScope::IsOpen();
    g_log->deferWhileRunning = CPumpScope::Defer(&g_keys[2], &Record, 99);
}

class PumpScopeTest : public ::testing::Test
{
protected:
    void SetUp() override { g_log = &m_log; }
    void TearDown() override { g_log = nullptr; }
    Log m_log;
};

TEST_F(PumpScopeTest, WithoutAGoNothingIsOwedAndTheCallerWorksAtOnce)
{
    EXPECT_FALSE(CPumpScope::IsOpen());
    EXPECT_FALSE(CPumpScope::Defer(&g_keys[0], &Record, 1));
    EXPECT_TRUE(m_log.ran.empty());
}

// Owed work runs once the go ends, in the order owed, once per key with its first argument; a
// go inside another only adds to it; an action run at the end finds no go open and works itself.
TEST_F(PumpScopeTest, OwedWorkRunsAtTheEndOfTheOutermostGoOncePerKey)
{
    {
        CPumpScope go;
        EXPECT_TRUE(CPumpScope::IsOpen());
        EXPECT_TRUE(CPumpScope::Defer(&g_keys[1], &Record, 10));
        {
            CPumpScope inner;
            EXPECT_TRUE(CPumpScope::Defer(&g_keys[0], &Record, 20));
            EXPECT_TRUE(CPumpScope::Defer(&g_keys[1], &Record, 30));
        }
        EXPECT_TRUE(m_log.ran.empty()) << "the inner go's end runs nothing";
        EXPECT_TRUE(CPumpScope::Defer(&g_keys[0], &Record, 40));
        EXPECT_TRUE(m_log.ran.empty());
    }
    const std::vector<std::pair<int, uint32_t>> expected = {{1, 10}, {0, 20}};
    EXPECT_EQ(m_log.ran, expected);
    EXPECT_FALSE(m_log.openWhileRunning);
    EXPECT_FALSE(m_log.deferWhileRunning);
    EXPECT_FALSE(CPumpScope::IsOpen());

    // The next go starts empty.
    m_log.ran.clear();
    {
        CPumpScope go;
        EXPECT_TRUE(CPumpScope::Defer(&g_keys[1], &Record, 50));
    }
    EXPECT_EQ(m_log.ran, (std::vector<std::pair<int, uint32_t>>{{1, 50}}));
}

} // namespace
