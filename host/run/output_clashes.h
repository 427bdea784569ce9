// Outputs that would destroy what a run needs: an input it reads, another
// output, or the file the standard output or the standard error goes to
// (where the reason for a failure would be lost).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct NamedFile {
    std::string option;  // or what else names the file in a message
    std::string path;
};

// Why one of outputs may not be written, or nullopt: the same file counts,
// however it is named. Terminals and /dev/null keep nothing, so any number
// of outputs may go there; an input that does not exist is none (reading
// it fails).
std::optional<std::string> output_clash(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

}  // namespace host
