/*
 * Plays the game by reading it off video memory: on each kbhit poll, look() turns the screen into
 * a Scene, choose_x() picks the ship's next position and whether to fire, and hold() and press()
 * turn that into key bytes. press() also writes every key to the script with its millisecond,
 * which is what makes a run replayable. State carried between polls is small: the arrows held, the
 * things seen last time, and the flags that end firing and then all input. The virtual clock moves
 * only through advance_to(), which also enforces the time limit.
 */
#include "tests/game/autopilot.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "enemies/bugs.h"
#include "host/run/key_script.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace test {

namespace {

constexpr int ship_row = 134;
constexpr int huge_colour = 65;
constexpr int weapons_colour = 140;

std::uint8_t at(int x, int y)
{
    return pc::machine().memory.bytes[pc::video_window.linear() + y * 320 + x];
}

// The lit pixels of the bonus letter's glyph, relative to its first lit row
// and column.
struct Glyph {
    std::vector<std::pair<int, int>> lit;
    // The bounds start inside out, so the first lit pixel sets all four through min and max.
    int left = 8, top = 8, right = 0, bottom = 0;
};

Glyph read_letter_b()
{
    Glyph glyph;
    const std::uint32_t font = pc::rom_font.linear() + 'B' * 8;
    for (int row = 0; row < 8; row++) {
        for (int column = 0; column < 8; column++) {
            // A glyph is eight bytes, one per row, with the leftmost pixel in the high bit; column
            // 0 therefore tests 0x80 and column 7 tests 0x01.
            if (pc::machine().memory.bytes[font + row] & (0x80 >> column)) {
                glyph.lit.emplace_back(column, row);
                glyph.left = std::min(glyph.left, column);
                glyph.top = std::min(glyph.top, row);
                glyph.right = std::max(glyph.right, column);
                glyph.bottom = std::max(glyph.bottom, row);
            }
        }
    }
    return glyph;
}

// The ROM font never changes, so one reading serves every run.
const Glyph& letter_b()
{
    static const Glyph glyph = read_letter_b();
    return glyph;
}

// Rounds down to even after clamping, so low must be even or the result could fall below it. The
// ship moves two columns at a time from an even position; it could never settle on an odd goal.
int even_clamp(int x, int low, int high)
{
    x = std::clamp(x, low, high);
    return x - (x & 1);
}

}  // namespace

void Autopilot::advance_to(std::uint64_t target_us)
{
    // A target exactly at the limit is still allowed. Past it, the exception unwinds the game with
    // status 3 instead of letting a stuck run go on.
    if (target_us > limit_ms_ * 1000) {
        throw pc::ProgramStopped{3, "the autopilot ran out of time"};
    }
    pc::machine().set_clock(target_us);
}

void Autopilot::wait_for_input()
{
    // Only the story waits for a key.
    press("down", "Enter");
    press("up", "Enter");
}

void Autopilot::press(const char* action, const char* key)
{
    const std::uint64_t now_ms = pc::machine().now_us / 1000;
    // The script holds whole milliseconds, so a key pressed between two of them would replay at
    // another instant and could change the game.
    if (pc::machine().now_us % 1000 != 0) {
        throw std::logic_error("a key script counts whole milliseconds");
    }
    const bool make = std::string_view(action) == "down";
    const std::vector<std::uint8_t> bytes = host::key_bytes(key, make).value();
    for (std::uint8_t byte : bytes) {
        pc::deliver_key_byte(byte);
    }
    script += std::to_string(now_ms) + " " + action + " " + key + "\n";
}

// Presses keys only when the wanted state differs from the held one, so an arrow held over many
// frames gives one "down" and one "up" in the script.
void Autopilot::hold(bool left, bool right)
{
    if (left != left_held_) {
        press(left ? "down" : "up", "Left");
        left_held_ = left;
    }
    if (right != right_held_) {
        press(right ? "down" : "up", "Right");
        right_held_ = right;
    }
}

