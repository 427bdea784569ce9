#include "host/input/text_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

// Room for the longest line and its line feed, and reads of a useful size.
constexpr std::size_t read_bytes = 64 * 1024;
constexpr std::size_t buffer_bytes = longest_line_bytes + 1 + read_bytes;

}  // namespace

TextLines::TextLines(std::string_view text) : text_(text), at_end_(true) {}

TextLines::TextLines(int descriptor) : descriptor_(descriptor), buffer_(buffer_bytes) {}

std::optional<TextLine> TextLines::next()
{
    std::size_t feed = text_.find('\n');
    while (feed == std::string_view::npos && !at_end_) {
        at_end_ = !fill();
        feed = text_.find('\n');
    }
    if (text_.empty()) {
        return std::nullopt;
    }
    ++line_number_;
    const bool ended = feed != std::string_view::npos;
    const std::size_t length = ended ? feed : text_.size();
    if (length > longest_line_bytes) {
        too_long("the line is longer than " + std::to_string(longest_line_bytes) + " bytes");
    }
    bytes_read_ += length + (ended ? 1 : 0);
    if (bytes_read_ > largest_text_bytes) {
        too_long("the text goes on past " + std::to_string(largest_text_bytes) + " bytes");
    }
    const TextLine line{text_.substr(0, length), ended};
    text_.remove_prefix(ended ? length + 1 : length);
    return line;
}

// Moves the unread bytes, a line without its end yet, to the front of the
// buffer and reads after them; false at the end of the file.
bool TextLines::fill()
{
    if (buffer_.empty()) {
        return false;  // a text in memory: no file behind it
    }
    const std::size_t kept = text_.size();
    if (kept > longest_line_bytes) {
        ++line_number_;
        too_long("the line is longer than " + std::to_string(longest_line_bytes) + " bytes");
    }
    if (kept > 0) {
        std::memmove(buffer_.data(), text_.data(), kept);
    }
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer_.data() + kept, buffer_.size() - kept);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw TextUnreadable{errno};
        }
        text_ = std::string_view(buffer_.data(), kept + static_cast<std::size_t>(got));
        return got > 0;
    }
}

void TextLines::too_long(std::string reason) const
{
    throw TextTooLong{line_number_, std::move(reason)};
}

}  // namespace host
