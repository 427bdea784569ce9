// The long game (played_game.h) rendered to each kind of video (or to those
// named) at its default size: wall time (the fastest of three runs), the CPU
// time of all threads, the file's size and the frames in it, one line each:
//
//   bench_video DIR [KIND...]
//   mp4 wall_s 3.1 cpu_s 4.0 bytes 2297434 frames 3383 virtual_s 154.4
//
// Run it on the cores the figure is for (tools/perf-report.py uses taskset
// for two).
#include <sys/resource.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench/played_game.h"
#include "game/quadrovex.h"
#include "host/headless/headless.h"
#include "host/run/key_script.h"
#include "host/video/video_recording.h"

namespace {

double cpu_s()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The video packets in the file: one a frame for these codecs.
long frames_in(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return -1;
    }
    long frames = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        frames += format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? 1 : 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return frames;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: bench_video DIR [mp4|webm|mkv|gif]...\n";
        return 2;
    }
    std::vector<std::string> kinds(argv + 2, argv + argc);
    if (kinds.empty()) {
        kinds = {"mp4", "webm", "mkv", "gif"};
    }
    try {
        const bench::PlayedGame game = bench::play_game();
        host::RunOptions options;
        options.keys = host::parse_key_script(game.script).events;
        options.clock_s = bench::game_clock_s;
        for (const std::string& kind : kinds) {
            const std::string path = (std::filesystem::path(argv[1]) / ("game." + kind)).string();
            options.make_recorder =
                host::video_recording({path, std::nullopt, {}}, host::WhenBehind::wait, std::cerr, "quadrovex");
            double best_wall_s = 1e9;
            double cpu_used_s = 0;
            host::RunResult result;
            for (int run = 0; run < 3; ++run) {
                const double cpu_before_s = cpu_s();
                const auto start = std::chrono::steady_clock::now();
                result = host::run_headless(options, game::run_program);
                const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (wall_s < best_wall_s) {
                    best_wall_s = wall_s;
                    cpu_used_s = cpu_s() - cpu_before_s;
                }
            }
            std::cout << kind << " wall_s " << best_wall_s << " cpu_s " << cpu_used_s << " bytes "
                      << std::filesystem::file_size(path) << " frames " << frames_in(path) << " virtual_s "
                      << static_cast<double>(result.end_us) / 1e6 << std::endl;
        }
    } catch (const std::exception& error) {
        std::cerr << "bench_video: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
