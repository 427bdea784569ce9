// The replay journal: the machine's two inputs from outside, as a run took
// them, and the command line the program was started with. The calendar
// time at power-on, the program's arguments, then every keyboard delivery with the
// point of the program's course at which it came: the ordinal of the host
// call (advance_to, kbhit_poll and wait_for_input counted from 1 at power-on)
// and the virtual clock at that moment. A byte that came inside a wait comes
// at the same virtual instant inside the same wait on replay; one that came
// in a kbhit poll comes in the same poll, even when the clock stood still
// for thousands of polls. The last record says how the run ended.
//
// The format is a text file, described in docs/journal.md:
//
//   QVXJ 1
//   clock 1700000000
//   arg sunset.pcx
//   key 812 1500000 39 b9
//   exit 45210 9730000 0
//   crc32 5d2e0f1a
//
// The reader is strict: anything it does not expect, a journal cut short or
// changed after it was written, is refused with the line where it found it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/input/text_lines.h"
#include "host/media/file_output.h"

namespace host {

inline constexpr std::string_view journal_magic = "QVXJ";
inline constexpr int journal_version = 1;

// Bytes delivered in one piece (a key's make or break, with its prefix).
// A journal may hold millions: the bytes are kept together in the
// journal's key_bytes, each record naming its stretch of them.
struct JournalKeys {
    std::uint64_t call = 0;     // the host call during which they came, 1 for the first
    std::uint64_t time_us = 0;  // the virtual clock when they came
    std::uint64_t line = 0;     // where the record stands in its file
    std::uint32_t first_byte = 0;
    std::uint32_t byte_count = 0;
};

// How the run ended: main returned (`exit`), or the front end stopped the
// program inside a host call (`stop`: window closed, --until, ...).
struct JournalEnd {
    bool stopped = false;
    std::uint64_t call = 0;     // exit: the number of host calls made; stop: the call it happened in
    std::uint64_t time_us = 0;  // the virtual clock at the end
    int exit_status = 0;
    std::string message;  // stop: why, as the front end said it
    std::uint64_t line = 0;
};

struct Journal {
    std::uint32_t clock_s = 0;           // calendar time at power-on
    std::vector<std::string> arguments;  // the program's command line after its name
    std::vector<JournalKeys> keys;
    std::vector<std::uint8_t> key_bytes;  // every key record's bytes, in order
    JournalEnd end;

    std::span<const std::uint8_t> bytes_of(const JournalKeys& record) const
    {
        return std::span(key_bytes).subspan(record.first_byte, record.byte_count);
    }
};

struct JournalError {
    std::uint64_t line = 0;  // 0: the file as a whole
    std::string reason;
};

// A journal past the limits of host/input/limits.h (a line, the file, a
// time after latest_us) is refused like a damaged one. Reading from a
// file, a read that fails throws TextUnreadable.
std::variant<Journal, JournalError> parse_journal(TextLines& lines);
std::variant<Journal, JournalError> parse_journal(std::string_view text);

// A program argument as its `arg` record holds it: every byte outside '!'
// to '~', and the backslash, as \xNN, so that any bytes fit one field of
// one line. The empty argument is the empty text.
std::string escaped_argument(std::string_view argument);
// Whether the argument's record fits a line of a journal that its reader
// takes (host/input/limits.h).
bool argument_fits_journal(std::string_view argument);

// CRC-32 (the one of zlib and PNG) of bytes, continued from crc.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);
// As the journal writes it: eight lower-case hex digits.
std::string checksum_text(std::uint32_t crc);

// Writes a journal as the run goes, through an OutputFile: every record
// reaches the temporary file beside the journal's place as it is made, and
// the end record and the checksum close it and rename it into place. So an
// older file of that name stays as it was until the journal is whole, and a
// run killed outright leaves what it recorded in the temporary file. Throws
// std::runtime_error naming the file when it cannot be written.
//
// What it writes, the reader takes: no line past the longest a reader
// reads (a stop message is cut to fit), and no more key records than leave
// room for the end record within the largest text a reader reads.
class JournalWriter {
public:
    // An argument that does not fit a line (argument_fits_journal) throws.
    JournalWriter(const std::string& path, std::uint32_t clock_s, std::span<const std::string> arguments = {});

    // Writes the record and returns true; false, writing nothing, when the
    // journal has no room for it: the run must end there.
    bool keys(std::uint64_t call, std::uint64_t time_us, std::span<const std::uint8_t> bytes);
    void exited(std::uint64_t calls, std::uint64_t time_us, int exit_status);
    void stopped(std::uint64_t call, std::uint64_t time_us, int exit_status, std::string_view message);

    const std::string& path() const { return path_; }

private:
    void write_line(const std::string& text);
    void write_end(const std::string& record);

    std::string path_;
    OutputFile file_;
    std::uint32_t crc_ = 0;
    std::uint64_t bytes_ = 0;
};

// The whole of journal at path, as a run records it (a saved game).
// Throws std::runtime_error naming the file when it cannot be written.
void write_journal(const std::string& path, const Journal& journal);

}  // namespace host
