// The rules that tie a run's options together, the same for every front
// end and with the same words: the values as a front end was given them
// in, the run's options or the reason they cannot run out. The front end
// keeps its own syntax (the command line's, the page's) and what only it
// has (a window, a video); the run's options, their defaults and their
// clashes are decided here alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/run/option_values.h"
#include "host/run/output_clashes.h"
#include "host/run/run_options.h"

namespace host {

// A run's options as given, each value as it was written; nullopt: not
// given.
struct GivenRunOptions {
    // Headless runs are cut at an hour unless --until says otherwise; the
    // window and the page play as long as the player likes.
    bool headless = false;
    // What --keys, --replay and --load lead to: false, the files their
    // values name (messages name them by their paths); true, the texts
    // the values are (the page's), named keys_name and replay_name.
    bool values_are_texts = false;
    std::string keys_name = "keys";
    std::string replay_name = "journal";
    std::optional<std::string> keys;
    std::optional<std::string> clock;      // SECONDS since 1970; default: now_s
    std::optional<std::string> until;      // MS
    std::optional<std::string> replay;     // a journal to play again
    std::optional<std::string> load;       // a saved game to go on from (the window's)
    std::optional<std::string> take_over;  // MS, or empty: at the journal's end (the window's)
    std::optional<std::string> record;
    std::optional<std::string> tones;
    std::optional<std::string> wav;
    std::optional<std::string> stats;
    std::optional<std::string> video;    // a file the front end's recorder writes
    std::vector<std::string> snapshots;  // WHEN:FILE each
    std::vector<std::string> vram;
    std::vector<std::string> textscreens;
    std::vector<std::string> arguments;   // the program's own
    bool takes_arguments = true;          // whether the program takes any
    std::vector<NamedFile> other_inputs;  // files the front end reads, which no output may overwrite
    std::uint32_t now_s = 0;              // the calendar time now
};

// The run's options, the key script or the journal read; or why they
// cannot run. The front end adds what only it can give (write_picture,
// the echo, the recorder).
std::variant<RunOptions, OptionRefusal> resolve_run_options(const GivenRunOptions& given);

}  // namespace host
