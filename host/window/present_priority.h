// The priority of the thread that presents the window's pictures: its main
// thread, which runs the program too. SDL's high priority (a lower nice
// level, set by the process itself or through the desktop's RealtimeKit),
// so that a machine busy on every core delays its wake-ups little; never a
// real-time policy, which the sound's thread alone takes: a program may
// spin, and a real-time thread that spins takes a core from everything
// else. Refused, it is passed over without a word.
#pragma once

namespace host {

// Raises the calling thread's priority as far as it is allowed; false when
// it was not.
bool raise_present_thread_priority();

}  // namespace host
