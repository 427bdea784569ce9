#include "host/window/window.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

#include "host/headless/run_outputs.h"
#include "host/window/audio_out.h"
#include "host/window/display.h"
#include "host/window/window_host.h"
#include "platform/machine.h"

namespace host {

namespace {

// SDL's video, on a real display. SDL falls back to drivers that draw
// nowhere (offscreen, dummy) when it finds no display; those count only
// when asked for by name in SDL_VIDEODRIVER.
class SdlVideo {
public:
    SdlVideo()
    {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            throw window_unavailable(SDL_GetError());
        }
        const std::string_view driver = SDL_GetCurrentVideoDriver();
        const char* requested = std::getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy") && (requested == nullptr || driver != requested)) {
            SDL_Quit();
            throw window_unavailable("no display found");
        }
    }
    ~SdlVideo() { SDL_Quit(); }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
};

}  // namespace

WindowResult run_window(const WindowOptions& options, Program program)
{
    const SdlVideo video;
    Display display(options.scale);
    AudioOut audio;
    RunOutputs outputs(options.run);
    WindowHost host(options.run, outputs, display, audio);
    pc::machine().power_on(host, options.run.clock_s);
    WindowResult result;
    bool main_returned = false;
    try {
        result.exit_status = program();
        main_returned = true;
    } catch (const pc::ProgramStopped& stopped) {
        audio.silence();
        result.exit_status = stopped.exit_status;
        result.message = stopped.message;
    }
    outputs.finish();
    if (main_returned) {
        host.show_final_screen();
    }
    return result;
}

}  // namespace host
