// Key events for the host's runs, by key name as key scripts write them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/run/key_script.h"

namespace test {

// The key going down at ms, or up when make is false.
inline host::KeyEvent press(std::uint64_t ms, std::string_view key, bool make)
{
    return {ms, *host::key_bytes(key, make)};
}

// The key going down and up at ms, as one event.
inline host::KeyEvent tap(std::uint64_t ms, std::string_view key)
{
    host::KeyEvent event = press(ms, key, true);
    event.bytes.append(*host::key_bytes(key, false));
    return event;
}

}  // namespace test
