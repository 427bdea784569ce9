/*
 * Turns "key = value" lines into Settings and back, and decides what happens when the file is
 * damaged. A line that does not parse is skipped with a message and the rest still count; a file
 * that cannot be read through gives the defaults instead. That second outcome is recorded in
 * SettingsFile::unreadable, which the caller hands back when saving, so that a file the program
 * could not read is not overwritten. Text from memory and text from a descriptor go through the
 * same read_settings.
 */
#include "host/window/settings.h"

#include <cstring>
#include <stdexcept>

#include "host/input/printable.h"
#include "host/input/regular_file.h"
#include "host/input/text_lines.h"
#include "host/media/file_output.h"
#include "host/run/decimal.h"
#include "host/window/xdg_folders.h"

namespace host {

namespace {

// Strips a carriage return at the end as well as blanks, so "mute = true\r" from a file with CRLF
// line ends gives the value "true".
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

// Both bounds must be 0 or more, as they are compared unsigned. number is written only on success:
// a scale of 0 is below its smallest, 1, and leaves it as it was, while a volume of 0 is accepted.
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
    // The first '=' divides the line, so any later one belongs to the value.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return quoted_field(line) + " is not 'key = value'";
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
        return "unknown setting " + quoted_field(key);
    }
    return sound ? "" : quoted_field(value) + " is not a value of " + std::string(key);
}

// Throws TextTooLong and TextUnreadable as lines.next() does.
SettingsText read_settings(TextLines& lines)
{
    SettingsText result;
    while (const std::optional<TextLine> text_line = lines.next()) {
        const std::string_view line = trimmed(text_line->text);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        // Each line works on a copy that is taken over only when the whole line reads, so a
        // damaged line changes nothing. When a key is repeated, the last good line wins.
        Settings settings = result.settings;
        const std::string damage = read_line(line, settings);
        if (damage.empty()) {
            result.settings = settings;
        } else {
            result.damage.push_back(std::to_string(lines.line_number()) + ": " + damage);
        }
    }
    return result;
}

}  // namespace

std::filesystem::path settings_path(const std::string& folder_name)
{
    const std::filesystem::path folder = xdg_folder("XDG_CONFIG_HOME", ".config");
    // An empty path stays empty, which load_settings and save_settings take to mean there is no
    // file.
    return folder.empty() ? folder : folder / folder_name / "settings.ini";
}

SettingsText parse_settings(std::string_view text)
{
    TextLines lines(text);
    try {
        return read_settings(lines);
    } catch (const TextTooLong& too_long) {
        // One line past the limits discards the settings read before it too: the result is the
        // defaults and this single message.
        return {Settings{}, {std::to_string(too_long.line) + ": " + too_long.reason}};
    }
}

std::string settings_text(const Settings& settings)
{
    auto flag = [](bool value) { return value ? "true" : "false"; };
    // The keys and the words true and false must match what read_line accepts, or the next start
    // would skip the line as damaged. The heading's '#' makes the reader pass over it.
    return "# The window's settings, remembered here; options on the command line win over them.\n"
           "fullscreen = " +
           std::string(flag(settings.fullscreen)) + "\nscale = " + std::to_string(settings.scale) +
           "\nvolume = " + std::to_string(settings.volume) + "\nmute = " + flag(settings.mute) + "\n";
}

LoadedSettings load_settings(const std::filesystem::path& path, std::ostream& err, std::string_view program)
{
    LoadedSettings loaded{Settings{}, {path, {}}};
    if (path.empty()) {
        return loaded;
    }
    // From here on unreadable tells the outcome: empty means the settings can be saved later,
    // anything else keeps the file from being written.
    const RegularFile file(path);
    loaded.file.unreadable = file.unreadable();
    if (file.descriptor() >= 0) {
        TextLines lines(file.descriptor());
        try {
            const SettingsText read = read_settings(lines);
            for (const std::string& damage : read.damage) {
                err << program << ": " << path.string() << ":" << damage << "; the line is skipped\n";
            }
            // Reached only once the whole file has been read; an exception partway leaves the
            // defaults set at the top.
            loaded.settings = read.settings;
        } catch (const TextTooLong& too_long) {
            loaded.file.unreadable = std::to_string(too_long.line) + ": " + too_long.reason;
        } catch (const TextUnreadable& unreadable) {
            loaded.file.unreadable = std::strerror(unreadable.error);
        }
    }
    if (!loaded.file.unreadable.empty()) {
        err << program << ": cannot read the settings " << path.string() << ": " << loaded.file.unreadable
            << "; the defaults are used and the file is left as it is\n";
    }
    return loaded;
}

void save_settings(const std::filesystem::path& path, const Settings& settings, std::ostream& err,
                   std::string_view program)
{
    if (path.empty()) {
        return;
    }
    try {
        // The error is dropped because a folder that could not be made shows up as a failure of
        // the write below, which is reported.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        const std::string text = settings_text(settings);
        // The bytes are passed as a view into text, so text has to be a named string that lives
        // through the call.
        write_file_atomically(path.string(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    } catch (const std::runtime_error& error) {
        err << program << ": the settings were not saved: " << error.what() << '\n';
    }
}

void save_settings(const SettingsFile& file, const Settings& settings, std::ostream& err, std::string_view program)
{
    // The defaults are in use after a failed read, and saving them would replace whatever the
    // user's file holds.
    if (!file.unreadable.empty()) {
        err << program << ": the settings were not saved: " << file.path.string()
            << " could not be read at the start and is left as it is\n";
        return;
    }
    save_settings(file.path, settings, err, program);
}

}  // namespace host
