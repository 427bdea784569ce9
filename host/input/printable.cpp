#include "host/input/printable.h"

#include <algorithm>

namespace host {

namespace {

void escape(std::string& out, unsigned char byte)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 15];
}

// The length of the valid UTF-8 sequence at the start of text, 0 when it
// does not begin one (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a sequence cut short).
std::size_t utf8_length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so text must not be empty; both callers see to that.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six low bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // E0 80 AF would decode to 0x2F, which fits in one byte. Two-byte forms need no test, as a
    // lead of C2 already gives at least 0x80.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

bool is_c1_control(std::string_view sequence)
{
    return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
           static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

// The marks, embeddings, overrides and isolates that reorder the text
// around them: U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069.
bool is_bidirectional_control(std::string_view sequence)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    if (sequence.size() == 2) {
        return byte(0) == 0xD8 && byte(1) == 0x9C;
    }
    if (sequence.size() != 3 || byte(0) != 0xE2) {
        return false;
    }
    return (byte(1) == 0x80 && (byte(2) == 0x8E || byte(2) == 0x8F || (byte(2) >= 0xAA && byte(2) <= 0xAE))) ||
           (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9);
}

}  // namespace

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto lead = static_cast<unsigned char>(text.front());
        const std::size_t length = utf8_length(text);
        if (length == 0) {
            escape(out, lead);
            text.remove_prefix(1);
            continue;
        }
        const std::string_view sequence = text.substr(0, length);
        if (lead < 0x20 || lead == 0x7F || is_c1_control(sequence) || is_bidirectional_control(sequence)) {
            for (char c : sequence) {
                escape(out, static_cast<unsigned char>(c));
            }
        } else {
            out += sequence;
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string quoted_field(std::string_view field)
{
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // a literal + std::string.
    std::string quoted = "'";
    if (field.size() <= longest_quoted_bytes) {
        quoted += printable(field);
        quoted += '\'';
        return quoted;
    }
    std::size_t cut = 0;
    while (cut < longest_quoted_bytes) {
        // A malformed byte counts as one; with its length of 0 the loop would never advance.
        const std::size_t length = std::max<std::size_t>(utf8_length(field.substr(cut)), 1);
        // A three-byte character at 62 would end at 65, past 64, so the cut stays at 62.
        if (cut + length > longest_quoted_bytes) {
            break;
        }
        cut += length;
    }
    quoted += printable(field.substr(0, cut));
    quoted += "'...";
    return quoted;
}

}  // namespace host
