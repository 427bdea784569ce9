// A sound server of a test's own: pulseaudio with a null sink "test" at
// 48 kHz mono, on a socket in a fresh folder, which address() names (for
// PULSE_SERVER). It can be stopped (SIGSTOP), let go on, killed and started
// again on the same socket, always by its process id.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/outside_tools.h"

namespace test {

class SoundServer {
public:
    using Clock = std::chrono::steady_clock;

    // Whether pulseaudio can be run here.
    static bool installed() { return on_path("pulseaudio"); }

    SoundServer() : socket_(dir_.file("native")) { start(); }
    ~SoundServer() { end(SIGTERM); }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Whether it answers a client (pactl), waiting for that at most a
    // minute: a loaded machine may take long to start it.
    bool up() const
    {
        const Clock::time_point give_up = Clock::now() + std::chrono::seconds(60);
        while (pid_ != 0 && !answers()) {
            if (Clock::now() > give_up) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return pid_ != 0;
    }
    std::string address() const { return "unix:" + socket_; }

    void stop_process() const { ::kill(pid_, SIGSTOP); }
    void continue_process() const { ::kill(pid_, SIGCONT); }
    // Killed outright, as a crash ends it; start() brings up another.
    void kill_process() { end(SIGKILL); }
    void start()
    {
        const std::string home = dir_.path().string();
        std::vector<std::string> args = {"pulseaudio",
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--disallow-exit",
                                         "--disallow-module-loading",
                                         "--load=module-null-sink sink_name=test rate=48000 channels=1",
                                         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_};
        std::vector<std::string> env = {"HOME=" + home, "XDG_RUNTIME_DIR=" + home, "XDG_CONFIG_HOME=" + home,
                                        "PATH=" + std::string(std::getenv("PATH"))};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, dir_.file("server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    // What `pactl list sink-inputs` says of the server's streams; empty
    // when it cannot tell.
    std::string sink_inputs() const { return pactl("list sink-inputs"); }
    std::string log() const { return read_file(dir_ / "server.log"); }

private:
    bool answers() const { return pactl("info").find("Server Name") != std::string::npos; }

    std::string pactl(const std::string& command) const
    {
        const std::string line = "PULSE_SERVER=" + address() + " pactl " + command + " 2>/dev/null";
        FILE* pipe = ::popen(line.c_str(), "r");
        if (pipe == nullptr) {
            return "";
        }
        std::string out;
        char chunk[4096];
        for (std::size_t n = 0; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
            out.append(chunk, n);
        }
        ::pclose(pipe);
        return out;
    }

    void end(int signal)
    {
        if (pid_ == 0) {
            return;
        }
        ::kill(pid_, SIGCONT);
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    TempDir dir_;
    std::string socket_;
    pid_t pid_ = 0;
};

}  // namespace test
