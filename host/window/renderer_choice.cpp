// Choosing the renderer: an accelerated renderer is preferred, except when
// it would be OpenGL drawn in software (Mesa's llvmpipe or softpipe, as
// under Xvfb), which costs a whole core at 70 presents a second; SDL's own
// software renderer does the same work for a tenth of that.
//
// Whether GL would be drawn in software is asked before anything of GL is
// loaded (loading llvmpipe alone takes some 60 MiB and 60 ms): an X server
// that offers no direct rendering (neither DRI3, DRI2 nor NVIDIA's GLX) can
// only give software GL. Where it does offer it, the accelerated renderer
// is created and asked for its GL renderer's name, and dropped if that is a
// software rasteriser.
//
// QUADROVEX_RENDERER=software or =accelerated overrides the choice; so does
// SDL_RENDER_DRIVER, SDL's own variable: "software" gives SDL's software
// renderer drawing straight into the window, any other name that renderer.
#include "host/window/renderer_choice.h"

#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace host {

namespace {

enum class RendererChoice { by_cost, software, accelerated, sdl_named };

std::string_view environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

RendererChoice renderer_from_environment(const std::string& program)
{
    const std::string_view ours = environment("QUADROVEX_RENDERER");
    if (ours == "software") {
        return RendererChoice::software;
    }
    if (ours == "accelerated") {
        return RendererChoice::accelerated;
    }
    if (!ours.empty()) {
        std::cerr << program << ": QUADROVEX_RENDERER=" << ours << " is neither software nor accelerated; ignored\n";
    }
    const std::string_view sdl = environment("SDL_RENDER_DRIVER");
    if (sdl == "software") {
        return RendererChoice::software;
    }
    return sdl.empty() ? RendererChoice::by_cost : RendererChoice::sdl_named;
}

// Whether the window's display can give only OpenGL drawn in software; false
// where that cannot be told without loading GL.
bool only_software_gl(SDL_Window* window)
{
    if (environment("LIBGL_ALWAYS_SOFTWARE") == "1") {
        return true;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    ::Display* display = info.info.x11.display;
    for (const char* direct_rendering : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        if (XQueryExtension(display, direct_rendering, &opcode, &event, &error) != 0) {
            return false;
        }
    }
    return true;
}

bool draws_in_software(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) {
        return false;
    }
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) {
        return true;
    }
    if (!std::string_view(info.name).starts_with("opengl")) {
        return false;
    }
    // The renderer's context is current right after it was created.
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* gl_renderer = get_string != nullptr ? get_string(GL_RENDERER) : nullptr;
    if (gl_renderer == nullptr) {
        return false;
    }
    const std::string_view gl_name = reinterpret_cast<const char*>(gl_renderer);
    constexpr std::array<std::string_view, 4> software_rasterizers{"llvmpipe", "softpipe", "Software Rasterizer",
                                                                   "swrast"};
    return std::any_of(software_rasterizers.begin(), software_rasterizers.end(),
                       [&](std::string_view rasterizer) { return gl_name.find(rasterizer) != std::string_view::npos; });
}

}  // namespace

SDL_Renderer* create_software_renderer(SDL_Window* window)
{
    // The window's own framebuffer, not one emulated through OpenGL: set
    // before the window's surface is asked for.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    return surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
}

SDL_Renderer* create_renderer(SDL_Window* window, const std::string& program)
{
    const RendererChoice choice = renderer_from_environment(program);
    if (choice == RendererChoice::software || (choice == RendererChoice::by_cost && only_software_gl(window))) {
        return create_software_renderer(window);
    }
    if (choice == RendererChoice::accelerated) {
        // Ours wins over SDL's variable.
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "", SDL_HINT_OVERRIDE);
    }
    SDL_Renderer* accelerated =
        SDL_CreateRenderer(window, -1, choice == RendererChoice::sdl_named ? 0 : SDL_RENDERER_ACCELERATED);
    if (accelerated != nullptr && (choice != RendererChoice::by_cost || !draws_in_software(accelerated))) {
        return accelerated;
    }
    if (accelerated != nullptr) {
        SDL_DestroyRenderer(accelerated);
    }
    return create_software_renderer(window);
}

}  // namespace host