// Shots and the ship are found first and marked as taken, so that the flood fill over columns 1 to
// 199 and rows 1 to 149 doesn't report them as things. Without a ship, ship_x stays -1, which
// kbhit_poll() reads as no play screen.
Autopilot::Scene Autopilot::look() const
{
    Scene scene;
    std::array<std::array<bool, 150>, 200> taken{};

    for (int x = 1; x < 200; x++) {
        for (int y = 1; y < 149; y++) {
            // A shot is a pixel of colour 14 directly above one of 15. Rows stop at 148 so that y
            // + 1 stays inside the array.
            if (at(x, y) == 14 && at(x, y + 1) == 15) {
                scene.shot_columns.push_back(x);
                scene.shot_rows.push_back(y);
                taken[x][y] = taken[x][y + 1] = true;
            }
        }
    }
    for (int x = 1; x + 1 < 200; x++) {
        if (at(x, ship_row) == 16 && at(x + 1, ship_row) == 17) {
            scene.ship_x = x - ship_front;
            for (int k = 0; k < ship_end - ship_front; k++) {
                taken[x + k][ship_row] = true;
            }
            break;
        }
    }
    for (int x = 210; x < 270 && !scene.weapons_down; x++) {
        for (int y = 75; y < 83; y++) {
            scene.weapons_down = scene.weapons_down || at(x, y) == weapons_colour;
        }
    }

    const Glyph& glyph = letter_b();
    for (int x0 = 1; x0 < 200; x0++) {
        for (int y0 = 1; y0 < 150; y0++) {
            if (taken[x0][y0] || at(x0, y0) == 0) {
                continue;
            }
            Thing thing{x0, y0, x0, y0, at(x0, y0)};
            std::vector<std::pair<int, int>> pixels;
            std::vector<std::pair<int, int>> open{{x0, y0}};
            taken[x0][y0] = true;
            // The fill joins pixels that touch by a side or a corner, whatever their colour, so
            // two things in contact count as one. Pixels are marked when pushed, not when popped,
            // so none enters the list twice.
            while (!open.empty()) {
                const auto [x, y] = open.back();
                open.pop_back();
                pixels.emplace_back(x, y);
                thing.left = std::min(thing.left, x);
                thing.right = std::max(thing.right, x);
                thing.top = std::min(thing.top, y);
                thing.bottom = std::max(thing.bottom, y);
                for (int dx = -1; dx <= 1; dx++) {
                    for (int dy = -1; dy <= 1; dy++) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        if (nx >= 1 && nx < 200 && ny >= 1 && ny < 150 && !taken[nx][ny] && at(nx, ny) != 0) {
                            taken[nx][ny] = true;
                            open.emplace_back(nx, ny);
                        }
                    }
                }
            }
            // With equal pixel counts and equal box sizes, finding each lit glyph pixel in the
            // thing proves the shapes identical; the count rules out extra pixels.
            if (pixels.size() == glyph.lit.size() && thing.right - thing.left == glyph.right - glyph.left &&
                thing.bottom - thing.top == glyph.bottom - glyph.top) {
                thing.letter = std::all_of(glyph.lit.begin(), glyph.lit.end(), [&](const auto& lit) {
                    const int x = thing.left + lit.first - glyph.left;
                    const int y = thing.top + lit.second - glyph.top;
                    return std::find(pixels.begin(), pixels.end(), std::pair{x, y}) != pixels.end();
                });
            }
            // Things above row 30 may only be drifting sideways, so they count as falling only if
            // last_things_ has the same columns two rows higher: top 12 now needs top 10 before.
            thing.falling =
                thing.top >= 30 || std::any_of(last_things_.begin(), last_things_.end(), [&](const Thing& t) {
                    return t.left == thing.left && t.right == thing.right && t.top + 2 == thing.top;
                });
            scene.things.push_back(thing);
        }
    }
    return scene;
}

