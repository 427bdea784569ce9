// Bytes from a file, made fit to show in a message on a terminal. Every
// message that quotes what a file holds (a key script's fields, a journal's
// fields and stop messages, a settings file's keys and lines) goes through
// here, so that no file can move the cursor, retitle the window or hide a
// line from the person reading the message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// The longest field a message quotes whole, in bytes of the file.
inline constexpr std::size_t longest_quoted_bytes = 64;

// text with every control byte (C0, DEL, the C1 characters U+0080 to
// U+009F), every bidirectional control (U+202E and its kin, which would
// show the rest of a line reversed) and every byte that is not part of
// valid UTF-8 written as \xNN.
// What it returns passes through unchanged, so a message may go through
// it whole after some of its parts did.
std::string printable(std::string_view text);

// A field of a file as a message quotes it: printable, in single quotes,
// and, when it is longer than longest_quoted_bytes, cut there (at a
// character's boundary) and followed by "...".
std::string quoted_field(std::string_view field);

}  // namespace host
