// The priority that real-time audio programs take on Linux, for the thread
// that serves the sound server's requests: a machine busy on every core
// then delays its wake-ups no more than an idle one.
//
// In turn, as each is allowed: a real-time policy of the thread's own
// (SCHED_FIFO at audio_realtime_priority, or at RLIMIT_RTPRIO when that is
// lower; children do not inherit it), else SDL's time-critical priority
// (the lowest nice level, set by the process itself or by the desktop's
// RealtimeKit), which SDL's own audio thread takes too. Whatever is refused
// is passed over without a word.
#pragma once

namespace host {

// Below the sound server's own threads (PulseAudio's default is 5), so that
// the server that asks for the samples is never kept waiting by them.
inline constexpr int audio_realtime_priority = 4;

enum class AudioPriority { realtime, nice, unchanged };

// Raises the calling thread's priority as far as it is allowed, and says
// how far that was.
AudioPriority raise_audio_thread_priority();

}  // namespace host
