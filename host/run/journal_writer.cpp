/*
 * Writes journals line by line in the form that the strict reader takes back. The constructor
 * writes the magic, the clock and the arguments; keys() then adds deliveries, and exited() or
 * stopped() closes the file once. Every line goes through write_line, which keeps the running
 * checksum and size that the later steps depend on. write_journal drives the same writer over a
 * finished journal.
 */
#include <algorithm>
#include <stdexcept>

#include "host/run/journal.h"

namespace host {

namespace {

// The longest end record (a stop with the longest call and time, its
// message cut to fit a line) and the checksum's line after it.
constexpr std::uint64_t end_room_bytes = longest_line_bytes + 1 + std::string_view("crc32 00000000\n").size();

std::string hex_byte(std::uint8_t byte)
{
    static constexpr char digits[] = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 15]};
}

}  // namespace

// The backslash is escaped too, or an argument that holds the text \x20 itself would be read back
// as a blank. "a b" becomes a\x20b.
std::string escaped_argument(std::string_view argument)
{
    std::string text;
    for (char c : argument) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < '!' || byte > '~' || c == '\\') {
            text += "\\x" + hex_byte(byte);
        } else {
            text += c;
        }
    }
    return text;
}

// Measures the escaped text, where one byte may take four characters.
bool argument_fits_journal(std::string_view argument)
{
    return std::string_view("arg ").size() + escaped_argument(argument).size() <= longest_line_bytes;
}

JournalWriter::JournalWriter(const std::string& path, std::uint32_t clock_s, std::span<const std::string> arguments)
    : path_(path), file_(path)
{
    // All are checked before the first line is written.
    for (const std::string& argument : arguments) {
        if (!argument_fits_journal(argument)) {
            throw std::runtime_error("cannot write " + path + ": an argument of " + std::to_string(argument.size()) +
                                     " bytes is longer than a journal's line holds");
        }
    }
    write_line(std::string(journal_magic) + " " + std::to_string(journal_version));
    write_line("clock " + std::to_string(clock_s));
    for (const std::string& argument : arguments) {
        const std::string text = escaped_argument(argument);
        // An empty argument is written without the blank, since the reader refuses 'arg' followed
        // by an empty field.
        write_line(text.empty() ? "arg" : "arg " + text);
    }
}

bool JournalWriter::keys(std::uint64_t call, std::uint64_t time_us, std::span<const std::uint8_t> bytes)
{
    std::string text = "key " + std::to_string(call) + " " + std::to_string(time_us);
    for (std::uint8_t byte : bytes) {
        text += ' ';
        text += hex_byte(byte);
    }
    // The 1 is the line feed. Room for the end record and checksum stays reserved, so after a
    // false the caller can still close the journal with stopped().
    if (text.size() > longest_line_bytes || bytes_ + text.size() + 1 + end_room_bytes > largest_text_bytes) {
        return false;
    }
    write_line(text);
    return true;
}

void JournalWriter::exited(std::uint64_t calls, std::uint64_t time_us, int exit_status)
{
    write_end("exit " + std::to_string(calls) + " " + std::to_string(time_us) + " " + std::to_string(exit_status));
}

void JournalWriter::stopped(std::uint64_t call, std::uint64_t time_us, int exit_status, std::string_view message)
{
    // The mask keeps the status within the 0 to 255 that the reader takes: -1 is written as 255.
    std::string text =
        "stop " + std::to_string(call) + " " + std::to_string(time_us) + " " + std::to_string(exit_status & 0xFF) + " ";
    // The min keeps the subtraction from wrapping around should the text before the message
    // already fill the line.
    for (char c : message.substr(0, longest_line_bytes - std::min(text.size(), longest_line_bytes))) {
        text += c == '\n' ? ' ' : c;  // one record, one line
    }
    write_end(text);
}

// The end record, then the checksum of every line before the checksum's.
void JournalWriter::write_end(const std::string& record)
{
    write_line(record);
    // The checksum text is made before write_line adds this line to crc_, so it covers the lines
    // up to the end record. The commit must come last, as it puts the file in its place.
    write_line("crc32 " + checksum_text(crc_));
    file_.commit();
}

// Each line reaches the file before the program goes on.
void JournalWriter::write_line(const std::string& text)
{
    const std::string line = text + '\n';
    crc_ = crc32(line, crc_);
    file_.write(line);
    bytes_ += line.size();
}

void write_journal(const std::string& path, const Journal& journal)
{
    JournalWriter writer(path, journal.clock_s, journal.arguments);
    for (const JournalKeys& keys : journal.keys) {
        // A throw here leaves before the end record, so the file is not committed.
        if (!writer.keys(keys.call, keys.time_us, journal.bytes_of(keys))) {
            throw std::runtime_error("cannot write " + path + ": the course is longer than a journal holds");
        }
    }
    if (journal.end.stopped) {
        writer.stopped(journal.end.call, journal.end.time_us, journal.end.exit_status, journal.end.message);
    } else {
        writer.exited(journal.end.call, journal.end.time_us, journal.end.exit_status);
    }
}

}  // namespace host
