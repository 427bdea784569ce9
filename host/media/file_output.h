// Output files that appear whole or not at all: the bytes go to a temporary
// name beside the file, which is renamed into place once everything is
// written. A reader never sees half a file, and a failed write leaves
// nothing behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace host {

// Writes the whole file through a temporary name beside it and a rename, so
// that no half-written file is ever left under the name. A symbolic link is
// followed (the link stays, its target is written); a pipe or a device is
// written as it is. Throws std::runtime_error naming the file and the reason
// when it cannot be written.
void write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace host
