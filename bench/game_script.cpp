// Writes the key script of the long game (played_game.h) and prints, in
// virtual microseconds, when its first frame began and when main returned.
//
//   bench_game_script FILE
#include <fstream>
#include <iostream>
#include <string_view>

#include "bench/played_game.h"

int main(int argc, char** argv)
{
    constexpr const char* usage = "usage: bench_game_script FILE\n";
    const std::string_view file = argc == 2 ? argv[1] : "";
    if (file == "-h" || file == "--help") {
        std::cout << usage;
        return 0;
    }
    // An option is never taken for a file: a file named -NAME is given as ./-NAME.
    if (argc != 2 || file.empty() || file.starts_with('-')) {
        std::cerr << usage;
        return 2;
    }
    try {
        const bench::PlayedGame game = bench::play_game();
        std::ofstream out(argv[1]);
        out << "# A whole game played by the autopilot (--clock " << bench::game_clock_s << ").\n" << game.script;
        if (!out) {
            std::cerr << "bench_game_script: cannot write " << argv[1] << '\n';
            return 1;
        }
        std::cout << "first_frame_us " << game.first_frame_us << "\nend_us " << game.end_us << '\n';
    } catch (const std::exception& error) {
        std::cerr << "bench_game_script: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
