// A program of one's own, built outside the project against the installed
// kit: a screen and a palette whose every byte a test can compute, its
// command line on standard output, and the exit code its first argument
// names; or, as its first argument says, an end by "throw", by "exit" with
// the code the second names, or by "abort".
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "gfxlib/mode13h.h"
#include "host/entry/entry.h"
#include "platform/dos.h"

namespace {

int pattern_main(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        dos::cout << argv[i] << '\n';
    }
    Mode13hLib lib;
    lib.SetMode13h();
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            lib.PlotPixel(x, y, static_cast<unsigned char>(x ^ y));
        }
    }
    lib.Bar(10, 20, 99, 30, 200);  // columns 10 to 109, rows 20 to 49
    for (int i = 0; i < 256; ++i) {
        const ColorStruct colour = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 2),
                                    static_cast<unsigned char>(63 - (i & 63))};
        lib.SetPaletteColor(i, colour);
    }
    dos::getch();
    if (argc > 1 && std::strcmp(argv[1], "throw") == 0) {
        throw std::runtime_error("the pattern's own error");
    }
    if (argc > 2 && std::strcmp(argv[1], "exit") == 0) {
        std::exit(std::atoi(argv[2]));
    }
    if (argc > 1 && std::strcmp(argv[1], "abort") == 0) {
        std::abort();
    }
    return argc > 1 ? std::atoi(argv[1]) : 0;
}

}  // namespace

const host::ProgramInfo host::program = {
    .name = "pattern",
    .main = pattern_main,
    .summary = "A pattern on the virtual PC.",
};
