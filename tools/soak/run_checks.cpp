/*
 * Judges one finished soak run by the files it left in its directory, its exit status and the
 * options it was given. A Checker gathers problems as text instead of stopping at the first, and
 * check_game calls its checks in a fixed order because later ones use what earlier ones learnt.
 * The exit status decides how standard error is read; that yields the instant of a cut, the stop
 * message and any snapshot that was not reached. The speaker log then gives the last tone's time,
 * against which the WAV is measured. One problem is enough to make the verdict a failure.
 */
#include "tools/soak/run_checks.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

namespace soak {

namespace {

constexpr std::uint64_t wav_rate_hz = 48'000;
constexpr std::size_t wav_header_bytes = 44;
constexpr std::size_t vram_dump_bytes = 64'000 + 768;

// A file that cannot be opened gives nothing, while an empty one gives an empty string. Binary
// mode keeps line ends and sizes as they are on disk.
std::optional<std::string> read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Goes from the highest byte down, shifting the value up by eight bits each time: the bytes 80 BB
// 00 00 (hex) become BB80, which is 48000. The cast to an unsigned byte stops values from 80 up
// being sign-extended. The caller makes sure that at + count lies within bytes, and count is at
// most 4.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

std::optional<std::uint64_t> whole_number(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "12x" stops early, a sign or a blank is not accepted, and a
    // number too large for 64 bits is an error.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// When text is before, a whole number, then after: the number.
std::optional<std::uint64_t> number_between(std::string_view text, std::string_view before, std::string_view after)
{
    // The size test matters when before and after could share characters: "abc" starts with "ab"
    // and ends with "bc", yet is too short for both, and the length computed below would wrap
    // around.
    if (!text.starts_with(before) || !text.ends_with(after) || text.size() < before.size() + after.size()) {
        return std::nullopt;
    }
    return whole_number(text.substr(before.size(), text.size() - before.size() - after.size()));
}

// "Score = [ S ], Your Damage = [ D ]" and a line feed, both multiples of 10.
bool is_report_line(std::string_view text)
{
    constexpr std::string_view middle = " ], Your Damage = [ ";
    const std::size_t at = text.find(middle);
    if (at == std::string_view::npos) {
        return false;
    }
    // For scores 120 and 30 the two halves are "Score = [ 120" and "30 ]" with its line feed. As
    // each half must match from end to end, nothing may precede or follow the report.
    const std::optional<std::uint64_t> score = number_between(text.substr(0, at), "Score = [ ", "");
    const std::optional<std::uint64_t> damage = number_between(text.substr(at + middle.size()), "", " ]\n");
    return score && damage && *score % 10 == 0 && *damage % 10 == 0;
}

// Holds the game by reference, so the game must outlive the checker. The methods are not
// independent: process comes first, then standard_error, and speaker_log before wav.
class Checker {
public:
    Checker(const RandomGame& game, const std::string& directory) : game_(game), directory_(directory) {}

    void fail(std::string problem) { verdict.problems.push_back(std::move(problem)); }

    std::string path(std::string_view name) const { return directory_ + "/" + std::string(name); }

    void process(ProcessEnd end)
    {
        // Status 0 means main returned and 3 means the run was cut; other statuses are problems. A
        // signal is reported alone, without a second problem about the status.
        if (end.signal != 0) {
            fail("ended by signal " + std::to_string(end.signal));
        } else if (end.exit_status != 0 && end.exit_status != 3) {
            fail("exit status " + std::to_string(end.exit_status));
        }
        exit_status_ = end.exit_status;
    }

    // The last line of standard error names the timed snapshot when the run
    // ended before its instant: take it out, and keep the instant it names.
    std::string without_unreached_snapshot(std::string text)
    {
        if (!game_.end_dumps) {
            return text;
        }
        const std::string line = "quadrovex: --snapshot " + std::to_string(game_.snapshot_ms) + ':' +
                                 path("timed.png") + " not written: the run ended at ";
        // The notice counts only at the start of a line, and the match below needs its number and
        // " ms" to run to the very end of the text. With a snapshot due at 5000 and a run that
        // ended at 3200, 3200 is kept and the line is cut off, so a clean return still shows an
        // empty standard error.
        const std::size_t at = text.rfind(line);
        if (at == std::string::npos || (at != 0 && text[at - 1] != '\n')) {
            return text;
        }
        if (const auto ended_ms = number_between(std::string_view(text).substr(at), line, " ms\n")) {
            snapshot_unreached_at_ms_ = ended_ms;
            text.erase(at);
        }
        return text;
    }

    void standard_error()
    {
        const std::string text = without_unreached_snapshot(read_file(path("stderr.txt")).value_or(""));
        // Looked for before the exit status is considered, so that a report is named as such and
        // not as stray text. Returning here leaves the cut instant and the stop message unset.
        for (std::string_view sanitizer : {"Sanitizer", "runtime error:", "==ERROR"}) {
            if (text.find(sanitizer) != std::string::npos) {
                fail("a sanitizer report on standard error");
                return;
            }
        }
        if (exit_status_ == 0) {
            verdict.ending = Ending::returned;
            if (!text.empty()) {
                fail("standard error after main returned: " + text);
            }
            return;
        }
        if (exit_status_ != 3) {
            return;
        }
        // The prefix is 11 characters long, and the 12th character dropped is the line feed. A
        // text that passes both tests has at least 12, so the length cannot wrap. The message is
        // kept for journal to compare.
        if (text.starts_with("quadrovex: ") && text.ends_with('\n')) {
            stop_message_ = text.substr(11, text.size() - 12);
        }
        // Only this kind of cut sets cut_at_ms_, so the stricter limits on tones and WAV length do
        // not apply to the other two. Without --until, the run is expected to stop at 3,600,000
        // ms.
        if (const auto at_ms = number_between(text, "quadrovex: the run reached --until at ", " ms\n")) {
            verdict.ending = Ending::cut_until;
            cut_at_ms_ = at_ms;
            if (*at_ms != game_.until_ms.value_or(3'600'000)) {
                fail("cut at " + std::to_string(*at_ms) + " ms, not at --until");
            }
        } else if (text == "quadrovex: the input ended while the program waited for a key\n") {
            verdict.ending = Ending::cut_input_ended;
        } else if (number_between(text,
                                  "quadrovex: the program polled the keyboard 10000 times while the clock stood at ",
                                  " ms; the run was cut\n")) {
            verdict.ending = Ending::cut_no_progress;
        } else {
            fail("a cut run without its one line on standard error: " + text);
        }
    }

    void standard_output()
    {
        const std::string text = read_file(path("stdout.txt")).value_or("");
        const bool reported = is_report_line(text);
        // A returned run must have printed the report. A cut run may have stopped before or after
        // printing it, so both nothing and the whole line pass, but not a part of it.
        if (exit_status_ == 0 && !reported) {
            fail("main returned without the report line: '" + text + "'");
        } else if (exit_status_ == 3 && !text.empty() && !reported) {
            fail("a cut run wrote something other than the report line: '" + text + "'");
        }
    }

    void speaker_log()
    {
        const std::optional<std::string> text = read_file(path("tones.txt"));
        if (!text) {
            fail("no speaker log");
            return;
        }
        std::string_view rest = *text;
        int line = 0;
        while (!rest.empty()) {
            ++line;
            const std::size_t end = rest.find('\n');
            if (end == std::string_view::npos) {
                fail("the speaker log's last line has no line feed");
                return;
            }
            const std::string_view entry = rest.substr(0, end);
            rest.remove_prefix(end + 1);
            const std::size_t blank = entry.find(' ');
            // Without a blank, the first part is the whole entry and hz stays empty, so the line
            // is refused below.
            const std::optional<std::uint64_t> time_us = whole_number(entry.substr(0, blank));
            const std::optional<std::uint64_t> hz =
                blank == std::string_view::npos ? std::nullopt : whole_number(entry.substr(blank + 1));
            if (!time_us || !hz || (*hz != 0 && *hz < 19)) {
                fail("speaker log line " + std::to_string(line) + " is not '<us> <hz>': " + std::string(entry));
                return;
            }
            // Equal times are allowed; only a step backwards is a problem.
            if (*time_us < last_tone_us_) {
                fail("speaker log line " + std::to_string(line) + " goes back in time");
                return;
            }
            // The cut instant itself is excluded: for a cut at 2500 ms, a tone at 2,499,999 us
            // passes and one at 2,500,000 us does not.
            if (cut_at_ms_ && *time_us >= *cut_at_ms_ * 1000) {
                fail("speaker log line " + std::to_string(line) + " is at or after the cut");
                return;
            }
            last_tone_us_ = *time_us;
        }
    }

    void wav()
    {
        if (!game_.wav) {
            return;
        }
        const std::optional<std::string> bytes = read_file(path("sound.wav"));
        if (!bytes || bytes->size() < wav_header_bytes) {
            fail("no whole WAV file");
            return;
        }
        const std::string_view wav = *bytes;
        const std::uint64_t data_bytes = wav.size() - wav_header_bytes;
        // The size test above makes these offsets readable. The length field at 4 leaves out the
        // first 8 bytes and the one at 40 counts samples only: one second is 96,000 data bytes in
        // a file of 96,044, so the fields read 96,036 and 96,000.
        if (wav.substr(0, 4) != "RIFF" || wav.substr(8, 8) != "WAVEfmt " || wav.substr(36, 4) != "data" ||
            little_endian(wav, 4, 4) != wav.size() - 8 || little_endian(wav, 22, 2) != 1 ||
            little_endian(wav, 24, 4) != wav_rate_hz || little_endian(wav, 34, 2) != 16 ||
            little_endian(wav, 40, 4) != data_bytes || data_bytes % 2 != 0) {
            fail("the WAV header does not describe 48000 Hz mono 16-bit and the file's own length");
            return;
        }
        const std::uint64_t samples = data_bytes / 2;
        // Multiplying before dividing keeps the fraction of a second: a last tone at 2,500,000 us
        // asks for at least 120,000 samples. With no tones the time is 0 and any length passes.
        if (samples < last_tone_us_ * wav_rate_hz / 1'000'000) {
            fail("the WAV ends before the last tone");
        }
        // A run cut by --until has an exact length: 2500 ms must give 120,000 samples, no more and
        // no fewer.
        if (cut_at_ms_ && samples != *cut_at_ms_ * wav_rate_hz / 1000) {
            fail("the WAV of a cut run does not end at the cut");
        }
    }

    void end_dumps()
    {
        if (!game_.end_dumps || (exit_status_ != 0 && exit_status_ != 3)) {
            return;
        }
        const std::optional<std::string> png = read_file(path("end.png"));
        // These eight bytes open every PNG file. The picture's contents are not examined.
        if (!png || png->substr(0, 8) != "\x89PNG\r\n\x1a\n") {
            fail("no PNG snapshot at the end");
        }
        const std::optional<std::string> timed = read_file(path("timed.png"));
        // The notice and the file must agree: exactly one of them is expected. A run that ended at
        // the snapshot's very instant counts as having reached it, so the notice is then a
        // problem.
        if (snapshot_unreached_at_ms_) {
            if (timed) {
                fail("the timed snapshot was written and named as not written");
            } else if (*snapshot_unreached_at_ms_ >= game_.snapshot_ms) {
                fail("the timed snapshot is named as not written, though the run reached its instant");
            }
        } else if (!timed || timed->substr(0, 8) != "\x89PNG\r\n\x1a\n") {
            fail("the timed snapshot is not a PNG, and not named as not written");
        }
        const std::optional<std::string> vram = read_file(path("end.vram"));
        if (!vram || vram->size() != vram_dump_bytes) {
            fail("the end dump of screen memory is not 64768 bytes");
        }
        const std::optional<std::string> text = read_file(path("end.txt"));
        if (!text || std::count(text->begin(), text->end(), '\n') != 25) {
            fail("the end text screen is not 25 lines");
        }
    }

    // Whole: its end record, exit or stop with the run's status (and the
    // stop's message as standard error gave it), then the checksum line.
    void journal()
    {
        // A missing journal reads as empty and so fails the line-feed test below.
        const std::string text = read_file(path("journal.qvxj")).value_or("");
        if (!text.ends_with('\n')) {
            fail("the journal does not end with a whole line");
            return;
        }
        // The search starts at size - 2 to step over the closing line feed and find the one before
        // the last line. The second search does the same for the line above it, and needs a
        // further line before the end record.
        const std::size_t checksum_line = text.rfind('\n', text.size() - 2);
        const std::size_t end_line =
            checksum_line == std::string::npos ? std::string::npos : text.rfind('\n', checksum_line - 1);
        if (end_line == std::string::npos) {
            fail("the journal has no end record");
            return;
        }
        const std::string_view checksum = std::string_view(text).substr(checksum_line + 1);
        const std::string_view end = std::string_view(text).substr(end_line + 1, checksum_line - end_line - 1);
        // The 15 characters are the six of the prefix, eight for the checksum and the line feed.
        if (!checksum.starts_with("crc32 ") || checksum.size() != 15) {
            fail("the journal does not close with its checksum");
        }
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // on a literal + std::string.
        std::string status = " ";
        status += std::to_string(exit_status_);
        // The blank at the front of status keeps a record ending in "10" from passing for status
        // 0. A stop record must carry the status followed by the message from standard error, so
        // it cannot match if no message was kept.
        const bool exited = end.starts_with("exit ") && end.ends_with(status);
        const bool stopped = end.starts_with("stop ") && stop_message_ && end.ends_with(status + " " + *stop_message_);
        // Status 0 needs the exit form; any other status is held to the stop form.
        if (exit_status_ == 0 ? !exited : !stopped) {
            fail("the journal's end record does not match how the run ended: " + std::string(end));
        }
    }

    void no_half_files()
    {
        // Looks only at the directory itself, not at directories inside it.
        for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
            if (entry.path().extension() == ".tmp") {
                fail("a temporary file was left: " + entry.path().filename().string());
            }
        }
    }

    std::uint64_t last_tone_us() const { return last_tone_us_; }

    GameVerdict verdict;

private:
    const RandomGame& game_;
    std::string directory_;
    // Stays -1 until process has run, which matches neither a return nor a cut.
    int exit_status_ = -1;
    std::optional<std::uint64_t> cut_at_ms_;
    std::optional<std::uint64_t> snapshot_unreached_at_ms_;
    std::optional<std::string> stop_message_;  // a cut run's line on standard error, without its prefix
    std::uint64_t last_tone_us_ = 0;
};

}  // namespace

GameVerdict check_game(const RandomGame& game, const std::string& directory, ProcessEnd end)
{
    Checker checker(game, directory);
    checker.process(end);
    checker.standard_error();
    checker.standard_output();
    checker.speaker_log();
    checker.wav();
    checker.end_dumps();
    checker.journal();
    checker.no_half_files();
    checker.verdict.last_tone_us = checker.last_tone_us();
    // Done last, since any check may add a problem: it replaces the ending that standard_error
    // recognised, while the problems keep the details.
    if (!checker.verdict.problems.empty()) {
        checker.verdict.ending = Ending::failed;
    }
    return checker.verdict;
}

}  // namespace soak
