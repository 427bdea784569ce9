/*
 * Turns argv into a CommandLine, or into an exit status when there is nothing to run. CLI11 first
 * writes the values as typed into one GivenOptions; resolved then refuses empty values, fills in
 * the front end, the clock and the video file, and hands the run's options to resolve_run_options.
 * The order matters, since the resolver needs to know the front end before it can choose defaults.
 * Refusals travel as OptionRefusal exceptions up to parse_command_line, which prints them and
 * returns status_bad_options.
 */
#include "host/entry/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "host/run/option_values.h"
#include "host/run/run_options_resolver.h"
#include "host/video/video_command_line.h"

namespace host {

namespace {

// What the command line gives, as it is written.
struct GivenOptions {
    bool headless = false;
    GivenRunOptions run;
    GivenVideoOptions video;
#ifdef QUADROVEX_WITH_WINDOW
    GivenWindowOptions window;
#endif
};

// The run's own options.
void add_run_options(CLI::App& app, GivenOptions& given)
{
    // Options bind to these fields by reference, so given has to outlive the app.parse call that
    // fills them.
    GivenRunOptions& run = given.run;
    app.add_flag("--headless", given.headless,
                 "no window and no audio device; virtual time as fast as the machine runs (default: a window)");
    app.add_option("--keys", run.keys, "the scripted keyboard, one '<ms> <action> <key>' a line (default: none)")
        ->type_name("FILE");
    app.add_option("--clock", run.clock, "calendar time at power-on, whole seconds since 1970 (default: now)")
        ->type_name("SECONDS");
    app.add_option("--until", run.until,
                   "cut the run when a wait would reach MS milliseconds (default: 3600000 headless, none in the "
                   "window or in a replay)")
        ->type_name("MS");
    app.add_option("--tones", run.tones, "write the speaker log, one '<us> <hz>' a line (default: none)")
        ->type_name("FILE");
    app.add_option("--wav", run.wav, "write the speaker's sound, 48000 Hz mono 16-bit (default: none)")
        ->type_name("FILE");
    app.add_option("--stats", run.stats,
                   "write the run's real-time figures as JSON: pacing, presents, sound, CPU, memory (default: none)")
        ->type_name("FILE");
    // allow_extra_args(false) gives each --snapshot exactly one value. A repeatable option would
    // otherwise go on taking the words behind it, so in "--snapshot end:a.png file" the program's
    // own argument file would be lost to the option. --vram and --textscreen need the same.
    app.add_option("--snapshot", run.snapshots,
                   "write the screen as a PNG at WHEN (ms or 'end'); repeatable (default: none)")
        ->type_name("WHEN:FILE")
        ->allow_extra_args(false);
    app.add_option("--vram", run.vram, "write screen memory and the DAC at WHEN; repeatable (default: none)")
        ->type_name("WHEN:FILE")
        ->allow_extra_args(false);
    app.add_option("--textscreen", run.textscreens,
                   "write the 80 x 25 text screen as UTF-8 at WHEN; repeatable (default: none)")
        ->type_name("WHEN:FILE")
        ->allow_extra_args(false);
    app.add_option("--record", run.record,
                   "write the run's journal: the clock and every key with its point of delivery (default: none)")
        ->type_name("FILE");
    app.add_option("--replay", run.replay,
                   "play the run recorded in a journal again, in place of the keyboard and --clock (default: none)")
        ->type_name("FILE");
    app.add_option(
           "--load", run.load,
           "window: go on from a saved game (a journal), paused at its end, in place of --clock (default: none)")
        ->type_name("FILE");
    // With expected(0, 1) a bare --take-over is valid, and CLI11 records it as one empty string.
    // That is why refuse_empty_values has to pass over this option.
    app.add_option("--take-over", run.take_over,
                   "window: with --replay, hand the game to the player at MS, or at the journal's end (default: none)")
        ->type_name("[MS]")
        ->expected(0, 1);
}

// An empty value is no value: refused, not taken as "not given".
void refuse_empty_values(const CLI::App& app)
{
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional() || option->get_name() == "--take-over") {
            continue;  // the program's own arguments are the program's to judge; MS is optional
        }
        const std::vector<std::string>& values = option->results();
        // Flags have a type size of 0 and are left out, and an option that was not given has no
        // results to search. For a repeatable option one empty value among several is enough:
        // --tones "" ends as "--tones: the value is empty".
        if (option->get_type_size_max() > 0 && std::find(values.begin(), values.end(), "") != values.end()) {
            throw OptionRefusal{option->get_name() + ": the value is empty"};
        }
    }
}

