// Whole numbers written as plain decimal digits, the way the command line,
// key scripts, journals and the settings file take them: no sign, no
// blanks, nothing but digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// The value of text when it is one or more decimal digits and at most
// largest; nullopt otherwise.
constexpr std::optional<std::uint64_t> plain_decimal(std::string_view text, std::uint64_t largest)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > largest / 10 || value * 10 > largest - digit) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

constexpr bool all_digits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace host
