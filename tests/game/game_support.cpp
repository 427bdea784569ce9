/*
 * Builds the speaker log a passage of the game should leave, runs whole games from a key script
 * and reads back the screens. ExpectedTones moves a clock of its own through waits and table
 * entries, and tone_calls brings a real log to the same pairs of instant and hz, so the two
 * compare with ==. tone_pattern and find_tones drop the instants to find where a passage starts in
 * a log. The screen readers look at the global machine's memory, so they describe whichever run
 * came last and must be called before the next one.
 */
#include "tests/game/game_support.h"

#include <gtest/gtest.h>

#include "game/quadrovex.h"
#include "host/run/key_script.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace test {

std::vector<ToneCall> tone_calls(const std::vector<pc::SpeakerCall>& calls)
{
    std::vector<ToneCall> out;
    out.reserve(calls.size());
    for (const pc::SpeakerCall& call : calls) {
        out.emplace_back(call.time_us, call.hz);
    }
    return out;
}

// The clock moves on by length and pause even for a tone too low to be logged. So {18, 90, 10}
// leaves no 18, only a 0 after 90 ms, and the next tone still starts at 100 ms.
void ExpectedTones::tone(int hz, std::uint64_t length_ms, std::uint64_t pause_ms)
{
    if (hz >= 19) {
        calls_.emplace_back(now_us_, hz);
    }
    wait_ms(length_ms);
    calls_.emplace_back(now_us_, 0);
    wait_ms(pause_ms);
}

