/*
 * Forks and executes a program with a prepared environment, limits and standard streams, then
 * follows it until waitpid reaps it. The constructor builds the strings, pointer arrays and paths
 * before fork, so that the child need not allocate before execve. In the parent, pid_ serves for
 * signals and waiting as long as ended_ is false; once the child is reaped, the kernel may give
 * that number to another process. freeze() can reap the child too, and then leaves its end for
 * wait_for() to hand out.
 */
#include "tests/faults/process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace faults {

namespace {

std::vector<std::string> environment_for(const Launch& launch)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        const std::string_view name = variable.substr(0, variable.find('='));
        // Accepts both forms, a bare NAME from the unset list and NAME=value from the set list. An
        // inherited DISPLAY=:0 is thus dropped when DISPLAY=:5 is to be set, and the program does
        // not meet both.
        const auto named = [&](const std::string& other) {
            return other == name || other.substr(0, other.find('=')) == name;
        };
        if (std::none_of(launch.unset_environment.begin(), launch.unset_environment.end(), named) &&
            std::none_of(launch.set_environment.begin(), launch.set_environment.end(), named)) {
            environment.emplace_back(variable);
        }
    }
    environment.insert(environment.end(), launch.set_environment.begin(), launch.set_environment.end());
    return environment;
}

// The result points into the strings' own buffers, so the vector must outlive it and stay
// unchanged. execve finds the end of the array by the closing null pointer.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void become(const Launch& launch, const char* program, char* const* argv, char* const* envp,
                         const char* out_path, const char* err_path)
{
    // A test runner may have some signals ignored or blocked; the program
    // starts as from a shell, with all of them at their defaults.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // execve resets caught signals but leaves ignored ones ignored, hence the explicit reset. The
    // call fails for SIGKILL and SIGSTOP, whose action is fixed.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        ::signal(signal_number, SIG_DFL);
    }
    // Has to follow the loop above, which would undo it.
    for (int signal_number : launch.ignored_signals) {
        ::signal(signal_number, SIG_IGN);
    }
    if (launch.file_size_limit_bytes) {
        const rlimit limit{*launch.file_size_limit_bytes, *launch.file_size_limit_bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        // A write past the limit then fails with EFBIG, as on a full disk,
        // instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
    }
    if (launch.memory_limit_bytes) {
        const rlimit limit{*launch.memory_limit_bytes, *launch.memory_limit_bytes};
        setrlimit(RLIMIT_AS, &limit);
    }
    // Status 126 stands for a failed preparation, 127 below for a failed execve. out_path and
    // err_path are opened after this step and already contain launch.directory, so that directory
    // has to be absolute.
    if (chdir(launch.directory.c_str()) != 0) {
        _exit(126);
    }
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(126);
    }
    // The output file has been opened above in these cases too, so a regular one is there, empty,
    // when run() looks for it.
    if (launch.output == Launch::Output::closed) {
        close(1);
    } else if (launch.output == Launch::Output::broken_pipe) {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], 1) < 0) {
            _exit(126);
        }
        // Closing the read end leaves the pipe without a reader: a write to descriptor 1 raises
        // SIGPIPE, or fails with EPIPE where that signal is ignored.
        close(ends[0]);
        close(ends[1]);
    }
    execve(program, argv, envp);
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers that fork
    // copied from the parent.
    _exit(127);
}

}  // namespace

std::string quadrovex_binary()
{
    return QUADROVEX_BINARY;
}

Launch launch_in(const std::filesystem::path& directory, std::vector<std::string> arguments)
{
    Launch launch;
    launch.arguments = std::move(arguments);
    launch.directory = directory;
    return launch;
}

Process::Process(const Launch& launch)
{
    std::vector<std::string> arguments{quadrovex_binary()};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment = environment_for(launch);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    // An absolute standard_output replaces the directory in this join: /dev/full stays /dev/full.
    const std::string out_path = (launch.directory / launch.standard_output).string();
    const std::string err_path = (launch.directory / "stderr.txt").string();
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        become(launch, argv[0], argv.data(), envp.data(), out_path.c_str(), err_path.c_str());
    }
}

Process::~Process()
{
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void Process::send(int signal) const
{
    ::kill(pid_, signal);
}

void Process::freeze()
{
    ::kill(pid_, SIGSTOP);
    int status = 0;
    // WUNTRACED makes waitpid report a stop as well as an end. An end reported here is consumed,
    // and a later waitpid could not return it, so it is stored.
    if (::waitpid(pid_, &status, WUNTRACED) == pid_ && !WIFSTOPPED(status)) {
        ended_while_freezing_ = ended_from(status);
    }
}

void Process::thaw() const
{
    ::kill(pid_, SIGCONT);
}

// Takes the status of a child that has exited or been killed, not of a stopped one. The time is
// that of the reaping, slightly after the end itself.
std::optional<Ended> Process::ended_from(int status)
{
    ended_ = true;
    Ended end;
    end.at = WallClock::now();
    if (WIFEXITED(status)) {
        end.exit_status = WEXITSTATUS(status);
    } else {
        end.signal = WTERMSIG(status);
    }
    return end;
}

bool Process::blocked_in_poll() const
{
    // The first field: the number of the call the thread is blocked in, or
    // "running".
    std::ifstream call("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/syscall");
    // Stays empty if the file cannot be read, which matches neither number and so gives false.
    std::string number;
    call >> number;
#ifdef SYS_poll
    if (number == std::to_string(SYS_poll)) {
        return true;
    }
#endif
    return number == std::to_string(SYS_ppoll);
}

std::optional<Ended> Process::wait_for(std::chrono::milliseconds timeout)
{
    if (ended_while_freezing_) {
        return ended_while_freezing_;
    }
    const WallClock::time_point deadline = WallClock::now() + timeout;
    for (;;) {
        int status = 0;
        // Asked before the deadline is checked, so even a zero timeout notices a child that has
        // already ended.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            return ended_from(status);
        }
        if (WallClock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

Finished run(const Launch& launch)
{
    Process process(launch);
    const std::optional<Ended> end = process.wait_for(std::chrono::minutes(2));
    // The exception unwinds process, whose destructor kills the child.
    if (!end) {
        throw std::runtime_error("quadrovex did not end within two minutes");
    }
    const std::filesystem::path out = launch.directory / launch.standard_output;
    // A device given as standard output is not read back; its text is reported as empty.
    return {*end, std::filesystem::is_regular_file(out) ? test::read_file(out) : std::string(),
            test::read_file(launch.directory / "stderr.txt")};
}

std::vector<std::string> file_names(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace faults
