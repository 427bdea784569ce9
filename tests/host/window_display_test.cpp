// The display on SDL's offscreen video driver: a window whose surface is
// drawn and sent in parts shows, after any series of presents, what a window
// drawn whole each time shows, and each present sends every pixel it changed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/media/frame_scaler.h"
#include "host/media/picture_geometry.h"
#include "host/window/display.h"

namespace {

// Shows the same pictures on two windows, one free to redraw in parts and one told to repaint
// whole, and compares copies of their surfaces. The fixture's show() copies the surface before and
// after a present, counts wrong or unsent pixels, and leaves the earlier copy for expect_tight(),
// which must therefore follow a show() at the same window size. Two further tests hold the surface
// against the geometry function and the video's scaler instead of a second window. SDL's video
// must be up before a display is built, which the suite's set-up sees to.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> values;

    // Rows lie one after another with no padding: in a copy 960 wide, (5, 2) is value 2 * 960 + 5
    // = 1925. Nothing checks the range, so x and y must lie inside width and height.
    std::uint32_t at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
};

Pixels window_pixels(const host::Display& display)
{
    // The surface belongs to the window and is not freed here. Its pixels are copied because the
    // next present draws over them and a resize makes the surface invalid.
    SDL_Surface* surface = SDL_GetWindowSurface(display.window());
    Pixels pixels{surface->w, surface->h, {}};
    for (int y = 0; y < surface->h; ++y) {
        // The pitch counts bytes and may exceed four per pixel, so the row's start is found on a
        // byte pointer and only then read as 32-bit pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * surface->pitch);
        pixels.values.insert(pixels.values.end(), row, row + surface->w);
    }
    return pixels;
}

bool inside(const std::vector<SDL_Rect>& rects, int x, int y)
{
    for (const SDL_Rect& rect : rects) {
        // The right and bottom edges are outside: a rectangle at x = 10 with w = 3 covers 10, 11
        // and 12.
        if (x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h) {
            return true;
        }
    }
    return false;
}

