// The window and what it shows: the machine's screen, by default at the 4:3
// shape a VGA monitor gives both 320 x 200 and 720 x 400 (or with square
// pixels, at the picture's own shape), letterboxed as
// host/media/picture_geometry.h places it, presented only when the picture
// changed or the window needs repainting. Mode 13h is enlarged by nearest
// neighbour, the text screens by area, as the video's frames are
// (host/media/frame_scaler.h): only a pixel's edges blend, at most one
// window pixel wide, and a window of a video's size shows its frames. A
// line of the window's own (an overlay: "paused", what the final screen
// waits for) may be drawn over the picture; it is never part of the picture
// that capture() reads.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/media/frame_scaler.h"
#include "host/media/image.h"
#include "host/media/picture_changes.h"
#include "host/media/picture_geometry.h"
#include "host/window/fullscreen.h"

namespace host {

// The error for a host without a display: it gives the reason and names
// --headless.
std::runtime_error window_unavailable(const std::string& reason);

struct DisplayOptions {
    std::string title;    // the window's title at the start
    std::string program;  // the program's name, which its messages begin with
    int scale = 3;        // the window starts at scale x its frame (320 x 240, or 320 x 200 with square pixels)
    bool fullscreen = false;
    bool square_pixels = false;    // no 4:3 correction
    bool integer_scaling = false;  // each picture pixel a whole number of output pixels wide and high
    bool area_scaling = false;     // mode 13h by area too, as the text screens are
};

class Display {
public:
    // Throws std::runtime_error, naming --headless, when no window can be
    // opened.
    explicit Display(const DisplayOptions& options);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Shows frame unless it is what the window shows already; returns
    // whether it did. Where the window's surface is drawn directly, only the
    // rows that changed since the last present are drawn and sent.
    bool show(Image frame);
    // Whether a present waits for the display's refresh (vsync).
    bool presents_on_refresh() const;
    void needs_repaint() { repaint_ = true; }
    // Whether the next show draws the whole picture whatever it is.
    bool repaint_owed() const { return repaint_; }
    // Returns whether the window is now on the full screen; with or without
    // a window manager, and leaving it restores the window's place and size.
    bool toggle_fullscreen();
    bool fullscreen() const { return fullscreen_.on(); }
    void set_title(const std::string& title);
    // One line drawn over the bottom of the picture; empty for none.
    void set_overlay(std::string line);
    // The scale the window's present size comes nearest to; nullopt on the
    // full screen (and at its size).
    std::optional<int> window_scale() const;
    // What the window shows of the picture, as it shows it (scaled, without
    // the black bars).
    Image capture();
    // The parts of the window the last present sent to the window system;
    // the whole window when it sent everything.
    const std::vector<SDL_Rect>& last_sent() const { return sent_; }
    SDL_Window* window() const { return window_.get(); }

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

    void follow_window_size();
    PictureRect output_picture() const;
    bool draws_directly() const;
    bool scales_by_area() const;
    void upload(const std::vector<ChangedBand>& bands);
    PictureRect draw(bool with_overlay);
    void draw_bands(const std::vector<ChangedBand>& bands);
    void present_drawn(std::optional<std::vector<SDL_Rect>> rects = std::nullopt);
    void draw_overlay(const PictureRect& picture);

    DisplayOptions options_;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    SDL_Surface* surface_ = nullptr;  // the window's, when the renderer draws into it: mode 13h is drawn there directly
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    bool texture_stale_ = true;  // not uploaded since the shown picture changed: the direct path needs no texture
    std::optional<FrameScaler> area_scaler_;  // a text screen to its place
    Image scaled_;                            // the text screen at its place, as the texture has it
    std::unique_ptr<SDL_Texture, TextureDeleter> overlay_;
    std::string overlay_line_;
    int overlay_scale_ = 0;
    Image shown_;
    std::vector<SDL_Rect> sent_;
    bool repaint_ = true;
    WindowFullscreen fullscreen_;
};

}  // namespace host
