// Reading a journal: one record a line, fields separated by one blank,
// every line ended by a line feed. Each line is checked as it comes (its
// record, its numbers, that neither the calls nor the clock go back); the
// checksum after the end record covers every byte before it.
#include <array>
#include <limits>
#include <optional>

#include "host/input/printable.h"
#include "host/run/decimal.h"
#include "host/run/journal.h"

namespace host {

namespace {

// Thrown from any depth of the parsing below and turned into a returned JournalError by
// parse_journal, so the checks need no error results of their own.
struct Refused {
    JournalError error;
};

// Being noreturn, it lets callers go on as if their check had passed, such as reading an optional
// just after testing it.
[[noreturn]] void refuse(std::uint64_t line, std::string reason)
{
    throw Refused{{line, std::move(reason)}};
}

// Splits at single blanks into at most `most` fields, the last keeping the rest with its blanks:
// with 5, "stop 7 900 0 window closed" ends in the field "window closed". Two blanks in a row give
// an empty field, and an empty line gives one empty field, so fields[0] exists even then. The
// fields are views into the line and hold no copy.
std::vector<std::string_view> fields_of(std::string_view line, std::size_t most)
{
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < most) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) {
            break;
        }
        fields.push_back(line.substr(0, blank));
        line.remove_prefix(blank + 1);
    }
    fields.push_back(line);
    return fields;
}

