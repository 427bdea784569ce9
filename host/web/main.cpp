// A program in the browser (quadrovex, or a program of the kit): on its
// virtual PC, on the page's canvas. The page asks for each run in turn (the
// first from its address's parameters, then Play again and Replay) and
// hands over its arguments:
//   --clock SECONDS     calendar time at power-on (the page's now by default)
//   --keys SCRIPT       a key script, as headless reads from --keys FILE
//   --fast              virtual time without pacing, as headless
//   --snapshot MS       publish the screen at that virtual millisecond
//   --record PATH       write the run's journal to PATH in the page's
//                       in-memory file system (Module.FS.readFile reads it)
//   --tones PATH        the speaker log, likewise
//   --replay JOURNAL    play the run recorded in the journal's text again, in
//                       place of --keys and --clock, the program given the
//                       arguments it recorded
//   --replay-name NAME  what messages call that journal (default: journal)
// The page's status line shows what the run says as the native program
// prints it on standard error: control characters and bidirectional
// overrides as \xNN. The page gives the program no arguments of its own. Each run is a new
// machine from power-on; the program never returns to the browser for good,
// it waits for the page's next run.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/entry/entry.h"
#include "host/headless/headless.h"
#include "host/input/printable.h"
#include "host/run/decimal.h"
#include "host/run/key_script.h"
#include "host/run/paced_clock.h"
#include "host/run/run.h"
#include "host/web/page.h"
#include "host/web/page_wall.h"
#include "platform/machine.h"

namespace {

struct PageOptions {
    host::RunOptions run;
    bool fast = false;
};

// The options, or the reason they are wrong.
std::variant<PageOptions, std::string> parse_options(std::span<const std::string> arguments)
{
    PageOptions options;
    host::RunOptions& run = options.run;
    run.until_ms = host::when_end;
    bool clock_given = false;
    std::optional<std::string_view> journal_text;
    std::string journal_name = "journal";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view name = arguments[i];
        if (name == "--fast") {
            options.fast = true;
            continue;
        }
        if (i + 1 == arguments.size()) {
            return "the page option " + std::string(name) + " has no value";
        }
        const std::string_view value = arguments[++i];
        if (name == "--keys") {
            host::KeyScript script = host::parse_key_script(value);
            if (script.error) {
                return "keys:" + std::to_string(script.error->line) + ": " + script.error->reason;
            }
            run.keys = std::move(script.events);
        } else if (name == "--clock") {
            const std::optional<std::uint64_t> seconds =
                host::plain_decimal(value, std::numeric_limits<std::uint32_t>::max());
            if (!seconds) {
                return "clock: not a whole number of seconds since 1970: " + std::string(value);
            }
            run.clock_s = static_cast<std::uint32_t>(*seconds);
            clock_given = true;
        } else if (name == "--snapshot") {
            const std::optional<std::uint64_t> ms =
                host::plain_decimal(value, std::numeric_limits<std::uint64_t>::max());
            if (!ms) {
                return "snapshot: not a whole number of milliseconds: " + std::string(value);
            }
            // An instant too far to reach is never taken, not taken at the end.
            run.snapshots = {{std::min(*ms, host::when_end - 1), "snapshot"}};
        } else if (name == "--record") {
            run.record_path = value;
        } else if (name == "--tones") {
            run.tones_path = value;
        } else if (name == "--replay") {
            journal_text = value;
        } else if (name == "--replay-name") {
            journal_name = value;
        } else {
            return "unknown page option " + std::string(name);
        }
    }
    if (!journal_text) {
        return options;
    }
    if (!run.keys.empty()) {
        return "--replay plays the keys of its journal; --keys cannot go with it";
    }
    if (clock_given) {
        return "--replay starts the clock its journal recorded; --clock cannot go with it";
    }
    std::variant<host::Journal, host::JournalError> journal = host::parse_journal(*journal_text);
    if (const host::JournalError* error = std::get_if<host::JournalError>(&journal)) {
        const std::string place = error->line > 0 ? ":" + std::to_string(error->line) : "";
        return journal_name + place + ": " + error->reason;
    }
    run.replay = host::Replay{journal_name, std::move(std::get<host::Journal>(journal))};
    run.clock_s = run.replay->journal.clock_s;
    run.arguments = run.replay->journal.arguments;
    if (!host::program.takes_arguments && !run.arguments.empty()) {
        return journal_name + ": the journal gives arguments to a program that takes none";
    }
    return options;
}

// Why a run the page asks for while another goes on cannot start, so that
// the run going on is left only for one that can.
std::optional<std::string> refusal_of(std::span<const std::string> arguments)
{
    std::variant<PageOptions, std::string> parsed = parse_options(arguments);
    if (std::string* error = std::get_if<std::string>(&parsed)) {
        return std::move(*error);
    }
    return std::nullopt;
}

host::RunResult run_on_page(const PageOptions& options, host::PageWall& wall)
{
    host::Run run(options.run);
    if (options.fast) {
        host::HeadlessHost headless(run);
        host::FastPageHost host(headless, wall);
        return host::run_program(run, host, host::started(host::program, options.run.arguments));
    }
    host::PacedHost host(run, wall);
    host::RunResult result = host::run_program(run, host, host::started(host::program, options.run.arguments));
    if (result.main_returned) {
        const std::uint64_t end_us = pc::machine().now_us;
        wall.feed_audio(end_us, end_us);  // the sound up to the end
    }
    result.stats.present = host.present_figures();
    if (const std::optional<std::uint64_t> first_us = host.first_present_wall_us()) {
        // The page's clock starts with the page.
        result.stats.present->first_after_start_ms = static_cast<double>(*first_us) / 1000.0;
    }
    if (const int rate_hz = host::page::audio_rate_hz(); rate_hz != 0) {
        result.stats.audio = host::AudioFigures{.device = "Web Audio", .rate_hz = rate_hz};
    }
    return result;
}

// The page's figures: the process is the browser's, whose CPU and memory a
// page cannot see; the sound's latency and empty buffers are the browser's
// to know.
void publish_stats(host::RunStats stats)
{
    stats.front_end = "page";
    stats.process_share.reset();
    host::page::publish_stats(host::stats_json(stats));
}

void run_once(PageOptions& options)
{
    options.run.write_picture = [](const std::string&, const host::Image& picture) {
        host::page::publish_snapshot(picture);
    };
    options.run.standard_output_echo = host::page::append_standard_output;
    host::PageWall wall(refusal_of);
    try {
        const host::RunResult result = run_on_page(options, wall);
        wall.present();  // the last screen stays on the canvas
        publish_stats(result.stats);
        host::page::finish(result.exit_status, host::printable(result.message));
    } catch (const std::exception& error) {
        host::page::finish(1, host::printable(error.what()));
    }
}

}  // namespace

int main()
{
    for (;;) {
        const std::vector<std::string> arguments = host::page::wait_for_run();
        std::variant<PageOptions, std::string> parsed = parse_options(arguments);
        if (const std::string* error = std::get_if<std::string>(&parsed)) {
            host::page::refuse_run(host::printable(*error));
            continue;
        }
        host::page::start_run();
        run_once(std::get<PageOptions>(parsed));
    }
}
