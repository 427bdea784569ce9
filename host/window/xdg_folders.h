// Where the window keeps the player's files, by the XDG base-directory rules:
// a variable that is unset, empty or not an absolute path counts as unset,
// HOME included, so that a relative value never puts files under whatever
// the current folder happens to be.
#pragma once

#include <filesystem>

namespace host {

// The absolute path the environment variable NAME holds; empty otherwise.
std::filesystem::path absolute_environment_path(const char* name);

// The folder VARIABLE names (XDG_CONFIG_HOME, XDG_DATA_HOME), or else
// UNDER_HOME within HOME (".config", ".local/share"); empty when neither
// is an absolute path.
std::filesystem::path xdg_folder(const char* variable, const std::filesystem::path& under_home);

}  // namespace host
