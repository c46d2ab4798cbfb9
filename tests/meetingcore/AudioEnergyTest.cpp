/*
 * Drives an energy detector through a fake audio device and checks which participant it reports as
 * loudest. The stepped tests set energies, take samples one call at a time and then evaluate; a
 * callback collects each report as user, value and previous reference. Order matters there: an
 * energy has to be set before the sample meant to see it, and the samples have to come before the
 * evaluation. The thread tests start sampling for real, to cover reports arriving on another
 * thread and a start that is refused.
 */
#include "meetingcore/recording/AudioEnergy.h"

#include "fakes/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

using Report = std::tuple<uint32_t, int32_t, int32_t>;

// The source id stays 0 for local users, whose energy is read from the capture and not from a
// source.
RoomUserInfo User(uint32_t id, uint32_t sourceId = 0)
{
    RoomUserInfo user;
    user.dwUserID = id;
    user.audioChannel.dwSourceID = sourceId;
    return user;
}

// The detector bound to a fake device and stepped by hand: no thread, no waiting.
class AudioEnergyTest : public ::testing::Test
{
protected:
    static constexpr uint32_t kLocal = 1;

    void SetUp() override
    {
        energy.SetReportCallback([this](uint32_t user, int32_t value, int32_t previous) {
            reports.emplace_back(user, value, previous);
        });
        // Binding also puts the local user on the participant list, so list sizes in the tests
        // count user 1 as well.
        energy.Bind(&device, User(kLocal));
    }

    void Samples(int count)
    {
        for (int i = 0; i < count; ++i)
            energy.SampleOnce();
    }

    // One remote user on source 10 + id with the given energies, one per sample, then a
    // full window's evaluation.
    void Window(uint32_t userId, const std::vector<int32_t>& samples)
    {
        // Repeated calls for the same user are fine, since adding a known id replaces its record.
        // User 3, for example, is heard on source 13 each time.
        energy.AddUser(User(userId, 10 + userId));
        for (int32_t value : samples)
        {
            device.SetSourceEnergy(10 + userId, value);
            energy.SampleOnce();
        }
        energy.EvaluateAndReport();
    }

    // Declared before the detector, which holds a pointer to it, so the device is destroyed after
    // it.
    fakes::FakeAudioDevice device{7};
    AudioEnergy energy;
    std::vector<Report> reports;
};

TEST_F(AudioEnergyTest, WindowEdgeCases)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> samples;
        bool reported;
        int32_t average;
    };
    // Samples of 40 and above count towards the third of the window that is needed, but the
    // average takes only those above 40. In the second row 40, 60 and 80 make three of ten, and
    // (60 + 80) / 2 gives 70. In the third row four samples count, yet none can be averaged, so no
    // report follows.
    const Case cases[] = {
        {"two loud of ten is below a third", {50, 50, 30, 1, 2, 3, 4, 5, 6, 7}, false, 0},
        {"40 is kept but not averaged", {40, 60, 80, 0, 0, 0, 0, 0, 0, 0}, true, 70},
        {"only forties: kept, no average", {40, 40, 40, 40, 0, 0, 0, 0, 0, 0}, false, 0},
        {"silence", std::vector<int32_t>(10, 0), false, 0},
        {"loud throughout", std::vector<int32_t>(10, 90), true, 90},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioEnergy fresh; // a reference of 0 for every case
        std::vector<Report> got;
        fresh.SetReportCallback([&](uint32_t user, int32_t value, int32_t previous) {
            got.emplace_back(user, value, previous);
        });
        fresh.Bind(&device, User(kLocal));
        fresh.AddUser(User(5, 15));
        for (int32_t value : c.samples)
        {
            device.SetSourceEnergy(15, value);
            fresh.SampleOnce();
        }
        fresh.EvaluateAndReport();
        // The previous value is 0 because a new detector has no reference yet.
        if (c.reported)
            EXPECT_EQ(got, (std::vector<Report>{{5u, c.average, 0}}));
        else
            EXPECT_TRUE(got.empty());
    }
}

TEST_F(AudioEnergyTest, TieGoesToTheLowerUserId)
{
    // The higher id is added first, so a detector that kept the first user it met would report 9
    // and fail.
    energy.AddUser(User(9, 19));
    energy.AddUser(User(4, 14));
    device.SetSourceEnergy(19, 70);
    device.SetSourceEnergy(14, 70);
    Samples(10);
    energy.EvaluateAndReport();
    EXPECT_EQ(reports, (std::vector<Report>{{4u, 70, 0}}));
}

