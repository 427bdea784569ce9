// A terminal that a progress bar shares with the program's own output: the
// bar redraws its line in place, and the program's text, coming between two
// draws, would land on the end of it. Text written through here ends the
// bar's line first, and the next draw starts on a line of its own.
#pragma once

#include <ostream>
#include <string_view>

namespace host {

class TerminalLine {
public:
    // shared: the program's text goes to the bar's terminal (standard
    // output and error both on it); otherwise the two never meet.
    explicit TerminalLine(std::ostream& bar_out, bool shared = true) : bar_out_(bar_out), shared_(shared) {}

    // Draws the bar's line anew; a done bar ends its line.
    void draw(std::string_view bar, bool done);
    // The program writes text to the same terminal (through out): the bar's
    // line is ended first.
    void write(std::ostream& out, std::string_view text);

private:
    std::ostream& bar_out_;
    bool shared_;
    bool bar_open_ = false;   // the bar's line has no line feed yet
    bool text_open_ = false;  // the program's last text did not end its line
};

}  // namespace host
