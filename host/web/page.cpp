#include "host/web/page.h"

#include <emscripten.h>

#include <cmath>
#include <cstdint>

// The page script's side of each call is the QuadrovexPage object of
// quadrovex-page.js.

EM_JS(double, quadrovex_wall_ms, (), { return performance.now(); });
EM_ASYNC_JS(void, quadrovex_sleep_ms, (double delay_ms), { await QuadrovexPage.sleep(delay_ms); });
EM_JS(void, quadrovex_show, (const uint8_t* rgb, int width, int height),
      { QuadrovexPage.show(HEAPU8.subarray(rgb, rgb + width * height * 3), width, height); });
EM_JS(int, quadrovex_next_key, (), { return QuadrovexPage.nextKey(); });
EM_JS(int, quadrovex_audio_rate, (), { return QuadrovexPage.audioRate(); });
EM_JS(double, quadrovex_audio_queued, (), { return QuadrovexPage.audioQueued(); });
EM_JS(void, quadrovex_queue_audio, (const int16_t* samples, int count),
      { QuadrovexPage.queueAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });
EM_JS(void, quadrovex_drop_audio, (), { QuadrovexPage.dropAudio(); });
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

// A key as the page queues it: the make code, 0x100 for the 0xE0 prefix,
// 0x200 for a press.
constexpr int extended_bit = 0x100;
constexpr int down_bit = 0x200;

}  // namespace

std::uint64_t wall_us()
{
    return static_cast<std::uint64_t>(std::llround(quadrovex_wall_ms() * 1000.0));
}

void sleep_until(std::uint64_t deadline_us)
{
    const std::uint64_t now_us = wall_us();
    quadrovex_sleep_ms(deadline_us > now_us ? static_cast<double>(deadline_us - now_us) / 1000.0 : 0.0);
}

void show(const Image& frame)
{
    quadrovex_show(frame.rgb.data(), frame.width, frame.height);
}

std::optional<TypedKey> next_typed_key()
{
    const int key = quadrovex_next_key();
    if (key < 0) {
        return std::nullopt;
    }
    return TypedKey{{static_cast<std::uint8_t>(key & 0xFF), (key & extended_bit) != 0}, (key & down_bit) != 0};
}

int audio_rate_hz()
{
    return quadrovex_audio_rate();
}

std::uint64_t audio_queued_frames()
{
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
