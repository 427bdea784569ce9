// A game is a run of steps, each a few key events from the present moment
// on: arrows held, volleys of shots, bursts of keys at one instant that
// overflow the 15-entry key buffer, speed keys that drive the frame delay to
// 0 or towards 2560 ms, "t" and "q" at odd moments (on the story screen,
// during the fades and tones, during the interlude), stray keys, releases of
// keys never pressed. The script's text varies as the format allows: case,
// blanks, comments, CR LF.
#include "tools/soak/random_game.h"

#include <algorithm>
#include <array>
#include <random>
#include <string_view>

namespace soak {

namespace {

class Draw {
public:
    explicit Draw(std::uint64_t seed) : engine_(seed) {}

    // A whole number from low to high inclusive.
    std::uint64_t between(std::uint64_t low, std::uint64_t high) { return low + engine_() % (high - low + 1); }
    bool chance(int percent) { return between(1, 100) <= static_cast<std::uint64_t>(percent); }
    template <typename T, std::size_t n>
    const T& pick(const std::array<T, n>& choices)
    {
        return choices[between(0, n - 1)];
    }
    std::uint64_t raw() { return engine_(); }

private:
    std::mt19937_64 engine_;
};

constexpr std::array<std::string_view, 4> arrow_keys{"Left", "Right", "KP4", "KP6"};
constexpr std::array<std::string_view, 16> typed_keys{"Space", "Space",  "Space",   "A",     "Z",      "1",
                                                      "0",     "Minus",  "Equals",  "Enter", "Escape", "Backspace",
                                                      "Tab",   "KPPlus", "KPMinus", "B"};
constexpr std::array<std::string_view, 18> other_keys{"F1",  "F5",   "F10", "Up",     "Down",   "KP8",
                                                      "KP2", "Ctrl", "Alt", "LShift", "RShift", "Enter",
                                                      "M",   "X",    "9",   "T",      "Q",      "Tab"};

struct Event {
    std::uint64_t ms = 0;
    std::string_view action;  // down, up, tap
    std::string_view key;
};

class Script {
public:
    explicit Script(Draw& draw) : draw_(draw) {}

    void add(std::uint64_t ms, std::string_view action, std::string_view key) { events_.push_back({ms, action, key}); }
    void tap(std::uint64_t ms, std::string_view key) { add(ms, "tap", key); }
    void hold(std::uint64_t from_ms, std::uint64_t for_ms, std::string_view key)
    {
        add(from_ms, "down", key);
        add(from_ms + for_ms, "up", key);
    }

    // The events in time order (those at one instant in the order made),
    // written in the many ways the format allows.
    std::string text()
    {
        std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return a.ms < b.ms; });
        const bool crlf = draw_.chance(10);
        const std::string end_of_line = crlf ? "\r\n" : "\n";
        std::string text;
        if (draw_.chance(30)) {
            text += "# soak game" + end_of_line;
        }
        for (const Event& event : events_) {
            if (draw_.chance(2)) {
                text += draw_.chance(50) ? end_of_line : "  # a comment" + end_of_line;
            }
            text += blanks(0);
            if (draw_.chance(3)) {
                text += "00";
            }
            text += std::to_string(event.ms) + blanks(1) + varied_case(event.action) + blanks(1) +
                    varied_case(event.key) + blanks(0) + end_of_line;
        }
        if (!text.empty() && draw_.chance(10)) {
            text.resize(text.size() - end_of_line.size());  // the last line without its line feed
        }
        return text;
    }

private:
    std::string blanks(int at_least)
    {
        std::string blanks(static_cast<std::size_t>(at_least), ' ');
        if (draw_.chance(10)) {
            blanks += draw_.chance(50) ? "\t" : "   ";
        }
        return blanks;
    }

