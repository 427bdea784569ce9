// Writes the key script of the long game (played_game.h) and prints, in
// virtual microseconds, when its first frame began and when main returned.
//
//   bench_game_script FILE
#include <fstream>
#include <iostream>

#include "bench/played_game.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: bench_game_script FILE\n";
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
