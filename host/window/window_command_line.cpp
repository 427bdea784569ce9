/*
 * Reads the window's options in two steps. CLI11 first fills a GivenWindowOptions, with the flags
 * as bools but scale and volume still as text; window_choices then turns that text into checked
 * numbers. From the result, chosen_options can tell which options were used.
 */
#include "host/window/window_command_line.h"

#include <CLI/CLI.hpp>
#include <utility>

#include "host/run/option_values.h"
#include "host/window/settings.h"

namespace host {

// CLI11 keeps references to given's fields and writes them during the later parse, so given must
// outlive that parse and stay where it is.
void add_window_options(CLI::App& app, GivenWindowOptions& given)
{
    WindowChoices& flags = given.flags;
    app.add_option("--scale", given.scale,
                   "window: its starting size, N x (320 x 240), 1 to 16 (default: 3, or the saved setting)")
        ->type_name("N");
    app.add_flag("--fullscreen", flags.fullscreen,
                 "window: start on the full screen (default: no, or the saved setting)");
    app.add_flag("--square-pixels", flags.square_pixels,
                 "window: show the picture with square pixels, not as a 4:3 monitor does (default: 4:3)");
    app.add_flag("--integer-scaling", flags.integer_scaling,
                 "window: enlarge by whole multiples only (default: fill the window)");
    app.add_flag("--area-scaling", flags.area_scaling,
                 "window: scale mode 13h by area, as the text screen is: only its pixels' edges blend, at most one "
                 "window pixel wide (default: mode 13h by nearest neighbour, each pixel whole)");
    app.add_option("--volume", given.volume, "window: the sound's volume, 0 to 100 (default: 50, or the saved setting)")
        ->type_name("N");
    app.add_flag("--mute", flags.mute,
                 "window: start with the sound off; F9 turns it on (default: no, or the saved setting)");
}

WindowChoices window_choices(const GivenWindowOptions& given)
{
    // The copy carries the flags over; its scale and volume are still nullopt, since
    // add_window_options binds neither.
    WindowChoices choices = given.flags;
    if (!given.scale.empty()) {
        choices.scale = option_whole("--scale", given.scale, 1, largest_scale);
    }
    // The test is on the text, not the number: "--volume 0" yields 0, a real choice, while an
    // absent option stays nullopt.
    if (!given.volume.empty()) {
        choices.volume = option_whole("--volume", given.volume, 0, 100);
    }
    return choices;
}

std::vector<std::string> chosen_options(const WindowChoices& choices)
{
    // The names repeat those in add_window_options and must change with them. has_value() makes a
    // volume of 0 count: "--mute --volume 0" gives --volume, then --mute.
    const std::pair<const char*, bool> options[] = {
        {"--scale", choices.scale.has_value()},
        {"--fullscreen", choices.fullscreen},
        {"--square-pixels", choices.square_pixels},
        {"--integer-scaling", choices.integer_scaling},
        {"--area-scaling", choices.area_scaling},
        {"--volume", choices.volume.has_value()},
        {"--mute", choices.mute},
    };
    std::vector<std::string> chosen;
    for (const auto& [option, given] : options) {
        if (given) {
            chosen.emplace_back(option);
        }
    }
    return chosen;
}

}  // namespace host