    std::string varied_case(std::string_view name)
    {
        std::string varied(name);
        const int how = static_cast<int>(draw_.between(0, 9));
        for (char& c : varied) {
            if (how == 0 && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            } else if (how == 1 && c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return varied;
    }

    Draw& draw_;
    std::vector<Event> events_;
};

// The steps of a game from the story screen on; returns nothing, fills the
// script.
void play(Draw& draw, Script& script)
{
    // The story waits for any key, the arrows and "t" and "q" included; the
    // fade that follows lasts about 840 ms.
    std::uint64_t now = draw.between(0, 3000);
    script.tap(now, draw.chance(80) ? std::string_view("Space") : draw.pick(other_keys));
    if (draw.chance(10)) {
        script.tap(now + draw.between(0, 900), draw.chance(50) ? "T" : "Q");
    }

    const std::uint64_t steps = draw.between(0, 120);
    for (std::uint64_t step = 0; step < steps; ++step) {
        const int kind = static_cast<int>(draw.between(1, 100));
        if (kind <= 25) {  // arrows held, sometimes both at once
            const std::string_view arrow = draw.pick(arrow_keys);
            const std::uint64_t held = draw.between(20, 4000);
            script.hold(now, held, arrow);
            if (draw.chance(20)) {
                script.hold(now + draw.between(0, held), draw.between(20, 2000), draw.pick(arrow_keys));
            }
            now += draw.chance(50) ? held : draw.between(0, held);
        } else if (kind <= 50) {  // a volley of shots
            for (std::uint64_t shot = draw.between(1, 8); shot > 0; --shot) {
                script.tap(now, "Space");
                now += draw.between(0, 400);
            }
        } else if (kind <= 58) {  // more keys at one instant than the buffer holds
            for (std::uint64_t key = draw.between(16, 40); key > 0; --key) {
                script.tap(now, draw.pick(typed_keys));
            }
        } else if (kind <= 66) {  // faster or slower until another key stops it
            if (draw.chance(50)) {
                if (draw.chance(30)) {
                    script.add(now, "down", "LShift");
                    script.tap(now, "Equals");
                    script.add(now, "up", "LShift");
                } else {
                    script.tap(now, draw.chance(50) ? "KPPlus" : "Equals");
                }
            } else {
                script.tap(now, draw.chance(50) ? "Minus" : "KPMinus");
            }
            now += draw.between(0, 3000);
            if (draw.chance(50)) {
                script.tap(now, "Space");
            }
        } else if (kind <= 71) {  // the end of a phase, then maybe more at an odd moment
            script.tap(now, draw.chance(80) ? "T" : "t");
            if (draw.chance(40)) {
                script.tap(now + draw.between(0, 12000), draw.chance(50) ? "T" : "Q");
            }
            now += draw.between(0, 5000);
        } else if (kind <= 73) {  // quit
            script.tap(now, "Q");
            now += draw.between(0, 2000);
        } else if (kind <= 85) {  // nothing for a while
            now += draw.between(100, 20000);
        } else {  // a stray key, a release never pressed, a key held for good
            const std::string_view key = draw.pick(other_keys);
            const int how = static_cast<int>(draw.between(0, 2));
            script.add(now, how == 0 ? "tap" : how == 1 ? "up" : "down", key);
            now += draw.between(0, 500);
        }
    }

    // Slow to the end: one "-" and nothing after it takes the frame delay
    // all the way to 2560 ms.
    if (draw.chance(2)) {
        script.tap(now, "Minus");
    }
}

// The files a run writes besides its journal.
void add_outputs(const RandomGame& game, const std::string& directory, std::vector<std::string>& arguments)
{
    arguments.insert(arguments.end(), {"--tones", directory + "/tones.txt", "--record", directory + "/journal.qvxj"});
    if (game.wav) {
        arguments.insert(arguments.end(), {"--wav", directory + "/sound.wav"});
    }
    if (game.end_dumps) {
        arguments.insert(arguments.end(),
                         {"--snapshot", "end:" + directory + "/end.png", "--snapshot",
                          std::to_string(game.snapshot_ms) + ":" + directory + "/timed.png", "--vram",
                          "end:" + directory + "/end.vram", "--textscreen", "end:" + directory + "/end.txt"});
    }
}

}  // namespace

RandomGame random_game(std::uint64_t seed)
{
    Draw draw(seed);
    RandomGame game;
    game.seed = seed;
    const int clock_kind = static_cast<int>(draw.between(1, 100));
    game.clock_s = clock_kind <= 5    ? 0
                   : clock_kind <= 10 ? static_cast<std::uint32_t>(UINT32_MAX - draw.between(0, 100))
                                      : static_cast<std::uint32_t>(draw.raw());
    if (draw.chance(15)) {
        game.until_ms = draw.between(1, 900'000);
    }
    game.wav = draw.chance(20);
    game.end_dumps = draw.chance(20);
    game.snapshot_ms = draw.between(0, 120'000);

    const int script_kind = static_cast<int>(draw.between(1, 100));
    if (script_kind <= 3) {
        return game;  // no --keys: the story waits for a key that never comes
    }
    Script script(draw);
    if (script_kind > 6) {  // 4 to 6: an empty script
        play(draw, script);
    }
    game.key_script = script.text();
    return game;
}

std::vector<std::string> run_arguments(const RandomGame& game, const std::string& directory)
{
    std::vector<std::string> arguments{"--headless", "--clock", std::to_string(game.clock_s)};
    if (game.key_script) {
        arguments.insert(arguments.end(), {"--keys", directory + "/keys.txt"});
    }
    if (game.until_ms) {
        arguments.insert(arguments.end(), {"--until", std::to_string(*game.until_ms)});
    }
    add_outputs(game, directory, arguments);
    return arguments;
}

std::vector<std::string> replay_arguments(const RandomGame& game, const std::string& directory,
                                          const std::string& journal)
{
    std::vector<std::string> arguments{"--headless", "--replay", journal};
    add_outputs(game, directory, arguments);
    return arguments;
}

}  // namespace soak
