#include "host/run/output_clashes.h"

#include <unistd.h>

#include "host/media/file_identity.h"

namespace host {

namespace {

struct Known {
    const NamedFile* file;
    FileIdentity identity;
};

// A standard stream as a file: a terminal or /dev/null is none.
std::optional<FileIdentity> file_of_stream(int descriptor)
{
    std::optional<FileIdentity> identity = identity_of_descriptor(descriptor);
    if (identity && identity->stream) {
        identity.reset();
    }
    return identity;
}

}  // namespace

std::optional<std::string> output_clash(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs)
{
    std::vector<Known> inputs_known;
    for (const NamedFile& input : inputs) {
        if (const std::optional<FileIdentity> identity = identity_of_path(input.path);
            identity && identity->name.empty()) {
            inputs_known.push_back({&input, *identity});
        }
    }
    const std::optional<FileIdentity> standard_output = file_of_stream(STDOUT_FILENO);
    const std::optional<FileIdentity> standard_error = file_of_stream(STDERR_FILENO);
    std::vector<Known> outputs_known;
    for (const NamedFile& output : outputs) {
        const std::optional<FileIdentity> identity = identity_of_path(output.path);
        if (!identity || identity->stream) {
            continue;
        }
        const std::string named = output.option + " " + output.path;
        for (const Known& input : inputs_known) {
            if (input.identity == *identity) {
                return named + " would overwrite the file " + input.file->option + " reads";
            }
        }
        for (const Known& earlier : outputs_known) {
            if (earlier.identity == *identity) {
                return earlier.file->option + " " + earlier.file->path + " and " + named + " name the same file";
            }
        }
        if (standard_output && *standard_output == *identity) {
            return named + " names the file the standard output goes to";
        }
        if (standard_error && *standard_error == *identity) {
            return named + " names the file the standard error goes to";
        }
        outputs_known.push_back({&output, *identity});
    }
    return std::nullopt;
}

}  // namespace host
