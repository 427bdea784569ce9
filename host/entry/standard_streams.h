// The process's standard streams, made safe to rely on before anything
// else opens a file: descriptors 0, 1 and 2 open (on /dev/null when the
// caller closed them, so that no file the program writes can take their
// place and receive its report), SIGPIPE ignored so that a reader that went
// away is an error to report rather than the end of the process, and the
// standard output written through a stream that remembers why a write
// failed.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>
#include <string>

namespace host {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, and
// ignores SIGPIPE. Returns false when that cannot be done.
bool make_standard_streams_safe();

// An output stream on a descriptor, flushed on request; the first failed
// write leaves the stream bad and its reason in failure().
class DescriptorBuffer final : public std::streambuf {
public:
    explicit DescriptorBuffer(int descriptor);

    // Empty while every write succeeded; else the system's reason.
    const std::string& failure() const { return failure_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool drain();

    int descriptor_;
    std::array<char, 4096> buffer_{};
    std::string failure_;
};

}  // namespace host
