/*
 * Scans the raw arguments for a sign that no window is wanted, and otherwise lets a caller swap
 * this process for the window executable. The scan comes first and reads nothing but argv;
 * exec_window_program comes back only on failure, so its returned text is the reason to report.
 */
#include "host/entry/front_end.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace host {

bool may_ask_for_window(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--headless" || argument == "--help" || argument == "-h" || argument == "--version") {
            return false;
        }
    }
    return true;
}

std::string exec_window_program(char** argv, std::string_view program_name)
{
    const std::string name = std::string(program_name) + "-window";
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "cannot find this program's own file: " + error.message();
    }
    const std::filesystem::path folder = self.parent_path();
    // Slot 0 is filled anew for each candidate below, so the window program gets its own path as
    // argv[0]; the rest stay the caller's pointers.
    std::vector<char*> arguments(argv, argv + 1);
    for (char** argument = argv + 1; *argument != nullptr; ++argument) {
        arguments.push_back(*argument);
    }
    arguments.push_back(nullptr);
    std::string reason;
    bool only_missing = true;  // a program there that would not run says more than one missing
    for (const std::filesystem::path& candidate :
         {folder / name, (folder / ".." / "libexec" / program_name / name).lexically_normal()}) {
        std::string path = candidate.string();
        arguments[0] = path.data();
        ::execv(path.c_str(), arguments.data());
        // Reached only when execv failed. A first candidate with ENOENT gives way to the second's
        // reason; one with EACCES keeps its own.
        if (only_missing) {
            reason = "the window program " + path + ": " + std::strerror(errno);
            only_missing = errno == ENOENT;
        }
    }
    return reason;
}

}  // namespace host
