// The window's options on the command line: declared here, beside the
// window, and read into what the command line says of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace host {

// What the command line says of the window. The settings it leaves out
// (nullopt, false) come from the player's saved settings.
struct WindowChoices {
    std::optional<int> scale;   // the window's size in multiples of its 4:3 frame
    std::optional<int> volume;  // 0..100
    bool fullscreen = false;
    bool mute = false;
    bool square_pixels = false;
    bool integer_scaling = false;
    bool area_scaling = false;
};

// The window's options as the command line gives them.
struct GivenWindowOptions {
    std::string scale;  // empty: not given
    std::string volume;
    WindowChoices flags;  // the options that take no value
};

// Declares the window's options on app, to be parsed into given.
void add_window_options(CLI::App& app, GivenWindowOptions& given);

// The window's choices; throws OptionRefusal for a bad value.
WindowChoices window_choices(const GivenWindowOptions& given);

// The options that made choices, in the order --help lists them.
std::vector<std::string> chosen_options(const WindowChoices& choices);

}  // namespace host
