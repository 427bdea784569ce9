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

// SDL's game controllers; without them the game plays from the keyboard
// alone. Controllers present at the start come as device-added events.
class SdlControllers {
public:
    SdlControllers() : started_(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {}
    ~SdlControllers()
    {
        if (started_) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    }
    SdlControllers(const SdlControllers&) = delete;
    SdlControllers& operator=(const SdlControllers&) = delete;

private:
    bool started_;
};

}  // namespace

WindowResult run_window(const WindowOptions& options, Program program)
{
    const SdlVideo video;
    const SdlControllers controllers;
    Display display(
        {options.settings.scale, options.settings.fullscreen, options.square_pixels, options.integer_scaling});
    AudioOut audio(options.settings.volume, options.settings.mute);
    RunOutputs outputs(options.run, WhenBehind::drop);  // the game is never slowed by its video
    InputLog log(options.run.record_path, options.run.clock_s);
    WindowHost host(options, outputs, log, display, audio);
    LoggedHost logged(host, log);
    pc::Machine& machine = pc::machine();
    machine.power_on(logged, options.run.clock_s);
    WindowResult result;
    bool main_returned = false;
    try {
        result.exit_status = program();
        host.program_returned(result.exit_status);
        log.exited(result.exit_status);
        main_returned = true;
    } catch (const pc::ProgramStopped& stopped) {
        audio.silence();
        result.exit_status = stopped.exit_status;
        result.message = stopped.message;
        log.stopped(stopped);
    }
    machine.detach_host();
    outputs.finish();
    if (main_returned) {
        host.show_final_screen();
    }
    return result;
}

}  // namespace host
