// The quadrovex binary as a user meets it, from a test: a process started
// with chosen arguments, environment, working directory and limits, its
// standard output and error kept in files, and its end measured on the
// wall clock.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace faults {

using WallClock = std::chrono::steady_clock;

// The binary under test, built in this tree.
std::string quadrovex_binary();

// A key script that starts the game and quits in its first frame: a few
// seconds of tones.
inline constexpr const char* quick_game = "100 tap Space\n200 tap Q\n";

struct Launch {
    std::vector<std::string> arguments;                  // after the program's name
    std::vector<std::string> set_environment;            // NAME=value
    std::vector<std::string> unset_environment;          // NAME
    std::filesystem::path directory;                     // working directory; standard output and error go there
    std::optional<std::uint64_t> file_size_limit_bytes;  // RLIMIT_FSIZE, with SIGXFSZ ignored
    std::optional<std::uint64_t> memory_limit_bytes;     // RLIMIT_AS
    std::vector<int> ignored_signals;                    // as nohup, or a shell's background job, leaves them
    std::string standard_output = "stdout.txt";          // relative to directory, or an absolute path
    // Instead of the file: no standard output at all (closed, as by a
    // shell's >&-), or a pipe whose reader has gone (as into | true).
    enum class Output { file, closed, broken_pipe } output = Output::file;
};

// A launch in directory with these arguments and everything else as above.
Launch launch_in(const std::filesystem::path& directory, std::vector<std::string> arguments);

struct Ended {
    int exit_status = -1;  // -1 when a signal ended it
    int signal = 0;
    WallClock::time_point at;
};

class Process {
public:
    explicit Process(const Launch& launch);
    ~Process();  // a process still running is killed
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void send(int signal) const;
    // Stops the process (SIGSTOP) and returns once it stands still, or has
    // ended; thaw() lets it go on (SIGCONT). Signals sent meanwhile wait.
    void freeze();
    void thaw() const;
    // Whether its main thread is blocked in poll, as a program asleep in
    // its wait for events is (and, briefly, one waiting on a reply).
    bool blocked_in_poll() const;
    // Waits at most timeout for the end; nullopt if it has not ended.
    std::optional<Ended> wait_for(std::chrono::milliseconds timeout);

private:
    std::optional<Ended> ended_from(int status);

    pid_t pid_ = 0;
    bool ended_ = false;
    std::optional<Ended> ended_while_freezing_;
};

struct Finished {
    Ended end;
    std::string standard_output;
    std::string standard_error;
};

// Runs to the end (at most two minutes) and reads what it wrote.
Finished run(const Launch& launch);

// The names of the files in directory, sorted.
std::vector<std::string> file_names(const std::filesystem::path& directory);

}  // namespace faults
