#include "host/window/display.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "host/media/frame_scaler.h"
#include "host/media/text_font.h"
#include "host/window/renderer_choice.h"
#include "host/window/settings.h"
#include "host/window/surface_drawing.h"
#include "host/window/x_faults.h"

namespace host {

namespace {

constexpr int logical_width = 320;  // one scale step: 320 x 240, a 4:3 picture
constexpr int logical_height = 240;

int frame_height_for(bool square_pixels)
{
    return square_pixels ? pc::screen_height : logical_height;
}

// The largest rectangle of aspect width:height centred in the output, at
// least a pixel each way (a window 1 pixel high still shows one).
SDL_Rect fitted(int output_width, int output_height, int width, int height)
{
    int fit_width = output_width;
    int fit_height = std::max(1, output_width * height / width);
    if (fit_height > output_height) {
        fit_height = output_height;
        fit_width = std::max(1, output_height * width / height);
    }
    return {(output_width - fit_width) / 2, (output_height - fit_height) / 2, fit_width, fit_height};
}

}  // namespace

SDL_Rect picture_rect(int output_width, int output_height, int frame_width, int frame_height, bool square_pixels,
                      bool integer_scaling)
{
    if (frame_width <= 0 || frame_height <= 0 || output_width <= 0 || output_height <= 0) {
        return {0, 0, 0, 0};
    }
    // A pixel's height over its width: 1 when square, else what a 4:3 screen makes of it.
    const double pixel_shape = square_pixels ? 1.0 : 3.0 * frame_width / (4.0 * frame_height);
    if (integer_scaling && output_width >= frame_width && output_height >= frame_height) {
        const int widest = output_width / frame_width;
        const int highest = output_height / frame_height;
        // The largest whole numbers that keep the shape within 1 % (5 x 6 for mode 13h at 4:3).
        int kept_wide = 0;
        int kept_high = 0;
        for (int high = 1; high <= highest; ++high) {
            for (int wide = 1; wide <= widest; ++wide) {
                const bool keeps_shape = std::abs(static_cast<double>(high) / wide - pixel_shape) <= pixel_shape / 100;
                if (keeps_shape && wide * high > kept_wide * kept_high) {
                    kept_wide = wide;
                    kept_high = high;
                }
            }
        }
        if (kept_wide > 0) {
            const int width = frame_width * kept_wide;
            const int height = frame_height * kept_high;
            return {(output_width - width) / 2, (output_height - height) / 2, width, height};
        }
        // Else the tallest whole numbers whose shape is off by at most half.
        for (int high = highest; high >= 1; --high) {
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

namespace {

// The largest scale at which the window fits the display's usable area (its
// size less panels and docks); at least 1.
int scale_that_fits(int scale, int frame_height)
{
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        return scale;
    }
    return std::max(1, std::min({scale, usable.w / logical_width, usable.h / frame_height}));
}

constexpr int overlay_glyph_width = 8;
constexpr int overlay_glyph_height = 16;
constexpr std::uint8_t overlay_box_alpha = 200;

// The overlay's line, enlarged by `scale`, white on a dark box, as RGBA.
std::vector<std::uint8_t> overlay_pixels(const std::string& text, int scale, int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = overlay_box_alpha;
        }
    }
    const int padding = overlay_glyph_width / 2 * scale;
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
std::vector<SDL_Rect> area_rects(const std::vector<ChangedBand>& bands, const SDL_Rect& picture, int frame_width,
                                 int frame_height)
{
    const int reach_x = (picture.w + frame_width - 1) / frame_width + 1;
    const int reach_y = (picture.h + frame_height - 1) / frame_height + 1;
    std::vector<SDL_Rect> rects;
    for (const ChangedBand& band : bands) {
        const int first_x = std::max(0, band.first_column * picture.w / frame_width - reach_x);
        const int end_x = std::min(picture.w, (band.end_column * picture.w + frame_width - 1) / frame_width + reach_x);
        const int first_y = std::max(0, band.first_row * picture.h / frame_height - reach_y);
        const int end_y = std::min(picture.h, (band.end_row * picture.h + frame_height - 1) / frame_height + reach_y);
        rects.push_back({picture.x + first_x, picture.y + first_y, end_x - first_x, end_y - first_y});
    }
    return rects;
}

// The bands as the area scaler takes changes: a span for each row.
RowSpans row_spans(const std::vector<ChangedBand>& bands, int height)
{
    RowSpans spans(static_cast<std::size_t>(height));
    for (const ChangedBand& band : bands) {
        for (int y = band.first_row; y < band.end_row; ++y) {
            spans[static_cast<std::size_t>(y)] = {band.first_column, band.end_column};
        }
    }
    return spans;
}

// What the area scaler drew again, as bands of whole rows.
std::vector<ChangedBand> scaled_bands(const RowSpans& drawn)
{
    std::vector<ChangedBand> bands;
    for (std::size_t y = 0; y < drawn.size(); ++y) {
        if (drawn[y].empty()) {
            continue;
        }
        const int row = static_cast<int>(y);
        if (!bands.empty() && bands.back().end_row == row) {
            ChangedBand& band = bands.back();
            band.end_row = row + 1;
            band.first_column = std::min(band.first_column, drawn[y].x0);
            band.end_column = std::max(band.end_column, drawn[y].x1);
        } else {
            bands.push_back({row, row + 1, drawn[y].x0, drawn[y].x1});
        }
    }
    return bands;
}

}  // namespace

std::vector<ChangedBand> changed_bands(const Image& before, const Image& after)
{
    std::vector<ChangedBand> bands;
    const auto row_bytes = static_cast<std::ptrdiff_t>(after.width) * 3;
    for (int y = 0; y < after.height; ++y) {
        const auto was = before.rgb.begin() + y * row_bytes;
        const auto now = after.rgb.begin() + y * row_bytes;
        if (std::memcmp(&*now, &*was, static_cast<std::size_t>(row_bytes)) == 0) {
            continue;  // most rows: memcmp is far quicker than looking for where they differ
        }
        const auto first = std::mismatch(now, now + row_bytes, was).first;
        const auto last = std::mismatch(std::make_reverse_iterator(now + row_bytes), std::make_reverse_iterator(now),
                                        std::make_reverse_iterator(was + row_bytes))
                              .first;
        const int first_column = static_cast<int>((first - now) / 3);
        const int end_column = static_cast<int>((last.base() - 1 - now) / 3) + 1;
        if (!bands.empty() && y - bands.back().end_row < band_gap_rows) {
            ChangedBand& band = bands.back();
            band.end_row = y + 1;
            band.first_column = std::min(band.first_column, first_column);
            band.end_column = std::max(band.end_column, end_column);
        } else {
            bands.push_back({y, y + 1, first_column, end_column});
        }
    }
    return bands;
}

namespace {

// The window's surface when renderer draws into it for the display (a
// renderer of a surface has no window of its own), else null.
SDL_Surface* surface_drawn_by(SDL_Renderer* renderer, SDL_Window* window)
{
    return SDL_RenderGetWindow(renderer) == nullptr ? SDL_GetWindowSurface(window) : nullptr;
}

}  // namespace

Display::Display(const DisplayOptions& options) : options_(options)
{
    const int frame_height = frame_height_for(options.square_pixels);
    const int scale = scale_that_fits(options.scale, frame_height);
    window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   logical_width * scale, frame_height * scale, SDL_WINDOW_RESIZABLE));
    if (!window_) {
        throw window_unavailable(SDL_GetError());
    }
    watch_window(window_.get());
    SDL_SetWindowMinimumSize(window_.get(), logical_width, frame_height);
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
        bands = changed_bands(shown_, frame);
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

SDL_Rect Display::output_picture() const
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
    const SDL_Rect picture = output_picture();
    const Image& source = by_area ? scaled_ : shown_;
    const int wanted_width = by_area ? picture.w : shown_.width;
    const int wanted_height = by_area ? picture.h : shown_.height;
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
        const ImageSize place{picture.w, picture.h};
        if (!area_scaler_ || scaled_.width != place.width || scaled_.height != place.height) {
            area_scaler_.emplace(place);
            texture_stale_ = true;
        }
        if (texture_stale_) {
            area_scaler_->scale(shown_, scaled_);
        } else {
            sent = scaled_bands(area_scaler_->scale(shown_, row_spans(bands, shown_.height), scaled_));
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
    const SDL_Rect picture = output_picture();
    const std::vector<int> rows = nearest_sources(shown_.height, picture.h);
    const std::vector<int> columns = nearest_sources(shown_.width, picture.w);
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

SDL_Rect Display::draw(bool with_overlay)
{
    const SDL_Rect picture = output_picture();
    if (draws_directly()) {
        SDL_RenderFlush(renderer_.get());
        draw_nearest(shown_, *surface_, picture);
    } else {
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer_.get());
        if (picture.w > 0 && picture.h > 0) {
            if (texture_stale_) {
                upload({});
            }
            SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &picture);
        }
    }
    if (with_overlay && !overlay_line_.empty()) {
        draw_overlay(picture);
    }
    return picture;
}

