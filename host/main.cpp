// quadrovex: the game on its virtual PC, in a window or headless.
#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <variant>

#include "game/quadrovex.h"
#include "host/cli.h"
#include "host/headless/headless.h"
#ifdef QUADROVEX_WITH_WINDOW
#include "host/window/settings.h"
#include "host/window/window.h"
#endif

namespace {

#ifdef QUADROVEX_WITH_WINDOW
constexpr bool with_window = true;
#else
constexpr bool with_window = false;
#endif

#ifdef QUADROVEX_WITH_WINDOW
// The saved settings, with what the command line says over them.
host::WindowOptions window_options(const host::CommandLine& command)
{
    host::WindowOptions options;
    options.run = command.run;
    options.settings_path = host::settings_path();
    options.saved = host::load_settings(options.settings_path, std::cerr);
    options.settings = options.saved;
    const host::WindowChoices& choices = command.window;
    options.settings.scale = choices.scale.value_or(options.settings.scale);
    options.settings.volume = choices.volume.value_or(options.settings.volume);
    options.settings.fullscreen = options.settings.fullscreen || choices.fullscreen;
    options.settings.mute = options.settings.mute || choices.mute;
    options.square_pixels = choices.square_pixels;
    options.integer_scaling = choices.integer_scaling;
    return options;
}
#endif

int run(host::CommandLine& command)
{
    command.run.standard_output_echo = &std::cout;
    // A video rendered headless shows its progress on a terminal; the window
    // shows the game itself.
    if (command.headless && !command.quiet && ::isatty(STDERR_FILENO) == 1) {
        command.run.video.progress.out = &std::cerr;
    }
    int exit_status = 0;
    std::string message;
    if (command.headless) {
        const host::HeadlessResult result = host::run_headless(command.run, game::run_program);
        exit_status = result.exit_status;
        message = result.message;
    } else {
#ifdef QUADROVEX_WITH_WINDOW
        const host::WindowResult result = host::run_window(window_options(command), game::run_program);
        exit_status = result.exit_status;
        message = result.message;
#endif
    }
    if (exit_status != 0) {
        std::cerr << "quadrovex: " << message << '\n';
    }
    // The report line is the run's result: losing it is a failure.
    if (!std::cout.flush()) {
        std::cerr << "quadrovex: cannot write the standard output\n";
        return 1;
    }
    return exit_status;
}

}  // namespace

int main(int argc, char** argv)
{
    std::variant<host::CommandLine, int> parsed =
        host::parse_command_line(argc, argv, with_window, std::cout, std::cerr);
    if (const int* exit_status = std::get_if<int>(&parsed)) {
        return *exit_status;
    }
    try {
        return run(std::get<host::CommandLine>(parsed));
    } catch (const std::exception& error) {
        std::cerr << "quadrovex: " << error.what() << '\n';
        return 1;
    }
}
