// The window's renderer, by what it costs (renderer_choice.cpp says how it
// is chosen).
#pragma once

#include <SDL.h>

#include <string>

namespace host {

// The renderer for the window: accelerated unless that would be OpenGL
// drawn in software, as QUADROVEX_RENDERER or SDL_RENDER_DRIVER may say
// otherwise; program begins the messages. Null where none can be made
// (SDL_GetError says why).
SDL_Renderer* create_renderer(SDL_Window* window, const std::string& program);

// A software renderer drawing into the window's surface, which the display
// owns: it draws mode 13h into it itself and hands it to the window system.
// Null where the window gives no surface.
SDL_Renderer* create_software_renderer(SDL_Window* window);

}  // namespace host
