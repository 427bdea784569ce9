/*
 * Turns one player event at a time into key strokes for the program, without touching the machine.
 * The state comes in by value and goes back changed beside the strokes, so a caller has to store
 * it before the next event. The second function rebuilds held keys from raw bytes alone, and both
 * number keys through key_index.
 */
#include "host/run/player_keys.h"

namespace host {

namespace {

constexpr ScanCode left_shift{0x2A};
constexpr ScanCode right_shift{0x36};

std::size_t key_index(ScanCode scan)
{
    return scan.code + (scan.extended ? 128u : 0u);
}

}  // namespace

PlayerStep next_player_step(PlayerKeys keys, const PlayerEvent& event)
{
    PlayerStep step{std::move(keys), {}};
    PlayerKeys& now = step.keys;
    switch (event.kind) {
        case PlayerEvent::Kind::key:
            if (!now.program_running) {
                now.pressed_after_end = now.pressed_after_end || (event.make && !now.paused);
            } else if (now.replaying) {
                break;
            } else if (now.paused) {
                // A release counts only if the program saw the press; clearing the bit keeps a
                // second release from being queued.
                if (!event.make && now.down[key_index(event.scan)]) {
                    now.held_releases.push_back(event.scan);
                    now.down[key_index(event.scan)] = false;
                }
            } else if (event.make && event.needs_shift && !now.down[key_index(left_shift)] &&
                       !now.down[key_index(right_shift)]) {
                // The added Shift is never marked in down, because it is broken again within the
                // same step.
                step.deliver = {{left_shift, true}, {event.scan, true}, {left_shift, false}};
                now.down[key_index(event.scan)] = true;
            } else {
                step.deliver.push_back({event.scan, event.make});
                now.down[key_index(event.scan)] = event.make;
            }
            break;
        case PlayerEvent::Kind::pause:
            // Only the flag flips here; held releases wait for the resumed event.
            now.paused = !now.paused;
            break;
        case PlayerEvent::Kind::resumed:
            now.paused = false;
            for (ScanCode scan : now.held_releases) {
                step.deliver.push_back({scan, false});
            }
            now.held_releases.clear();
            break;
        case PlayerEvent::Kind::program_ended:
            now.program_running = false;
            now.paused = false;
            break;
    }
    return step;
}

std::vector<ScanCode> keys_left_down(std::span<const std::uint8_t> delivered)
{
    std::bitset<256> down;
    bool grey = false;
    for (std::uint8_t byte : delivered) {
        if (byte == 0xE0) {
            grey = true;
            continue;
        }
        const ScanCode scan{static_cast<std::uint8_t>(byte & 0x7F), grey};
        // Bit 7 marks a break: E0 48 sets index 72 + 128 = 200, and E0 C8 clears it.
        down[key_index(scan)] = byte < 0x80;
        grey = false;
    }
    std::vector<ScanCode> keys;
    for (std::size_t index = 0; index < down.size(); ++index) {
        if (down[index]) {
            keys.push_back({static_cast<std::uint8_t>(index & 0x7F), index >= 128});
        }
    }
    return keys;
}

}  // namespace host
