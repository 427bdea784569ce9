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
#include <ctime>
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
#include "host/run/paced_clock.h"
#include "host/run/run.h"
#include "host/run/run_options_resolver.h"
#include "host/web/page.h"
#include "host/web/page_wall.h"
#include "platform/machine.h"

namespace {

struct PageOptions {
    host::RunOptions run;
    bool fast = false;
};

// The page's syntax: each option's value follows it, --fast alone. The
// rules that tie the run's options together are the resolver's.
std::variant<PageOptions, std::string> parse_options(std::span<const std::string> arguments)
{
    host::GivenRunOptions given;
    given.values_are_texts = true;
    given.takes_arguments = host::program.takes_arguments;
    given.now_s = static_cast<std::uint32_t>(std::time(nullptr));
    std::optional<std::uint64_t> snapshot_ms;
    bool fast = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view name = arguments[i];
        if (name == "--fast") {
            fast = true;
            continue;
        }
        if (i + 1 == arguments.size()) {
            return "the page option " + std::string(name) + " has no value";
        }
        const std::string& value = arguments[++i];
        if (name == "--keys") {
            given.keys = value;
        } else if (name == "--clock") {
            given.clock = value;
        } else if (name == "--snapshot") {
            snapshot_ms = host::plain_decimal(value, std::numeric_limits<std::uint64_t>::max());
            if (!snapshot_ms) {
                return "snapshot: not a whole number of milliseconds: " + value;
            }
        } else if (name == "--record") {
            given.record = value;
        } else if (name == "--tones") {
            given.tones = value;
        } else if (name == "--replay") {
            given.replay = value;
        } else if (name == "--replay-name") {
            given.replay_name = value;
        } else {
            return "unknown page option " + std::string(name);
        }
    }
    std::variant<host::RunOptions, host::OptionRefusal> resolved = host::resolve_run_options(given);
    if (host::OptionRefusal* refusal = std::get_if<host::OptionRefusal>(&resolved)) {
        return std::move(refusal->message);
    }
    PageOptions options{std::move(std::get<host::RunOptions>(resolved)), fast};
    if (snapshot_ms) {
        // Published, not written; an instant too far to reach is never
        // taken, not taken at the end.
        options.run.snapshots = {{std::min(*snapshot_ms, host::when_end - 1), "snapshot"}};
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
        if (!options.run.replay) {
            host::page::forget_course();  // a game played to its end leaves nothing to continue
        }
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
