#include "host/entry/cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "host/input/printable.h"
#include "host/media/file_identity.h"
#include "host/run/decimal.h"
#include "host/run/journal.h"
#include "host/run/key_script.h"
#include "host/video/video_format.h"

namespace host {

namespace {

struct BadOption {
    std::string message;
    bool names_its_place = false;  // "FILE:LINE: reason", printed as it is
};

std::uint64_t parse_ms(const std::string& option, const std::string& text)
{
    const std::optional<std::uint64_t> ms = plain_decimal(text, latest_ms);
    if (!ms) {
        throw BadOption{option + ": " + quoted_field(text) + " is not a whole number of milliseconds from 0 to " +
                        std::to_string(latest_ms)};
    }
    return *ms;
}

int parse_whole(const std::string& option, const std::string& text, int smallest, int largest)
{
    const std::optional<std::uint64_t> value = plain_decimal(text, static_cast<std::uint64_t>(largest));
    if (!value || *value < static_cast<std::uint64_t>(smallest)) {
        throw BadOption{option + ": " + quoted_field(text) + " is not a whole number from " + std::to_string(smallest) +
                        " to " + std::to_string(largest)};
    }
    return static_cast<int>(*value);
}

// WHEN:FILE, WHEN being milliseconds or "end".
std::vector<Dump> parse_dumps(const std::string& option, const std::vector<std::string>& values)
{
    std::vector<Dump> dumps;
    for (const std::string& value : values) {
        const std::size_t colon = value.find(':');
        if (colon == std::string::npos || colon + 1 == value.size()) {
            throw BadOption{option + ": " + quoted_field(value) + " is not WHEN:FILE"};
        }
        const std::string when = value.substr(0, colon);
        dumps.push_back({when == "end" ? when_end : parse_ms(option, when), value.substr(colon + 1)});
    }
    return dumps;
}

// An input file, open for reading as a stream.
class InputFile {
public:
    InputFile(const std::string& option, const std::string& path)
        : option_(option), path_(path), descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (descriptor_ < 0) {
            unreadable(errno);
        }
    }
    ~InputFile() { ::close(descriptor_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int descriptor() const { return descriptor_; }
    [[noreturn]] void unreadable(int error) const
    {
        throw BadOption{option_ + ": cannot read " + path_ + ": " + std::strerror(error)};
    }

private:
    std::string option_;
    std::string path_;
    int descriptor_;
};

std::vector<KeyEvent> read_key_script(const std::string& path)
{
    const InputFile file("--keys", path);
    TextLines lines(file.descriptor());
    try {
        KeyScript script = parse_key_script(lines);
        if (script.error) {
            throw BadOption{path + ":" + std::to_string(script.error->line) + ": " + script.error->reason, true};
        }
        return std::move(script.events);
    } catch (const TextUnreadable& unreadable) {
        file.unreadable(unreadable.error);
    }
}

Replay read_journal(const std::string& option, const std::string& path)
{
    const InputFile file(option, path);
    TextLines lines(file.descriptor());
    try {
        std::variant<Journal, JournalError> parsed = parse_journal(lines);
        if (const JournalError* error = std::get_if<JournalError>(&parsed)) {
            const std::string place = error->line > 0 ? ":" + std::to_string(error->line) : "";
            throw BadOption{path + place + ": " + error->reason, true};
        }
        return {path, std::move(std::get<Journal>(parsed))};
    } catch (const TextUnreadable& unreadable) {
        file.unreadable(unreadable.error);
    }
}

// How long the run will be in virtual time, for the video's progress bar:
// a journal knows, --until bounds it, and a key script's last event is
// where a scripted run most likely ends.
ProgressBar expected_length(const RunOptions& run, bool until_given)
{
    const std::uint64_t until_us = us_from_ms(run.until_ms);
    if (run.replay) {
        return {nullptr, std::min(run.replay->journal.end.time_us, until_us), false};
    }
    if (until_given) {
        return {nullptr, until_us, false};
    }
    if (!run.keys.empty()) {
        return {nullptr, us_from_ms(run.keys.back().time_ms), true};
    }
    return {};
}

struct NamedFile {
    std::string option;  // or what else names it in a message
    std::string path;
};

// Every file a run writes, with its option.
std::vector<NamedFile> output_files(const CommandLine& command)
{
    const RunOptions& run = command.run;
    std::vector<NamedFile> files = {
        {"--tones", run.tones_path},   {"--wav", run.wav_path},         {"--stats", run.stats_path},
        {"--record", run.record_path}, {"--video", command.video.path},
    };
    for (const auto& [option, dumps] : {std::pair{"--snapshot", &run.snapshots}, std::pair{"--vram", &run.vram},
                                        std::pair{"--textscreen", &run.textscreens}}) {
        for (const Dump& dump : *dumps) {
            files.push_back({option, dump.path});
        }
    }
    std::erase_if(files, [](const NamedFile& file) { return file.path.empty(); });
    return files;
}

// Refuses an output that would overwrite an input, or another output, or
// the file the standard output or the standard error goes to (where the
// reason for a failure would be lost): the same file, however it is
// named. Terminals and /dev/null keep nothing, so any number of outputs
// may go there.
void refuse_clashes(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs)
{
    struct Known {
        const NamedFile* file;
        FileIdentity identity;
    };
    std::vector<Known> inputs_known;
    for (const NamedFile& input : inputs) {
        // A file that does not exist is no input (reading it fails).
        if (const std::optional<FileIdentity> identity = identity_of_path(input.path);
            identity && identity->name.empty()) {
            inputs_known.push_back({&input, *identity});
        }
    }
    // The standard streams as files: a terminal or /dev/null is none.
    const auto file_of_stream = [](int descriptor) {
        std::optional<FileIdentity> identity = identity_of_descriptor(descriptor);
        if (identity && identity->stream) {
            identity.reset();
        }
        return identity;
    };
    const std::optional<FileIdentity> standard_output = file_of_stream(STDOUT_FILENO);
    const std::optional<FileIdentity> standard_error = file_of_stream(STDERR_FILENO);
    std::vector<Known> outputs_known;
    for (const NamedFile& output : outputs) {
        const std::optional<FileIdentity> identity = identity_of_path(output.path);
        if (!identity || identity->stream) {
            continue;
        }
        const std::string named = output.option + " " + output.path;
        for (const Known& input : inputs_known) {
            if (input.identity == *identity) {
                throw BadOption{named + " would overwrite the file " + input.file->option + " reads"};
            }
        }
        for (const Known& earlier : outputs_known) {
            if (earlier.identity == *identity) {
                throw BadOption{earlier.file->option + " " + earlier.file->path + " and " + named +
                                " name the same file"};
            }
        }
        if (standard_output && *standard_output == *identity) {
            throw BadOption{named + " names the file the standard output goes to"};
        }
        if (standard_error && *standard_error == *identity) {
            throw BadOption{named + " names the file the standard error goes to"};
        }
        outputs_known.push_back({&output, *identity});
    }
}

}  // namespace

std::variant<CommandLine, int> parse_command_line(const ProgramInfo& program, int argc, const char* const* argv,
                                                  bool with_window, std::ostream& out, std::ostream& err,
                                                  const std::string& settings_file)
{
    const std::string name(program.name);
    CLI::App app{std::string(program.summary), name};
    app.set_version_flag("--version", program.version.empty() ? name + " (Quadrovex " QUADROVEX_VERSION ")"
                                                              : name + " " + std::string(program.version));

    bool headless = false;
    std::string keys_path;
    std::string clock_text;
    std::string until_text;
    std::string tones_path;
    std::string wav_path;
    std::string stats_path;
    std::vector<std::string> snapshots;
    std::vector<std::string> vram;
    std::vector<std::string> textscreens;
    std::string record_path;
    std::string replay_path;
    std::string load_path;
    std::optional<std::string> take_over_text;
    std::string video_path;
    std::string video_size_text;
    bool quiet = false;
    WindowChoices window;
    std::string scale_text;
    std::string volume_text;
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
    app.add_option("--stats", stats_path,
                   "write the run's real-time figures as JSON: pacing, presents, sound, CPU, memory (default: none)")
        ->type_name("FILE");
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
    app.add_option(
           "--load", load_path,
           "window: go on from a saved game (a journal), paused at its end, in place of --clock (default: none)")
        ->type_name("FILE");
    app.add_option("--take-over", take_over_text,
                   "window: with --replay, hand the game to the player at MS, or at the journal's end (default: none)")
        ->type_name("[MS]")
        ->expected(0, 1);
    app.add_option("--video", video_path,
                   "write the run as a video: .mp4, .webm, .mkv (lossless) or .gif, by the name (default: none)")
        ->type_name("FILE");
    app.add_option(
           "--video-size", video_size_text,
           "the video's frame size, both even; the picture fills it at 4:3 (default: 640x480, a .mkv 640x400, a GIF "
           "320x240)")
        ->type_name("WxH");
    app.add_flag("--quiet", quiet, "no progress bar while a video renders (default: a bar when stderr is a terminal)");
    app.add_option("--scale", scale_text,
                   "window: its starting size, N x (320 x 240), 1 to 16 (default: 3, or the saved setting)")
        ->type_name("N");
    app.add_flag("--fullscreen", window.fullscreen,
                 "window: start on the full screen (default: no, or the saved setting)");
    app.add_flag("--square-pixels", window.square_pixels,
                 "window: show the picture with square pixels, not as a 4:3 monitor does (default: 4:3)");
    app.add_flag("--integer-scaling", window.integer_scaling,
                 "window: enlarge by whole multiples only (default: fill the window)");
    app.add_flag("--area-scaling", window.area_scaling,
                 "window: scale mode 13h by area, as the text screen is: only its pixels' edges blend, at most one "
                 "window pixel wide (default: mode 13h by nearest neighbour, each pixel whole)");
    app.add_option("--volume", volume_text, "window: the sound's volume, 0 to 100 (default: 50, or the saved setting)")
        ->type_name("N");
    app.add_flag("--mute", window.mute,
                 "window: start with the sound off; F9 turns it on (default: no, or the saved setting)");
    std::vector<std::string> arguments;
    if (program.takes_arguments) {
        app.add_option("arguments", arguments,
                       "the program's own arguments, its DOS command line (those that look like options after --)")
            ->type_name("");
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        // --help or --version
        app.exit(done, out, err);
        return 0;
    } catch (const CLI::ParseError& error) {
        err << name << ": " << error.what() << "\nRun with --help for the options.\n";
        return status_bad_options;
    }

    try {
        if (!headless && !with_window) {
            throw BadOption{"this build has no window; run it with --headless"};
        }
        for (const CLI::Option* option : app.get_options()) {
            if (option->get_positional() || option->get_name() == "--take-over") {
                continue;  // the program's own arguments are the program's to judge; MS is optional
            }
            const std::vector<std::string>& values = option->results();
            if (option->get_type_size_max() > 0 && std::find(values.begin(), values.end(), "") != values.end()) {
                throw BadOption{option->get_name() + ": the value is empty"};
            }
        }
        if (!replay_path.empty() && !keys_path.empty()) {
            throw BadOption{"--replay plays the keys of its journal; --keys cannot go with it"};
        }
        if (!replay_path.empty() && !clock_text.empty()) {
            throw BadOption{"--replay starts the clock its journal recorded; --clock cannot go with it"};
        }
        if (!replay_path.empty() && !arguments.empty()) {
            throw BadOption{"--replay gives the program the arguments its journal recorded; " +
                            quoted_field(arguments.front()) + " cannot go with it"};
        }
        if (!load_path.empty() || take_over_text) {
            if (headless) {
                throw BadOption{std::string(load_path.empty() ? "--take-over" : "--load") +
                                " is the window's; it cannot go with --headless"};
            }
            if (!load_path.empty() && (!replay_path.empty() || !keys_path.empty() || !clock_text.empty())) {
                throw BadOption{"--load goes on from its saved game; --replay, --keys and --clock cannot go with it"};
            }
            if (!load_path.empty() && !video_path.empty()) {
                throw BadOption{"--load goes back into a run, which a video cannot; --video cannot go with it"};
            }
            if (take_over_text && replay_path.empty()) {
                throw BadOption{"--take-over hands a replay to the player; it needs --replay"};
            }
        }
        CommandLine command;
        command.headless = headless;
        command.quiet = quiet;
        command.window = window;
        if (!scale_text.empty()) {
            command.window.scale = parse_whole("--scale", scale_text, 1, 16);
        }
        if (!volume_text.empty()) {
            command.window.volume = parse_whole("--volume", volume_text, 0, 100);
        }
        RunOptions& run = command.run;
        if (!replay_path.empty()) {
            run.replay = read_journal("--replay", replay_path);
            run.clock_s = run.replay->journal.clock_s;
            run.arguments = run.replay->journal.arguments;
            if (!program.takes_arguments && !run.arguments.empty()) {
                throw BadOption{replay_path + ": the journal gives arguments to a program that takes none", true};
            }
        } else if (!load_path.empty()) {
            run.load = read_journal("--load", load_path);
            run.clock_s = run.load->journal.clock_s;
            run.arguments = run.load->journal.arguments;
            if (!arguments.empty()) {
                throw BadOption{"--load gives the program the arguments its save recorded; " +
                                quoted_field(arguments.front()) + " cannot go with it"};
            }
        } else if (clock_text.empty()) {
            run.clock_s = static_cast<std::uint32_t>(std::time(nullptr));
        } else {
            const std::optional<std::uint64_t> clock_s =
                plain_decimal(clock_text, std::numeric_limits<std::uint32_t>::max());
            if (!clock_s) {
                throw BadOption{"--clock: " + quoted_field(clock_text) +
                                " is not whole seconds since 1970 (0 to 4294967295)"};
            }
            run.clock_s = static_cast<std::uint32_t>(*clock_s);
        }
        if (!run.replay && !run.load) {
            run.arguments = std::move(arguments);
        }
        if (take_over_text) {
            run.take_over_ms = take_over_text->empty() ? when_end : parse_ms("--take-over", *take_over_text);
        }
        if (!until_text.empty()) {
            run.until_ms = parse_ms("--until", until_text);
        } else if (!headless || run.replay) {
            run.until_ms = when_end;  // a window plays as long as the player likes; a journal ends its replay
        }
        run.tones_path = tones_path;
        run.wav_path = wav_path;
        run.stats_path = stats_path;
        run.snapshots = parse_dumps("--snapshot", snapshots);
        run.vram = parse_dumps("--vram", vram);
        run.textscreens = parse_dumps("--textscreen", textscreens);
        run.record_path = record_path;
        if (!record_path.empty()) {
            for (const std::string& argument : run.arguments) {
                if (!argument_fits_journal(argument)) {
                    throw BadOption{"--record: an argument of " + std::to_string(argument.size()) +
                                    " bytes is longer than a journal's line holds"};
                }
            }
        }
        std::vector<NamedFile> inputs = {{"--keys", keys_path}, {"--replay", replay_path}, {"--load", load_path}};
        if (!headless && !settings_file.empty()) {
            inputs.push_back({"the window's settings file", settings_file});
        }
        std::erase_if(inputs, [](const NamedFile& file) { return file.path.empty(); });
        command.video.path = video_path;
        if (!video_path.empty() && !container_for(video_path)) {
            throw BadOption{"--video " + video_path + ": " + std::string(unknown_container_reason)};
        }
        refuse_clashes(inputs, output_files(command));
        if (!keys_path.empty()) {
            run.keys = read_key_script(keys_path);
        }
        if (!video_size_text.empty()) {
            const std::optional<VideoSize> size = parse_video_size(video_size_text);
            if (!size) {
                throw BadOption{"--video-size: " + quoted_field(video_size_text) +
                                " is not WxH, both even, from 2 to " + std::to_string(largest_video_side)};
            }
            if (video_path.empty()) {
                throw BadOption{"--video-size is the size of a --video, and none is asked for"};
            }
            command.video.size = *size;
        }
        command.video.progress = expected_length(run, !until_text.empty());
        return command;
    } catch (const BadOption& bad) {
        err << (bad.names_its_place ? "" : name + ": ") << bad.message << '\n';
        return status_bad_options;
    }
}

}  // namespace host
