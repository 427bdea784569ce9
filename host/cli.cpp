/*
 * Turns the program's arguments into a CommandLine, or into an exit status when there is nothing
 * to run. It works in two stages: CLI11 first fills plain local variables, then a second block
 * checks how the options combine, converts their text and reads the journal and the key script.
 * The helpers report trouble by throwing BadOption, which the end of the second stage catches and
 * prints. Order matters there: the journal is read before the time limit is chosen, and the
 * progress bar's length is worked out last, from the journal, the limit and the keys.
 */
#include "host/cli.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "host/decimal.h"
#include "host/headless/key_script.h"
#include "host/video/video_format.h"

namespace host {

namespace {

// Thrown by the second stage and its helpers, and caught at the end of parse_command_line, so that
// a helper deep in a conversion need not hand an error back through its callers.
struct BadOption {
    std::string message;
    bool names_its_place = false;  // "FILE:LINE: reason", printed as it is
};

// The option's name is passed along for the message alone, so that --until and the WHEN of a dump
// can share this conversion.
std::uint64_t parse_ms(const std::string& option, const std::string& text)
{
    // The bound leaves room to multiply by 1000 for microseconds without overflowing 64 bits:
    // 18446744073709551 ms is the largest value accepted.
    const std::optional<std::uint64_t> ms = plain_decimal(text, std::numeric_limits<std::uint64_t>::max() / 1000);
    if (!ms) {
        throw BadOption{option + ": '" + text + "' is not a whole number of milliseconds"};
    }
    return *ms;
}

// WHEN:FILE, WHEN being milliseconds or "end".
std::vector<Dump> parse_dumps(const std::string& option, const std::vector<std::string>& values)
{
    std::vector<Dump> dumps;
    for (const std::string& value : values) {
        // The first colon splits the value, so the file name may hold more of them: "500:a:b.png"
        // means 500 ms and the file "a:b.png". A value that ends at that colon, such as "500:",
        // names no file and is refused.
        const std::size_t colon = value.find(':');
        if (colon == std::string::npos || colon + 1 == value.size()) {
            throw BadOption{option + ": '" + value + "' is not WHEN:FILE"};
        }
        const std::string when = value.substr(0, colon);
        // The word "end" has to be tested before parse_ms, which takes numbers and would throw.
        dumps.push_back({when == "end" ? when_end : parse_ms(option, when), value.substr(colon + 1)});
    }
    return dumps;
}

// Returns the file's bytes unchanged, or throws BadOption with the option, the path and, where one
// is known, the system's reason.
std::string read_whole_file(const std::string& option, const std::string& path)
{
    // Some systems let a directory be opened as a stream and fail later, when it is read, so it is
    // refused here with a reason of its own. With the error code passed in, is_directory answers
    // false for a missing path instead of throwing, and the open below reports it.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw BadOption{option + ": cannot read " + path + ": " + std::strerror(EISDIR)};
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw BadOption{option + ": cannot read " + path + ": " + std::strerror(errno)};
    }
    std::ostringstream text;
    // Copies the rest of the file in one step. For an empty file this sets the fail bit on text
    // and not on file, so the result is an empty string and no error.
    text << file.rdbuf();
    if (file.bad()) {
        throw BadOption{option + ": cannot read " + path};
    }
    return text.str();
}

std::vector<KeyEvent> read_key_script(const std::string& path)
{
    KeyScript script = parse_key_script(read_whole_file("--keys", path));
    if (script.error) {
        // The path and line lead the message, as in "keys.txt:3: reason", and the true flag keeps
        // the program's name from being put before them.
        throw BadOption{path + ":" + std::to_string(script.error->line) + ": " + script.error->reason, true};
    }
    // A member of a local is not moved by a plain return, so without std::move the whole list
    // would be copied.
    return std::move(script.events);
}

Replay read_journal(const std::string& path)
{
    std::variant<Journal, JournalError> parsed = parse_journal(read_whole_file("--replay", path));
    if (const JournalError* error = std::get_if<JournalError>(&parsed)) {
        // An error without a line of its own carries a number of 0 or less; the message is then
        // "FILE: reason".
        const std::string place = error->line > 0 ? ":" + std::to_string(error->line) : "";
        throw BadOption{path + place + ": " + error->reason, true};
    }
    return {path, std::move(std::get<Journal>(parsed))};
}

// How long the run will be in virtual time, for the video's progress bar:
// a journal knows, --until bounds it, and a key script's last event is
// where a scripted run most likely ends.
ProgressBar expected_length(const HeadlessOptions& run, bool until_given)
{
    // The caller must have settled until_ms, the journal and the keys. Since until_ms holds a
    // value even when the option was not given, until_given says whether it came from the user.
    const std::uint64_t until_us = us_from_ms(run.until_ms);
    if (run.replay) {
        // The earlier of the two ends the replay: a journal of 5000000 us under --until 3000 gives
        // 3000000 us.
        return {nullptr, std::min(run.replay->journal.end.time_us, until_us), false};
    }
    if (until_given) {
        return {nullptr, until_us, false};
    }
    if (!run.keys.empty()) {
        // True in the last field marks this length as an estimate; the two cases above pass false.
        return {nullptr, us_from_ms(run.keys.back().time_ms), true};
    }
    return {};
}

// The names are compared first because equivalent cannot match files that do not exist. It then
// finds one file behind two spellings or links. An error makes it answer false, so a journal yet
// to be created counts as a different file.
bool same_file(const std::string& a, const std::string& b)
{
    std::error_code error;
    return a == b || std::filesystem::equivalent(a, b, error);
}

}  // namespace

