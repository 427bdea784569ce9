// The audio thread's priority and the present's, on a thread of the test's
// own: whatever the machine allows, the thread is scheduled as the call
// says, a real-time policy stays below the sound server's and is not handed
// to children, and the present never takes one.
#include "host/window/audio_priority.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/window/present_priority.h"

namespace {

TEST(AudioPriority, TheThreadIsScheduledAsTheCallSays)
{
    host::AudioPriority priority = host::AudioPriority::unchanged;
    int policy = -1;
    sched_param param{};
    int nice = 0;
    std::thread audio([&] {
        priority = host::raise_audio_thread_priority();
        policy = sched_getscheduler(0);
        sched_getparam(0, &param);
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    });
    audio.join();
    switch (priority) {
        case host::AudioPriority::realtime:
            EXPECT_EQ(policy, SCHED_FIFO | SCHED_RESET_ON_FORK);
            EXPECT_GE(param.sched_priority, 1);
            EXPECT_LE(param.sched_priority, host::audio_realtime_priority);
            break;
        case host::AudioPriority::nice:
            EXPECT_EQ(policy, SCHED_OTHER);
            EXPECT_LT(nice, 0);
            break;
        case host::AudioPriority::unchanged:
            EXPECT_EQ(policy, SCHED_OTHER);
            EXPECT_GE(nice, 0);
            break;
    }
    // The test's own thread is as it was.
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

TEST(PresentPriority, TheThreadIsScheduledAsTheCallSaysBelowTheSound)
{
    const int own_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    host::AudioPriority priority = host::AudioPriority::unchanged;
    int policy = -1;
    sched_param param{};
    int nice = 0;
    std::thread present([&] {
        priority = host::raise_present_thread_priority();
        policy = sched_getscheduler(0);
        sched_getparam(0, &param);
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    });
    present.join();
    rlimit budget{};
    getrlimit(RLIMIT_RTTIME, &budget);
    switch (priority) {
        case host::AudioPriority::realtime:
            EXPECT_EQ(policy, SCHED_RR | SCHED_RESET_ON_FORK);
            EXPECT_GE(param.sched_priority, 1);
            EXPECT_LT(param.sched_priority, host::audio_realtime_priority);
            EXPECT_EQ(budget.rlim_cur, static_cast<rlim_t>(host::real_time_budget_us));
            break;
        case host::AudioPriority::nice:
            EXPECT_EQ(policy, SCHED_OTHER);
            EXPECT_LT(nice, own_nice);
            break;
        case host::AudioPriority::unchanged:
            EXPECT_EQ(policy, SCHED_OTHER);
            EXPECT_EQ(nice, own_nice);
            break;
    }
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), own_nice) << "the test's own thread was raised";
}

// A program that spins keeps the present's thread from ever waiting: once
// it has run its budget so, it is back on the normal policy.
TEST(PresentPriority, AThreadThatNeverWaitsLosesTheRealTimePolicy)
{
    bool realtime = false;
    bool demoted = false;
    std::thread present([&] {
        realtime = host::raise_present_thread_priority() == host::AudioPriority::realtime;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (realtime && std::chrono::steady_clock::now() < give_up) {
            if (sched_getscheduler(0) == SCHED_OTHER) {
                demoted = true;
                break;
            }
        }
    });
    present.join();
    if (!realtime) {
        GTEST_SKIP() << "this machine allows no real-time policy";
    }
    EXPECT_TRUE(demoted) << "the spinning thread was never put back to the normal policy";
}

}  // namespace
