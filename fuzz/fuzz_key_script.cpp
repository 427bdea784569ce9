// parse_key_script on any text: either the first bad line, on a line that
// holds an event, and no events; or one event for every line that is not
// blank or a comment, at the time its first field says, never earlier than
// the one before, each the scan code bytes of one key going down, up, or
// down then up.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "host/run/key_script.h"

namespace {

using fuzz::check;

struct EventLine {
    std::uint64_t number = 0;
    std::string_view first_field;
};

// The number of the first line longer than the limit (its line feed not
// counted), 0 when there is none.
std::uint64_t first_long_line(std::string_view text)
{
    std::uint64_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++number;
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end - start > host::longest_line_bytes) {
            return number;
        }
        start = end + 1;
    }
    return 0;
}

// The lines that hold an event, found the plain way: split at line feeds,
// drop one carriage return at the end, skip lines of spaces and tabs only
// and lines whose first other character is '#'.
std::vector<EventLine> event_lines(std::string_view text)
{
    std::vector<EventLine> lines;
    std::uint64_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') {
            continue;
        }
        const std::size_t after = line.find_first_of(" \t", first);
        lines.push_back({number, line.substr(first, after == std::string_view::npos ? after : after - first)});
    }
    return lines;
}

// One key stroke: an optional 0xE0 prefix, then a code.
struct Stroke {
    bool extended = false;
    std::uint8_t code = 0;
};

std::vector<Stroke> strokes(std::span<const std::uint8_t> bytes)
{
    std::vector<Stroke> found;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        Stroke stroke;
        if (bytes[i] == 0xE0) {
            stroke.extended = true;
            ++i;
            check(i < bytes.size(), "a prefix is followed by a code");
        }
        stroke.code = bytes[i];
        check(stroke.code != 0xE0 && (stroke.code & 0x7F) != 0, "a code is a key's make or break");
        found.push_back(stroke);
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const host::KeyScript script = host::parse_key_script(text);
    const std::vector<EventLine> lines = event_lines(text);
    const std::uint64_t long_line = first_long_line(text);

    if (script.error) {
        check(script.events.empty(), "a bad script gives no events");
        check(!script.error->reason.empty(), "an error says why");
        if (script.error->reason.starts_with("the line is longer than")) {
            check(script.error->line == long_line, "a line too long is refused at the first such line");
            return 0;
        }
        bool on_an_event_line = false;
        for (const EventLine& line : lines) {
            on_an_event_line = on_an_event_line || line.number == script.error->line;
        }
        check(on_an_event_line, "the error names a line that holds an event");
        check(long_line == 0 || script.error->line < long_line, "no line too long comes before the error");
        return 0;
    }
    check(long_line == 0, "a script with a line too long is refused");

    check(script.events.size() == lines.size(), "one event for every line that is not blank or a comment");
    std::uint64_t previous_ms = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const host::KeyEvent& event = script.events[i];
        const std::string_view field = lines[i].first_field;
        std::uint64_t written_ms = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), written_ms);
        check(error == std::errc{} && end == field.data() + field.size(), "an accepted time is plain digits");
        check(event.time_ms == written_ms, "the event is at the time its line gives");
        check(event.time_ms >= previous_ms, "events never go back in time");
        check(event.time_ms <= host::latest_ms, "no event comes after the latest time");
        previous_ms = event.time_ms;

        const std::vector<Stroke> keys = strokes(event.bytes);
        check(keys.size() == 1 || keys.size() == 2, "an event is a down, an up or a tap");
        if (keys.size() == 2) {
            check(keys[0].code < 0x80 && keys[1].code == (keys[0].code | 0x80) && keys[0].extended == keys[1].extended,
                  "a tap is one key's make, then its break");
        }
    }
    return 0;
}