void Display::draw_overlay(const SDL_Rect& picture)
{
    // Whole multiples of the font, about a line of a 480-line screen.
    const int scale = std::max(1, (picture.h + 240) / 480);
    const int padding = overlay_glyph_width / 2 * scale;
    const int width = static_cast<int>(overlay_line_.size()) * overlay_glyph_width * scale + 2 * padding;
    const int height = overlay_glyph_height * scale + 2 * padding;
    if (!overlay_ || overlay_scale_ != scale) {
        overlay_.reset(
            SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height));
        if (!overlay_) {
            return;
        }
        const std::vector<std::uint8_t> pixels = overlay_pixels(overlay_line_, scale, width, height);
        SDL_UpdateTexture(overlay_.get(), nullptr, pixels.data(), width * 4);
        SDL_SetTextureBlendMode(overlay_.get(), SDL_BLENDMODE_BLEND);
        overlay_scale_ = scale;
    }
    const SDL_Rect place{picture.x + (picture.w - width) / 2, picture.y + picture.h - height - 2 * padding, width,
                         height};
    SDL_RenderCopy(renderer_.get(), overlay_.get(), nullptr, &place);
}

Image Display::capture()
{
    if (shown_.rgb.empty()) {
        return shown_;
    }
    // Read back before presenting (what a present leaves behind is
    // undefined), and without the overlay, which is the window's, not the
    // picture's.
    const SDL_Rect picture = draw(false);
    Image image{picture.w, picture.h, std::vector<std::uint8_t>(static_cast<std::size_t>(picture.w) * picture.h * 3)};
    if (SDL_RenderReadPixels(renderer_.get(), &picture, SDL_PIXELFORMAT_RGB24, image.rgb.data(), picture.w * 3) != 0) {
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
    const double scale = std::min(static_cast<double>(width) / logical_width,
                                  static_cast<double>(height) / frame_height_for(options_.square_pixels));
    return std::clamp(static_cast<int>(std::lround(scale)), 1, largest_scale);
}

}  // namespace host
