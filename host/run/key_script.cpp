#include "host/run/key_script.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "host/input/printable.h"
#include "host/run/decimal.h"

namespace host {

namespace {

struct NamedKey {
    std::string_view name;
    ScanCode scan;
};

// Names must differ by more than case, as find_key returns the first match. Up and KP8 share the
// code 0x48 and are told apart only by the extended flag.
constexpr NamedKey named_keys[] = {
    {"A", {0x1E}},          {"B", {0x30}},           {"C", {0x2E}},          {"D", {0x20}},
    {"E", {0x12}},          {"F", {0x21}},           {"G", {0x22}},          {"H", {0x23}},
    {"I", {0x17}},          {"J", {0x24}},           {"K", {0x25}},          {"L", {0x26}},
    {"M", {0x32}},          {"N", {0x31}},           {"O", {0x18}},          {"P", {0x19}},
    {"Q", {0x10}},          {"R", {0x13}},           {"S", {0x1F}},          {"T", {0x14}},
    {"U", {0x16}},          {"V", {0x2F}},           {"W", {0x11}},          {"X", {0x2D}},
    {"Y", {0x15}},          {"Z", {0x2C}},           {"1", {0x02}},          {"2", {0x03}},
    {"3", {0x04}},          {"4", {0x05}},           {"5", {0x06}},          {"6", {0x07}},
    {"7", {0x08}},          {"8", {0x09}},           {"9", {0x0A}},          {"0", {0x0B}},
    {"Minus", {0x0C}},      {"Equals", {0x0D}},      {"Space", {0x39}},      {"Enter", {0x1C}},
    {"Escape", {0x01}},     {"Backspace", {0x0E}},   {"Tab", {0x0F}},        {"LShift", {0x2A}},
    {"RShift", {0x36}},     {"Ctrl", {0x1D}},        {"Alt", {0x38}},        {"Up", {0x48, true}},
    {"Left", {0x4B, true}}, {"Right", {0x4D, true}}, {"Down", {0x50, true}}, {"KP8", {0x48}},
    {"KP4", {0x4B}},        {"KP6", {0x4D}},         {"KP2", {0x50}},        {"KPPlus", {0x4E}},
    {"KPMinus", {0x4A}},    {"F1", {0x3B}},          {"F2", {0x3C}},         {"F3", {0x3D}},
    {"F4", {0x3E}},         {"F5", {0x3F}},          {"F6", {0x40}},         {"F7", {0x41}},
    {"F8", {0x42}},         {"F9", {0x43}},          {"F10", {0x44}},
};

// Folds the ASCII letters alone and so does not depend on the locale.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::optional<ScanCode> find_key(std::string_view name)
{
    for (const NamedKey& key : named_keys) {
        if (same_name(key.name, name)) {
            return key.scan;
        }
    }
    return std::nullopt;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The blank-separated fields of a line: the first three, which is all a
// valid line has, and how many there are.
struct Fields {
    std::array<std::string_view, 3> first{};
    std::size_t count = 0;
};

// Runs of blanks count as one separator, and blanks at either end make no field. The fields are
// views into the line.
Fields split_fields(std::string_view line)
{
    Fields fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) {
            ++i;
        }
        if (i > start) {
            // Fields past the third are counted but not stored: the array stays within its bounds,
            // and the caller can still report how many were found.
            if (fields.count < fields.first.size()) {
                fields.first[fields.count] = line.substr(start, i - start);
            }
            ++fields.count;
        }
    }
    return fields;
}

// Milliseconds as plain decimal digits, at most latest_ms.
std::optional<std::uint64_t> parse_ms(std::string_view text, std::string& reason)
{
    if (text.empty()) {
        reason = "missing time";
        return std::nullopt;
    }
    // Checked apart from the range, so that a failure of plain_decimal below can be reported as a
    // time too large.
    if (!all_digits(text)) {
        reason = "time is not a whole number of milliseconds: " + quoted_field(text);
        return std::nullopt;
    }
    const std::optional<std::uint64_t> ms = plain_decimal(text, latest_ms);
    if (!ms) {
        reason = "time is too large: " + quoted_field(text) + " (at most " + std::to_string(latest_ms) + " ms)";
    }
    return ms;
}

}  // namespace

void KeyEventBytes::append(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > capacity - size_) {
        throw std::length_error("a key event holds at most " + std::to_string(capacity) + " bytes");
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + size_);
    size_ = static_cast<std::uint8_t>(size_ + bytes.size());
}

std::vector<std::uint8_t> scan_code_bytes(ScanCode key, bool make)
{
    // A break is the make code with its top bit set: A gives 0x1E down and 0x9E up. An extended
    // key has its prefix on both, so Right gives E0 4D and E0 CD.
    const auto code = static_cast<std::uint8_t>(make ? key.code : key.code | 0x80);
    if (key.extended) {
        return {0xE0, code};
    }
    return {code};
}

std::optional<std::vector<std::uint8_t>> key_bytes(std::string_view key_name, bool make)
{
    const std::optional<ScanCode> key = find_key(key_name);
    if (!key) {
        return std::nullopt;
    }
    return scan_code_bytes(*key, make);
}

KeyScript parse_key_script(TextLines& lines)
{
    KeyScript script;
    std::uint64_t last_ms = 0;
    auto fail = [&](std::uint64_t line_number, std::string reason) {
        script.events.clear();
        script.error = KeyScriptError{line_number, std::move(reason)};
        return script;
    };
    try {
        while (const std::optional<TextLine> text_line = lines.next()) {
            std::string_view line = text_line->text;
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            const Fields fields = split_fields(line);
            if (fields.count == 0 || fields.first[0].front() == '#') {
                continue;
            }
            const std::uint64_t line_number = lines.line_number();
            if (fields.count != 3) {
                return fail(line_number,
                            "expected three fields, <ms> <action> <key>, found " + std::to_string(fields.count));
            }
            std::string reason;
            const std::optional<std::uint64_t> ms = parse_ms(fields.first[0], reason);
            if (!ms) {
                return fail(line_number, reason);
            }
            const std::string_view action = fields.first[1];
            const bool down = same_name(action, "down");
            const bool up = same_name(action, "up");
            const bool tap = same_name(action, "tap");
            if (!down && !up && !tap) {
                return fail(line_number, "unknown action " + quoted_field(action) + " (down, up or tap)");
            }
            const std::optional<ScanCode> key = find_key(fields.first[2]);
            if (!key) {
                return fail(line_number, "unknown key " + quoted_field(fields.first[2]));
            }
            if (*ms < last_ms) {
                return fail(line_number,
                            "time goes back: " + std::to_string(*ms) + " ms after " + std::to_string(last_ms) + " ms");
            }
            last_ms = *ms;
            KeyEvent event{*ms, scan_code_bytes(*key, !up)};
            if (tap) {
                event.bytes.append(scan_code_bytes(*key, false));
            }
            script.events.push_back(std::move(event));
        }
    } catch (const TextTooLong& too_long) {
        return fail(too_long.line, too_long.reason);
    }
    return script;
}

KeyScript parse_key_script(std::string_view text)
{
    TextLines lines(text);
    return parse_key_script(lines);
}

}  // namespace host