// Fine detail everywhere, so that a pixel drawn from the wrong source shows.
host::Image pattern(int width, int height, int seed)
{
    host::Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
    for (std::uint8_t& byte : image.rgb) {
        // Unsigned arithmetic wraps, so a seed gives the same picture on every run. The byte comes
        // from the top of the state, because the low bits of such a generator repeat after a few
        // steps.
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

void set_pixel(host::Image& image, int x, int y, std::uint8_t value)
{
    std::uint8_t* pixel = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
    pixel[0] = pixel[1] = pixel[2] = value;
}

class DisplayInParts : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // SDL picks its video driver while the subsystem starts, so the variable has to be set
        // before that call.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("QUADROVEX_RENDERER", "software", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // Shows frame on the display under test and on one drawn whole, and
    // checks what the first shows and sends.
    void show(const host::Image& frame, const std::string& what)
    {
        // A surface asked for after a resize is a new one, and the display's
        // old one is freed: the display asks first.
        int width = 0;
        int height = 0;
        SDL_GetWindowSizeInPixels(display.window(), &width, &height);
        // The first show, or one after a resize, has no earlier surface to compare with. The empty
        // copy, 0 by 0, then makes same_size false below.
        const Pixels before = width == shown_width && height == shown_height ? window_pixels(display) : Pixels{};
        ASSERT_TRUE(display.show(frame)) << what;
        // Without this the second display could also draw in parts, and the same mistake in both
        // would go unseen.
        whole.needs_repaint();
        whole.show(frame);
        const Pixels after = window_pixels(display);
        const Pixels wanted = window_pixels(whole);
        ASSERT_EQ(after.width, wanted.width) << what;
        ASSERT_EQ(after.height, wanted.height) << what;
        int wrong = 0;
        int unsent = 0;
        const bool same_size = before.width == after.width && before.height == after.height;
        const std::vector<SDL_Rect>& sent = display.last_sent();
        for (int y = 0; y < after.height; ++y) {
            for (int x = 0; x < after.width; ++x) {
                wrong += after.at(x, y) != wanted.at(x, y);
                // With no comparable earlier surface, each pixel counts as changed, so the
                // rectangles sent must cover the entire window.
                unsent += (!same_size || after.at(x, y) != before.at(x, y)) && !inside(sent, x, y);
            }
        }
        EXPECT_EQ(wrong, 0) << what << ": pixels unlike a whole draw";
        EXPECT_EQ(unsent, 0) << what << ": pixels changed but not sent";
        changed_since_last = same_size ? before : Pixels{};
        shown_width = after.width;
        shown_height = after.height;
    }

    // The rectangles sent are no larger than the changes: each edge of each
    // rectangle has a changed pixel on it.
    void expect_tight(const std::string& what)
    {
        const Pixels after = window_pixels(display);
        const Pixels& before = changed_since_last;
        // After a resize the kept copy is empty and this fails, rather than letting changed() read
        // outside it.
        ASSERT_EQ(before.width, after.width) << what;
        const auto changed = [&](int x, int y) { return before.at(x, y) != after.at(x, y); };
        for (const SDL_Rect& rect : display.last_sent()) {
            bool top = false;
            bool bottom = false;
            bool left = false;
            bool right = false;
            for (int x = rect.x; x < rect.x + rect.w; ++x) {
                top = top || changed(x, rect.y);
                // The last row is y + h - 1, as the rectangle ends before y + h. A rectangle of
                // one pixel has that pixel on its four edges, so one change satisfies them
                // together.
                bottom = bottom || changed(x, rect.y + rect.h - 1);
            }
            for (int y = rect.y; y < rect.y + rect.h; ++y) {
                left = left || changed(rect.x, y);
                right = right || changed(rect.x + rect.w - 1, y);
            }
            EXPECT_TRUE(top && bottom && left && right) << what << ": " << rect.x << "," << rect.y << " " << rect.w
                                                        << "x" << rect.h << " sends unchanged edges";
        }
    }

    // Both displays get the same options but for their names, so their surfaces can be compared
    // pixel for pixel.
    host::Display display{host::DisplayOptions{"parts", "parts", 3}};
    host::Display whole{host::DisplayOptions{"whole", "whole", 3}};
    Pixels changed_since_last;
    int shown_width = 0;
    int shown_height = 0;
};

TEST_F(DisplayInParts, ShowsWhatAWholeDrawShowsAndSendsOnlyTheChanges)
{
    host::Image frame = pattern(320, 200, 1);
    show(frame, "the first picture");
    EXPECT_FALSE(display.show(frame)) << "the same picture again";

    set_pixel(frame, 5, 10, 0);
    set_pixel(frame, 300, 150, 0);
    show(frame, "two pixels far apart");
    // One rectangle around both pixels would be correct on screen but would send nearly the whole
    // picture between them; expect_tight() alone does not count rectangles.
    EXPECT_EQ(display.last_sent().size(), 2u);
    expect_tight("two pixels far apart");

    for (int x = 0; x < 320; ++x) {
        // The band is a sawtooth over rows 50 to 61, so its height differs from column to column.
        // The next line covers columns 0 to 159 of row 190, each written twice.
        set_pixel(frame, x, 50 + x % 12, 255);
        set_pixel(frame, x / 2, 190, 7);
    }
    show(frame, "a ragged band and a half row");
    expect_tight("a ragged band and a half row");

    for (std::uint8_t& byte : frame.rgb) {
        byte = static_cast<std::uint8_t>(byte / 2);  // the DAC dimmed: every row changes
    }
    show(frame, "a fade step");

    display.set_overlay("Paused: Pause goes on");
    // The overlay goes on both displays, or the whole draw would differ from the one under test
    // wherever the text lies.
    whole.set_overlay("Paused: Pause goes on");
    show(frame, "the overlay shown");
    set_pixel(frame, 160, 195, 1);
    show(frame, "a change under the overlay");
    display.set_overlay("");
    whole.set_overlay("");
    show(frame, "the overlay hidden");
    set_pixel(frame, 160, 194, 1);
    show(frame, "after the overlay");
    expect_tight("after the overlay");

    host::Image text = pattern(720, 400, 2);
    // The picture's size changes here but not the window's, so the earlier copy stays usable and
    // only pixels that differ have to be sent.
    show(text, "a text screen");
    for (int x = 100; x < 109; ++x) {
        for (int y = 32; y < 48; ++y) {
            set_pixel(text, x, y, 0);  // one cell, drawn with a linear step
        }
    }
    set_pixel(text, 719, 399, 0);
    show(text, "a cell and a corner of the text screen");
    show(frame, "back to mode 13h");

    // Both windows are resized before the next show(), which compares the two sizes and finds no
    // earlier surface to use.
    SDL_SetWindowSize(display.window(), 700, 500);
    SDL_SetWindowSize(whole.window(), 700, 500);
    show(frame, "the window resized");
    set_pixel(frame, 0, 0, 9);
    set_pixel(frame, 319, 199, 9);
    show(frame, "two corners at the new size");
    expect_tight("two corners at the new size");
    show(text, "the text screen at the new size");
    set_pixel(text, 400, 200, 255);
    show(text, "a pixel of the text screen at the new size");
}

// In the window's own pixels the picture is where the picture's geometry
// places it, the bars around it black.
TEST_F(DisplayInParts, PlacesThePictureAsItsGeometrySays)
{
    const struct {
        int width, height;
        bool square, integer, area;
    } cases[] = {
        {700, 500, false, false, false}, {333, 250, true, false, false}, {1280, 1024, false, true, false},
        {400, 900, false, false, false}, {700, 500, false, false, true}, {1280, 1024, false, true, true},
    };
    const host::Image white{320, 200, std::vector<std::uint8_t>(320 * 200 * 3, 255)};
    for (const auto& c : cases) {
        host::DisplayOptions options{"edge", "edge", 1};
        options.square_pixels = c.square;
        options.integer_scaling = c.integer;
        options.area_scaling = c.area;  // drawn by the renderer, not into the surface
        host::Display edge{options};
        SDL_SetWindowSize(edge.window(), c.width, c.height);
        ASSERT_TRUE(edge.show(white));
        const Pixels shown = window_pixels(edge);
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
        // The expected place comes from the geometry function itself, so this checks that the
        // display follows it, not that the geometry is right.
        const host::PictureRect place = host::picture_rect(c.width, c.height, 320, 200, c.square, c.integer);
        int wrong = 0;
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                // This local hides the helper of the same name.
                const bool inside =
                    x >= place.x && x < place.x + place.width && y >= place.y && y < place.y + place.height;
                // The top byte is masked off, as it holds no colour. White and black read the same
                // whichever order the three colour bytes are in.
                wrong += (shown.at(x, y) & 0xffffffu) != (inside ? 0xffffffu : 0u);
            }
        }
        EXPECT_EQ(wrong, 0) << c.width << "x" << c.height << ": pixels off the picture's place " << place.x << ","
                            << place.y << " " << place.width << "x" << place.height;
    }
}

