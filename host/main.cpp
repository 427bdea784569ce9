// quadrovex: the game on its virtual PC, in a window or headless: the
// command line picks the front end, which runs the program once.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "game/quadrovex.h"
#include "host/cli.h"
#include "host/headless/headless.h"
#include "host/input/printable.h"
#include "host/png/png_file.h"
#include "host/run/stop_signals.h"
#include "host/standard_streams.h"
#include "host/video/video_recording.h"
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
host::WindowOptions window_options(const host::CommandLine& command, const std::filesystem::path& settings_path)
{
    host::WindowOptions options;
    options.run = command.run;
    const host::LoadedSettings loaded = host::load_settings(settings_path, std::cerr);
    options.settings_file = loaded.file;
    options.saved = loaded.settings;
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

std::filesystem::path window_settings_path()
{
#ifdef QUADROVEX_WITH_WINDOW
    return host::settings_path();
#else
    return {};
#endif
}

// What went to the standard output (the report line, --help) is the run's
// result: losing it is a failure.
int finish_output(std::ostream& standard_output, const host::DescriptorBuffer& output_buffer, int exit_status)
{
    if (!standard_output.flush()) {
        std::cerr << "quadrovex: cannot write the standard output: " << output_buffer.failure() << '\n';
        return 1;
    }
    return exit_status;
}

int run(int argc, char** argv, std::ostream& standard_output, const host::DescriptorBuffer& output_buffer)
{
    const std::filesystem::path settings_path = window_settings_path();
    std::variant<host::CommandLine, int> parsed =
        host::parse_command_line(argc, argv, with_window, standard_output, std::cerr, settings_path.string());
    if (const int* exit_status = std::get_if<int>(&parsed)) {
        return finish_output(standard_output, output_buffer, *exit_status);
    }
    host::CommandLine& command = std::get<host::CommandLine>(parsed);
    command.run.write_picture = host::write_png;
    command.run.standard_output_echo = [&standard_output](std::string_view text) {
        standard_output.write(text.data(), static_cast<std::streamsize>(text.size()));
        standard_output.flush();
    };
    if (!command.video.path.empty()) {
        // Headless, the run waits for the video's encoder and shows its
        // progress on a terminal; the window shows the game itself, which
        // its video never slows.
        if (command.headless && !command.quiet && ::isatty(STDERR_FILENO) == 1) {
            command.video.progress.out = &std::cerr;
        }
        command.run.make_recorder = host::video_recording(
            command.video, command.headless ? host::WhenBehind::wait : host::WhenBehind::drop, std::cerr);
    }
    const host::StopSignals stop_signals;
    host::RunResult result;
    if (command.headless) {
        result = host::run_headless(command.run, game::run_program);
    } else {
#ifdef QUADROVEX_WITH_WINDOW
        result = host::run_window(window_options(command, settings_path), game::run_program);
#endif
    }
    if (result.exit_status != 0) {
        // A replay's stop message comes from its journal.
        std::cerr << "quadrovex: " << host::printable(result.message) << '\n';
    }
    for (const std::string& failure : result.output_failures) {
        std::cerr << "quadrovex: " << failure << '\n';
    }
    return finish_output(standard_output, output_buffer, result.final_status());
}

}  // namespace

int main(int argc, char** argv)
{
    if (!host::make_standard_streams_safe()) {
        return 1;
    }
    host::DescriptorBuffer output_buffer(STDOUT_FILENO);
    std::ostream standard_output(&output_buffer);
    try {
        return run(argc, argv, standard_output, output_buffer);
    } catch (const std::bad_alloc&) {
        std::cerr << "quadrovex: out of memory\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "quadrovex: " << error.what() << '\n';
        return 1;
    }
}
