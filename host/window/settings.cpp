#include "host/window/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/media/file_output.h"
#include "host/run/decimal.h"

namespace host {

namespace {

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool read_flag(std::string_view value, bool& flag)
{
    if (value == "true") {
        flag = true;
    } else if (value == "false") {
        flag = false;
    } else {
        return false;
    }
    return true;
}

bool read_number(std::string_view value, int smallest, int largest, int& number)
{
    const std::optional<std::uint64_t> parsed = plain_decimal(value, static_cast<std::uint64_t>(largest));
    if (!parsed || *parsed < static_cast<std::uint64_t>(smallest)) {
        return false;
    }
    number = static_cast<int>(*parsed);
    return true;
}

// The reason a line is damaged; empty when it reads.
std::string read_line(std::string_view line, Settings& settings)
{
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return "'" + std::string(line) + "' is not 'key = value'";
    }
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    bool sound = false;
    if (key == "fullscreen") {
        sound = read_flag(value, settings.fullscreen);
    } else if (key == "mute") {
        sound = read_flag(value, settings.mute);
    } else if (key == "scale") {
        sound = read_number(value, 1, largest_scale, settings.scale);
    } else if (key == "volume") {
        sound = read_number(value, 0, 100, settings.volume);
    } else {
        return "unknown setting '" + std::string(key) + "'";
    }
    return sound ? "" : "'" + std::string(value) + "' is not a value of " + std::string(key);
}

}  // namespace

std::filesystem::path settings_path()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    if (config != nullptr && *config != 0) {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        folder = std::filesystem::path(home) / ".config";
    } else {
        return {};
    }
    return folder / "quadrovex" / "settings.ini";
}

SettingsText parse_settings(std::string_view text)
{
    SettingsText result;
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const std::size_t feed = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, feed));
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        const std::string damage = read_line(line, result.settings);
        if (!damage.empty()) {
            return {Settings{}, std::to_string(line_number) + ": " + damage};
        }
    }
    return result;
}

std::string settings_text(const Settings& settings)
{
    auto flag = [](bool value) { return value ? "true" : "false"; };
    return "# Quadrovex remembers the window's settings here; options on the command line win over them.\n"
           "fullscreen = " +
           std::string(flag(settings.fullscreen)) + "\nscale = " + std::to_string(settings.scale) +
           "\nvolume = " + std::to_string(settings.volume) + "\nmute = " + flag(settings.mute) + "\n";
}

Settings load_settings(const std::filesystem::path& path, std::ostream& err)
{
    std::ifstream file(path, std::ios::binary);
    if (path.empty() || !file) {
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    const SettingsText read = parse_settings(text.str());
    if (!read.damage.empty()) {
        err << "quadrovex: " << path.string() << ":" << read.damage << "; the settings are back to their defaults\n";
        save_settings(path, read.settings, err);
    }
    return read.settings;
}

void save_settings(const std::filesystem::path& path, const Settings& settings, std::ostream& err)
{
    if (path.empty()) {
        return;
    }
    try {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        const std::string text = settings_text(settings);
        write_file_atomically(path.string(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    } catch (const std::runtime_error& error) {
        err << "quadrovex: the settings were not saved: " << error.what() << '\n';
    }
}

}  // namespace host
