/*
 * Tries the real-time policy first and SDL's time-critical priority only when that fails, and
 * returns which took effect, or unchanged if neither did.
 */
#include "host/window/audio_priority.h"

#include <SDL.h>
#include <sched.h>

#include "host/window/realtime_policy.h"

namespace host {

AudioPriority raise_audio_thread_priority()
{
    if (take_realtime_policy(SCHED_FIFO, audio_realtime_priority)) {
        return AudioPriority::realtime;
    }
    return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL) == 0 ? AudioPriority::nice
                                                                         : AudioPriority::unchanged;
}

}  // namespace host
