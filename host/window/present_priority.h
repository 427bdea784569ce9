// The priority of the thread that presents the window's pictures: its main
// thread, which runs the program too, so that a machine busy on every core
// delays its wake-ups no more than an idle one.
//
// In turn, as each is allowed: SCHED_RR at present_realtime_priority,
// below the sound's thread (within RLIMIT_RTPRIO, not inherited), else
// SDL's high priority (a lower nice level, set by the process itself or
// through the desktop's RealtimeKit). A program may spin, and a real-time
// thread that spins takes a core from everything else: the real-time
// policy is taken only with RLIMIT_RTTIME set to real_time_budget_us, and
// a thread that runs that long without once waiting is put back to the
// normal policy (the kernel's SIGXCPU). Whatever is refused is passed over
// without a word.
#pragma once

#include "host/window/audio_priority.h"

namespace host {

inline constexpr int present_realtime_priority = 1;
// Far more than a frame's work between two waits.
inline constexpr long real_time_budget_us = 200'000;

// Raises the calling thread's priority as far as it is allowed, and says
// how far that was.
AudioPriority raise_present_thread_priority();

}  // namespace host