std::variant<CommandLine, int> parse_command_line(int argc, const char* const* argv, bool with_window,
                                                  std::ostream& out, std::ostream& err)
{
    CLI::App app{"Quadrovex: the arcade shooter on its virtual PC.", "quadrovex"};
    // The literals are joined by the compiler, so QUADROVEX_VERSION has to be a string literal
    // itself.
    app.set_version_flag("--version", "quadrovex " QUADROVEX_VERSION);

    bool headless = false;
    std::string keys_path;
    // Clock and limit stay text here, so that an empty string can mean "not given" and
    // plain_decimal decides what counts as a number.
    std::string clock_text;
    std::string until_text;
    std::string tones_path;
    std::string wav_path;
    std::vector<std::string> snapshots;
    std::vector<std::string> vram;
    std::vector<std::string> textscreens;
    std::string record_path;
    std::string replay_path;
    std::string video_path;
    std::string video_size_text;
    bool quiet = false;
    WindowChoices window;
    // These zeros are placeholders: scale and volume reach the result only if their option was
    // counted on the command line.
    int scale = 0;
    int volume = 0;
    app.add_flag("--headless", headless,
                 "no window and no audio device; virtual time as fast as the machine runs (default: a window)");
    app.add_option("--keys", keys_path, "the scripted keyboard, one '<ms> <action> <key>' a line (default: none)")
        ->type_name("FILE");
    app.add_option("--clock", clock_text, "calendar time at power-on, whole seconds since 1970 (default: now)")
        ->type_name("SECONDS");
    app.add_option("--until", until_text,
                   "cut the run when a wait would reach MS milliseconds (default: 3600000 headless, none in the "
                   "window or in a replay)")
        ->type_name("MS");
    app.add_option("--tones", tones_path, "write the speaker log, one '<us> <hz>' a line (default: none)")
        ->type_name("FILE");
    app.add_option("--wav", wav_path, "write the speaker's sound, 48000 Hz mono 16-bit (default: none)")
        ->type_name("FILE");
    // An option bound to a vector would otherwise take all the words that follow it. With extra
    // arguments off, each --snapshot takes one value and is repeated for more; --vram and
    // --textscreen work alike.
    app.add_option("--snapshot", snapshots,
                   "write the screen as a PNG at WHEN (ms or 'end'); repeatable (default: none)")
        ->type_name("WHEN:FILE")
        ->allow_extra_args(false);
    app.add_option("--vram", vram, "write screen memory and the DAC at WHEN; repeatable (default: none)")
        ->type_name("WHEN:FILE")
        ->allow_extra_args(false);
    app.add_option("--textscreen", textscreens,
                   "write the 80 x 25 text screen as UTF-8 at WHEN; repeatable (default: none)")
        ->type_name("WHEN:FILE")
        ->allow_extra_args(false);
    app.add_option("--record", record_path,
                   "write the run's journal: the clock and every key with its point of delivery (default: none)")
        ->type_name("FILE");
    app.add_option("--replay", replay_path,
                   "play the run recorded in a journal again, in place of the keyboard and --clock (default: none)")
        ->type_name("FILE");
    app.add_option("--video", video_path,
                   "write the run as a video: .mp4, .webm, .mkv (lossless) or .gif, by the name (default: none)")
        ->type_name("FILE");
    app.add_option("--video-size", video_size_text,
                   "the video's frame size, both even; the picture fills it at 4:3 (default: 640x480, a GIF 320x240)")
        ->type_name("WxH");
    app.add_flag("--quiet", quiet, "no progress bar while a video renders (default: a bar when stderr is a terminal)");
    // CLI11 checks the range itself. The empty description keeps its range text out of the help.
    app.add_option("--scale", scale, "window: its starting size, N x (320 x 240) (default: 3, or the saved setting)")
        ->type_name("N")
        ->check(CLI::Range(1, 16).description(""));
    app.add_flag("--fullscreen", window.fullscreen,
                 "window: start on the full screen (default: no, or the saved setting)");
    app.add_flag("--square-pixels", window.square_pixels,
                 "window: show the picture with square pixels, not as a 4:3 monitor does (default: 4:3)");
    app.add_flag("--integer-scaling", window.integer_scaling,
                 "window: enlarge by whole multiples only (default: fill the window)");
    app.add_option("--volume", volume, "window: the sound's volume, 0 to 100 (default: 50, or the saved setting)")
        ->type_name("N")
        ->check(CLI::Range(0, 100).description(""));
    app.add_flag("--mute", window.mute,
                 "window: start with the sound off; F9 turns it on (default: no, or the saved setting)");

    // CLI::Success derives from CLI::ParseError, so its handler must stand first; in the other
    // order --help would be reported as an error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        // --help or --version
        app.exit(done, out, err);
        return 0;
    } catch (const CLI::ParseError& error) {
        err << "quadrovex: " << error.what() << "\nRun with --help for the options.\n";
        return status_bad_options;
    }

    // Combinations are refused before the journal or the key script is read, so a contradictory
    // command line is reported ahead of any fault in those files.
    try {
        if (!headless && !with_window) {
            throw BadOption{"this build has no window; run it with --headless"};
        }
        if (!replay_path.empty() && !keys_path.empty()) {
            throw BadOption{"--replay plays the keys of its journal; --keys cannot go with it"};
        }
        if (!replay_path.empty() && !clock_text.empty()) {
            throw BadOption{"--replay starts the clock its journal recorded; --clock cannot go with it"};
        }
        if (!replay_path.empty() && !record_path.empty() && same_file(replay_path, record_path)) {
            throw BadOption{"--record " + record_path + " would overwrite the journal that --replay plays"};
        }
        CommandLine command;
        command.headless = headless;
        command.quiet = quiet;
        command.window = window;
        // Counting the option tells a given value from the placeholder: "--volume 0" is a real
        // choice, while no --volume leaves the window's own value in place.
        if (app.count("--scale") != 0) {
            command.window.scale = scale;
        }
        if (app.count("--volume") != 0) {
            command.window.volume = volume;
        }
        HeadlessOptions& run = command.run;
        // The clock comes from the journal, from the present time or from --clock, in that order.
        // A replay needs the recorded clock, and the check above has already refused a second one.
        if (!replay_path.empty()) {
            run.replay = read_journal(replay_path);
            run.clock_s = run.replay->journal.clock_s;
        } else if (clock_text.empty()) {
            run.clock_s = static_cast<std::uint32_t>(std::time(nullptr));
        } else {
            const std::optional<std::uint64_t> clock_s =
                plain_decimal(clock_text, std::numeric_limits<std::uint32_t>::max());
            if (!clock_s) {
                throw BadOption{"--clock: '" + clock_text + "' is not whole seconds since 1970 (0 to 4294967295)"};
            }
            // The bound given to plain_decimal is the largest 32-bit value, so the cast loses
            // nothing.
            run.clock_s = static_cast<std::uint32_t>(*clock_s);
        }
        // This has to follow the reading of the journal, since it asks whether there is a replay.
        // A headless run with neither a replay nor --until keeps the limit HeadlessOptions starts
        // with.
        if (!until_text.empty()) {
            run.until_ms = parse_ms("--until", until_text);
        } else if (!headless || run.replay) {
            run.until_ms = when_end;  // a window plays as long as the player likes; a journal ends its replay
        }
        run.tones_path = tones_path;
        run.wav_path = wav_path;
        run.snapshots = parse_dumps("--snapshot", snapshots);
        run.vram = parse_dumps("--vram", vram);
        run.textscreens = parse_dumps("--textscreen", textscreens);
        run.record_path = record_path;
        if (!keys_path.empty()) {
            run.keys = read_key_script(keys_path);
        }
        run.video.path = video_path;
        if (!video_size_text.empty()) {
            const std::optional<VideoSize> size = parse_video_size(video_size_text);
            if (!size) {
                throw BadOption{"--video-size: '" + video_size_text + "' is not WxH, both even, from 2 to " +
                                std::to_string(largest_video_side)};
            }
            run.video.size = *size;
        }
        // Comes after the limit, the journal and the keys are all in place, because
        // expected_length chooses among them.
        run.video.progress = expected_length(run, !until_text.empty());
        return command;
    } catch (const BadOption& bad) {
        // A message that begins with its file stays bare, in the "FILE:LINE: reason" form; the
        // others get the program's name in front.
        err << (bad.names_its_place ? "" : "quadrovex: ") << bad.message << '\n';
        return status_bad_options;
    }
}

}  // namespace host
