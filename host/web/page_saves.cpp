/*
 * Moves games between the running host and the browser's storage as journals. Keeping one takes
 * two steps in order: the journal is written to an in-memory file, then the page is asked to keep
 * that path with the journal's end time. Loading parses the staged bytes and hands the journal to
 * the host. Nothing is held here between calls.
 */
#include "host/web/page_saves.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "host/input/printable.h"
#include "host/run/course.h"
#include "host/run/journal.h"
#include "host/web/page.h"

namespace host {

namespace {

// Writes journal to path in the page's in-memory files; returns why not.
std::optional<std::string> write_to_page_file(const std::string& path, const Journal& journal)
{
    try {
        write_journal(path, journal);
    } catch (const std::runtime_error& error) {
        // Other exception types pass through to the caller.
        return printable(error.what());
    }
    return std::nullopt;
}

}  // namespace

void save_game(PacedHost& host)
{
    const std::string path = "/save.qvxj";
    const Journal save = host.saved_game();
    if (const std::optional<std::string> why = write_to_page_file(path, save)) {
        page::say("Not saved: " + *why);
        return;
    }
    page::say(page::keep_save(path, save.end.time_us)
                  ? "Saved " + game_time_text(save.end.time_us)
                  : "Not saved: the browser's storage is full, or refused to the page");
}

void keep_course(PacedHost& host)
{
    if (host.replaying()) {
        return;
    }
    const Journal course = host.saved_game();
    // Returning before the write leaves the /continue.qvxj file as it was.
    if (course.keys.empty() || !course.end.stopped) {
        return;
    }
    const std::string path = "/continue.qvxj";
    if (const std::optional<std::string> why = write_to_page_file(path, course)) {
        page::say("Not kept for Continue: " + *why);
    } else if (!page::keep_course(path, course.end.time_us)) {
        page::say("Not kept for Continue: the browser's storage is full, or refused to the page");
    }
}

void load_staged(PacedHost& host)
{
    const std::optional<page::StagedLoad> staged = page::staged_load();
    if (!staged) {
        page::say("No save to load");
        return;
    }
    std::variant<Journal, JournalError> save = parse_journal(staged->bytes);
    if (const JournalError* error = std::get_if<JournalError>(&save)) {
        const std::string place = error->line > 0 ? ":" + std::to_string(error->line) : "";
        page::say(printable("Not loaded: " + staged->name + place + ": " + error->reason));
        return;
    }
    // An empty string means the load succeeded, which is not announced here; the journal is moved
    // out, so save is spent afterwards.
    if (const std::string why = host.load(std::get<Journal>(std::move(save))); !why.empty()) {
        page::say("Not loaded: " + why);
    }
}

}  // namespace host
