// quadrovex: the game on its virtual PC, in a window or headless: the
// command line picks the front end, which runs the program once. Built as
// two programs (front_end.h): quadrovex, with the headless front end and no
// window library, which hands window runs to quadrovex-window, which has
// both.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "game/quadrovex.h"
#include "host/cli.h"
#include "host/front_end.h"
#include "host/headless/headless.h"
#include "host/input/printable.h"
#include "host/png/png_file.h"
#include "host/standard_streams.h"
#ifdef QUADROVEX_WINDOW_BUILT
#include "host/window/settings.h"
#endif
#ifdef QUADROVEX_WITH_WINDOW
#include "host/window/window.h"
#endif

namespace {

#ifdef QUADROVEX_WINDOW_BUILT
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
#ifdef QUADROVEX_WINDOW_BUILT
    return host::settings_path();
#else
    return {};
#endif
}

// The one place that picks the front end. A window run that this program
// cannot show itself goes to the window program before anything is read
// (so that a key script on a pipe is read once); when there is none, the
// command line is still checked here, and a window run fails after it.
class FrontEnds {
public:
    FrontEnds([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
    {
#ifdef QUADROVEX_WINDOW_PROGRAM
        if (host::may_ask_for_window(argc, argv)) {
            window_missing_ = host::exec_window_program(argv, QUADROVEX_WINDOW_PROGRAM, QUADROVEX_WINDOW_INSTALLED);
        }
#endif
    }

    host::RunResult run(const host::CommandLine& command, [[maybe_unused]] const std::filesystem::path& settings_path)
    {
        if (command.headless) {
            return host::run_headless(command.run, game::run_program);
        }
#ifdef QUADROVEX_WITH_WINDOW
        return host::run_window(window_options(command, settings_path), game::run_program);
#else
        throw std::runtime_error("cannot open a window (" + window_missing_ +
                                 "); use --headless to run without a display");
#endif
    }

private:
    std::string window_missing_;
};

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
    FrontEnds front_ends(argc, argv);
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
    const host::RunResult result = front_ends.run(command, settings_path);
    if (result.exit_status != 0) {
        // A replay's stop message comes from its journal.
        std::cerr << "quadrovex: " << host::printable(result.message) << '\n';
    }
    return finish_output(standard_output, output_buffer, result.exit_status);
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
