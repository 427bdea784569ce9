#include "host/cli.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "host/headless/key_script.h"

namespace host {

namespace {

struct BadOption {
    std::string message;
    bool names_its_place = false;  // "FILE:LINE: reason", printed as it is
};

std::optional<std::uint64_t> plain_decimal(const std::string& text, std::uint64_t largest)
{
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (largest - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t parse_ms(const std::string& option, const std::string& text)
{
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
        const std::size_t colon = value.find(':');
        if (colon == std::string::npos || colon + 1 == value.size()) {
            throw BadOption{option + ": '" + value + "' is not WHEN:FILE"};
        }
        const std::string when = value.substr(0, colon);
        dumps.push_back({when == "end" ? when_end : parse_ms(option, when), value.substr(colon + 1)});
    }
    return dumps;
}

std::vector<KeyEvent> read_key_script(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw BadOption{"--keys: cannot read " + path + ": " + std::strerror(errno)};
    }
    std::ostringstream text;
    text << file.rdbuf();
    KeyScript script = parse_key_script(text.str());
    if (script.error) {
        throw BadOption{path + ":" + std::to_string(script.error->line) + ": " + script.error->reason, true};
    }
    return std::move(script.events);
}

}  // namespace

std::variant<CommandLine, int> parse_command_line(int argc, const char* const* argv, bool with_window,
                                                  std::ostream& out, std::ostream& err)
{
    CLI::App app{"Quadrovex: the arcade shooter on its virtual PC.", "quadrovex"};
    app.set_version_flag("--version", "quadrovex " QUADROVEX_VERSION);

    bool headless = false;
    std::string keys_path;
    std::string clock_text;
    std::string until_text;
    std::string tones_path;
    std::string wav_path;
    std::vector<std::string> snapshots;
    std::vector<std::string> vram;
    std::vector<std::string> textscreens;
    int scale = 3;
    app.add_flag("--headless", headless, "no window and no audio device; virtual time as fast as the machine runs");
    app.add_option("--keys", keys_path, "the scripted keyboard, one '<ms> <action> <key>' a line")->type_name("FILE");
    app.add_option("--clock", clock_text, "calendar time at power-on, whole seconds since 1970 (default: now)")
        ->type_name("SECONDS");
    app.add_option("--until", until_text,
                   "cut the run when a wait would reach MS milliseconds (headless default 3600000)")
        ->type_name("MS");
    app.add_option("--tones", tones_path, "write the speaker log, one '<us> <hz>' a line")->type_name("FILE");
    app.add_option("--wav", wav_path, "write the speaker's sound, 48000 Hz mono 16-bit")->type_name("FILE");
    app.add_option("--snapshot", snapshots, "write the screen as a PNG at WHEN (ms or 'end'); repeatable")
        ->type_name("WHEN:FILE")
        ->allow_extra_args(false);
    app.add_option("--vram", vram, "write screen memory and the DAC at WHEN; repeatable")
        ->type_name("WHEN:FILE")
        ->allow_extra_args(false);
    app.add_option("--textscreen", textscreens, "write the 80 x 25 text screen as UTF-8 at WHEN; repeatable")
        ->type_name("WHEN:FILE")
        ->allow_extra_args(false);
    app.add_option("--scale", scale, "the window's starting size, N x (320 x 240) (default 3)")
        ->type_name("N")
        ->check(CLI::Range(1, 16).description(""));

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

    try {
        if (!headless && !with_window) {
            throw BadOption{"this build has no window; run it with --headless"};
        }
        CommandLine command;
        command.headless = headless;
        command.scale = scale;
        HeadlessOptions& run = command.run;
        if (clock_text.empty()) {
            run.clock_s = static_cast<std::uint32_t>(std::time(nullptr));
        } else {
            const std::optional<std::uint64_t> clock_s =
                plain_decimal(clock_text, std::numeric_limits<std::uint32_t>::max());
            if (!clock_s) {
                throw BadOption{"--clock: '" + clock_text + "' is not whole seconds since 1970 (0 to 4294967295)"};
            }
            run.clock_s = static_cast<std::uint32_t>(*clock_s);
        }
        if (!until_text.empty()) {
            run.until_ms = parse_ms("--until", until_text);
        } else if (!headless) {
            run.until_ms = when_end;  // a window plays as long as the player likes
        }
        run.tones_path = tones_path;
        run.wav_path = wav_path;
        run.snapshots = parse_dumps("--snapshot", snapshots);
        run.vram = parse_dumps("--vram", vram);
        run.textscreens = parse_dumps("--textscreen", textscreens);
        if (!keys_path.empty()) {
            run.keys = read_key_script(keys_path);
        }
        return command;
    } catch (const BadOption& bad) {
        err << (bad.names_its_place ? "" : "quadrovex: ") << bad.message << '\n';
        return status_bad_options;
    }
}

}  // namespace host
