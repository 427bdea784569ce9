// A program of the kit run inside a test, with no process and no files:
// the headless runner's run, from power-on, with a key script and a clock,
// and what came out of it, the same figures as --tones, --vram and
// --textscreen give.
//
//   const host::testing::Outcome outcome = host::testing::run(host::program, {
//       .keys = "1000 tap space\n",
//       .screens_at_ms = {500},
//   });
//   EXPECT_EQ(outcome.exit_status, 0);
//   EXPECT_EQ(outcome.screens.at(0).memory[0], 40);
//
// The program runs as its executable runs it headless: its loader, its
// arguments, virtual time, the run cut at until_ms or when getch waits
// with no key left to come (exit status 3). One run at a time: the
// virtual PC is one machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/entry/entry.h"

namespace host::testing {

struct Options {
    std::string keys = {};                          // a key script, as --keys reads it
    std::uint32_t clock_s = 0;                      // the calendar time at power-on (--clock)
    std::uint64_t until_ms = 3'600'000;             // --until
    std::vector<std::string> arguments = {};        // the program's own, after its name
    std::vector<std::uint64_t> screens_at_ms = {};  // instants to take the screen at
};

// One call of the speaker: sound(hz) at time_us, or nosound() (hz 0).
struct Tone {
    std::uint64_t time_us = 0;
    int hz = 0;
    friend bool operator==(const Tone&, const Tone&) = default;
};

// The screen at one instant.
struct Screen {
    std::uint64_t time_ms = 0;         // the instant; at the end, the run's end
    std::vector<std::uint8_t> memory;  // the 64000 bytes at 0xA000:0000
    std::vector<std::uint8_t> dac;     // 768: red, green, blue of entry 0 first, each 0..63
    std::string text;                  // the 80 x 25 text screen, 25 lines of UTF-8 as --textscreen
};

struct Outcome {
    int exit_status = 0;         // main's code (its low byte), or the front end's (3: cut)
    bool main_returned = false;  // false: the run was cut, or main threw
    std::string message;         // why it was cut or stopped; empty when main returned
    std::string standard_output;
    std::vector<Tone> tones;
    std::vector<Screen> screens;  // at screens_at_ms, in time order, those the run reached
    Screen end;                   // as the run ended
};

// Runs program once. A bad key script throws std::invalid_argument
// "keys:LINE: reason" before anything runs.
Outcome run(const ProgramInfo& program, const Options& options = {});

}  // namespace host::testing
