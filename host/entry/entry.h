// The entry of a program on the virtual PC. A program supplies its DOS main
// and names itself in a ProgramInfo called host::program; the kit makes two
// executables of it: NAME, linked with the host library, and NAME-window,
// linked with the window library (quadrovex_add_program in CMake). Both
// have the command line of the front ends: the window by default, which
// NAME hands to NAME-window (beside it, or in ../libexec/NAME/ from its
// folder, NAME being the program's name below) so that a headless run loads
// no window library; --headless with its fixed contract (--keys, --clock,
// --until, --tones, --wav, --snapshot, --vram, --textscreen, --record,
// --replay), --video, --stats, the window's options, --help and --version.
// What is left on the command line (the arguments that are no option, and
// all after "--") is the program's own DOS command line.
//
//   const host::ProgramInfo host::program = {
//       .name = "show",
//       .main = show::run_program,
//       .summary = "A picture viewer on the virtual PC.",
//   };
//
// The exit status is what main returned, its low 8 bits as DOS keeps
// them, unless the front end has its own to give: 1 when a file or the
// standard output could not be written (or memory ran out, or no window
// opened), 2 for bad options, 3 when the run was cut (headless, a stop
// signal cuts it too). Each of those comes with a line on standard error;
// a status that main returned comes alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ProgramInfo {
    // The command's name, lower case: its executable's file name (and
    // NAME-window its window executable's), argv[0] of main, the start of
    // every message the front end writes, --help and --version, the
    // screenshots' names.
    std::string_view name = {};
    // The program's DOS main: argv[0] is name, then the program's arguments
    // (argv[argc] is null). It returns the exit code.
    int (*main)(int argc, char** argv) = nullptr;
    std::string_view summary = {};  // --help's first line
    std::string_view version = {};  // --version prints "name version"; empty: "name (Quadrovex KIT_VERSION)"
    std::string_view title = {};    // the window's title; empty: name
    // The folder under $XDG_CONFIG_HOME (~/.config) that keeps the window's
    // settings.ini; empty: name.
    std::string_view settings_folder = {};
    // The program's desktop entry without ".desktop", which is the window's
    // class (X11) and application id (Wayland); empty: name.
    std::string_view desktop_name = {};
    // false: the program reads no arguments, and any on the command line are
    // refused as bad options.
    bool takes_arguments = true;
};

// The program this executable runs, defined by the program.
extern const ProgramInfo program;

// The program as DOS starts it, as every front end runs it: argv[0] its
// name, then the arguments, in fresh strings that main may change; the exit
// code is the low byte of what main returns, as DOS keeps it.
inline std::function<int()> started(const ProgramInfo& program, const std::vector<std::string>& arguments)
{
    return [&program, &arguments] {
        std::vector<std::string> strings = {std::string(program.name)};
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : strings) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        return program.main(static_cast<int>(strings.size()), argv.data()) & 0xFF;
    };
}

// The whole command line for program: options, front end, run, a window run
// in program's window executable. Returns the process's exit status.
int run_entry(const ProgramInfo& program, int argc, char** argv);

}  // namespace host
