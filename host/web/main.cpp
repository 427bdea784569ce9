// quadrovex in the browser: the game on its virtual PC, on the page's canvas.
// The page script hands over the page's parameters as arguments:
//   --clock SECONDS   calendar time at power-on (the page's now by default)
//   --keys SCRIPT     a key script, as headless reads from --keys FILE
//   --fast            virtual time without pacing, as headless
//   --snapshot MS     publish the screen at that virtual millisecond
//   --record PATH     write the run's journal to PATH in the page's
//                     in-memory file system (Module.FS.readFile reads it)
//   --replay JOURNAL  play the run recorded in the journal's text again, in
//                     place of --keys and --clock
#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "game/quadrovex.h"
#include "host/headless/headless.h"
#include "host/run/decimal.h"
#include "host/run/key_script.h"
#include "host/run/paced_clock.h"
#include "host/run/run.h"
#include "host/web/page.h"
#include "host/web/page_wall.h"
#include "platform/machine.h"

namespace {

constexpr int status_bad_options = 2;

struct PageOptions {
    host::RunOptions run;
    bool fast = false;
};

// The options, or the reason they are wrong.
std::variant<PageOptions, std::string> parse_options(int argc, char** argv)
{
    PageOptions options;
    host::RunOptions& run = options.run;
    run.until_ms = host::when_end;
    bool clock_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--fast") {
            options.fast = true;
            continue;
        }
        if (i + 1 == argc) {
            return "the page option " + std::string(name) + " has no value";
        }
        const std::string_view value = argv[++i];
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
        } else if (name == "--replay") {
            std::variant<host::Journal, host::JournalError> journal = host::parse_journal(value);
            if (const host::JournalError* error = std::get_if<host::JournalError>(&journal)) {
                const std::string place = error->line > 0 ? ":" + std::to_string(error->line) : "";
                return "journal" + place + ": " + error->reason;
            }
            run.replay = host::Replay{"journal", std::move(std::get<host::Journal>(journal))};
        } else {
            return "unknown page option " + std::string(name);
        }
    }
    if (run.replay && !run.keys.empty()) {
        return "--replay plays the keys of its journal; --keys cannot go with it";
    }
    if (run.replay && clock_given) {
        return "--replay starts the clock its journal recorded; --clock cannot go with it";
    }
    if (run.replay) {
        run.clock_s = run.replay->journal.clock_s;
    }
    return options;
}

host::RunResult run_on_page(const PageOptions& options, host::PageWall& wall)
{
    host::Run run(options.run);
    if (options.fast) {
        host::HeadlessHost headless(run);
        host::FastPageHost host(headless, wall);
        return host::run_program(run, host, game::run_program);
    }
    host::PacedHost host(run, wall);
    host::RunResult result = host::run_program(run, host, game::run_program);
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

}  // namespace

int main(int argc, char** argv)
{
    std::variant<PageOptions, std::string> parsed = parse_options(argc, argv);
    if (const std::string* error = std::get_if<std::string>(&parsed)) {
        host::page::finish(status_bad_options, *error);
        return status_bad_options;
    }
    PageOptions& options = std::get<PageOptions>(parsed);
    options.run.write_picture = [](const std::string&, const host::Image& picture) {
        host::page::publish_snapshot(picture);
    };
    options.run.standard_output_echo = host::page::append_standard_output;
    host::PageWall wall;
    try {
        const host::RunResult result = run_on_page(options, wall);
        wall.present();  // the last screen stays on the canvas
        publish_stats(result.stats);
        host::page::finish(result.exit_status, result.message);
        return result.exit_status;
    } catch (const std::exception& error) {
        host::page::finish(1, error.what());
        return 1;
    }
}
