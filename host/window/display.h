// The window and what it shows: the machine's screen, by default at the 4:3
// shape a VGA monitor gives both 320 x 200 and 720 x 400 (or with square
// pixels, at the picture's own shape), letterboxed, presented only when the
// picture changed or the window needs repainting. Mode 13h is enlarged by
// nearest neighbour, the text screens sharp (nearest, then one linear step;
// see display.cpp). A line of the window's own (an overlay: "paused", what
// the final screen waits for) may be drawn over the picture; it is never
// part of the picture that capture() reads.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/media/image.h"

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
};

// Where a picture of frame_width x frame_height goes in an output of
// output_width x output_height: centred, as large as fits. At 4:3 the
// picture fills a 4:3 rectangle; with square pixels it keeps its own shape.
// With integer scaling each pixel becomes a whole number of output pixels
// in both directions, their ratio as near the wanted shape as whole numbers
// allow (at 4:3 a mode-13h pixel is 1.2 times as high as wide); an output
// smaller than the picture falls back to fitting it.
SDL_Rect picture_rect(int output_width, int output_height, int frame_width, int frame_height, bool square_pixels,
                      bool integer_scaling);

// frame (RGB) enlarged by nearest neighbour into picture on surface (32-bit
// pixels of 8-bit channels), the rest of the surface black: pixel for pixel
// what SDL's renderer draws, for less.
void draw_nearest(const Image& frame, SDL_Surface& surface, const SDL_Rect& picture);

class Display {
public:
    // Throws std::runtime_error, naming --headless, when no window can be
    // opened.
    explicit Display(const DisplayOptions& options);

    // Shows frame unless it is what the window shows already; returns
    // whether it did.
    bool show(Image frame);
    // Whether a present waits for the display's refresh (vsync).
    bool presents_on_refresh() const;
    void needs_repaint() { repaint_ = true; }
    // Returns whether the window is now on the full screen; with or without
    // a window manager, and leaving it restores the window's place and size.
    bool toggle_fullscreen();
    bool fullscreen() const { return fullscreen_; }
    void set_title(const std::string& title);
    // One line drawn over the bottom of the picture; empty for none.
    void set_overlay(std::string line);
    // The scale the window's present size comes nearest to; nullopt on the
    // full screen (and at its size).
    std::optional<int> window_scale() const;
    // What the window shows of the picture, as it shows it (scaled, without
    // the black bars).
    Image capture();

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
    SDL_Rect draw(bool with_overlay);
    void present_drawn();
    SDL_Texture* enlarged(int wide, int high);
    void draw_overlay(const SDL_Rect& picture);

    DisplayOptions options_;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    SDL_Surface* surface_ = nullptr;  // the window's, when the renderer draws into it: mode 13h is drawn there directly
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    std::unique_ptr<SDL_Texture, TextureDeleter> enlarged_;  // a text screen by whole multiples
    bool enlarged_stale_ = true;
    std::unique_ptr<SDL_Texture, TextureDeleter> overlay_;
    std::string overlay_line_;
    int overlay_scale_ = 0;
    Image shown_;
    bool repaint_ = true;
    bool fullscreen_ = false;
    bool by_window_manager_ = false;  // how the full screen was entered
    SDL_Rect windowed_{};             // the window's place before it
};

}  // namespace host
