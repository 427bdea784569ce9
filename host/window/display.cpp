// Choosing the renderer: an accelerated renderer is preferred, except when
// it is OpenGL drawn in software (Mesa's llvmpipe or softpipe, as under
// Xvfb), which costs a whole core at 70 presents a second; SDL's own
// software renderer does the same work for a tenth of that.
// QUADROVEX_RENDERER=software or =accelerated overrides the choice.
#include "host/window/display.h"

#include <SDL_opengl.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>

namespace host {

namespace {

constexpr int logical_width = 320;  // one scale step: 320 x 240, a 4:3 picture
constexpr int logical_height = 240;

enum class RendererChoice { by_cost, software, accelerated };

RendererChoice renderer_from_environment()
{
    const char* value = std::getenv("QUADROVEX_RENDERER");
    if (value == nullptr || *value == 0) {
        return RendererChoice::by_cost;
    }
    const std::string_view name = value;
    if (name == "software") {
        return RendererChoice::software;
    }
    if (name == "accelerated") {
        return RendererChoice::accelerated;
    }
    std::cerr << "quadrovex: QUADROVEX_RENDERER=" << name << " is neither software nor accelerated; ignored\n";
    return RendererChoice::by_cost;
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
    for (std::string_view rasterizer : software_rasterizers) {
        if (gl_name.find(rasterizer) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

SDL_Renderer* create_renderer(SDL_Window* window)
{
    const RendererChoice choice = renderer_from_environment();
    if (choice != RendererChoice::software) {
        SDL_Renderer* accelerated = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (accelerated != nullptr && (choice == RendererChoice::accelerated || !draws_in_software(accelerated))) {
            return accelerated;
        }
        if (accelerated != nullptr) {
            SDL_DestroyRenderer(accelerated);
        }
    }
    // The window's own framebuffer, not one emulated through OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// The largest 4:3 rectangle centred in the output.
SDL_Rect letterbox(int output_width, int output_height)
{
    int width = output_width;
    int height = output_width * 3 / 4;
    if (height > output_height) {
        height = output_height;
        width = output_height * 4 / 3;
    }
    return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

}  // namespace

std::runtime_error window_unavailable(const std::string& reason)
{
    return std::runtime_error("cannot open a window (" + reason + "); use --headless to run without a display");
}

Display::Display(int scale)
{
    window_.reset(SDL_CreateWindow("Quadrovex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, logical_width * scale,
                                   logical_height * scale, SDL_WINDOW_RESIZABLE));
    if (!window_) {
        throw window_unavailable(SDL_GetError());
    }
    SDL_SetWindowMinimumSize(window_.get(), logical_width, logical_height);
    renderer_.reset(create_renderer(window_.get()));
    if (!renderer_) {
        throw window_unavailable(SDL_GetError());
    }
}

void Display::show(Image frame)
{
    const bool same_size = frame.width == shown_.width && frame.height == shown_.height;
    if (!repaint_ && same_size && frame.rgb == shown_.rgb) {
        return;
    }
    if (!texture_ || !same_size) {
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                         frame.width, frame.height));
        if (!texture_) {
            throw std::runtime_error(std::string("cannot draw in the window: ") + SDL_GetError());
        }
        // Mode 13h keeps its square-cut pixels; the 9 x 16 text cells,
        // scaled by a third, read better smoothed.
        SDL_SetTextureScaleMode(texture_.get(),
                                frame.width == pc::screen_width ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    }
    SDL_UpdateTexture(texture_.get(), nullptr, frame.rgb.data(), frame.width * 3);
    int output_width = 0;
    int output_height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &output_width, &output_height);
    const SDL_Rect picture = letterbox(output_width, output_height);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &picture);
    SDL_RenderPresent(renderer_.get());
    shown_ = std::move(frame);
    repaint_ = false;
}

void Display::toggle_fullscreen()
{
    const bool fullscreen = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_.get(), fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    repaint_ = true;
}

}  // namespace host