TEST_F(AudioEnergyTest, ReferenceOnlyRisesAndNeedsAStepOfFive)
{
    for (int32_t loudest : {60, 62, 70, 50})
        Window(3, std::vector<int32_t>(10, loudest));
    // The third field is the reference before each report. 62 is reported but lies only 2 above
    // 60, so the reference stays at 60; 70 is 10 above and replaces it. The quieter 50 is still
    // reported, against 70, and does not lower it.
    EXPECT_EQ(reports, (std::vector<Report>{{3u, 60, 0}, {3u, 62, 60}, {3u, 70, 60}, {3u, 50, 70}}));
    EXPECT_EQ(energy.ReferenceEnergy(), 70);
}

TEST_F(AudioEnergyTest, LocalUserCountsTwentyLessFromTheCapture)
{
    device.SetCapEnergy(55); // 35: not sampled
    Samples(10);
    energy.EvaluateAndReport();
    EXPECT_TRUE(reports.empty());

    device.SetCapEnergy(85); // 65
    Samples(10);
    energy.EvaluateAndReport();
    EXPECT_EQ(reports, (std::vector<Report>{{kLocal, 65, 0}}));
}

TEST_F(AudioEnergyTest, SamplesAreClearedByEachEvaluation)
{
    Window(3, {90, 90, 90}); // three of the window: enough
    ASSERT_EQ(reports.size(), 1u);
    energy.EvaluateAndReport(); // nothing sampled since
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(AudioEnergyTest, ParticipantListKeepsOneRecordPerUser)
{
    auto first = User(3, 13);
    energy.AddUser(first);
    first.strUserName = "again";
    energy.AddUser(first);
    energy.AddUser(User(4, 14));
    auto users = energy.Users();
    // The three are the local user, 3 and 4. The second add of user 3 changed its record in place,
    // which is why the new name is found at index 1.
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[1].strUserName, "again");
    energy.RemoveUser(3);
    EXPECT_EQ(energy.Users().size(), 2u);
    energy.Reset();
    // Reset drops the local user too, not just the remote ones.
    EXPECT_TRUE(energy.Users().empty());
}

TEST(AudioEnergyThread, ReportsFromItsOwnThreadAndStopsPromptly)
{
    fakes::FakeAudioDevice device{7};
    device.SetCapEnergy(100);
    AudioEnergy energy(1);
    std::mutex mutex;
    std::condition_variable reported;
    std::vector<Report> reports;
    // Runs on the sampling thread, so the list is filled under the same mutex that the test holds
    // while reading it.
    energy.SetReportCallback([&](uint32_t user, int32_t value, int32_t previous) {
        std::lock_guard<std::mutex> guard(mutex);
        reports.emplace_back(user, value, previous);
        reported.notify_all();
    });
    ASSERT_TRUE(energy.StartSampling(&device, User(2)));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a report that arrives before the wait begins, and also spurious
        // wake-ups. The 20 seconds are only an upper limit.
        ASSERT_TRUE(reported.wait_for(lock, std::chrono::seconds(20), [&] { return !reports.empty(); }));
        // The capture's 100 less the 20 taken off the local user gives 80.
        EXPECT_EQ(reports.front(), (Report{2u, 80, 0}));
    }
    // The main thread keeps the list while the thread samples.
    for (uint32_t id = 10; id < 200; ++id)
    {
        energy.AddUser(User(id, id));
        // Each pass removes the user added by the pass before. The first one asks for id 9, which
        // was never added, so removing an unknown id has to be harmless.
        energy.RemoveUser(id - 1);
    }
    // The callback refers to the mutex, the condition variable and the list, which are destroyed
    // before the detector, so sampling has to end while they still exist.
    energy.StopSampling();
    EXPECT_FALSE(energy.IsRunning());
}

TEST(AudioEnergyThread, WithoutADeviceNothingStarts)
{
    AudioEnergy energy;
    EXPECT_FALSE(energy.StartSampling(nullptr, User(2)));
    EXPECT_FALSE(energy.IsRunning());
    // The local user is put on the list even though the start fails.
    EXPECT_EQ(energy.Users().size(), 1u);
}

} // namespace
