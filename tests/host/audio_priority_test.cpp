// The audio thread's priority and the present's, on a thread of the test's
// own: whatever the machine allows, the thread is scheduled as the call
// says, a real-time policy stays below the sound server's and is not handed
// to children, and the present never takes one.
#include "host/window/audio_priority.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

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

TEST(PresentPriority, TheThreadIsScheduledAsTheCallSaysAndNeverInRealTime)
{
    const int own_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    bool raised = false;
    int policy = -1;
    int nice = 0;
    std::thread present([&] {
        raised = host::raise_present_thread_priority();
        policy = sched_getscheduler(0);
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    });
    present.join();
    EXPECT_EQ(policy, SCHED_OTHER);
    if (raised) {
        EXPECT_LT(nice, own_nice);
    } else {
        EXPECT_EQ(nice, own_nice);
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), own_nice) << "the test's own thread was raised";
}

}  // namespace
