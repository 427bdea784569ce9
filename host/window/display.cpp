#include "host/window/display.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/media/frame_scaler.h"
#include "host/media/text_font.h"
#include "host/window/renderer_choice.h"
#include "host/window/settings.h"
#include "host/window/surface_drawing.h"
#include "host/window/x_faults.h"

namespace host {

std::runtime_error window_unavailable(const std::string& reason)
{
    return std::runtime_error("cannot open a window (" + reason + "); use --headless to run without a display");
}

namespace {

SDL_Rect sdl_rect(const PictureRect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

// The largest scale at which the window fits the display's usable area (its
// size less panels and docks); at least 1.
int scale_that_fits(int scale, int frame_height)
{
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        return scale;
    }
    return std::max(1, std::min({scale, usable.w / scale_step_width, usable.h / frame_height}));
}

constexpr std::uint8_t overlay_box_alpha = 200;

// The overlay's line, white on a dark box, as RGBA.
std::vector<std::uint8_t> overlay_pixels(const std::string& text, const OverlayPlace& place)
{
    const int scale = place.scale;
    const int width = place.box.width;
    const int height = place.box.height;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = overlay_box_alpha;
        }
    }
    const int padding = place.padding;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        for (int row = 0; row < overlay_glyph_height; ++row) {
            const std::uint8_t bits = text_font_8x16[code * overlay_glyph_height + static_cast<std::size_t>(row)];
            for (int column = 0; column < overlay_glyph_width; ++column) {
                if ((bits & (0x80 >> column)) == 0) {
                    continue;
                }
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int x = padding + (static_cast<int>(i) * overlay_glyph_width + column) * scale + dx;
                        const int y = padding + row * scale + dy;
                        std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                        pixel[0] = pixel[1] = pixel[2] = pixel[3] = 255;
                    }
                }
            }
        }
    }
    return pixels;
}

// Where a picture scaled by area (a text screen) changes for the bands
// that changed in it: their place, widened by the reach of a pixel's
// blended edge, one source pixel and one output pixel on every side.
std::vector<SDL_Rect> area_rects(const std::vector<ChangedBand>& bands, const PictureRect& picture, int frame_width,
                                 int frame_height)
{
    const int reach_x = (picture.width + frame_width - 1) / frame_width + 1;
    const int reach_y = (picture.height + frame_height - 1) / frame_height + 1;
    std::vector<SDL_Rect> rects;
    for (const ChangedBand& band : bands) {
        const int first_x = std::max(0, band.first_column * picture.width / frame_width - reach_x);
        const int end_x =
            std::min(picture.width, (band.end_column * picture.width + frame_width - 1) / frame_width + reach_x);
        const int first_y = std::max(0, band.first_row * picture.height / frame_height - reach_y);
        const int end_y =
            std::min(picture.height, (band.end_row * picture.height + frame_height - 1) / frame_height + reach_y);
        rects.push_back({picture.x + first_x, picture.y + first_y, end_x - first_x, end_y - first_y});
    }
    return rects;
}

// The window's surface when renderer draws into it for the display (a
// renderer of a surface has no window of its own), else null.
SDL_Surface* surface_drawn_by(SDL_Renderer* renderer, SDL_Window* window)
{
    return SDL_RenderGetWindow(renderer) == nullptr ? SDL_GetWindowSurface(window) : nullptr;
}

}  // namespace

Display::Display(const DisplayOptions& options) : options_(options)
{
    const int frame_height = scale_step_height(options.square_pixels);
    const int scale = scale_that_fits(options.scale, frame_height);
    window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   scale_step_width * scale, frame_height * scale, SDL_WINDOW_RESIZABLE));
    if (!window_) {
        throw window_unavailable(SDL_GetError());
    }
    watch_window(window_.get());
    SDL_SetWindowMinimumSize(window_.get(), scale_step_width, frame_height);
    renderer_.reset(create_renderer(window_.get(), options.program));
    if (!renderer_) {
        throw window_unavailable(SDL_GetError());
    }
    surface_ = surface_drawn_by(renderer_.get(), window_.get());
    if (options.fullscreen) {
        toggle_fullscreen();
    }
}

// With the X connection lost, SDL's calls to take the window down would
// wait for the server's answer for ever: the window is left to SDL, which
// keeps it with the connection (x_faults.h), and so is a renderer of the
// window's own with its textures. One drawing into the window's surface
// is the display's alone and asks nothing of the server.
Display::~Display()
{
    if (!x_connection_lost()) {
        return;
    }
    if (surface_ == nullptr) {
        overlay_.release();
        texture_.release();
        renderer_.release();
    }
    window_.release();
}

