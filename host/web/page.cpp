/*
 * Joins the C++ program to the page script: each EM_JS stub runs a little JavaScript against the
 * program's memory, and the functions in host::page wrap those stubs in C++ types. Text and
 * buffers cross as a heap address with a length, instants as doubles in milliseconds, and "nothing
 * there" as a negative number. Data whose size only the script knows comes in steps: ask for the
 * size, make a string that long, then have the script fill it. Only the sleep and the wait for a
 * run suspend the program so that the browser can work; the other stubs return straight away. The
 * exported function at the end goes the other way, from the page into C++.
 */
#include "host/web/page.h"

#include <emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "host/media/picture_geometry.h"

// The page script's side of each call is the QuadrovexPage object of
// quadrovex-page.js.

EM_JS(double, quadrovex_wall_ms, (), { return performance.now(); });
// EM_ASYNC_JS suspends the whole C++ call stack until the promise settles, so callers see an
// ordinary blocking call while the browser handles its events.
EM_ASYNC_JS(void, quadrovex_sleep_ms, (double delay_ms), { await QuadrovexPage.sleep(delay_ms); });
EM_JS(void, quadrovex_show, (const uint8_t* rgb, int width, int height),
      { QuadrovexPage.show(HEAPU8, rgb, width, height); });
// The page keeps views of the heap rather than copies; 0 is a part that has
// not changed.
EM_JS(void, quadrovex_show_indexed, (const uint8_t* pixels, const uint8_t* colours),
      { QuadrovexPage.showIndexed(HEAPU8, pixels, colours); });
EM_JS(int, quadrovex_next_event, (), { return QuadrovexPage.nextEvent(); });
EM_JS(void, quadrovex_events_taken, (double machine_ms), { QuadrovexPage.eventsTaken(machine_ms); });
EM_ASYNC_JS(int, quadrovex_wait_for_run, (), { return await QuadrovexPage.waitForRun(); });
EM_JS(int, quadrovex_run_asked, (), { return QuadrovexPage.runAsked(); });
EM_JS(int, quadrovex_run_argument_size, (int index), { return QuadrovexPage.runArgument(index).length; });
// Writes straight into the program's memory with no bounds check of its own, so the caller must
// already own as many bytes as quadrovex_run_argument_size gave for this index.
EM_JS(void, quadrovex_copy_run_argument, (int index, char* bytes),
      { HEAPU8.set(QuadrovexPage.runArgument(index), bytes); });
EM_JS(void, quadrovex_start_run, (), { QuadrovexPage.startRun(); });
// The length makes a terminating zero unnecessary, so a string_view into a longer text can be
// passed. UTF8ToString still stops at a zero byte that comes sooner.
EM_JS(void, quadrovex_refuse_run, (const char* why, int length),
      { QuadrovexPage.refuseRun(UTF8ToString(why, length)); });
EM_JS(void, quadrovex_pause_changed, (int paused), { QuadrovexPage.pauseChanged(Boolean(paused)); });
EM_JS(void, quadrovex_went_back, (const char* note, int length),
      { QuadrovexPage.wentBack(UTF8ToString(note, length)); });
// The path is passed without a length, so it must end in a zero. The file is read whole from the
// in-memory file system at this moment, so it must be completely written before the call.
EM_JS(int, quadrovex_keep_save, (const char* path, double instant_ms),
      { return QuadrovexSaves.keep(Module.FS.readFile(UTF8ToString(path)), instant_ms); });
EM_JS(int, quadrovex_keep_course, (const char* path, double instant_ms),
      { return QuadrovexSaves.keepCourse(Module.FS.readFile(UTF8ToString(path)), instant_ms); });
EM_JS(void, quadrovex_forget_course, (), { QuadrovexSaves.forgetCourse(); });
// Gives -1 when nothing is staged, which keeps that case apart from a staged file of 0 bytes. The
// three stubs after this one use staged() unchecked and may be called only when this gave 0 or
// more.
EM_JS(int, quadrovex_staged_size, (), {
    const staged = QuadrovexSaves.staged();
    return staged ? staged.bytes.length : -1;
});
EM_JS(void, quadrovex_copy_staged, (char* bytes), { HEAPU8.set(QuadrovexSaves.staged().bytes, bytes); });
EM_JS(int, quadrovex_staged_name_size, (), { return lengthBytesUTF8(QuadrovexSaves.staged().name); });
EM_JS(void, quadrovex_copy_staged_name, (char* name, int size),
      { stringToUTF8(QuadrovexSaves.staged().name, name, size + 1); });
