// The player's window settings, remembered between runs in
// $XDG_CONFIG_HOME/quadrovex/settings.ini (~/.config/quadrovex/settings.ini
// when XDG_CONFIG_HOME is not set). The window writes the file when the
// player changes a setting; options on the command line win over it for
// their run and are not saved. One "key = value" a line:
//
//   fullscreen = false
//   scale = 3
//   volume = 50
//   mute = false
//
// Blank lines and lines starting with '#' or ';' are skipped. A file that
// does not read so is reported and replaced by the defaults; it never stops
// the game.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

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

// The settings file's place; empty when neither XDG_CONFIG_HOME nor HOME is
// set.
std::filesystem::path settings_path();

struct SettingsText {
    Settings settings;   // the defaults when damaged
    std::string damage;  // "LINE: reason"; empty when the text is sound
};
SettingsText parse_settings(std::string_view text);
std::string settings_text(const Settings& settings);

// The file's settings: the defaults when it does not exist; when it is
// damaged, the damage is reported on err and the file rewritten with the
// defaults.
Settings load_settings(const std::filesystem::path& path, std::ostream& err);

// Writes the file whole (a temporary beside it, renamed into place),
// creating its folder. A failure is reported on err and nothing else.
void save_settings(const std::filesystem::path& path, const Settings& settings, std::ostream& err);

}  // namespace host
