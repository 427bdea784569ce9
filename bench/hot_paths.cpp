// The hot paths, each on what it meets in play: a screen through the DAC for
// presentation (mode 13h, and the text-mode story), a second of speaker
// sound, one frame of the game, the headless run from power-on to the first
// frame, and a whole game headless.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bench/played_game.h"
#include "game/quadrovex.h"
#include "host/headless/headless.h"
#include "host/media/image.h"
#include "host/media/speaker_synth.h"
#include "host/run/key_script.h"
#include "host/run/run_outputs.h"
#include "host/run/timeline.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace {

const bench::PlayedGame& game()
{
    static const bench::PlayedGame played = bench::play_game();
    return played;
}

const std::vector<host::KeyEvent>& game_keys()
{
    static const std::vector<host::KeyEvent> keys = host::parse_key_script(game().script).events;
    return keys;
}

// Replays the long game headless, cut when a wait would reach until_ms; the
// machine is left as the run ended.
host::RunResult replay(std::uint64_t until_ms)
{
    host::RunOptions options;
    options.keys = game_keys();
    options.clock_s = bench::game_clock_s;
    options.until_ms = until_ms;
    return host::run_headless(options, game::run_program);
}

void BM_RenderMode13h(benchmark::State& state)
{
    replay(60'000);
    const pc::Machine& machine = pc::machine();
    for (auto _ : state) {
        host::Image image = host::render_screen(machine);
        benchmark::DoNotOptimize(image.rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * pc::screen_bytes);
}
BENCHMARK(BM_RenderMode13h);

void BM_RenderText(benchmark::State& state)
{
    replay(0);  // cut in the story's wait for a key: the story screen
    const pc::Machine& machine = pc::machine();
    for (auto _ : state) {
        host::Image image = host::render_screen(machine);
        benchmark::DoNotOptimize(image.rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * pc::text_columns * pc::text_rows);
}
BENCHMARK(BM_RenderText);

// One second of the start jingle's first run: 55 ms tones back to back, so
// every sample is a square and every 55 ms the square restarts.
void BM_SynthOneSecond(benchmark::State& state)
{
    const host::RunResult run = replay(game().first_frame_us / 1000);
    std::vector<pc::SpeakerCall> calls;
    const std::uint64_t first_us = run.speaker_calls.front().time_us;
    for (pc::SpeakerCall call : run.speaker_calls) {
        call.time_us -= first_us;
        calls.push_back(call);
    }
    std::vector<std::int16_t> samples;
    for (auto _ : state) {
        host::SpeakerSynth synth;
        samples.clear();
        synth.render(calls, host::audio_sample_rate_hz, samples);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed(state.iterations() * host::audio_sample_rate_hz);
}
BENCHMARK(BM_SynthOneSecond)->Unit(benchmark::kMillisecond);

// Runs the long game as the headless runner does, noting the wall time of
// every frame: from one frame's keyboard poll (the frame loop's first step,
// and its only one) to the next. The waits inside a frame take no wall time.
class FrameTimer final : public pc::Host {
public:
    using Clock = std::chrono::steady_clock;

    FrameTimer() : timeline_(game_keys(), outputs_) {}

    void advance_to(std::uint64_t target_us) override { timeline_.carry_clock_to(target_us); }
    void kbhit_poll() override
    {
        const Clock::time_point now = Clock::now();
        if (polled_) {
            frame_seconds.push_back(std::chrono::duration<double>(now - last_poll_).count());
        }
        polled_ = true;
        last_poll_ = now;
        timeline_.carry_clock_to(pc::machine().now_us);
    }
    void wait_for_input() override { advance_to(std::max(timeline_.next_event_us(), pc::machine().now_us)); }
    void standard_output(std::string_view) override {}

    std::vector<double> frame_seconds;

private:
    host::RunOptions no_outputs_;
    host::RunOutputs outputs_{no_outputs_};
    host::Timeline timeline_;
    bool polled_ = false;
    Clock::time_point last_poll_;
};

std::vector<double> time_frames()
{
    FrameTimer timer;
    pc::machine().power_on(timer, bench::game_clock_s);
    game::run_program();
    return std::move(timer.frame_seconds);
}

// Each iteration is one frame of the game, in the order they come; the game
// is replayed as often as the iterations need.
void BM_GameFrame(benchmark::State& state)
{
    std::vector<double> frames;
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == frames.size()) {
            frames = time_frames();
            next = 0;
        }
        state.SetIterationTime(frames[next++]);
    }
    state.counters["frames_per_game"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_GameFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Power-on, the story, its key, the fades, the mode switch, the play screen,
// the jingle and the first frame's work: cut at that frame's delay.
void BM_PowerOnToFirstFrame(benchmark::State& state)
{
    const std::uint64_t until_ms = game().first_frame_us / 1000 + 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(replay(until_ms).end_us);
    }
}
BENCHMARK(BM_PowerOnToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_HeadlessGame(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(replay(3'600'000).end_us);
    }
    // Virtual seconds of play per wall second: times real time.
    state.counters["times_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(game().end_us) / 1e6,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessGame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
