// The page around the program, as the web host sees it: the browser's clock,
// waits that hand control back to the browser, the canvas, the keys typed
// and Pause, the runs the page asks for, the audio queue and what the page
// shows of the run. Each call goes from
// the program to the page script (quadrovex-page.js); the page never calls
// into the program while it waits, it only queues what happened meanwhile
// (but for the picture's place, which page.cpp exports and which touches
// nothing of the run).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/media/image.h"
#include "host/run/key_script.h"

namespace host::page {

// The page's clock, microseconds since the page opened.
std::uint64_t wall_us();

// Gives control back to the browser until about wall instant deadline_us
// (timers are coarse, so it may be a few milliseconds late), or only for a
// moment when the deadline has come; the page's events run meanwhile.
void sleep_until(std::uint64_t deadline_us);

// A picture for the canvas, drawn as it is.
void show(const Image& frame);
// The mode 13h screen for the canvas, which looks each pixel up in the
// colours itself: either part left empty is as it was at the last call.
// Both stay where they are (the page keeps views of them) until the next
// call.
void show_indexed(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> colours);

// What the player did on the page, in order: a key of the PC keyboard
// pressed or released, Pause (the page's Pause button or key, and the
// page hidden or shown again: the page script turns those into presses of
// Pause, so that a hidden page is paused and one shown again goes on), or
// a rewind (Backspace or the page's Rewind button), a save (F2, Save), a
// load of what the page staged (the newest save: F4, Load; a file: Load
// file; the game left unfinished: Continue), or the page hidden or closed
// (the course kept for Continue).
struct PageEvent {
    enum class Kind { key, pause, rewind, save, load, keep_course };
    Kind kind = Kind::key;
    ScanCode scan;  // of a key
    bool down = false;
};
// The next event since the last call.
std::optional<PageEvent> next_event();
// The program has taken the events so far, with the machine's clock at
// machine_us: what the page tells whoever drives it of the run's progress.
void events_taken(std::uint64_t machine_us);

// Runs: the page asks for each in turn, the first from its address's
// parameters, later Play again and Replay. Gives control back to the
// browser until the page asks for a run; returns its arguments.
std::vector<std::string> wait_for_run();
// The arguments of a run the page asks for while another goes on.
std::optional<std::vector<std::string>> run_asked();
// The run asked for starts, or cannot: the page says why, and what goes on
// goes on.
void start_run();
void refuse_run(std::string_view why);

// The program was paused, or goes on.
void pause_changed(bool paused);
// The run went back; the page shows paused_note over the picture while the
// pause that follows lasts.
void went_back(std::string_view paused_note);
// The page keeps the save written to path, the game as it stood at
// instant_us; false when the browser's storage refuses it (full, or
// refused to the page).
bool keep_save(const std::string& path, std::uint64_t instant_us);
// The page keeps the course written to path, the game as it stood at
// instant_us, for Continue on the next visit; false when the browser's
// storage refuses it.
bool keep_course(const std::string& path, std::uint64_t instant_us);
// The game has ended: nothing is left to continue.
void forget_course();
// What the page staged for a load: the name its messages give it, and its
// bytes; nothing when there is none.
struct StagedLoad {
    std::string name;
    std::string bytes;
};
std::optional<StagedLoad> staged_load();
// A line for the page's status, such as why a rewind could not be made.
void say(std::string_view text);

// 0 until the player's first key has started the page's audio.
int audio_rate_hz();
// Frames handed over and not yet played.
std::uint64_t audio_queued_frames();
void queue_audio(std::span<const std::int16_t> samples);
void drop_queued_audio();

// What the test page reads: the screen at the asked instant, the program's
// standard output, and the end of the run.
void publish_snapshot(const Image& frame);
void append_standard_output(std::string_view text);
// The run's real-time figures, as JSON (host/run/run_stats.h).
void publish_stats(std::string_view json);
void finish(int exit_status, std::string_view message);

}  // namespace host::page
