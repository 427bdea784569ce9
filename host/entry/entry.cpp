// A program on its virtual PC, in a window or headless: the command line
// picks the front end, which runs the program once, in this executable or
// in the program's window executable (front_end.h).
#include "host/entry/entry.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/entry/cli.h"
#include "host/entry/front_end.h"
#include "host/entry/standard_streams.h"
#include "host/headless/headless.h"
#include "host/input/printable.h"
#include "host/png/png_file.h"
#include "host/run/stop_signals.h"
#include "host/video/terminal_line.h"
#include "host/video/video_recording.h"
#ifdef QUADROVEX_WITH_WINDOW
#include "host/window/settings.h"
#include "host/window/window.h"  // the options it takes; the window executable gives its front end
#endif

namespace {

// Whether the program has the window front end: in this executable, or in
// its window executable.
#ifdef QUADROVEX_WITH_WINDOW
constexpr bool with_window = true;
#else
constexpr bool with_window = false;
#endif

#ifdef QUADROVEX_WITH_WINDOW
// What the program's names leave empty is its name.
std::string name_or(std::string_view given, std::string_view name)
{
    return std::string(given.empty() ? name : given);
}

// The saved settings, with what the command line says over them.
host::WindowOptions window_options(const host::ProgramInfo& program, const host::CommandLine& command,
                                   const std::filesystem::path& settings_path)
{
    host::WindowOptions options;
    options.run = command.run;
    options.names = {std::string(program.name), name_or(program.title, program.name),
                     name_or(program.desktop_name, program.name)};
    const host::LoadedSettings loaded = host::load_settings(settings_path, std::cerr, program.name);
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
    options.area_scaling = choices.area_scaling;
    return options;
}
#endif

std::filesystem::path window_settings_path([[maybe_unused]] const host::ProgramInfo& program)
{
#ifdef QUADROVEX_WITH_WINDOW
    return host::settings_path(name_or(program.settings_folder, program.name));
#else
    return {};
#endif
}

// What went to the standard output (the report line, --help) is the run's
// result: losing it is a failure.
int finish_output(const host::ProgramInfo& program, std::ostream& standard_output,
                  const host::DescriptorBuffer& output_buffer, int exit_status)
{
    if (!standard_output.flush()) {
        std::cerr << program.name << ": cannot write the standard output: " << output_buffer.failure() << '\n';
        return 1;
    }
    return exit_status;
}

// How the run ended, when the front end has something to say.
void report(const host::ProgramInfo& program, const host::RunResult& result)
{
    if (!result.main_returned && result.exit_status != 0) {
        // A replay's stop message comes from its journal.
        std::cerr << program.name << ": " << host::printable(result.message) << '\n';
    }
    for (const std::string& failure : result.output_failures) {
        std::cerr << program.name << ": " << failure << '\n';
    }
    for (const std::string& unreached : result.unreached_outputs) {
        std::cerr << program.name << ": " << host::printable(unreached) << '\n';
    }
}

// The one place that picks the front end. This executable shows a window
// itself when it has the window front end (the window executable); else a
// window run goes to the window executable before anything is read (so that
// a key script on a pipe is read once). When there is none, the command line
// is still checked here, and a window run fails after it.
class FrontEnds {
public:
    FrontEnds(const host::ProgramInfo& program, int argc, char** argv, host::WindowFrontEnd window)
        : program_(program), window_(window)
    {
        if (with_window && window_ == nullptr && host::may_ask_for_window(argc, argv)) {
            window_missing_ = host::exec_window_program(argv, program.name);
        }
    }

    host::RunResult run(const host::CommandLine& command, [[maybe_unused]] const std::filesystem::path& settings_path)
    {
        const host::Program loaded = host::started(program_, command.run.arguments);
        if (command.headless) {
            return host::run_headless(command.run, loaded);
        }
#ifdef QUADROVEX_WITH_WINDOW
        if (window_ != nullptr) {
            return window_(window_options(program_, command, settings_path), loaded);
        }
        throw std::runtime_error("cannot open a window (" + window_missing_ +
                                 "); use --headless to run without a display");
#else
        throw std::logic_error("this build has no window");  // refused with the options already
#endif
    }

private:
    const host::ProgramInfo& program_;
    host::WindowFrontEnd window_;
    std::string window_missing_;
};

int run(const host::ProgramInfo& program, int argc, char** argv, host::WindowFrontEnd window,
        std::ostream& standard_output, const host::DescriptorBuffer& output_buffer)
{
    FrontEnds front_ends(program, argc, argv, window);
    const std::filesystem::path settings_path = window_settings_path(program);
    std::variant<host::CommandLine, int> parsed =
        host::parse_command_line(program, argc, argv, with_window, standard_output, std::cerr, settings_path.string());
    if (const int* exit_status = std::get_if<int>(&parsed)) {
        return finish_output(program, standard_output, output_buffer, *exit_status);
    }
    host::CommandLine& command = std::get<host::CommandLine>(parsed);
    command.run.write_picture = host::write_png;
    // The program's output and the video's progress bar share the terminal.
    host::TerminalLine terminal(std::cerr, ::isatty(STDOUT_FILENO) == 1);
    command.run.standard_output_echo = [&standard_output, &terminal](std::string_view text) {
        terminal.write(standard_output, text);
    };
    if (!command.video.path.empty()) {
        // Headless, the run waits for the video's encoder and shows its
        // progress on a terminal; the window shows the program itself, which
        // its video never slows.
        if (command.headless && !command.quiet && ::isatty(STDERR_FILENO) == 1) {
            command.video.progress.out = &terminal;
        }
        command.run.make_recorder = host::video_recording(
            command.video, command.headless ? host::WhenBehind::wait : host::WhenBehind::drop, std::cerr, program.name);
    }
    // A program that calls exit ends the process once its run is finished:
    // with the status a return would give.
    command.run.ended_by_exit = [&](const host::RunResult& result) {
        report(program, result);
        const int status = finish_output(program, standard_output, output_buffer, result.final_status());
        if (status != result.exit_status) {
            std::_Exit(status);
        }
    };
    const host::StopSignals stop_signals;
    const host::RunResult result = front_ends.run(command, settings_path);
    report(program, result);
    return finish_output(program, standard_output, output_buffer, result.final_status());
}

}  // namespace

int host::run_entry(const ProgramInfo& program, int argc, char** argv)
{
    return run_entry(program, argc, argv, nullptr);
}

int host::run_entry(const ProgramInfo& program, int argc, char** argv, WindowFrontEnd window)
{
    if (!host::make_standard_streams_safe()) {
        return 1;
    }
    host::DescriptorBuffer output_buffer(STDOUT_FILENO);
    std::ostream standard_output(&output_buffer);
    try {
        return run(program, argc, argv, window, standard_output, output_buffer);
    } catch (const std::bad_alloc&) {
        std::cerr << program.name << ": out of memory\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << program.name << ": " << error.what() << '\n';
        return 1;
    }
}
