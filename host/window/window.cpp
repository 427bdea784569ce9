#include "host/window/window.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "host/input/printable.h"
#include "host/run/paced_clock.h"
#include "host/window/audio_out.h"
#include "host/window/display.h"
#include "host/window/present_priority.h"
#include "host/window/sound_server_stream.h"
#include "host/window/stop_wake.h"
#include "host/window/window_wall.h"
#include "host/window/x_faults.h"

namespace host {

namespace {

// SDL's video, on a real display. SDL falls back to drivers that draw
// nowhere (offscreen, dummy) when it finds no display; those count only
// when asked for by name in SDL_VIDEODRIVER. The stop signals are the
// run's (host/run/stop_signals.h), not SDL's. With the X connection lost,
// the video is left as it is (see x_faults.h), the rest of SDL shut down.
class SdlVideo {
public:
    SdlVideo()
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
    ~SdlVideo()
    {
        if (x_connection_lost()) {
            SDL_QuitSubSystem(SDL_INIT_EVERYTHING & ~SDL_INIT_VIDEO);
        } else {
            SDL_Quit();
        }
    }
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

// Whether the session has a D-Bus bus: one named by its address, or the
// user's bus at its usual place.
bool session_bus_exists()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != 0) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    return runtime != nullptr && *runtime == '/' && ::stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 &&
           S_ISSOCK(bus.st_mode);
}

// Done before SDL starts a thread, as setenv beside another thread's getenv
// is not safe: the desktop matches the window to its entry by its class, the
// sound server names the program, and libpulse is readied for our stream.
// SDL's video asks the session bus (the screen saver, input methods); with
// none there libdbus would start one, trying dbus-launch all along PATH, so
// the bus is named as none ("disabled:", which libdbus refuses at once).
void set_up_the_process(const WindowNames& names)
{
    if (!session_bus_exists()) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
    ::setenv("SDL_VIDEO_X11_WMCLASS", names.desktop.c_str(), 0);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", names.desktop.c_str(), 0);
    SDL_SetHint(SDL_HINT_APP_NAME, names.title.c_str());
    SoundServerStream::prepare_process();
}

}  // namespace

RunResult run_window(const WindowOptions& options, const Program& program)
{
    set_up_the_process(options.names);
    const XFaultHandlers x_faults(options.names.program);
    const SdlVideo video;
    const StopSignalWake stop_wake;
    const SdlControllers controllers;
    Display display({options.names.title, options.names.program, options.settings.scale, options.settings.fullscreen,
                     options.square_pixels, options.integer_scaling, options.area_scaling});
    AudioOut audio(options.settings.volume, options.settings.mute, options.names.program);
    Run run(options.run);
    WindowWall wall(options, display, audio);
    PacedHost host(run, wall);
    raise_present_thread_priority();
    RunResult result = run_program(run, host, program);
    // Not the player's doing, unlike a close: said, though the status is a close's.
    if (const std::string lost = window_lost(); !lost.empty() && result.message.starts_with(lost)) {
        std::cerr << options.names.program << ": " << printable(result.message) << '\n';
    }
    RunStats& stats = result.stats;
    stats.front_end = "window";
    stats.present = host.present_figures();
    stats.present->vsync = display.presents_on_refresh();
    if (const std::optional<std::uint64_t> first_us = host.first_present_wall_us()) {
        stats.present->first_after_start_ms = static_cast<double>(*first_us - process_start_us()) / 1000.0;
    }
    stats.audio = audio.figures();
    write_run_stats(options.run, result);
    return result;
}

}  // namespace host
