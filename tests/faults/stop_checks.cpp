/*
 * Compares the speaker log, WAV and journal of a stopped run with an uninterrupted headless run of
 * the same script. The length of the stopped WAV gives the instant of the stop, and the log and
 * samples must then be prefixes of the reference reaching that far, within small tolerances. The
 * reference is computed on first use and shared by later checks in the same test process. Failures
 * are recorded with EXPECT macros, since gtest's ASSERT macros cannot be used in functions that
 * return a value; the checks therefore go on after a mismatch, except when the WAV is unreadable.
 */
#include "tests/faults/stop_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "tests/faults/process.h"

namespace faults {

namespace {

constexpr int wav_rate_hz = 48000;

struct SpeakerCall {
    std::uint64_t time_us = 0;
    std::uint64_t hz = 0;
    bool operator==(const SpeakerCall&) const = default;
};

// Parses lines of a time and a frequency parted by a blank: "1140000 440" becomes {1140000, 440}.
// Text that is no number makes std::stoull throw, which fails the test.
std::vector<SpeakerCall> speaker_log(const std::string& text)
{
    std::vector<SpeakerCall> calls;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        const std::size_t blank = line.find(' ');
        calls.push_back({std::stoull(line.substr(0, blank)), std::stoull(line.substr(blank + 1))});
        // A last line without a newline leaves end at npos; substr has already cut at the text's
        // end, and this ends the loop.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return calls;
}

// The samples of a 48000 Hz mono 16-bit WAV whose header matches its
// length; nullopt otherwise.
std::optional<std::vector<std::int16_t>> wav_samples(const std::string& bytes)
{
    // Reads a little-endian number from its highest byte down: 80 BB 00 00 gives 0xBB80, which is
    // 48000. The cast to an unsigned byte prevents sign extension. It checks no bounds, so the
    // caller must.
    const auto field = [&](std::size_t at, int count) {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    // The length test comes first because the fields read after it lie within the first 44 bytes.
    // Both stored sizes must agree with the real length, so a file cut short or with an unfinished
    // header is refused.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || field(4, 4) != bytes.size() - 8 ||
        field(24, 4) != wav_rate_hz || field(22, 2) != 1 || field(34, 2) != 16 || field(40, 4) != bytes.size() - 44) {
        return std::nullopt;
    }
    std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The cast restores the sign: 65535 becomes -1.
        samples[i] = static_cast<std::int16_t>(field(44 + 2 * i, 2));
    }
    return samples;
}

// What a headless run of the script writes, computed once.
struct Reference {
    std::vector<SpeakerCall> calls;
    std::vector<std::int16_t> samples;
};

const Reference& headless_reference()
{
    // A static local runs its initializer once, so a failed reference run is reported only in the
    // test that first needs it. An unreadable WAV leaves samples empty, and the length comparison
    // then fails for any stopped run with sound.
    static const Reference reference = [] {
        const test::TempDir dir;
        test::write_file(dir / "keys.txt", stop_script);
        const Finished run = faults::run(launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt",
                                                                "--tones", "tones.txt", "--wav", "sound.wav"}));
        EXPECT_EQ(run.end.exit_status, 0) << run.standard_error;
        return Reference{speaker_log(test::read_file(dir / "tones.txt")),
                         wav_samples(test::read_file(dir / "sound.wav")).value_or(std::vector<std::int16_t>{})};
    }();
    return reference;
}

}  // namespace

// The words become parts of test names, and the headless stop test puts them in upper case to
// build the message it expects, so they must remain the signals' names.
void PrintTo(Stop stop, std::ostream* out)
{
    switch (stop) {
        case Stop::sigint:
            *out << "sigint";
            return;
        case Stop::sigterm:
            *out << "sigterm";
            return;
        case Stop::sighup:
            *out << "sighup";
            return;
        case Stop::sigquit:
            *out << "sigquit";
            return;
        case Stop::window_closed:
            *out << "window_closed";
            return;
    }
}

void PrintTo(Moment moment, std::ostream* out)
{
    *out << span_of(moment).label;
}

int signal_of(Stop stop)
{
    switch (stop) {
        case Stop::sigint:
            return SIGINT;
        case Stop::sigterm:
            return SIGTERM;
        case Stop::sighup:
            return SIGHUP;
        case Stop::sigquit:
            return SIGQUIT;
        case Stop::window_closed:
            return 0;
    }
    return 0;
}