namespace {

// Known answers, not the game's loops again: each passage's tones (hz, how
// long each sounds and the pause after it, in ms) as the game's speaker log
// has them, written out once from the code the suite passed on, and checked
// against the --tones log of headless runs (the start jingle from 840 ms
// after "0 tap Space", the closing tones of a Q).
constexpr Tone start_jingle_tones[] = {
    {300, 55, 0},   {302, 55, 0},   {304, 55, 0},  {306, 55, 0}, {308, 55, 0}, {310, 55, 0},   {312, 55, 0},
    {314, 55, 0},   {316, 55, 0},   {318, 55, 0},  {320, 55, 0}, {322, 55, 0}, {324, 55, 0},   {326, 55, 0},
    {328, 55, 0},   {330, 55, 0},   {332, 55, 0},  {334, 55, 0}, {336, 55, 0}, {338, 55, 0},   {340, 55, 0},
    {342, 55, 0},   {344, 55, 0},   {346, 55, 0},  {348, 55, 0}, {350, 55, 0}, {352, 55, 0},   {354, 55, 0},
    {356, 55, 0},   {358, 55, 0},   {360, 55, 0},  {362, 55, 0}, {364, 55, 0}, {550, 80, 270}, {550, 80, 270},
    {550, 80, 270}, {550, 80, 270}, {550, 80, 270}};
// With no pause, a nosound and the next tone share an instant: the log has 475 at 0 ms, then 0 and
// 450 both at 4 ms. Their order in the log still counts when logs are compared.
constexpr Tone shot_tones_played[] = {{475, 4, 0}, {450, 4, 0}, {425, 4, 0}, {400, 4, 0}, {375, 4, 0}};
constexpr Tone level_tones_played[] = {{380, 80, 40}, {400, 80, 40}, {420, 80, 40},
                                       {440, 80, 40}, {460, 80, 40}, {480, 80, 40}};
constexpr Tone weapons_tones_played[] = {{300, 10, 50}, {303, 10, 50}, {306, 10, 50}, {309, 10, 50},
                                         {312, 10, 50}, {315, 10, 50}, {318, 10, 50}};
// Eight rounds of 10, 10 and 4 tones. A round lasts 10 * 15 + 10 * 16 + 4 * 21 = 394 ms, so the
// whole takes 3152 ms, the figure autopilot_test.cpp adds to reach the interlude.
constexpr Tone fanfare_tones[] = {
    {220, 10, 5},  {220, 10, 5},  {220, 10, 5},  {220, 10, 5},  {220, 10, 5},  {220, 10, 5},  {220, 10, 5},
    {220, 10, 5},  {220, 10, 5},  {220, 10, 5},  {50, 6, 10},   {50, 6, 10},   {50, 6, 10},   {50, 6, 10},
    {50, 6, 10},   {50, 6, 10},   {50, 6, 10},   {50, 6, 10},   {50, 6, 10},   {50, 6, 10},   {340, 5, 16},
    {340, 5, 16},  {340, 5, 16},  {340, 5, 16},  {220, 10, 5},  {250, 10, 5},  {280, 10, 5},  {310, 10, 5},
    {340, 10, 5},  {370, 10, 5},  {400, 10, 5},  {430, 10, 5},  {460, 10, 5},  {490, 10, 5},  {50, 6, 10},
    {100, 6, 10},  {150, 6, 10},  {200, 6, 10},  {250, 6, 10},  {300, 6, 10},  {350, 6, 10},  {400, 6, 10},
    {450, 6, 10},  {500, 6, 10},  {340, 5, 16},  {375, 5, 16},  {410, 5, 16},  {445, 5, 16},  {220, 10, 5},
    {280, 10, 5},  {340, 10, 5},  {400, 10, 5},  {460, 10, 5},  {520, 10, 5},  {580, 10, 5},  {640, 10, 5},
    {700, 10, 5},  {760, 10, 5},  {50, 6, 10},   {150, 6, 10},  {250, 6, 10},  {350, 6, 10},  {450, 6, 10},
    {550, 6, 10},  {650, 6, 10},  {750, 6, 10},  {850, 6, 10},  {950, 6, 10},  {340, 5, 16},  {410, 5, 16},
    {480, 5, 16},  {550, 5, 16},  {220, 10, 5},  {310, 10, 5},  {400, 10, 5},  {490, 10, 5},  {580, 10, 5},
    {670, 10, 5},  {760, 10, 5},  {850, 10, 5},  {940, 10, 5},  {1030, 10, 5}, {50, 6, 10},   {200, 6, 10},
    {350, 6, 10},  {500, 6, 10},  {650, 6, 10},  {800, 6, 10},  {950, 6, 10},  {1100, 6, 10}, {1250, 6, 10},
    {1400, 6, 10}, {340, 5, 16},  {445, 5, 16},  {550, 5, 16},  {655, 5, 16},  {220, 10, 5},  {340, 10, 5},
    {460, 10, 5},  {580, 10, 5},  {700, 10, 5},  {820, 10, 5},  {940, 10, 5},  {1060, 10, 5}, {1180, 10, 5},
    {1300, 10, 5}, {50, 6, 10},   {250, 6, 10},  {450, 6, 10},  {650, 6, 10},  {850, 6, 10},  {1050, 6, 10},
    {1250, 6, 10}, {1450, 6, 10}, {1650, 6, 10}, {1850, 6, 10}, {340, 5, 16},  {480, 5, 16},  {620, 5, 16},
    {760, 5, 16},  {220, 10, 5},  {370, 10, 5},  {520, 10, 5},  {670, 10, 5},  {820, 10, 5},  {970, 10, 5},
    {1120, 10, 5}, {1270, 10, 5}, {1420, 10, 5}, {1570, 10, 5}, {50, 6, 10},   {300, 6, 10},  {550, 6, 10},
    {800, 6, 10},  {1050, 6, 10}, {1300, 6, 10}, {1550, 6, 10}, {1800, 6, 10}, {2050, 6, 10}, {2300, 6, 10},
    {340, 5, 16},  {515, 5, 16},  {690, 5, 16},  {865, 5, 16},  {220, 10, 5},  {400, 10, 5},  {580, 10, 5},
    {760, 10, 5},  {940, 10, 5},  {1120, 10, 5}, {1300, 10, 5}, {1480, 10, 5}, {1660, 10, 5}, {1840, 10, 5},
    {50, 6, 10},   {350, 6, 10},  {650, 6, 10},  {950, 6, 10},  {1250, 6, 10}, {1550, 6, 10}, {1850, 6, 10},
    {2150, 6, 10}, {2450, 6, 10}, {2750, 6, 10}, {340, 5, 16},  {550, 5, 16},  {760, 5, 16},  {970, 5, 16},
    {220, 10, 5},  {430, 10, 5},  {640, 10, 5},  {850, 10, 5},  {1060, 10, 5}, {1270, 10, 5}, {1480, 10, 5},
    {1690, 10, 5}, {1900, 10, 5}, {2110, 10, 5}, {50, 6, 10},   {400, 6, 10},  {750, 6, 10},  {1100, 6, 10},
    {1450, 6, 10}, {1800, 6, 10}, {2150, 6, 10}, {2500, 6, 10}, {2850, 6, 10}, {3200, 6, 10}, {340, 5, 16},
    {585, 5, 16},  {830, 5, 16},  {1075, 5, 16}};
// The last four tones, 18 Hz and below, are under the logging limit and leave only their nosound.
constexpr Tone closing_tones_played[] = {{50, 90, 10}, {48, 90, 10}, {46, 90, 10}, {44, 90, 10}, {42, 90, 10},
                                         {40, 90, 10}, {38, 90, 10}, {36, 90, 10}, {34, 90, 10}, {32, 90, 10},
                                         {30, 90, 10}, {28, 90, 10}, {26, 90, 10}, {24, 90, 10}, {22, 90, 10},
                                         {20, 90, 10}, {18, 90, 10}, {16, 90, 10}, {14, 90, 10}, {12, 90, 10}};

}  // namespace

// Starts at the present clock and leaves it after the last pause, so passages called one after
// another join without a gap.
void ExpectedTones::play(std::span<const Tone> tones)
{
    for (const Tone& t : tones) {
        tone(t.hz, t.length_ms, t.pause_ms);
    }
}

