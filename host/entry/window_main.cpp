// The process's main for a program's window executable (NAME-window): the
// program's command line with the window front end, to which the program's
// own executable hands a window run.
#include "host/entry/entry.h"
#include "host/entry/front_end.h"
#include "host/window/window.h"

int main(int argc, char** argv)
{
    return host::run_entry(host::program, argc, argv, host::run_window);
}
