// One present in the window, through each renderer the window can choose:
// the play screen converted through the DAC, uploaded, scaled into a window
// of 960 x 720 and presented. Two pictures alternate, since the window skips
// a present that would show what it shows already. Needs a display (run it
// under xvfb-run); the CPU time counts every thread of the process, so a
// renderer that draws on threads of its own is charged in full.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/quadrovex.h"
#include "host/headless/headless.h"
#include "host/media/image.h"
#include "host/window/display.h"
#include "platform/machine.h"

namespace {

class SdlVideo {
public:
    SdlVideo()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
        }
    }
    ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
};

// The play screen a few seconds into a game: the story's key, then play.
host::Image play_screen()
{
    host::RunOptions options;
    options.keys = host::parse_key_script("0 tap space\n").events;
    options.until_ms = 10'000;
    host::run_headless(options, game::run_program);
    return host::render_screen(pc::machine());
}

void BM_Present(benchmark::State& state, const char* renderer)
{
    setenv("QUADROVEX_RENDERER", renderer, 1);
    const SdlVideo video;
    host::Display display(host::DisplayOptions{});  // scale 3: 960 x 720
    const host::Image first = play_screen();
    host::Image second = first;
    second.rgb[0] ^= 0xFF;
    bool which = false;
    for (auto _ : state) {
        display.show(which ? first : second);
        which = !which;
    }
}
BENCHMARK_CAPTURE(BM_Present, software, "software")->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, accelerated, "accelerated")->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
