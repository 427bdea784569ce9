// Output files that appear whole or not at all: the bytes go to a temporary
// file beside the target, created for this one write under a name of its
// own (NAME.XXXXXX.tmp), which is renamed over the target once everything
// is written. A reader never sees half a file, a failed write leaves
// nothing behind, and two runs writing one path each leave a whole file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

// The file a path names, through its symbolic links: the file that an
// output to path writes, the link itself staying as it is.
std::string link_target(const std::string& path);

// One output file being written. A symbolic link is followed (the link
// stays, its target is written); a pipe or a device is written as it is,
// directly; a folder is refused at once. Otherwise the bytes go to a
// temporary file in the target's folder, created exclusively (never through
// a link, never over a file that exists), which commit() renames over the
// target; a target that existed keeps its permission bits, and its
// temporary has them from the start. Links in a loop are refused. Every
// failure throws std::runtime_error "cannot write PATH: reason".
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    // Without commit(), the temporary is removed and the target left as it was.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Each write reaches the file (the system's cache) before it returns.
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view text);
    void commit();

    // For a writer that goes back over what it wrote (a container's index):
    // bytes written at an offset and read back, the rest of the file as it
    // was. Only a temporary can (not a pipe or a device): seekable() says.
    bool seekable() const { return !temporary_.empty(); }
    void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // As many bytes as the file has there, up to bytes.size().
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> bytes);

private:
    [[noreturn]] void fail(int error);
    [[noreturn]] void fail(const std::string& reason) const;
    void fail_if_abandoned() const;

    std::string shown_path_;  // as the caller named it, for messages
    std::string target_;      // through its links
    std::string temporary_;   // empty when the target is written directly
    void forget_temporary();  // removes it from the list remove_temporary_files reads
    int descriptor_ = -1;
    int mode_ = -1;  // the target's permission bits when it existed
};

// The whole file at once, as above.
void write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

// Every output file from now on fails at its next step (made, written or
// committed) with "cannot write PATH: abandoned, ...", its temporary
// removed and its target left as it was: for a program that must end at
// once (a second stop signal). Only sets a flag, so a signal handler may
// call it.
void abandon_output_files();

// Removes the temporaries of every output file being written, their
// targets left as they were: for a program that aborts. Only unlinks, so a
// signal handler may call it.
void remove_temporary_files();

}  // namespace host
