/*
 * Resolves folders from the environment anew at each call; an empty path means none was found.
 */
#include "host/window/xdg_folders.h"

#include <cstdlib>

namespace host {

std::filesystem::path absolute_environment_path(const char* name)
{
    const char* value = std::getenv(name);
    // A path must not be built from the null getenv gives for an unset name.
    const std::filesystem::path path = value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
    return path.is_absolute() ? path : std::filesystem::path();
}

std::filesystem::path xdg_folder(const char* variable, const std::filesystem::path& under_home)
{
    if (std::filesystem::path folder = absolute_environment_path(variable); !folder.empty()) {
        return folder;
    }
    const std::filesystem::path home = absolute_environment_path("HOME");
    // An empty home joined with ".config" would give the relative path ".config".
    return home.empty() ? home : home / under_home;
}

}  // namespace host
