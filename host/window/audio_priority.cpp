#include "host/window/audio_priority.h"

#include <SDL.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace host {

namespace {

// Without CAP_SYS_NICE a process may take a real-time priority up to its
// RLIMIT_RTPRIO; with it (root, whose limit is 0) the kernel allows any.
bool own_realtime_policy()
{
    int allowed = audio_realtime_priority;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        allowed = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, audio_realtime_priority));
    }
    for (const int priority : {audio_realtime_priority, allowed}) {
        const sched_param param{priority};
        if (priority > 0 && sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

AudioPriority raise_audio_thread_priority()
{
    if (own_realtime_policy()) {
        return AudioPriority::realtime;
    }
    return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL) == 0 ? AudioPriority::nice
                                                                         : AudioPriority::unchanged;
}

}  // namespace host