EM_JS(void, quadrovex_say, (const char* text, int length), { QuadrovexPage.say(UTF8ToString(text, length)); });
EM_JS(int, quadrovex_audio_rate, (), { return QuadrovexPage.audioRate(); });
EM_JS(double, quadrovex_audio_queued, (), { return QuadrovexPage.audioQueued(); });
// HEAP16 is indexed in 16-bit units, so the byte address is halved: samples at address 4096 with a
// count of 100 are elements 2048 up to, not including, 2148.
EM_JS(void, quadrovex_queue_audio, (const int16_t* samples, int count),
      { QuadrovexPage.queueAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });
EM_JS(void, quadrovex_drop_audio, (), { QuadrovexPage.dropAudio(); });
// Three bytes a pixel: a 320 by 200 picture spans 192000 bytes. The subarray is a view of the
// program's memory, not a copy.
EM_JS(void, quadrovex_publish_snapshot, (const uint8_t* rgb, int width, int height),
      { QuadrovexPage.publishSnapshot(HEAPU8.subarray(rgb, rgb + width * height * 3), width, height); });
EM_JS(void, quadrovex_append_output, (const char* text, int length),
      { QuadrovexPage.appendOutput(UTF8ToString(text, length)); });
EM_JS(void, quadrovex_publish_stats, (const char* json, int length),
      { QuadrovexPage.publishStats(UTF8ToString(json, length)); });
EM_JS(void, quadrovex_finish, (int exit_status, const char* message, int length),
      { QuadrovexPage.finish(exit_status, UTF8ToString(message, length)); });

