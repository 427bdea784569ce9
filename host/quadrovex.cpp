// quadrovex: the game, as a program of the kit. It reads no arguments.
#include "game/quadrovex.h"

#include "host/entry/entry.h"

namespace {

int quadrovex_main(int, char**)
{
    return game::run_program();
}

}  // namespace

const host::ProgramInfo host::program = {
    .name = "quadrovex",
    .main = quadrovex_main,
    .summary = "Quadrovex: the arcade shooter on its virtual PC.",
    .version = QUADROVEX_VERSION,
    .title = "Quadrovex",
    .takes_arguments = false,
};
