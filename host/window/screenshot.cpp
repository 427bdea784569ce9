#include "host/window/screenshot.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/input/regular_file.h"
#include "host/input/text_lines.h"
#include "host/png/png_file.h"
#include "host/window/xdg_folders.h"

namespace host {

namespace {

// An XDG folder from the environment: only an absolute path counts, as the
// XDG rules say.
bool is_folder(const std::filesystem::path& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

namespace {

// The folder that XDG_PICTURES_DIR names in lines; empty when none does.
// Throws TextTooLong and TextUnreadable as lines.next() does.
std::filesystem::path pictures_folder_in(TextLines& lines, const std::filesystem::path& home)
{
    constexpr std::string_view key = "XDG_PICTURES_DIR=";
    std::filesystem::path folder;
    while (const std::optional<TextLine> text_line = lines.next()) {
        std::string_view line = text_line->text;
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (!line.starts_with(key)) {
            continue;
        }
        std::string_view value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.starts_with("$HOME")) {
            folder = home.string() + std::string(value.substr(5));
        } else if (value.starts_with("/")) {
            folder = std::string(value);
        }
    }
    return folder;
}

// What user_dirs (user-dirs.dirs) names, read as the settings file is: a
// pipe or a device in its place (a link to /dev/zero), a file that cannot
// be read or one past the limits names nothing.
std::filesystem::path configured_pictures_folder(const std::filesystem::path& user_dirs,
                                                 const std::filesystem::path& home)
{
    const RegularFile file(user_dirs);
    if (file.descriptor() < 0) {
        return {};
    }
    TextLines lines(file.descriptor());
    try {
        return pictures_folder_in(lines, home);
    } catch (const TextTooLong&) {
        return {};
    } catch (const TextUnreadable&) {
        return {};
    }
}

}  // namespace

std::filesystem::path pictures_folder_in(std::string_view user_dirs, const std::filesystem::path& home)
{
    TextLines lines(user_dirs);
    try {
        return pictures_folder_in(lines, home);
    } catch (const TextTooLong&) {
        return {};
    }
}

std::filesystem::path pictures_folder()
{
    const std::filesystem::path from_environment = absolute_environment_path("XDG_PICTURES_DIR");
    if (is_folder(from_environment)) {
        return from_environment;
    }
    const std::filesystem::path home = absolute_environment_path("HOME");
    const std::filesystem::path config = xdg_folder("XDG_CONFIG_HOME", ".config");
    if (!config.empty()) {
        const std::filesystem::path configured = configured_pictures_folder(config / "user-dirs.dirs", home);
        if (is_folder(configured)) {
            return configured;
        }
    }
    return std::filesystem::current_path();
}

ScreenshotPaths screenshot_paths(const std::filesystem::path& folder, std::time_t taken, std::string_view program)
{
    std::tm local{};
    localtime_r(&taken, &local);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "-%Y%m%d-%H%M%S", &local);
    for (int count = 1;; ++count) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // on a literal + std::string.
        std::string name(program);
        name += stamp.data();
        if (count > 1) {
            name += '-';
            name += std::to_string(count);
        }
        ScreenshotPaths paths{folder / (name + ".png"), folder / (name + "-scaled.png")};
        std::error_code error;
        // Both names must be free, so the two pictures share one number. An error also makes
        // exists give false, which ends the loop and leaves the trouble to the write.
        if (!std::filesystem::exists(paths.native, error) && !std::filesystem::exists(paths.scaled, error)) {
            return paths;
        }
    }
}

void save_screenshot(const Image& native, const Image& scaled, std::string_view program, std::ostream& err)
{
    try {
        const ScreenshotPaths paths = screenshot_paths(pictures_folder(), std::time(nullptr), program);
        write_png(paths.native.string(), native);
        write_png(paths.scaled.string(), scaled);
        err << program << ": screenshot saved as " << paths.native.string() << " and " << paths.scaled.string() << '\n';
    } catch (const std::exception& error) {
        err << program << ": no screenshot: " << error.what() << '\n';
    }
}

}  // namespace host
