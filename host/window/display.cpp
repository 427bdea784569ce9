// Choosing the renderer: an accelerated renderer is preferred, except when
// it is OpenGL drawn in software (Mesa's llvmpipe or softpipe, as under
// Xvfb), which costs a whole core at 70 presents a second; SDL's own
// software renderer does the same work for a tenth of that.
// QUADROVEX_RENDERER=software or =accelerated overrides the choice.
#include "host/window/display.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "host/window/settings.h"

namespace host {

namespace {

constexpr int logical_width = 320;  // one scale step: 320 x 240, a 4:3 picture
constexpr int logical_height = 240;

enum class RendererChoice { by_cost, software, accelerated };

RendererChoice renderer_from_environment(const std::string& program)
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
    std::cerr << program << ": QUADROVEX_RENDERER=" << name << " is neither software nor accelerated; ignored\n";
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

SDL_Renderer* create_renderer(SDL_Window* window, const std::string& program)
{
    const RendererChoice choice = renderer_from_environment(program);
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

int frame_height_for(bool square_pixels)
{
    return square_pixels ? pc::screen_height : logical_height;
}

// The largest rectangle of aspect width:height centred in the output.
SDL_Rect fitted(int output_width, int output_height, int width, int height)
{
    int fit_width = output_width;
    int fit_height = output_width * height / width;
    if (fit_height > output_height) {
        fit_height = output_height;
        fit_width = output_height * width / height;
    }
    return {(output_width - fit_width) / 2, (output_height - fit_height) / 2, fit_width, fit_height};
}

}  // namespace

SDL_Rect picture_rect(int output_width, int output_height, int frame_width, int frame_height, bool square_pixels,
                      bool integer_scaling)
{
    if (frame_width <= 0 || frame_height <= 0) {
        return {0, 0, 0, 0};
    }
    // A pixel's height over its width: 1 when square, else what a 4:3 screen makes of it.
    const double pixel_shape = square_pixels ? 1.0 : 3.0 * frame_width / (4.0 * frame_height);
    if (integer_scaling && output_width >= frame_width && output_height >= frame_height) {
        const int widest = output_width / frame_width;
        for (int high = output_height / frame_height; high >= 1; --high) {
            const int wide = std::clamp(static_cast<int>(std::lround(high / pixel_shape)), 1, widest);
            const int width = frame_width * wide;
            const int height = frame_height * high;
            if (std::abs(static_cast<double>(high) / wide - pixel_shape) <= pixel_shape / 2 || high == 1) {
                return {(output_width - width) / 2, (output_height - height) / 2, width, height};
            }
        }
    }
    if (square_pixels) {
        return fitted(output_width, output_height, frame_width, frame_height);
    }
    return fitted(output_width, output_height, logical_width, logical_height);
}

std::runtime_error window_unavailable(const std::string& reason)
{
    return std::runtime_error("cannot open a window (" + reason + "); use --headless to run without a display");
}

Display::Display(const DisplayOptions& options) : options_(options)
{
    const int frame_height = frame_height_for(options.square_pixels);
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   logical_width * options.scale, frame_height * options.scale, flags));
    if (!window_) {
        throw window_unavailable(SDL_GetError());
    }
    SDL_SetWindowMinimumSize(window_.get(), logical_width, frame_height);
    renderer_.reset(create_renderer(window_.get(), options.program));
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
    shown_ = std::move(frame);
    draw();
    SDL_RenderPresent(renderer_.get());
    repaint_ = false;
}

SDL_Rect Display::draw()
{
    int output_width = 0;
    int output_height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &output_width, &output_height);
    const SDL_Rect picture = picture_rect(output_width, output_height, shown_.width, shown_.height,
                                          options_.square_pixels, options_.integer_scaling);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &picture);
    return picture;
}

Image Display::capture()
{
    if (!texture_) {
        return shown_;
    }
    // Read back before presenting: what a present leaves behind is undefined.
    const SDL_Rect picture = draw();
    Image image{picture.w, picture.h, std::vector<std::uint8_t>(static_cast<std::size_t>(picture.w) * picture.h * 3)};
    if (SDL_RenderReadPixels(renderer_.get(), &picture, SDL_PIXELFORMAT_RGB24, image.rgb.data(), picture.w * 3) != 0) {
        throw std::runtime_error(std::string("cannot read the window's picture: ") + SDL_GetError());
    }
    SDL_RenderPresent(renderer_.get());
    return image;
}

bool Display::toggle_fullscreen()
{
    const bool fullscreen = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_.get(), fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    repaint_ = true;
    return !fullscreen;
}

void Display::set_title(const std::string& title)
{
    SDL_SetWindowTitle(window_.get(), title.c_str());
}

std::optional<int> Display::window_scale() const
{
    if ((SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED)) != 0) {
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_.get(), &width, &height);
    const double scale = std::min(static_cast<double>(width) / logical_width,
                                  static_cast<double>(height) / frame_height_for(options_.square_pixels));
    return std::clamp(static_cast<int>(std::lround(scale)), 1, largest_scale);
}

}  // namespace host