// A window's surface lasts until the window's size changes; the renderer
// drawing into it, and its textures, go with it.
void Display::follow_window_size()
{
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window_.get(), &width, &height);
    if (surface_ == nullptr || (surface_->w == width && surface_->h == height)) {
        return;
    }
    texture_.reset();
    overlay_.reset();
    renderer_.reset();
    renderer_.reset(create_software_renderer(window_.get()));
    if (!renderer_) {
        throw std::runtime_error(std::string("cannot draw in the window: ") + SDL_GetError());
    }
    surface_ = surface_drawn_by(renderer_.get(), window_.get());
    repaint_ = true;
}

// What a present sends: everything, or the rectangles given (drawn into the
// window's surface).
void Display::present_drawn(std::optional<std::vector<SDL_Rect>> rects)
{
    SDL_RenderPresent(renderer_.get());
    if (surface_ != nullptr && rects) {
        SDL_UpdateWindowSurfaceRects(window_.get(), rects->data(), static_cast<int>(rects->size()));
        sent_ = std::move(*rects);
        return;
    }
    if (surface_ != nullptr) {
        SDL_UpdateWindowSurface(window_.get());
    }
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    sent_ = {{0, 0, width, height}};
}

// Only what changed is drawn and sent, except after anything that moves or
// covers the picture (the window's size, a mode change, the window system
// asking, the overlay, which is blended over the picture and is drawn whole).
// The DAC needs nothing of its own: a change to it changes the pictures'
// colours, and so their rows.
bool Display::show(Image frame)
{
    follow_window_size();
    const bool same_size = frame.width == shown_.width && frame.height == shown_.height;
    std::vector<ChangedBand> bands;
    if (same_size) {
        bands = changed_bands(changed_spans(shown_.rgb, frame.rgb, frame.width, frame.height, 3), band_gap_rows);
        if (bands.empty() && !repaint_) {
            return false;
        }
    }
    const bool whole = repaint_ || !same_size || !overlay_line_.empty();
    shown_ = std::move(frame);
    if (whole || draws_directly() || texture_stale_) {
        texture_stale_ = true;
    } else {
        upload(bands);
    }
    if (whole) {
        draw(true);
        present_drawn();
    } else if (draws_directly()) {
        draw_bands(bands);
    } else {
        draw(true);
        if (surface_ != nullptr) {
            present_drawn(area_rects(bands, output_picture(), shown_.width, shown_.height));
        } else {
            present_drawn();
        }
    }
    repaint_ = false;
    return true;
}

PictureRect Display::output_picture() const
{
    int output_width = 0;
    int output_height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &output_width, &output_height);
    return picture_rect(output_width, output_height, shown_.width, shown_.height, options_.square_pixels,
                        options_.integer_scaling);
}

// Mode 13h straight into the window's surface: cheaper than the renderer's
// clear and stretch.
bool Display::draws_directly() const
{
    return surface_ != nullptr && !scales_by_area() && takes_direct_pixels(*surface_) &&
           SDL_MUSTLOCK(surface_) == SDL_FALSE;
}

// The text screens always; mode 13h when asked.
bool Display::scales_by_area() const
{
    return shown_.width != pc::screen_width || options_.area_scaling;
}

// The shown picture into the texture the renderer draws it from: mode 13h
// as it is, for the renderer to enlarge by nearest neighbour, a text
// screen (and mode 13h with area scaling) scaled by area to its place (host/media/frame_scaler.h), for the
// renderer to copy pixel for pixel. Only the bands when the texture held
// the picture before them.
void Display::upload(const std::vector<ChangedBand>& bands)
{
    const bool by_area = scales_by_area();
    const PictureRect picture = output_picture();
    const Image& source = by_area ? scaled_ : shown_;
    const int wanted_width = by_area ? picture.width : shown_.width;
    const int wanted_height = by_area ? picture.height : shown_.height;
    int width = 0;
    int height = 0;
    if (texture_) {
        SDL_QueryTexture(texture_.get(), nullptr, nullptr, &width, &height);
    }
    if (width != wanted_width || height != wanted_height) {
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                         wanted_width, wanted_height));
        if (!texture_) {
            throw std::runtime_error(std::string("cannot draw in the window: ") + SDL_GetError());
        }
        SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
        texture_stale_ = true;
    }
    std::vector<ChangedBand> sent = bands;
    if (by_area) {
        const ImageSize place{picture.width, picture.height};
        if (!area_scaler_ || scaled_.width != place.width || scaled_.height != place.height) {
            area_scaler_.emplace(place);
            texture_stale_ = true;
        }
        if (texture_stale_) {
            area_scaler_->scale(shown_, scaled_);
        } else {
            sent = changed_bands(area_scaler_->scale(shown_, band_spans(bands, shown_.height), scaled_), 1);
        }
    }
    const int pitch = source.width * 3;
    if (texture_stale_) {
        SDL_UpdateTexture(texture_.get(), nullptr, source.rgb.data(), pitch);
    } else {
        for (const ChangedBand& band : sent) {
            const SDL_Rect rows{0, band.first_row, source.width, band.end_row - band.first_row};
            SDL_UpdateTexture(texture_.get(), &rows, &source.rgb[static_cast<std::size_t>(band.first_row) * pitch],
                              pitch);
        }
    }
    texture_stale_ = false;
}

