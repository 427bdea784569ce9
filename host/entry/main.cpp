// The process's main for a program's own executable (NAME): the program
// defines host::program, this runs it, headless here or in a window in the
// program's window executable (front_end.h).
#include "host/entry/entry.h"

int main(int argc, char** argv)
{
    return host::run_entry(host::program, argc, argv);
}