// A text screen is scaled by area, as the video's frames are, and so is
// mode 13h with --area-scaling: the window's picture at a video's size is
// that video's frame, after a change in part of it as after the first.
TEST_F(DisplayInParts, ScalesByAreaAsTheVideoDoes)
{
    host::DisplayOptions area_scaling{"area", "area", 3};
    area_scaling.area_scaling = true;
    host::Display by_area{area_scaling};
    const struct {
        const char* what;
        host::Display& display;
        host::Image screen;
    } cases[] = {
        {"a text screen", display, pattern(720, 400, 3)},
        {"mode 13h with area scaling", by_area, pattern(320, 200, 4)},
    };
    // Each case is copied because its screen is changed below. The display in it is a reference,
    // so the copy still draws on the same window and the second show meets what the first left
    // there.
    for (auto c : cases) {
        const auto expect_the_videos = [&](const std::string& what) {
            ASSERT_TRUE(c.display.show(c.screen)) << what;
            const host::Image shown = c.display.capture();
            host::Image frame;
            host::FrameScaler(host::ImageSize{shown.width, shown.height}).scale(c.screen, frame);
            ASSERT_EQ(shown.width, 960) << what;
            ASSERT_EQ(shown.height, 720) << what;
            std::size_t differing = 0;
            for (std::size_t i = 0; i < frame.rgb.size(); ++i) {
                // Indexing both by the frame's size relies on the scaler having been given the
                // size of the captured picture.
                differing += shown.rgb[i] != frame.rgb[i];
            }
            EXPECT_EQ(differing, 0u) << what << ": bytes unlike the video's scaling";
        };
        expect_the_videos(std::string(c.what) + ", the first");
        for (int x = 100; x < 109; ++x) {
            for (int y = 64; y < 80; ++y) {
                set_pixel(c.screen, x, y, 255);
            }
        }
        expect_the_videos(std::string(c.what) + ", a cell changed");
    }
}

}  // namespace
