/*
 * Asks the kernel for the policy at the wanted priority first and, when that is refused, at the
 * priority capped by the process's soft RLIMIT_RTPRIO.
 */
#include "host/window/realtime_policy.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace host {

bool take_realtime_policy(int policy, int priority)
{
    int allowed = priority;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        allowed = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(priority)));
    }
    for (const int tried : {priority, allowed}) {
        const sched_param param{tried};
        // With priority 10 and a limit of 0, allowed is 0 and is skipped, so the result is false.
        if (tried > 0 && sched_setscheduler(0, policy | SCHED_RESET_ON_FORK, &param) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace host
