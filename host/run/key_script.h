// The scripted keyboard: one event a line, "<ms> <action> <key>".
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/input/text_lines.h"

namespace host {

// The bytes of one scripted event, kept in place (a script may hold
// millions): a key's make or break with its 0xE0 prefix, or a tap's both.
class KeyEventBytes {
public:
    static constexpr std::size_t capacity = 4;

    KeyEventBytes() = default;
    KeyEventBytes(std::initializer_list<std::uint8_t> bytes) { append(bytes); }
    KeyEventBytes(const std::vector<std::uint8_t>& bytes) { append(bytes); }  // as a vector converts

    // Throws std::length_error past capacity.
    void append(std::span<const std::uint8_t> bytes);

    const std::uint8_t* begin() const { return bytes_.data(); }
    const std::uint8_t* end() const { return bytes_.data() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    operator std::span<const std::uint8_t>() const { return {begin(), end()}; }  // a view of them
    friend bool operator==(const KeyEventBytes&, const KeyEventBytes&) = default;

private:
    std::array<std::uint8_t, capacity> bytes_{};  // unused ones 0, so that equal bytes compare equal
    std::uint8_t size_ = 0;
};

struct KeyEvent {
    std::uint64_t time_ms = 0;
    KeyEventBytes bytes;  // scan code set 1, in delivery order
};

struct KeyScriptError {
    std::uint64_t line = 0;
    std::string reason;
};

// A key's set-1 make code; grey keys (the cursor block, right Ctrl and Alt,
// keypad Enter and slash) send the 0xE0 prefix before the code.
struct ScanCode {
    std::uint8_t code = 0;
    bool extended = false;
    friend bool operator==(const ScanCode&, const ScanCode&) = default;
};

// The bytes of a make (key down) or break (key up, code + 0x80).
std::vector<std::uint8_t> scan_code_bytes(ScanCode key, bool make);

// Scan code bytes of one key's make (down) or break (up); nullopt for an
// unknown key name (case-insensitive).
std::optional<std::vector<std::uint8_t>> key_bytes(std::string_view key_name, bool make);

// Parses a whole script; on the first bad line returns its error (a line
// or a script past the limits of host/input/limits.h, or a time after
// latest_ms, is one). Reading from a file, a read that fails throws
// TextUnreadable.
struct KeyScript {
    std::vector<KeyEvent> events;
    std::optional<KeyScriptError> error;
};
KeyScript parse_key_script(TextLines& lines);
KeyScript parse_key_script(std::string_view text);

}  // namespace host
