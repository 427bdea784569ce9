/*
 * Keeps journals as files in one folder and reads them back. A save's age is told only by its file
 * name, which begins with the local date: pruning after a write and finding the newest both take
 * the sorted list from saves_in. Nothing is remembered between calls, so the folder's contents are
 * the whole state.
 */
#include "host/window/saves.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "host/input/text_lines.h"
#include "host/run/course.h"
#include "host/window/xdg_folders.h"

namespace host {

namespace {

constexpr const char* save_extension = ".qvxj";

// The saves in folder, oldest first: their names begin with the date.
std::vector<std::filesystem::path> saves_in(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> saves;
    std::error_code error;
    // Given an error code, the iterator for a folder that cannot be opened equals the end, so a
    // folder not yet made gives an empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == save_extension) {
            saves.push_back(entry.path());
        }
    }
    std::sort(saves.begin(), saves.end());
    return saves;
}

std::string local_date_text()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The text takes 19 characters and a null. Fixed widths, largest unit first, make sorting by
    // name the same as sorting by date.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

}  // namespace

std::filesystem::path saves_folder(const std::string& folder_name)
{
    const std::filesystem::path folder = xdg_folder("XDG_DATA_HOME", ".local/share");
    return folder.empty() ? folder : folder / folder_name / "saves";
}

std::filesystem::path write_save(const std::filesystem::path& folder, const Journal& save)
{
    std::string game_time = game_time_text(save.end.time_us);
    std::replace(game_time.begin(), game_time.end(), ':', 'm');
    const std::filesystem::path path = folder / (local_date_text() + "_" + game_time + save_extension);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::runtime_error("cannot write " + path.string() + ": " + error.message());
    }
    // Written before the folder is listed, so the new save counts among those kept, and an
    // exception here leaves the older ones in place.
    write_journal(path.string(), save);
    std::vector<std::filesystem::path> saves = saves_in(folder);
    // With 12 saves and 10 kept, old takes 0 and 1, the two oldest. The sum avoids saves.size() -
    // saves_kept, which would wrap round for a shorter list. A removal that fails is passed over.
    for (std::size_t old = 0; old + saves_kept < saves.size(); ++old) {
        std::filesystem::remove(saves[old], error);
    }
    return path;
}

std::optional<std::filesystem::path> newest_save(const std::filesystem::path& folder)
{
    const std::vector<std::filesystem::path> saves = saves_in(folder);
    if (saves.empty()) {
        return std::nullopt;
    }
    return saves.back();
}

std::variant<Journal, std::string> read_save(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return path.string() + ": cannot read it: " + std::strerror(errno);
    }
    TextLines lines(descriptor);
    std::variant<Journal, JournalError> parsed;
    try {
        parsed = parse_journal(lines);
    } catch (const TextUnreadable& unreadable) {
        ::close(descriptor);
        return path.string() + ": cannot read it: " + std::strerror(unreadable.error);
    }
    ::close(descriptor);
    if (const JournalError* error = std::get_if<JournalError>(&parsed)) {
        // An error whose line is 0 concerns no single line, so the number is left out.
        return path.string() + (error->line > 0 ? ":" + std::to_string(error->line) : "") + ": " + error->reason;
    }
    return std::get<Journal>(std::move(parsed));
}

}  // namespace host
