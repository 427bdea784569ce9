// The window's saved games: journals of the course up to the instant they
// were made, in $XDG_DATA_HOME/NAME/saves (~/.local/share/NAME/saves),
// named with the date and the game time, the last 10 kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "host/run/journal.h"

namespace host {

inline constexpr std::size_t saves_kept = 10;

// Empty when neither XDG_DATA_HOME (absolute) nor HOME is set.
std::filesystem::path saves_folder(const std::string& folder_name);

// Writes save into folder (made when missing) as
// YYYY-MM-DD_HH-MM-SS_GAME-TIME.qvxj, then removes all but the newest
// saves_kept saves. Returns the file's path; throws std::runtime_error
// naming the file when it cannot be written.
std::filesystem::path write_save(const std::filesystem::path& folder, const Journal& save);

// The newest save in folder; nullopt when there is none.
std::optional<std::filesystem::path> newest_save(const std::filesystem::path& folder);

// A saved game, read as --replay reads a journal: the journal, or
// "FILE:LINE: reason" (or "FILE: reason") when it is refused.
std::variant<Journal, std::string> read_save(const std::filesystem::path& path);

}  // namespace host