namespace host::page {

namespace {

// An event as the page queues it: a key is its make code, 0x100 for the
// 0xE0 prefix, 0x200 for a press; Pause is 0x400, a rewind 0x800, a save
// 0x1000, a load 0x2000 and the course to keep for Continue 0x4000.
constexpr int extended_bit = 0x100;
constexpr int down_bit = 0x200;
// From here on the values stand alone and are compared whole. A key with both its flags set
// reaches at most 0x3FF, so it can't be taken for one of them.
constexpr int pause_event = 0x400;
constexpr int rewind_event = 0x800;
constexpr int save_event = 0x1000;
constexpr int load_event = 0x2000;
constexpr int keep_course_event = 0x4000;

// The arguments of the run the page asks for, count of them, byte for byte
// (a journal's text need not be UTF-8).
std::vector<std::string> run_arguments(int count)
{
    std::vector<std::string> arguments;
    for (int index = 0; index < count; ++index) {
        // The string gets its full length first, because the script fills it in place and can't
        // make it grow.
        std::string bytes(static_cast<std::size_t>(quadrovex_run_argument_size(index)), '\0');
        quadrovex_copy_run_argument(index, bytes.data());
        arguments.push_back(std::move(bytes));
    }
    return arguments;
}

}  // namespace

std::uint64_t wall_us()
{
    // The script's clock gives milliseconds with a fraction, so the product is rounded rather than
    // cut: 12.3456 ms becomes 12346 us.
    return static_cast<std::uint64_t>(std::llround(quadrovex_wall_ms() * 1000.0));
}

void sleep_until(std::uint64_t deadline_us)
{
    const std::uint64_t now_us = wall_us();
    // The comparison comes before the subtraction because the values are unsigned, and a deadline
    // already past would wrap to an enormous delay. With now at 16000 and a deadline of 20500 the
    // delay is 4.5 ms. A delay of 0 still goes through the await.
    quadrovex_sleep_ms(deadline_us > now_us ? static_cast<double>(deadline_us - now_us) / 1000.0 : 0.0);
}

void show(const Image& frame)
{
    quadrovex_show(frame.rgb.data(), frame.width, frame.height);
}

void show_indexed(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> colours)
{
    // An empty span's data() need not be null, so emptiness is turned into the null pointer that
    // the script receives as 0.
    quadrovex_show_indexed(pixels.empty() ? nullptr : pixels.data(), colours.empty() ? nullptr : colours.data());
}

std::optional<PageEvent> next_event()
{
    const int event = quadrovex_next_event();
    if (event < 0) {
        return std::nullopt;
    }
    if (event == pause_event) {
        return PageEvent{PageEvent::Kind::pause, {}, false};
    }
    if (event == rewind_event) {
        return PageEvent{PageEvent::Kind::rewind, {}, false};
    }
    if (event == save_event) {
        return PageEvent{PageEvent::Kind::save, {}, false};
    }
    if (event == load_event) {
        return PageEvent{PageEvent::Kind::load, {}, false};
    }
    if (event == keep_course_event) {
        return PageEvent{PageEvent::Kind::keep_course, {}, false};
    }
    // What is left is a key, taken apart by its bits: 0x348 is code 0x48 with the 0xE0 prefix,
    // pressed, and 0x148 is the same key released.
    return PageEvent{PageEvent::Kind::key,
                     {static_cast<std::uint8_t>(event & 0xFF), (event & extended_bit) != 0},
                     (event & down_bit) != 0};
}

void events_taken(std::uint64_t machine_us)
{
    quadrovex_events_taken(static_cast<double>(machine_us) / 1000.0);
}

std::vector<std::string> wait_for_run()
{
    return run_arguments(quadrovex_wait_for_run());
}

std::optional<std::vector<std::string>> run_asked()
{
    const int count = quadrovex_run_asked();
    // Zero is a valid answer, a run asked for without arguments, and returns an empty vector; only
    // a negative count means no run was asked for.
    if (count < 0) {
        return std::nullopt;
    }
    return run_arguments(count);
}

void start_run()
{
    quadrovex_start_run();
}

void refuse_run(std::string_view why)
{
    quadrovex_refuse_run(why.data(), static_cast<int>(why.size()));
}

void pause_changed(bool paused)
{
    quadrovex_pause_changed(paused ? 1 : 0);
}

void went_back(std::string_view paused_note)
{
    quadrovex_went_back(paused_note.data(), static_cast<int>(paused_note.size()));
}

bool keep_save(const std::string& path, std::uint64_t instant_us)
{
    return quadrovex_keep_save(path.c_str(), static_cast<double>(instant_us) / 1000.0) != 0;
}

bool keep_course(const std::string& path, std::uint64_t instant_us)
{
    return quadrovex_keep_course(path.c_str(), static_cast<double>(instant_us) / 1000.0) != 0;
}

void forget_course()
{
    quadrovex_forget_course();
}

std::optional<StagedLoad> staged_load()
{
    const int size = quadrovex_staged_size();
    // This test must come before the name is asked for, since the name's stubs read a field of the
    // staged object and would throw in the script if there were none.
    if (size < 0) {
        return std::nullopt;
    }
    StagedLoad staged{std::string(static_cast<std::size_t>(quadrovex_staged_name_size()), '\0'),
                      std::string(static_cast<std::size_t>(size), '\0')};
    // The name's terminating zero goes into the string's own.
    quadrovex_copy_staged_name(staged.name.data(), static_cast<int>(staged.name.size()));
    quadrovex_copy_staged(staged.bytes.data());
    return staged;
}

void say(std::string_view text)
{
    quadrovex_say(text.data(), static_cast<int>(text.size()));
}

int audio_rate_hz()
{
    return quadrovex_audio_rate();
}

std::uint64_t audio_queued_frames()
{
    // The count arrives as a double, and a fraction of a frame is cut off: 512.7 gives 512.
    return static_cast<std::uint64_t>(quadrovex_audio_queued());
}

void queue_audio(std::span<const std::int16_t> samples)
{
    quadrovex_queue_audio(samples.data(), static_cast<int>(samples.size()));
}

void drop_queued_audio()
{
    quadrovex_drop_audio();
}

void publish_snapshot(const Image& frame)
{
    quadrovex_publish_snapshot(frame.rgb.data(), frame.width, frame.height);
}

void append_standard_output(std::string_view text)
{
    quadrovex_append_output(text.data(), static_cast<int>(text.size()));
}

void publish_stats(std::string_view json)
{
    quadrovex_publish_stats(json.data(), static_cast<int>(json.size()));
}

void finish(int exit_status, std::string_view message)
{
    quadrovex_finish(exit_status, message.data(), static_cast<int>(message.size()));
}

}  // namespace host::page

// The page's one call into the program, for its layout: where the picture
// goes in the monitor (device pixels), as the window places it, 4:3 or in
// whole pixels. It touches nothing of the run, so the page may call it
// while the program waits. Returns x, y, width and height.
extern "C" EMSCRIPTEN_KEEPALIVE const int* quadrovex_picture_rect(int output_width, int output_height, int frame_width,
                                                                  int frame_height, int whole_pixels)
{
    // Static so that the address returned outlives the call. Each call overwrites the same four
    // numbers, so the page must read them before it calls again.
    static std::array<int, 4> place{};
    const host::PictureRect rect =
        host::picture_rect(output_width, output_height, frame_width, frame_height, false, whole_pixels != 0);
    place = {rect.x, rect.y, rect.width, rect.height};
    return place.data();
}
