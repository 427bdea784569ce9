// An option's value as a front end was given it, read as the run takes
// it, or refused with a message that names the option: the same words for
// every option of every front end.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Why options cannot run.
struct OptionRefusal {
    std::string message;
    bool names_its_place = false;  // "FILE:LINE: reason", shown as it is, not after the program's name
};

// Whole virtual milliseconds, 0 to latest_ms; throws OptionRefusal.
std::uint64_t option_ms(const std::string& option, const std::string& text);

// A whole number from smallest to largest; throws OptionRefusal.
int option_whole(const std::string& option, const std::string& text, int smallest, int largest);

}  // namespace host
