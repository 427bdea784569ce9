// parse_journal on any text. An input without a checksum line gets the
// right one appended, so that the fuzzer reaches the records behind the
// checksum; an input with one is read as it is. A journal the reader takes
// keeps to its rules (calls and clock never go back, a status of 0 to 255),
// and written again by JournalWriter it reads back the same, record for
// record and line for line. A refused one names a line the text has.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "fuzz/check.h"
#include "fuzz/scratch_file.h"
#include "host/run/journal.h"

namespace {

using fuzz::check;

// Where the journal is written again.
const std::string& rewrite_path()
{
    static const fuzz::ScratchFile file;
    return file.path();
}

std::string rewritten(const host::Journal& journal)
{
    {
        host::JournalWriter writer(rewrite_path(), journal.clock_s);
        for (const host::JournalKeys& keys : journal.keys) {
            writer.keys(keys.call, keys.time_us, journal.bytes_of(keys));
        }
        const host::JournalEnd& end = journal.end;
        if (end.stopped) {
            writer.stopped(end.call, end.time_us, end.exit_status, end.message);
        } else {
            writer.exited(end.call, end.time_us, end.exit_status);
        }
    }
    std::ifstream file(rewrite_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool same_records(const host::Journal& a, const host::Journal& b)
{
    const auto same_keys = [&a, &b](const host::JournalKeys& x, const host::JournalKeys& y) {
        return x.call == y.call && x.time_us == y.time_us && std::ranges::equal(a.bytes_of(x), b.bytes_of(y)) &&
               x.line == y.line;
    };
    return a.clock_s == b.clock_s && a.keys.size() == b.keys.size() &&
           std::equal(a.keys.begin(), a.keys.end(), b.keys.begin(), same_keys) && a.end.stopped == b.end.stopped &&
           a.end.call == b.end.call && a.end.time_us == b.end.time_us && a.end.exit_status == b.end.exit_status &&
           a.end.message == b.end.message && a.end.line == b.end.line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find("crc32 ") == std::string::npos) {
        char checksum[9];
        std::snprintf(checksum, sizeof checksum, "%08x", static_cast<unsigned>(host::crc32(text)));
        text += std::string("crc32 ") + checksum + "\n";
    }
    const std::variant<host::Journal, host::JournalError> parsed = host::parse_journal(text);

    if (const auto* error = std::get_if<host::JournalError>(&parsed)) {
        const auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        check(!error->reason.empty(), "a refusal says why");
        check(error->line <= lines, "a refusal names a line the text has, or none");
        return 0;
    }

    const host::Journal& journal = std::get<host::Journal>(parsed);
    std::uint64_t call = 1;
    std::uint64_t time_us = 0;
    for (const host::JournalKeys& keys : journal.keys) {
        check(keys.call >= call && keys.time_us >= time_us, "key records never go back");
        check(keys.byte_count > 0, "a key record delivers bytes");
        call = keys.call;
        time_us = keys.time_us;
    }
    check(journal.end.call >= call && journal.end.time_us >= time_us, "the end comes after the keys");
    check(journal.end.time_us <= host::latest_us, "no record comes after the latest time");
    check(journal.end.exit_status >= 0 && journal.end.exit_status <= 255, "an exit status is a byte");

    const std::variant<host::Journal, host::JournalError> again = host::parse_journal(rewritten(journal));
    check(std::holds_alternative<host::Journal>(again), "a journal written again is taken");
    check(same_records(std::get<host::Journal>(again), journal), "and reads back the same records");
    return 0;
}
