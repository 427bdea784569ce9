#include "host/window/present_priority.h"

#include <SDL.h>

namespace host {

bool raise_present_thread_priority()
{
    return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH) == 0;
}

}  // namespace host
