// The window's stream on a sound server, in another shape: what a request
// size and the sink's block cost the stream and the server, and what they
// do to the latency, for the trade the performance report weighs. Plays a
// tone changing pitch every 50 ms for `seconds` once the stream plays, and
// prints, one "name value" a line: its own CPU share over that span (every
// thread), the server's (from /proc, given its process id), the requests
// served and the tones' latency from their instant to the request that
// took their first sample.
//
//   bench_stream_cost BUFFER_FRAMES SINK_BLOCK_FRAMES SECONDS SERVER_PID
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/run/run_stats.h"
#include "host/window/pulled_sound.h"
#include "host/window/sound_server_stream.h"

namespace {

double own_cpu_s()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User and system time of a whole process, from its /proc/PID/stat.
double process_cpu_s(const std::string& pid)
{
    std::ifstream file("/proc/" + pid + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    return (std::stod(values.at(11)) + std::stod(values.at(12))) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<pc::SpeakerCall> changing_tone(std::uint64_t length_us)
{
    std::vector<pc::SpeakerCall> calls;
    for (std::uint64_t t = 0; t < length_us; t += 50'000) {
        const int hz = 200 + static_cast<int>(t / 50'000 % 11) * 61;
        calls.push_back({t, hz, static_cast<std::uint16_t>(pc::timer_input_hz / static_cast<unsigned>(hz))});
    }
    return calls;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_stream_cost BUFFER_FRAMES SINK_BLOCK_FRAMES SECONDS SERVER_PID\n");
        return 2;
    }
    const host::StreamShape shape{std::stoi(argv[1]), std::stoi(argv[2])};
    const double seconds = std::stod(argv[3]);
    const std::string server = argv[4];
    host::SoundServerStream::prepare_process();
    host::PulledSound sound(8000, shape.buffer_frames, 1.0);
    const auto length_us = static_cast<std::uint64_t>((seconds + 60) * 1e6);
    const std::vector<pc::SpeakerCall> calls = changing_tone(length_us);
    sound.publish(calls, length_us, 0, static_cast<std::int64_t>(host::steady_now_us()));
    const std::unique_ptr<host::SoundServerStream> stream =
        host::SoundServerStream::start(sound, shape, "quadrovex-bench");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stream == nullptr || stream->state() != host::ServerLink::State::playing) {
        if (stream == nullptr || std::chrono::steady_clock::now() > give_up) {
            std::fprintf(stderr, "bench_stream_cost: the stream never played\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Past the idle null sink's first late request.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const host::PulledSoundStats before = sound.stats();
    const double own_before_s = own_cpu_s();
    const double server_before_s = process_cpu_s(server);
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double own_s = own_cpu_s() - own_before_s;
    const double server_s = process_cpu_s(server) - server_before_s;
    const host::PulledSoundStats after = sound.stats();
    std::printf(
        "cpu_share %.6f\nserver_share %.6f\nrequests %llu\nempty_buffers %llu\nlatency_p50_ms %.2f\n"
        "latency_p99_ms %.2f\ntlength_frames %u\n",
        own_s / wall_s, server_s / wall_s, static_cast<unsigned long long>(after.buffers - before.buffers),
        static_cast<unsigned long long>(after.empty_buffers - before.empty_buffers),
        after.latency.percentile_ms(0.5).value_or(0), after.latency.percentile_ms(0.99).value_or(0),
        stream->figures().attr.tlength / 2);
    return 0;
}
