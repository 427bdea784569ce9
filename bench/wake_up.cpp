// What a wake-up costs this machine: a thread asleep in poll() is woken by a
// write to a pipe, as the window's sound thread is woken by the sound
// server, at the device buffer's pace (every 240 frames at 48 kHz), while
// the writer sleeps until its next instant. The woken thread's own CPU for
// each wake-up (its thread clock: the return from poll, the read, the next
// poll) is the unit the sound thread's CPU is made of, the writer standing
// for the server, whose CPU is its own. The process's CPU, the writer's
// included, is the benchmark's CPU time.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>

namespace {

class Pipe {
public:
    Pipe()
    {
        if (::pipe(ends_.data()) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
    }
    ~Pipe()
    {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int read_end() const { return ends_[0]; }
    int write_end() const { return ends_[1]; }

private:
    std::array<int, 2> ends_{};
};

std::int64_t thread_cpu_ns()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

constexpr auto buffer_period = std::chrono::microseconds(240 * 1'000'000 / 48'000);

void BM_WakeUpFromSleep(benchmark::State& state)
{
    Pipe pipe;
    std::int64_t sleeper_cpu_ns = 0;
    std::thread sleeper([&pipe, &sleeper_cpu_ns] {
        const std::int64_t start_ns = thread_cpu_ns();
        pollfd readable{pipe.read_end(), POLLIN, 0};
        char byte = 0;
        while (::poll(&readable, 1, -1) >= 0 && ::read(pipe.read_end(), &byte, 1) == 1 && byte != 0) {
        }
        sleeper_cpu_ns = thread_cpu_ns() - start_ns;
    });
    const char wake = 1;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        next += buffer_period;
        std::this_thread::sleep_until(next);
        benchmark::DoNotOptimize(::write(pipe.write_end(), &wake, 1));
    }
    const char stop = 0;
    benchmark::DoNotOptimize(::write(pipe.write_end(), &stop, 1));
    sleeper.join();
    state.counters["sleeper_cpu_per_wake_up_ns"] =
        benchmark::Counter(static_cast<double>(sleeper_cpu_ns) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_WakeUpFromSleep)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
