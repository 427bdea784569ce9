// The player's window settings, remembered between runs in
// $XDG_CONFIG_HOME/FOLDER/settings.ini (~/.config/FOLDER/settings.ini when
// XDG_CONFIG_HOME is not set), FOLDER being the program's settings folder:
// quadrovex for the game. The window writes the file when the
// player changes a setting; options on the command line win over it for
// their run and are not saved. One "key = value" a line:
//
//   fullscreen = false
//   scale = 3
//   volume = 50
//   mute = false
//
// Blank lines and lines starting with '#' or ';' are skipped. A line that
// does not read so is reported and skipped, the other lines taken. A file
// that cannot be read as settings (not a regular file, unreadable, past
// the limits of host/input/limits.h) is reported, the defaults are used,
// and the file is left as it is: the window does not save over it. None
// of it ever stops the game.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr int default_scale = 3;
inline constexpr int largest_scale = 16;
inline constexpr int default_volume = 50;

struct Settings {
    bool fullscreen = false;
    int scale = default_scale;    // the window's size in multiples of its frame, 1..16
    int volume = default_volume;  // 0..100
    bool mute = false;
    friend bool operator==(const Settings&, const Settings&) = default;
};

// The settings file's place; empty when neither an absolute
// XDG_CONFIG_HOME nor HOME is set (a relative XDG_CONFIG_HOME is ignored,
// as the XDG rules say).
std::filesystem::path settings_path(const std::string& folder);

struct SettingsText {
    Settings settings;                // the defaults, with every sound line over them
    std::vector<std::string> damage;  // "LINE: reason" for each line that does not read
};
SettingsText parse_settings(std::string_view text);
std::string settings_text(const Settings& settings);

// The settings file of a run, and whether the window may write it.
struct SettingsFile {
    std::filesystem::path path;  // empty: none
    std::string unreadable;      // why it could not be read at the start; empty when it could, or was not there
};

struct LoadedSettings {
    Settings settings;
    SettingsFile file;
};
// The file's settings: the defaults when it does not exist. Each damaged
// line is reported on err, after the program's name, and skipped; a file
// that cannot be read is reported and marked so, and the defaults are
// taken.
LoadedSettings load_settings(const std::filesystem::path& path, std::ostream& err, std::string_view program);

// Writes the file whole (a temporary beside it, renamed into place),
// creating its folder. A failure is reported on err and nothing else.
void save_settings(const std::filesystem::path& path, const Settings& settings, std::ostream& err,
                   std::string_view program);
// The same, unless the file could not be read at the start: then it is
// left as it is and err says that the settings cannot be saved.
void save_settings(const SettingsFile& file, const Settings& settings, std::ostream& err, std::string_view program);

}  // namespace host