// Takes exactly `digits` digits and refuses upper case, so a value has one spelling: "b9" is 11 *
// 16 + 9 = 185, while "B9" and "9" are refused. Callers ask for 2 or 8 digits, which fit the 32
// bits.
std::optional<std::uint32_t> lower_hex(std::string_view text, std::size_t digits)
{
    if (text.size() != digits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Refuses signs, blanks, an empty field and anything above largest, so a caller that passes the
// limit of a narrower type can cast the result without loss.
std::uint64_t number(std::uint64_t line, std::string_view what, std::string_view text,
                     std::uint64_t largest = std::numeric_limits<std::uint64_t>::max())
{
    const std::optional<std::uint64_t> value = plain_decimal(text, largest);
    if (!value) {
        refuse(line, std::string(what) + " " + quoted_field(text) + " is not a whole number from 0 to " +
                         std::to_string(largest));
    }
    return *value;
}

// Records come in the program's course: neither the host calls nor the
// clock go back.
class Course {
public:
    // Equal values pass: several deliveries may come in one call, and the clock may stand still
    // over many calls. The new position is stored after all three checks, for the next record to
    // be compared with.
    void place(std::uint64_t line, std::uint64_t call, std::uint64_t time_us)
    {
        if (call == 0) {
            refuse(line, "call 0: host calls count from 1");
        }
        if (call < call_) {
            refuse(line, "the calls go back: call " + std::to_string(call) + " after call " + std::to_string(call_));
        }
        if (time_us < time_us_) {
            refuse(line,
                   "the time goes back: " + std::to_string(time_us) + " us after " + std::to_string(time_us_) + " us");
        }
        call_ = call;
        time_us_ = time_us;
    }

private:
    std::uint64_t call_ = 0;
    std::uint64_t time_us_ = 0;
};

// The record, its bytes added to bytes.
JournalKeys key_record(std::uint64_t line, const std::vector<std::string_view>& fields,
                       std::vector<std::uint8_t>& bytes)
{
    if (fields.size() < 4) {
        refuse(line, "a key record is 'key CALL TIME BYTE...', with at least one byte");
    }
    // Within the largest text a reader takes, the bytes' count and place
    // fit 32 bits.
    JournalKeys keys{number(line, "call", fields[1]), number(line, "time", fields[2], latest_us), line,
                     static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(fields.size() - 3)};
    // The bytes start at field 3, after 'key', the call and the time. An empty field left by a
    // doubled or trailing blank is refused here too, as it does not have two digits.
    for (std::size_t i = 3; i < fields.size(); ++i) {
        const std::optional<std::uint32_t> byte = lower_hex(fields[i], 2);
        if (!byte) {
            refuse(line, quoted_field(fields[i]) + " is not a byte (two hex digits, 00 to ff)");
        }
        bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    return keys;
}

// The argument an `arg` record holds: its field with each \xNN made the
// byte again; the record alone is the empty argument.
std::string argument_record(std::uint64_t line, const std::vector<std::string_view>& fields)
{
    // The empty argument is the bare 'arg'. 'arg' with a blank after it splits into two fields,
    // the second empty, and is refused, so the empty argument has one form.
    if (fields.size() > 2 || (fields.size() == 2 && fields[1].empty())) {
        refuse(line, "an argument record is 'arg TEXT', the text one field with blanks written as \\x20");
    }
    std::string argument;
    const std::string_view text = fields.size() == 2 ? fields[1] : std::string_view();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '!' || c > '~') {
            refuse(line, "the argument " + quoted_field(text) + " holds a byte that is not written as \\xNN");
        }
        if (c != '\\') {
            argument += c;
            continue;
        }
        // At the end of the text, substr(i + 1, 1) is empty and not "x", so the second substr runs
        // just when i + 2 is still within bounds. An escape cut short, as in "\x2", yields fewer
        // than two digits and lower_hex refuses it.
        const std::optional<std::uint32_t> byte =
            text.substr(i + 1, 1) == "x" ? lower_hex(text.substr(i + 2, 2), 2) : std::nullopt;
        if (!byte) {
            refuse(line, "the argument " + quoted_field(text) + " has a backslash that is not \\xNN");
        }
        argument += static_cast<char>(*byte);
        // Three more characters, and the loop's own step makes four: the length of \xNN.
        i += 3;
    }
    return argument;
}

// Splits the line again with a limit of its own, so that a stop message keeps its blanks. For an
// exit the limit of 4 leaves any trailing text in the status field, where number() refuses it. A
// stop record of four fields is taken with an empty message.
JournalEnd end_record(std::uint64_t line, std::string_view record, std::string_view text)
{
    const bool stopped = record == "stop";
    const std::vector<std::string_view> fields = fields_of(text, stopped ? 5 : 4);
    if (fields.size() != 4 && !(stopped && fields.size() == 5)) {
        refuse(line, stopped ? "a stop record is 'stop CALL TIME STATUS MESSAGE'"
                             : "an exit record is 'exit CALLS TIME STATUS'");
    }
    JournalEnd end;
    end.stopped = stopped;
    end.call = number(line, stopped ? "call" : "calls", fields[1]);
    end.time_us = number(line, "time", fields[2], latest_us);
    end.exit_status = static_cast<int>(number(line, "exit status", fields[3], 255));
    if (fields.size() == 5) {
        end.message = fields[4];
    }
    end.line = line;
    return end;
}

// The first line, after its magic: the version this reader reads.
void version_line(std::string_view content, std::string_view version_text)
{
    // The limit just bounds the number; a later version below it gets the clearer message further
    // down. Text after the version, as in "1 x", makes it no plain decimal and is refused here.
    const std::optional<std::uint64_t> version = plain_decimal(version_text, 1'000'000);
    if (!version) {
        refuse(1, quoted_field(content) + " does not give a journal version");
    }
    if (*version != journal_version) {
        refuse(1, "journal version " + std::to_string(*version) + "; this quadrovex reads version " +
                      std::to_string(journal_version));
    }
}

std::uint32_t clock_record(std::uint64_t line, const std::vector<std::string_view>& fields)
{
    if (fields[0] != "clock" || fields.size() != 2) {
        refuse(line, "expected 'clock SECONDS' on the second line");
    }
    // The limit is the largest 32-bit value, so the cast loses nothing.
    return static_cast<std::uint32_t>(number(line, "clock", fields[1], std::numeric_limits<std::uint32_t>::max()));
}

// The line after the end record: the checksum of every byte before it.
void checksum_record(std::uint64_t line, const std::vector<std::string_view>& fields, std::uint32_t crc_before)
{
    if (fields[0] != "crc32" || fields.size() != 2) {
        refuse(line, "expected 'crc32 CHECKSUM' after the end record");
    }
    const std::optional<std::uint32_t> written = lower_hex(fields[1], 8);
    if (!written) {
        refuse(line, quoted_field(fields[1]) + " is not a checksum (eight hex digits)");
    }
    if (*written != crc_before) {
        refuse(line, "the checksum is " + std::string(fields[1]) + " but the lines before it give " +
                         checksum_text(crc_before) + ": the journal was changed or damaged");
    }
}

// The journal ended after lines lines: refused unless its end record and
// checksum came.
void refuse_if_cut_short(std::uint64_t lines, bool ended, bool checked)
{
    if (lines == 0) {
        refuse(1, "not a quadrovex journal: it does not begin with 'QVXJ 1'");
    }
    if (lines < 2) {
        refuse(0, "it ends after its first line, without the clock");
    }
    if (!ended) {
        refuse(0, "it ends after line " + std::to_string(lines) +
                      " without its exit or stop record: the journal was cut short");
    }
    if (!checked) {
        refuse(0, "it ends after line " + std::to_string(lines) + " without its checksum: the journal was cut short");
    }
}

// Takes the lines in a fixed order: magic and version, clock, arguments, keys, the end record, its
// checksum, then nothing more. The flags ended and checked tell how far it came. A refusal leaves
// by exception, so a partly filled journal is not returned.
Journal parse(TextLines& lines)
{
    const std::string magic = std::string(journal_magic) + " ";
    Journal journal;
    Course course;
    std::uint32_t crc = 0;  // of every line so far
    bool ended = false;
    bool checked = false;
    std::uint64_t line = 0;
    while (const std::optional<TextLine> text_line = lines.next()) {
        line = lines.line_number();
        const std::string_view content = text_line->text;
        // Tested before the missing line feed, so that some other file is reported as no journal
        // and not as a truncated one.
        if (line == 1 && !content.starts_with(magic)) {
            refuse(1, "not a quadrovex journal: it does not begin with 'QVXJ 1'");
        }
        if (!text_line->ended) {
            refuse(line, "the line is cut short (no line feed at its end): the journal is truncated");
        }
        // The checksum's own line is not covered by it, so the value from before this line is kept
        // for checksum_record. The line feed is added back because the writer's checksum counts
        // it.
        const std::uint32_t crc_before = crc;
        crc = crc32("\n", crc32(content, crc));

        if (line == 1) {
            version_line(content, content.substr(magic.size()));
            continue;
        }
        if (checked) {
            refuse(line, "text after the end of the journal");
        }
        // Split without a limit, since key records vary in length. The end record therefore gets
        // the whole content below, and not these fields.
        const std::vector<std::string_view> fields = fields_of(content, std::numeric_limits<std::size_t>::max());
        const std::string_view record = fields[0];
        if (line == 2) {
            journal.clock_s = clock_record(line, fields);
        } else if (ended) {
            checksum_record(line, fields, crc_before);
            checked = true;
        } else if (record == "arg") {
            if (!journal.keys.empty()) {
                refuse(line, "an argument record after the first key record");
            }
            journal.arguments.push_back(argument_record(line, fields));
        } else if (record == "key") {
            const JournalKeys keys = key_record(line, fields, journal.key_bytes);
            // The end record goes through the same check below, so the run cannot end before its
            // last key.
            course.place(line, keys.call, keys.time_us);
            journal.keys.push_back(keys);
        } else if (record == "exit" || record == "stop") {
            journal.end = end_record(line, record, content);
            course.place(line, journal.end.call, journal.end.time_us);
            ended = true;
        } else {
            refuse(line, "unknown record " + quoted_field(record));
        }
    }
    refuse_if_cut_short(line, ended, checked);
    return journal;
}

}  // namespace

