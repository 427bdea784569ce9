// A real-time scheduling policy for the calling thread, as far as the
// process may take one: without CAP_SYS_NICE up to its RLIMIT_RTPRIO; with
// it (root, whose limit is 0) any. Children do not inherit it.
#pragma once

namespace host {

// policy: SCHED_FIFO or SCHED_RR. Tries `priority`, then the limit when
// that is lower; false when neither is allowed.
bool take_realtime_policy(int policy, int priority);

}  // namespace host
