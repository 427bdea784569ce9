/*
 * Builds the speaker log a run is expected to leave, runs the game headless from a key script, and
 * reads pixels and text back from the machine's memory afterwards. ExpectedTones mirrors the
 * game's sounds on its own clock, so the calls of its methods must follow the order of the game's
 * tones, fades and waits. Tests compare its log with tone_calls(), or strip the times with
 * tone_pattern() and search with find_tones().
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

void ExpectedTones::tone(int hz, std::uint64_t length_ms, std::uint64_t pause_ms)
{
    // Below 19 Hz only the nosound is logged, yet the tone still takes its full time.
    if (hz >= 19) {
        calls_.emplace_back(now_us_, hz);
    }
    wait_ms(length_ms);
    calls_.emplace_back(now_us_, 0);
    wait_ms(pause_ms);
}

// Takes 33 * 55 + 5 * 350 = 3565 ms, the part of first_frame_ms that follows the two fades.
void ExpectedTones::start_jingle()
{
    for (int k = 0; k <= 32; k++) {
        tone(300 + 2 * k, 55);
    }
    for (int k = 0; k < 5; k++) {
        tone(550, 80, 270);
    }
}

void ExpectedTones::shot_tones()
{
    // Five tones of 4 ms lengthen a 50 ms frame to 70 ms.
    for (int hz : {475, 450, 425, 400, 375}) {
        tone(hz, 4);
    }
}

void ExpectedTones::level_tones()
{
    for (int k = 0; k <= 5; k++) {
        tone(380 + 20 * k, 80, 40);
    }
}

void ExpectedTones::weapons_tones()
{
    for (int k = 0; k <= 6; k++) {
        tone(300 + 3 * k, 10, 50);
    }
}

// Each round lasts 10 * 15 + 10 * 16 + 4 * 21 = 394 ms, so the eight take 3152 ms. In round 0 the
// pitches don't rise, since r multiplies every step.
void ExpectedTones::fanfare()
{
    for (int r = 0; r <= 7; r++) {
        for (int k = 0; k <= 9; k++) {
            tone(220 + 30 * k * r, 10, 5);
        }
        for (int k = 0; k <= 9; k++) {
            tone(50 + 50 * k * r, 6, 10);
        }
        for (int k = 0; k <= 3; k++) {
            tone(340 + 35 * k * r, 5, 16);
        }
    }
}

void ExpectedTones::closing_tones()
{
    for (int k = 0; k <= 19; k++) {
        // The pitch falls from 50 to 12 Hz; from k = 16, at 18 Hz, the last four tones leave only
        // their nosound.
        tone(50 - 2 * k, 90, 10);
    }
}

host::RunResult run_game(std::string_view script, std::uint64_t until_ms, std::uint32_t clock_s)
{
    host::KeyScript parsed = host::parse_key_script(script);
    // The message is evaluated only on failure, so error is not dereferenced when the parse
    // succeeded.
    EXPECT_FALSE(parsed.error.has_value()) << "line " << parsed.error->line << ": " << parsed.error->reason;
    host::RunOptions options;
    options.keys = std::move(parsed.events);
    options.clock_s = clock_s;
    options.until_ms = until_ms;
    return host::run_headless(options, game::run_program);
}

std::uint8_t pixel(int x, int y)
{
    return pc::machine().memory.bytes[pc::video_window.linear() + y * 320 + x];
}

std::string text_row(int row)
{
    std::string out;
    for (int column = 0; column < pc::text_columns; column++) {
        // Each text cell is two bytes, the character and then its attribute, so row 1, column 9
        // has its character at offset 178 and its attribute at 179.
        out += static_cast<char>(pc::machine().memory.bytes[pc::text_buffer.linear() + 2 * (row * 80 + column)]);
    }
    return out;
}

std::uint8_t text_attribute(int row, int column)
{
    return pc::machine().memory.bytes[pc::text_buffer.linear() + 2 * (row * 80 + column) + 1];
}

bool shows_exactly(std::string_view text, int text_x, int text_y, std::uint8_t colour, int bar_x, int bar_y,
                   int bar_width, int bar_height)
{
    const std::uint32_t font = pc::rom_font.linear();
    for (int y = bar_y; y < bar_y + bar_height; y++) {
        for (int x = bar_x; x <= bar_x + bar_width; x++) {
            bool lit = false;
            const int cell = (x - text_x) / 8;
            // Division truncates towards zero, so a pixel just left of the text also gets cell 0;
            // the x >= text_x test keeps it out of the first glyph.
            if (x >= text_x && y >= text_y && y < text_y + 8 && cell < static_cast<int>(text.size())) {
                const std::uint8_t row_bits =
                    pc::machine().memory.bytes[font + static_cast<std::uint8_t>(text[cell]) * 8 + (y - text_y)];
                lit = (row_bits & (0x80 >> ((x - text_x) % 8))) != 0;
            }
            // Pixels outside the glyphs must be 0, so leftovers of an earlier, longer readout fail
            // the check too.
            if (pixel(x, y) != (lit ? colour : 0)) {
                return false;
            }
        }
    }
    return true;
}

std::size_t find_tones(const std::vector<ToneCall>& calls, const std::vector<int>& pattern, std::size_t from)
{
    // Adding the pattern's length on the left avoids the unsigned wraparound that a subtraction
    // would give for a log shorter than the pattern.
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

// Drops the times, so a sequence built from any start can be found wherever it occurs in a log.
std::vector<int> tone_pattern(const ExpectedTones& expected)
{
    std::vector<int> out;
    for (const ToneCall& call : expected.calls()) {
        out.push_back(call.second);
    }
    return out;
}

}  // namespace test
