// The PC character set (code page 437) as Unicode, for text dumps: codes
// 1..31 and 127 are the graphic shapes the screen shows, code 0 a space.
#pragma once

#include <array>

namespace host {

extern const std::array<char32_t, 256> cp437_to_unicode;

}  // namespace host