// Takes 33 * 55 + 5 * 350 = 3565 ms, the part of first_frame_ms that follows its 840.
void ExpectedTones::start_jingle()
{
    play(start_jingle_tones);
}

void ExpectedTones::shot_tones()
{
    play(shot_tones_played);
}

void ExpectedTones::level_tones()
{
    play(level_tones_played);
}

void ExpectedTones::weapons_tones()
{
    play(weapons_tones_played);
}

void ExpectedTones::fanfare()
{
    play(fanfare_tones);
}

void ExpectedTones::closing_tones()
{
    play(closing_tones_played);
}

host::RunResult run_game(std::string_view script, std::uint64_t until_ms, std::uint32_t clock_s)
{
    host::KeyScript parsed = host::parse_key_script(script);
    // The error is read only when the expectation fails, since the message is not evaluated
    // otherwise. A failure here does not stop the run: it goes on with the events that were
    // parsed.
    EXPECT_FALSE(parsed.error.has_value()) << "line " << parsed.error->line << ": " << parsed.error->reason;
    host::RunOptions options;
    options.keys = std::move(parsed.events);
    options.clock_s = clock_s;
    options.until_ms = until_ms;
    return host::run_headless(options, game::run_program);
}

// One byte per pixel, 320 to a row. Nothing checks the range: x = 320 would read the first pixel
// of the next row.
std::uint8_t pixel(int x, int y)
{
    return pc::machine().memory.bytes[pc::video_window.linear() + y * 320 + x];
}

// The row comes back at full width with its trailing cells, so callers cut it with substr before
// comparing.
std::string text_row(int row)
{
    std::string out;
    for (int column = 0; column < pc::text_columns; column++) {
        // A cell is two bytes, the character and then its attribute, so row 1 starts 160 bytes
        // into the buffer.
        out += static_cast<char>(pc::machine().memory.bytes[pc::text_buffer.linear() + 2 * (row * 80 + column)]);
    }
    return out;
}

// The low four bits are the foreground colour, which is why a caller masks with 0x0F.
std::uint8_t text_attribute(int row, int column)
{
    return pc::machine().memory.bytes[pc::text_buffer.linear() + 2 * (row * 80 + column) + 1];
}

// Every pixel of the block is compared, so a stray pixel beside the text fails as surely as a
// missing one. Parts of the text outside the block are not looked at.
bool shows_exactly(std::string_view text, int text_x, int text_y, std::uint8_t colour, int bar_x, int bar_y,
                   int bar_width, int bar_height)
{
    const std::uint32_t font = pc::rom_font.linear();
    for (int y = bar_y; y < bar_y + bar_height; y++) {
        // The right edge is included, unlike the bottom one: a bar_width of 319 from x = 0 covers
        // the whole row.
        for (int x = bar_x; x <= bar_x + bar_width; x++) {
            bool lit = false;
            // Division rounds toward zero, so an x up to 7 pixels left of the text also gives cell
            // 0. The test of x >= text_x below keeps those pixels dark.
            const int cell = (x - text_x) / 8;
            if (x >= text_x && y >= text_y && y < text_y + 8 && cell < static_cast<int>(text.size())) {
                // A glyph is 8 bytes, one per pixel row. The cast keeps characters from 0x80 up
                // from giving a negative offset where char is signed.
                const std::uint8_t row_bits =
                    pc::machine().memory.bytes[font + static_cast<std::uint8_t>(text[cell]) * 8 + (y - text_y)];
                // The top bit is the leftmost pixel: 10 pixels into the text is cell 1, column 2,
                // mask 0x20.
                lit = (row_bits & (0x80 >> ((x - text_x) % 8))) != 0;
            }
            if (pixel(x, y) != (lit ? colour : 0)) {
                return false;
            }
        }
    }
    return true;
}

// Compares hz alone, so a passage is found whatever its timing. An empty pattern matches at once
// at `from`, if that is within the log.
std::size_t find_tones(const std::vector<ToneCall>& calls, const std::vector<int>& pattern, std::size_t from)
{
    // Adding the pattern's size on the left, rather than subtracting it on the right, avoids
    // unsigned wrap-around when the pattern is longer than the log.
    for (std::size_t start = from; start + pattern.size() <= calls.size(); start++) {
        bool match = true;
        for (std::size_t i = 0; i < pattern.size() && match; i++) {
            match = calls[start + i].second == pattern[i];
        }
        if (match) {
            return start;
        }
    }
    return calls.size();
}

// Waits and fades leave no trace here, and the start instant given to ExpectedTones makes no
// difference.
std::vector<int> tone_pattern(const ExpectedTones& expected)
{
    std::vector<int> out;
    for (const ToneCall& call : expected.calls()) {
        out.push_back(call.second);
    }
    return out;
}

}  // namespace test
