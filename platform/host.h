// The host interface: what the virtual PC needs from a front end (a window,
// the headless runner, a test) and no more. The machine never calls a
// front end's libraries; the program never sees the host.
//
// Time only moves inside the machine's waits. Each wait asks the host to
// carry the clock to a target; the host decides how long that takes on the
// wall (the window sleeps, headless returns at once) and delivers keyboard
// bytes at their instants on the way, by setting the clock forward to each
// instant and calling deliver_key_byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Thrown by a host to end the program early (a run cut short, the window
// closed). It unwinds the program; whatever the program still held on the
// DOS heap is released at the next power-on, as DOS frees the memory of a
// program that ends.
struct ProgramStopped {
    int exit_status = 0;
    std::string message;
};

class Host {
public:
    virtual ~Host() = default;

    // Carry the clock from its reading to target_us (never backwards),
    // delivering what is due on the way; on return the clock reads target_us.
    // A target equal to the reading delivers what is due now.
    virtual void advance_to(std::uint64_t target_us) = 0;

    // kbhit looks at the keyboard without waiting: deliver what is due now.
    virtual void kbhit_poll() = 0;

    // getch found the key buffer empty: move the clock to the next input and
    // deliver it. The caller looks at the buffer again and calls once more if
    // what came entered nothing.
    virtual void wait_for_input() = 0;

    // Bytes the program wrote to its standard output stream.
    virtual void standard_output(std::string_view text) = 0;
};

}  // namespace pc