// The table is built once, on the first call, for the reflected polynomial 0xEDB88320. The
// inversion on leaving is undone on entering the next call, so pieces chain: crc32("b",
// crc32("a")) equals crc32("ab"). No bytes return crc unchanged; "123456789" from 0 gives
// cbf43926.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    crc = ~crc;
    for (char byte : bytes) {
        crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

std::string checksum_text(std::uint32_t crc)
{
    // Eight digits and the terminating null. Leading zeros are kept, as lower_hex wants all eight
    // digits when the line is read back.
    std::array<char, 9> hex{};
    std::snprintf(hex.data(), hex.size(), "%08x", static_cast<unsigned>(crc));
    return hex.data();
}

// Both a refused record and a text past the reader's limits come back as a value. A read that
// fails is no verdict on the journal, and its exception passes through to the caller.
std::variant<Journal, JournalError> parse_journal(TextLines& lines)
{
    try {
        return parse(lines);
    } catch (const Refused& refused) {
        return refused.error;
    } catch (const TextTooLong& too_long) {
        return JournalError{too_long.line, too_long.reason};
    }
}

std::variant<Journal, JournalError> parse_journal(std::string_view text)
{
    // The journal returned holds strings and bytes of its own, so it may outlive both this object
    // and the text.
    TextLines lines(text);
    return parse_journal(lines);
}

}  // namespace host
