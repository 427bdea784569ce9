/*
 * Two flags record which side left the cursor in mid-line, so that the other can put in a line
 * feed before it writes.
 */
#include "host/video/terminal_line.h"

namespace host {

void TerminalLine::draw(std::string_view bar, bool done)
{
    if (text_open_) {
        bar_out_ << '\n';
        text_open_ = false;
    }
    // The escape clears to the end of the line, where a longer earlier bar would leave its tail.
    bar_out_ << '\r' << bar << "\x1b[K";
    if (done) {
        bar_out_ << '\n';
    }
    bar_out_.flush();
    bar_open_ = !done;
}

void TerminalLine::write(std::ostream& out, std::string_view text)
{
    if (text.empty()) {
        return;
    }
    if (shared_ && bar_open_) {
        bar_out_ << '\n';
        bar_out_.flush();
        bar_open_ = false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    text_open_ = shared_ && text.back() != '\n';
}

}  // namespace host
