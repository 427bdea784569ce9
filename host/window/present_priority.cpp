/*
 * Gives the calling thread round-robin real-time scheduling if a CPU budget can be set first,
 * otherwise SDL's high priority. The thread's id passes through an atomic to the SIGXCPU handler,
 * which demotes that thread when the budget is spent.
 */
#include "host/window/present_priority.h"

#include <SDL.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

#include "host/window/realtime_policy.h"

namespace host {

namespace {

std::atomic<pid_t> present_thread{0};

// The kernel's word that a real-time thread ran its budget without waiting:
// only the present's can have (the sound's waits every buffer).
void back_to_normal_policy(int /*signal*/)
{
    // Taking the id and leaving 0 makes a repeated signal do nothing.
    const pid_t thread = present_thread.exchange(0);
    if (thread != 0) {
        const sched_param param{0};
        sched_setscheduler(thread, SCHED_OTHER, &param);
    }
}

bool budget_set()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0 ||
        (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < static_cast<rlim_t>(real_time_budget_us))) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = back_to_normal_policy;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGXCPU, &action, nullptr) != 0) {
        return false;
    }
    // The handler goes in before the limit, as SIGXCPU's default action ends the process. The hard
    // limit stays as it was.
    limit.rlim_cur = static_cast<rlim_t>(real_time_budget_us);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

}  // namespace

AudioPriority raise_present_thread_priority()
{
    if (budget_set()) {
        // Stored before the policy is taken, so that an early signal finds it.
        present_thread = gettid();
        if (take_realtime_policy(SCHED_RR, present_realtime_priority)) {
            return AudioPriority::realtime;
        }
        present_thread = 0;
    }
    return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH) == 0 ? AudioPriority::nice : AudioPriority::unchanged;
}

}  // namespace host
