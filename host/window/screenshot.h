// F12: the screen as two PNG pictures, the machine's own (320 x 200 in mode
// 13h, 720 x 400 in text mode) and the one the window presents (scaled, at
// its shape), named by the local date and time:
//
//   show-20260101-120000.png and show-20260101-120000-scaled.png
//
// for a program named show
//
// (with -2, -3, ... before ".png" or "-scaled.png" when that second has
// pictures already), in the XDG pictures folder, else the current folder.
#pragma once

#include <ctime>
#include <filesystem>
#include <ostream>
#include <string_view>

#include "host/media/image.h"

namespace host {

// $XDG_PICTURES_DIR, else XDG_PICTURES_DIR of user-dirs.dirs in the config
// folder ($XDG_CONFIG_HOME, else ~/.config; read only when it is a regular
// file, without blocking, as the settings file is), "$HOME" expanded; the
// current folder when neither names a folder that exists. A relative
// $XDG_PICTURES_DIR or $XDG_CONFIG_HOME is ignored.
std::filesystem::path pictures_folder();

// The XDG_PICTURES_DIR line of a user-dirs.dirs text, "$HOME" expanded;
// empty when there is none.
std::filesystem::path pictures_folder_in(std::string_view user_dirs, const std::filesystem::path& home);

struct ScreenshotPaths {
    std::filesystem::path native;
    std::filesystem::path scaled;
};
// The names for program's pictures taken at `taken` (local time) in
// folder, not yet used there.
ScreenshotPaths screenshot_paths(const std::filesystem::path& folder, std::time_t taken, std::string_view program);

// Writes both pictures and says where on err, after program's name; a
// failure is reported there, never fatal.
void save_screenshot(const Image& native, const Image& scaled, std::string_view program, std::ostream& err);

}  // namespace host
