// The window and what it shows: the machine's screen, letterboxed at 4:3 as
// a VGA monitor shows both 320 x 200 and 720 x 400, presented only when the
// picture changed or the window needs repainting.
#pragma once

#include <SDL.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "host/media/image.h"

namespace host {

// The error for a host without a display: it gives the reason and names
// --headless.
std::runtime_error window_unavailable(const std::string& reason);

class Display {
public:
    // A window of scale x (320 x 240). Throws std::runtime_error, naming
    // --headless, when no window can be opened.
    explicit Display(int scale);

    // Shows frame unless it is what the window shows already.
    void show(Image frame);
    void needs_repaint() { repaint_ = true; }
    void toggle_fullscreen();

private:
    struct WindowDeleter {
        void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    };
    struct RendererDeleter {
        void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };

    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    Image shown_;
    bool repaint_ = true;
};

}  // namespace host