// When scoring, returns the ship's position for this frame, at most one step away. When crashing,
// returns the final goal, of which hold() uses just the direction. A box at columns 86 to 89 gives
// middle 87, minus 15 is 72, already even.
int Autopilot::choose_x(const Scene& scene, bool& fire) const
{
    fire = false;
    const int x = scene.ship_x;
    const int max_x = even_clamp(200 - ship_end, 2, 200);
    auto huge = [](const Thing& t) { return t.colour == huge_colour && t.right - t.left > 40; };
    // A shot under a thing and climbing at it gets there first.
    auto covered = [&](const Thing& t) {
        for (std::size_t i = 0; i < scene.shot_columns.size(); i++) {
            if (scene.shot_columns[i] >= t.left && scene.shot_columns[i] <= t.right && scene.shot_rows[i] > t.top) {
                return true;
            }
        }
        return false;
    };

    if (aim_ == Aim::crash) {
        const Thing* lowest = nullptr;
        for (const Thing& t : scene.things) {
            if (!t.letter && t.falling && (lowest == nullptr || t.bottom > lowest->bottom)) {
                lowest = &t;
            }
        }
        return lowest ? even_clamp((lowest->left + lowest->right) / 2 - 15, 2, max_x) : x;
    }

    // Positions where a low thing would crash into the ship.
    auto dangerous = [&](int ship_x) {
        for (const Thing& t : scene.things) {
            // Things with their bottom above row 100 are ignored, and so are those a shot is about
            // to meet, until their bottom reaches row 120.
            if (t.letter || t.bottom < 100 || (covered(t) && t.bottom < 120)) {
                continue;
            }
            const int front = ship_x + ship_front;
            const int end = ship_x + ship_end;
            // For a huge thing only the ship's front column counts, and only once its bottom
            // reaches row 125; other things endanger the whole width of the ship, with two columns
            // to spare on each side.
            if (huge(t)) {
                if (t.bottom >= 125 && front >= t.left - 2 && front <= t.right + 2) {
                    return true;
                }
            } else if (t.right >= front - 2 && t.left <= end + 2) {
                return true;
            }
        }
        return false;
    };

    int goal = x;
    bool have_goal = false;
    const bool may_fire = !stopped_firing_ && !done_;
    if (may_fire) {
        // The most urgent target that a shot can still meet in time.
        const Thing* best = nullptr;
        for (const Thing& t : scene.things) {
            // Skips letters, things still drifting unless huge, things too low to be hit in time
            // unless huge, and those already covered by a shot. Of the rest, the lowest wins.
            if (t.letter || (!t.falling && !huge(t)) || (!huge(t) && t.bottom >= 100) || covered(t)) {
                continue;
            }
            if (best == nullptr || t.bottom > best->bottom) {
                best = &t;
            }
        }
        if (best != nullptr) {
            const int middle = (best->left + best->right) / 2;
            // A huge thing can be hit anywhere, so the ship goes to the nearest column under it:
            // at x 84 with one spanning 90 to 140, the shot column 99 is already inside and the
            // goal stays 84.
            goal = huge(*best) ? even_clamp(std::clamp(x + 15, best->left + 1, best->right - 1) - 15, 2, max_x)
                               : even_clamp(middle - 15, 2, max_x);
            have_goal = true;
        }
    }
    for (const Thing& t : scene.things) {
        // A letter takes over from a shooting target only below row 60; higher up there is still
        // time to shoot first.
        if (t.letter && t.falling && (!have_goal || t.top > 60)) {
            // The catch window: from x + ship_front + 2 to x + ship_end - 4.
            const int letter_x = t.left - letter_b().left;
            // Solved for x, the catch window runs from letter_x + 4 - ship_end to letter_x - 2 -
            // ship_front; the goal is its midpoint.
            goal = even_clamp((letter_x - 2 - ship_front + letter_x + 4 - ship_end) / 2, 2, max_x);
            have_goal = true;
        }
    }
    if (!have_goal) {
        goal = 84;
    }

    // Of the three places the ship can be in this frame, the safe one
    // nearest the goal.
    int next = x;
    int best_cost = 1 << 30;
    for (int step : {0, -2, 2}) {
        const int candidate = x + step;
        if (candidate < 2 || candidate > max_x) {
            continue;
        }
        // The penalty outweighs any distance on the playfield, so a dangerous place is taken only
        // when every reachable one is dangerous. Staying put is tried first and wins ties.
        const int cost = std::abs(candidate - goal) + (dangerous(candidate) ? 10'000 : 0);
        if (cost < best_cost) {
            best_cost = cost;
            next = candidate;
        }
    }

    const int allowed = scene.weapons_down ? 2 : 5;
    if (may_fire && static_cast<int>(scene.shot_columns.size()) < allowed) {
        // Aims from next, not x, because kbhit_poll() presses the arrows before the space. Any
        // uncovered target over that column will do, not just the one chosen as goal.
        const int column = next + 15;
        for (const Thing& t : scene.things) {
            if (!t.letter && (t.falling || huge(t)) && !covered(t) && column >= t.left && column <= t.right) {
                fire = true;
            }
        }
    }
    return next;
}

void Autopilot::kbhit_poll()
{
    if (done_) {
        return;
    }
    const Scene scene = look();
    // Must follow look(), which compares the new screen with the previous list to tell what is
    // falling.
    last_things_ = scene.things;
    if (scene.ship_x < 0) {
        return;  // no play screen
    }

    if (stop_at_score_ >= 0 && score >= stop_at_score_) {
        stopped_firing_ = true;
        // Until the last shot is gone the ship keeps dodging without firing. The arrows are
        // released before "T" so that no key follows it in the script.
        if (scene.shot_columns.empty()) {
            hold(false, false);
            t_pressed_ms = pc::machine().now_us / 1000;
            press("down", "T");
            press("up", "T");
            done_ = true;
            return;
        }
    }

    bool fire = false;
    const int next = choose_x(scene, fire);
    // Two comparisons: left when next is smaller, right when it is larger, and neither key when
    // they are equal.
    hold(next<scene.ship_x, next> scene.ship_x);
    if (fire) {
        press("down", "Space");
        press("up", "Space");
    }
}

}  // namespace test
