// The process's main for a program on the virtual PC: the program defines
// host::program, this runs it.
#include "host/entry/entry.h"

int main(int argc, char** argv)
{
    return host::run_entry(host::program, argc, argv);
}