// The command line the given options make; throws OptionRefusal.
CommandLine resolved(const CLI::App& app, GivenOptions& given, const ProgramInfo& program, bool with_window,
                     const std::string& settings_file)
{
    // Tested before the resolver runs, so a run that cannot start is refused before its key script
    // or journal is read.
    if (!given.headless && !with_window) {
        throw OptionRefusal{"this build has no window; run it with --headless"};
    }
    refuse_empty_values(app);
    CommandLine command;
    command.headless = given.headless;
#ifdef QUADROVEX_WITH_WINDOW
    command.window = window_choices(given.window);
#endif
    command.video = video_options(given.video);
    command.quiet = given.video.quiet;
    GivenRunOptions& run = given.run;
    run.headless = given.headless;
    run.takes_arguments = program.takes_arguments;
    // The time that --clock defaults to, read once here and kept to 32 bits of seconds.
    run.now_s = static_cast<std::uint32_t>(std::time(nullptr));
    // The resolver has to know the video's file as well, because an output may not name an input
    // or another output.
    if (!given.video.path.empty()) {
        run.video = given.video.path;
    }
    // Only a window run reads the settings file, so a headless run has no such input to protect.
    if (!given.headless && !settings_file.empty()) {
        run.other_inputs.push_back({"the window's settings file", settings_file});
    }
    // The resolver returns its refusal instead of throwing it; throwing it here lets one handler
    // in parse_command_line report every refusal.
    std::variant<RunOptions, OptionRefusal> options = resolve_run_options(run);
    if (OptionRefusal* refusal = std::get_if<OptionRefusal>(&options)) {
        throw std::move(*refusal);
    }
    command.run = std::move(std::get<RunOptions>(options));
    // Needs the resolved run, so it follows the move above. The second argument tells a limit the
    // user typed from one set by default, such as the 3600000 ms of a headless run.
    command.video.progress = expected_length(command.run, run.until.has_value());
    return command;
}

#ifdef QUADROVEX_WITH_WINDOW
// A headless run has no window for the window's options: it says so, once,
// and runs as it would without them.
void note_ignored_window_options(const CommandLine& command, const std::string& name, std::ostream& err)
{
    const std::vector<std::string> chosen = chosen_options(command.window);
    if (!command.headless || chosen.empty()) {
        return;
    }
    err << name << ": --headless ignores the window's options";
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        // Two chosen options A and B end the line as "options A, B".
        err << (i == 0 ? " " : ", ") << chosen[i];
    }
    err << '\n';
}
#endif

}  // namespace

std::variant<CommandLine, int> parse_command_line(const ProgramInfo& program, int argc, const char* const* argv,
                                                  bool with_window, std::ostream& out, std::ostream& err,
                                                  const std::string& settings_file)
{
    const std::string name(program.name);
    CLI::App app{std::string(program.summary), name};
    // QUADROVEX_VERSION is joined to the text around it by the compiler, so it must be defined as
    // a string literal.
    app.set_version_flag("--version", program.version.empty() ? name + " (Quadrovex " QUADROVEX_VERSION ")"
                                                              : name + " " + std::string(program.version));
    GivenOptions given;
    add_run_options(app, given);
    add_video_options(app, given.video);
#ifdef QUADROVEX_WITH_WINDOW
    add_window_options(app, given.window);
#endif
    // Without this positional CLI11 treats a stray word as a parse error, which is how a program
    // that takes no arguments refuses them.
    if (program.takes_arguments) {
        app.add_option("arguments", given.run.arguments,
                       "the program's own arguments, its DOS command line (those that look like options after --)")
            ->type_name("");
    }

    // CLI11 reports --help and --version by throwing. Success derives from ParseError, so its
    // handler must stand first, or asking for help would end with status_bad_options.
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
        CommandLine command = resolved(app, given, program, with_window, settings_file);
#ifdef QUADROVEX_WITH_WINDOW
        // Comes after resolved has accepted the command line, so a refused one prints its error
        // alone.
        note_ignored_window_options(command, name, err);
#endif
        return command;
    } catch (const OptionRefusal& refusal) {
        // A message that already begins with its place, as FILE:LINE, goes out without the
        // program's name in front.
        err << (refusal.names_its_place ? "" : name + ": ") << refusal.message << '\n';
        return status_bad_options;
    }
}

}  // namespace host
