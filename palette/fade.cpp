/*
 * Moves the colours held in the DAC step by step towards target tables, reading the present values
 * back through the ports instead of keeping a copy. fade_screen runs a whole fade with its delays,
 * while inc_pal takes one step per call and leaves the pacing to its caller. original_pal must be
 * filled before fade_in, and init_palette must run before inc_pal first switches targets.
 */
#include "palette/fade.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/dos.h"

rgb_color original_pal[256];
rgb_color pal[256];

rgb_color palette[256];
rgb_color pals[7][256];
int fade = 0;
int c_pal = 1;
int speed = 1;
int r_dir = 0, g_dir = 0, b_dir = 0;

namespace {

constexpr int faded_entries = 64;
constexpr unsigned fade_step_ms = 20;
constexpr int hue_palettes = 6;
constexpr int cycle_steps = 64;

int direction(unsigned char present, unsigned char target)
{
    if (target > present) {
        return 1;
    }
    return target < present ? -1 : 0;
}

// The sum is an int, so a step past either end can be seen and clamped: 1 - 3 gives -2, which
// becomes target 0, and 62 + 3 gives 65, which becomes target 63.
unsigned char move_component(unsigned char present, unsigned char target, int dir, int step)
{
    const int moved = present + dir * step;
    if ((dir > 0 && moved > target) || (dir < 0 && moved < target)) {
        return target;
    }
    return static_cast<unsigned char>(moved);
}

// Reads the entry afresh from the DAC, so a step starts from whatever is
// shown, and moves each component step nearer its target, never past it.
void step_entry(int index, rgb_color target, int step)
{
    rgb_color color{};
    get_palette(index, &color);
    r_dir = direction(color.red, target.red);
    g_dir = direction(color.green, target.green);
    b_dir = direction(color.blue, target.blue);
    color.red = move_component(color.red, target.red, r_dir, step);
    color.green = move_component(color.green, target.green, g_dir, step);
    color.blue = move_component(color.blue, target.blue, b_dir, step);
    set_palette(index, color);
}

}  // namespace

// The index write restarts the component count at red, so the data writes must follow in this
// order; the entry changes at the third.
void set_palette(int index, rgb_color color)
{
    dos::outportb(0x3C6, 0xFF);
    dos::outportb(0x3C8, static_cast<std::uint8_t>(index));
    dos::outportb(0x3C9, color.red);
    dos::outportb(0x3C9, color.green);
    dos::outportb(0x3C9, color.blue);
}

void get_palette(int index, rgb_color_ptr color)
{
    dos::outportb(0x3C6, 0xFF);
    dos::outportb(0x3C7, static_cast<std::uint8_t>(index));
    color->red = dos::inportb(0x3C9);
    color->green = dos::inportb(0x3C9);
    color->blue = dos::inportb(0x3C9);
}

void fade_screen(int speed, rgb_color_ptr palette)
{
    // A speed of 0 would move nothing in 63 / 0 steps: take no steps.
    if (speed < 1) {
        return;
    }
    // The step counter is the fade's own: the colour cycle's `fade` keeps its
    // place whatever fades run in between.
    for (int fade = 0; fade < 63 / speed; ++fade) {
        for (int index = 0; index < faded_entries; ++index) {
            step_entry(index, palette[index], speed);
        }
        dos::delay(fade_step_ms);
    }
}

void fade_out()
{
    // All 256 entries are saved before the first step. A second fade_out on a black screen would
    // save that black for fade_in.
    for (int index = 0; index < 256; ++index) {
        get_palette(index, &original_pal[index]);
    }
    std::fill_n(pal, faded_entries, rgb_color{0, 0, 0});
    // Speed 3 gives 63 / 3 = 21 steps, enough for the full range of 63, with 420 ms of delays.
    fade_screen(3, pal);
}

void fade_in()
{
    for (int index = 0; index < faded_entries; ++index) {
        pal[index] = rgb_color{0, 0, 0};
        set_palette(index, pal[index]);
    }
    fade_screen(3, original_pal);
}

void init_palette()
{
    static const int n[12] = {4, 5, 20, 7, 56, 57, 59, 59, 60, 61, 62, 63};
    for (int p = 1; p <= hue_palettes; ++p) {
        pals[p][0] = {0, 0, 0};
        pals[p][1] = {26, 26, 26};
        pals[p][2] = {32, 32, 32};
        pals[p][3] = {38, 38, 38};
    }
    // Twelve brightnesses for the twelve entries of n: the last one, 63,
    // wraps round to n[0], the one entry the ramp would otherwise leave out.
    for (int x = 1; x <= 12; ++x) {
        // v runs from 19 at x = 1 to 63 at x = 12, the largest value a component holds.
        const auto v = static_cast<unsigned char>(4 * x + 15);
        const int k = n[x % 12];
        pals[1][k] = {0, v, 0};
        pals[2][k] = {0, v, v};
        pals[3][k] = {0, 0, v};
        pals[4][k] = {v, 0, v};
        pals[5][k] = {v, 0, 0};
        pals[6][k] = {v, v, 0};
    }
    std::fill(std::begin(pals[0]), std::end(pals[0]), rgb_color{63, 63, 63});
}

void inc_pal()
{
    // fade is tested before it is raised: 0..63 take a step, and the call that finds 64 moves no
    // colour but loads the next target.
    if (fade++ < cycle_steps) {
        for (int index = 0; index < faded_entries; ++index) {
            step_entry(index, palette[index], speed);
        }
        return;
    }
    fade = 0;
    // After 6 comes 1, so the white pals[0] is never picked here.
    if (++c_pal > hue_palettes) {
        c_pal = 1;
    }
    std::copy(std::begin(pals[c_pal]), std::end(pals[c_pal]), palette);
}

// Only the variables change; the DAC keeps its colours.
void reset_palette_globals()
{
    std::fill(std::begin(original_pal), std::end(original_pal), rgb_color{0, 0, 0});
    std::fill(std::begin(pal), std::end(pal), rgb_color{0, 0, 0});
    std::fill(std::begin(palette), std::end(palette), rgb_color{0, 0, 0});
    for (auto& target : pals) {
        std::fill(std::begin(target), std::end(target), rgb_color{0, 0, 0});
    }
    fade = 0;
    c_pal = 1;
    speed = 1;
    r_dir = g_dir = b_dir = 0;
}