// stop_at_ms is in milliseconds, the span in microseconds: the fade's 600 is 600'000, between
// 300'000 and 1'140'000. The figures follow from stop_script and have to change with it.
MomentSpan span_of(Moment moment)
{
    switch (moment) {
        case Moment::tone:
            return {"tone", 2000, 1'140'000, 2'955'000};
        case Moment::fade:
            return {"fade", 600, 300'000, 1'140'000};
        case Moment::interlude:
            return {"interlude", 11000, 7'841'000, 14'597'000};
    }
    return {};
}

std::uint64_t expect_whole_up_to_the_stop(const std::filesystem::path& dir, Moment moment, int replay_status)
{
    const MomentSpan span = span_of(moment);
    const std::uint64_t stop_us = expect_as_headless_up_to_the_stop(dir, replay_status);
    // The span includes its start and excludes its end. The 0 returned for an unreadable WAV fails
    // here as well, as the spans all start later.
    EXPECT_GE(stop_us, span.from_us) << "the stop came too early for the " << span.label;
    EXPECT_LT(stop_us, span.to_us) << "the stop came too late for the " << span.label;
    if (moment == Moment::tone) {
        const std::vector<SpeakerCall> calls = speaker_log(test::read_file(dir / "tones.txt"));
        EXPECT_TRUE(!calls.empty() && calls.back().hz != 0) << "the stop did not fall inside a tone";
    }
    return stop_us;
}

std::uint64_t expect_as_headless_up_to_the_stop(const std::filesystem::path& dir, int replay_status)
{
    const Reference& reference = headless_reference();
    EXPECT_FALSE(reference.calls.empty());

    const std::optional<std::vector<std::int16_t>> samples = wav_samples(test::read_file(dir / "sound.wav"));
    EXPECT_TRUE(samples) << "the WAV is not whole";
    if (!samples) {
        return 0;
    }
    // Multiplying before dividing keeps the precision: 96000 samples give 2'000'000 us.
    const std::uint64_t stop_us = samples->size() * 1'000'000 / wav_rate_hz;

    const std::vector<SpeakerCall> calls = speaker_log(test::read_file(dir / "tones.txt"));
    EXPECT_LE(calls.size(), reference.calls.size());
    // The size test also keeps std::equal from reading past the end of the reference.
    EXPECT_TRUE(calls.size() <= reference.calls.size() &&
                std::equal(calls.begin(), calls.end(), reference.calls.begin()))
        << "the speaker log differs";
    // Calls in the last millisecond before the stop may be missing. For a stop at 2'000'000 us,
    // one at 1'998'999 is due and one at 1'999'000 is not. The prefix check above catches wrong or
    // surplus calls, this one a log that breaks off early.
    const auto due =
        static_cast<std::size_t>(std::count_if(reference.calls.begin(), reference.calls.end(),
                                               [&](const SpeakerCall& c) { return c.time_us + 1000 < stop_us; }));
    EXPECT_GE(calls.size(), due) << "speaker calls made before the stop are missing from the log";

    // The journal, closed at the stop, plays the same run again.
    const Finished replay =
        faults::run(launch_in(dir, {"--headless", "--replay", "journal.qvxj", "--tones", "replayed_tones.txt"}));
    // The caller chooses the status: the headless stop tests expect 3, the sound server test 0.
    // The replay logs to a file of its own, so that the original is still there to compare with.
    EXPECT_EQ(replay.end.exit_status, replay_status) << "the journal does not replay: " << replay.standard_error;
    EXPECT_EQ(test::read_file(dir / "replayed_tones.txt"), test::read_file(dir / "tones.txt"))
        << "the replay of the journal logged other tones";

    // The last 10 ms may differ: the band-limited edges after the stop
    // reach a little way back.
    const std::size_t compared = samples->size() > 480 ? samples->size() - 480 : 0;
    EXPECT_LE(samples->size(), reference.samples.size());
    EXPECT_TRUE(samples->size() <= reference.samples.size() &&
                std::equal(samples->begin(), samples->begin() + static_cast<std::ptrdiff_t>(compared),
                           reference.samples.begin()))
        << "the sound up to the stop differs from the headless run's";
    return stop_us;
}

}  // namespace faults
