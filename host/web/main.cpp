// quadrovex in the browser: the game on its virtual PC, on the page's canvas.
// The page script hands over the page's parameters as arguments:
//   --clock SECONDS   calendar time at power-on (the page's now by default)
//   --keys SCRIPT     a key script, as headless reads from --keys FILE
//   --fast            virtual time without pacing, as headless
//   --snapshot MS     publish the screen at that virtual millisecond
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "game/quadrovex.h"
#include "host/run/key_script.h"
#include "host/web/page.h"
#include "host/web/web_host.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace {

constexpr int status_bad_options = 2;

std::optional<std::uint64_t> whole_number(std::string_view text)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The options, or the reason they are wrong.
std::variant<host::WebOptions, std::string> parse_options(int argc, char** argv)
{
    host::WebOptions options;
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
            options.keys = std::move(script.events);
        } else if (name == "--clock") {
            const std::optional<std::uint64_t> seconds = whole_number(value);
            if (!seconds || *seconds > std::numeric_limits<std::uint32_t>::max()) {
                return "clock: not a whole number of seconds since 1970: " + std::string(value);
            }
            options.clock_s = static_cast<std::uint32_t>(*seconds);
        } else if (name == "--snapshot") {
            const std::optional<std::uint64_t> ms = whole_number(value);
            if (!ms) {
                return "snapshot: not a whole number of milliseconds: " + std::string(value);
            }
            options.snapshot_us = host::us_from_ms(*ms);
        } else {
            return "unknown page option " + std::string(name);
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    std::variant<host::WebOptions, std::string> parsed = parse_options(argc, argv);
    if (const std::string* error = std::get_if<std::string>(&parsed)) {
        host::page::finish(status_bad_options, *error);
        return status_bad_options;
    }
    host::WebHost web_host(std::get<host::WebOptions>(parsed));
    pc::machine().power_on(web_host, std::get<host::WebOptions>(parsed).clock_s);
    int exit_status = 0;
    std::string message;
    bool main_returned = false;
    try {
        exit_status = game::run_program();
        main_returned = true;
    } catch (const pc::ProgramStopped& stopped) {
        exit_status = stopped.exit_status;
        message = stopped.message;
    }
    web_host.end_run(main_returned);
    host::page::finish(exit_status, message);
    return exit_status;
}
