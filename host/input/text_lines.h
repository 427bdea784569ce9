// Text read one line at a time, from memory or from a file read as a
// stream, within the limits of limits.h: a line longer than
// longest_line_bytes or a text longer than largest_text_bytes is refused
// at the line where it shows, having cost no more memory than one line and
// one buffer, and no more time than reading that far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/input/limits.h"

namespace host {

struct TextLine {
    std::string_view text;  // without its line feed
    bool ended = true;      // false: the text ended without a line feed
};

// A limit broken at `line`.
struct TextTooLong {
    std::uint64_t line = 0;
    std::string reason;
};

// A read that failed; errno's value.
struct TextUnreadable {
    int error = 0;
};

class TextLines {
public:
    // The lines of text in memory.
    explicit TextLines(std::string_view text);
    // The lines of a file open for reading; the descriptor stays the caller's.
    explicit TextLines(int descriptor);
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    // The next line, valid until the next call; nullopt after the last.
    // Throws TextTooLong, or TextUnreadable when the file cannot be read.
    std::optional<TextLine> next();

    // The number of the line next() returned last, 1 for the first.
    std::uint64_t line_number() const { return line_number_; }

private:
    bool fill();
    [[noreturn]] void too_long(std::string reason) const;

    int descriptor_ = -1;
    std::string_view text_;  // the unread text: in memory, or a window of buffer_
    std::vector<char> buffer_;
    std::uint64_t bytes_read_ = 0;  // of the lines returned
    std::uint64_t line_number_ = 0;
    bool at_end_ = false;
};

}  // namespace host