void Display::draw_bands(const std::vector<ChangedBand>& bands)
{
    const PictureRect picture = output_picture();
    const std::vector<int> rows = nearest_sources(shown_.height, picture.height, NearestSampling::stepped_from_middle);
    const std::vector<int> columns = nearest_sources(shown_.width, picture.width, NearestSampling::stepped_from_middle);
    SDL_RenderFlush(renderer_.get());
    std::vector<SDL_Rect> rects;
    for (const ChangedBand& band : bands) {
        const int first_y = first_drawn_from(rows, band.first_row);
        const int end_y = first_drawn_from(rows, band.end_row);
        const int first_x = first_drawn_from(columns, band.first_column);
        const int end_x = first_drawn_from(columns, band.end_column);
        draw_nearest_rows(shown_, *surface_, picture, first_y, end_y);
        if (end_y > first_y && end_x > first_x) {
            rects.push_back({picture.x + first_x, picture.y + first_y, end_x - first_x, end_y - first_y});
        }
    }
    present_drawn(std::move(rects));
}

bool Display::presents_on_refresh() const
{
    // SDL's software renderer reports vsync, yet hands the picture to the
    // window system at once.
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer_.get(), &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 &&
           (info.flags & SDL_RENDERER_SOFTWARE) == 0;
}

void Display::set_overlay(std::string line)
{
    if (line != overlay_line_) {
        overlay_line_ = std::move(line);
        overlay_.reset();
        repaint_ = true;
    }
}

PictureRect Display::draw(bool with_overlay)
{
    const PictureRect picture = output_picture();
    if (draws_directly()) {
        SDL_RenderFlush(renderer_.get());
        draw_nearest(shown_, *surface_, picture);
    } else {
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer_.get());
        if (picture.width > 0 && picture.height > 0) {
            if (texture_stale_) {
                upload({});
            }
            const SDL_Rect place = sdl_rect(picture);
            SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &place);
        }
    }
    if (with_overlay && !overlay_line_.empty()) {
        draw_overlay(picture);
    }
    return picture;
}

void Display::draw_overlay(const PictureRect& picture)
{
    const OverlayPlace place = overlay_place(picture, overlay_line_.size());
    if (!overlay_ || overlay_scale_ != place.scale) {
        overlay_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                         place.box.width, place.box.height));
        if (!overlay_) {
            return;
        }
        const std::vector<std::uint8_t> pixels = overlay_pixels(overlay_line_, place);
        SDL_UpdateTexture(overlay_.get(), nullptr, pixels.data(), place.box.width * 4);
        SDL_SetTextureBlendMode(overlay_.get(), SDL_BLENDMODE_BLEND);
        overlay_scale_ = place.scale;
    }
    const SDL_Rect box = sdl_rect(place.box);
    SDL_RenderCopy(renderer_.get(), overlay_.get(), nullptr, &box);
}

Image Display::capture()
{
    if (shown_.rgb.empty()) {
        return shown_;
    }
    // Read back before presenting (what a present leaves behind is
    // undefined), and without the overlay, which is the window's, not the
    // picture's.
    const PictureRect picture = draw(false);
    Image image{picture.width, picture.height,
                std::vector<std::uint8_t>(static_cast<std::size_t>(picture.width) * picture.height * 3)};
    const SDL_Rect place = sdl_rect(picture);
    if (SDL_RenderReadPixels(renderer_.get(), &place, SDL_PIXELFORMAT_RGB24, image.rgb.data(), picture.width * 3) !=
        0) {
        throw std::runtime_error(std::string("cannot read the window's picture: ") + SDL_GetError());
    }
    draw(true);
    present_drawn();
    return image;
}

bool Display::toggle_fullscreen()
{
    const bool was_on = fullscreen_.on();
    if (fullscreen_.toggle(window_.get()) || was_on) {
        repaint_ = true;
    }
    return fullscreen_.on();
}

void Display::set_title(const std::string& title)
{
    SDL_SetWindowTitle(window_.get(), title.c_str());
}

std::optional<int> Display::window_scale() const
{
    if (fullscreen_.on() || (SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0) {
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_.get(), &width, &height);
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_.get())), &screen) == 0 &&
        width >= screen.w && height >= screen.h) {
        return std::nullopt;  // the full screen's size, reported late after leaving it: not a scale
    }
    const double scale = std::min(static_cast<double>(width) / scale_step_width,
                                  static_cast<double>(height) / scale_step_height(options_.square_pixels));
    return std::clamp(static_cast<int>(std::lround(scale)), 1, largest_scale);
}

}  // namespace host
