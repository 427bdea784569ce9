/*
 * Collects a run's output requests and writes them from the machine's state as the virtual clock
 * advances. The constructor splits dumps into a list sorted by instant and a list for the end; the
 * code that moves the clock asks next_dump_us where to stop and then calls take_due there, and
 * finish closes the run. Dumps and the recorder read the machine at the moment of the call, so a
 * clock that skips past an instant yields a later picture. Writes go through attempt, which turns
 * a runtime error into a noted failure.
 */
#include "host/run/run_outputs.h"

#include <algorithm>
#include <stdexcept>

#include "host/media/file_output.h"
#include "host/media/image.h"
#include "host/media/speaker_synth.h"
#include "platform/machine.h"

namespace host {

namespace {

void write_text(const std::string& path, const std::string& text)
{
    write_file_atomically(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// One line per call, the time in microseconds, a space and the frequency, in the order of the
// calls. No calls give an empty text.
std::string speaker_log(const std::vector<pc::SpeakerCall>& calls)
{
    std::string text;
    for (const pc::SpeakerCall& call : calls) {
        text += std::to_string(call.time_us);
        text += ' ';
        text += std::to_string(call.hz);
        text += '\n';
    }
    return text;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new Kind lacks a name; the empty string
// after it serves only values outside the enum.
const char* RunOutputs::option_name(Kind kind)
{
    switch (kind) {
        case Kind::snapshot:
            return "--snapshot";
        case Kind::vram:
            return "--vram";
        case Kind::textscreen:
            return "--textscreen";
    }
    return "";
}

RunOutputs::RunOutputs(const RunOptions& options)
    : tones_path_(options.tones_path), wav_path_(options.wav_path), write_picture_(options.write_picture)
{
    // Thrown rather than noted, since it is the front end's setup that lacks something, not a file
    // that failed.
    if (!options.snapshots.empty() && !write_picture_) {
        throw std::invalid_argument("snapshots are asked for, and this front end writes no pictures");
    }
    // A video that cannot be made (its libraries or encoder missing, its
    // folder unwritable) is one output not written, as a picture is.
    if (options.make_recorder) {
        attempt([&] { recorder_ = options.make_recorder(); });
    }
    auto add = [this](const std::vector<Dump>& dumps, Kind kind) {
        for (const Dump& dump : dumps) {
            // End dumps stay out of the sorted list, so they neither affect next_dump_us nor count
            // as unreached.
            if (dump.when_ms == when_end) {
                at_end_.push_back({never_us, kind, dump.path});
            } else {
                timed_.push_back({us_from_ms(dump.when_ms), kind, dump.path});
            }
        }
    };
    add(options.snapshots, Kind::snapshot);
    add(options.vram, Kind::vram);
    add(options.textscreens, Kind::textscreen);
    // Stable, so dumps of the same instant are taken in the order added: snapshots, then vram,
    // then textscreens, each in the order given.
    std::stable_sort(timed_.begin(), timed_.end(),
                     [](const Request& a, const Request& b) { return a.when_us < b.when_us; });
}

std::uint64_t RunOutputs::next_dump_us() const
{
    const std::uint64_t dump_us = next_timed_ < timed_.size() ? timed_[next_timed_].when_us : never_us;
    return recorder_ ? std::min(dump_us, recorder_->next_instant_us()) : dump_us;
}

void RunOutputs::take_due(std::uint64_t instant_us)
{
    while (next_timed_ < timed_.size() && timed_[next_timed_].when_us <= instant_us) {
        // The index moves on before the dump is tried, so a failed write is noted once and not
        // tried again.
        take(timed_[next_timed_++]);
    }
    // A recording that cannot go on is noted and dropped; the run goes on.
    while (recorder_ && recorder_->next_instant_us() <= instant_us) {
        if (!attempt([&] { recorder_->take(pc::machine()); })) {
            recorder_.reset();
        }
    }
}

void RunOutputs::restart()
{
    // timed_ is never shortened as dumps are taken, so setting the index back is enough to make
    // them due again.
    next_timed_ = 0;
    failures_.clear();
}

void RunOutputs::finish()
{
    const pc::Machine& machine = pc::machine();
    // Comes first, so a dump due exactly at the end still counts as reached and the recorder has
    // taken its instants before it is finished. With the clock at 4,200,000 us, a dump at 5000 ms
    // is then reported as unreached, the run having ended at 4200 ms.
    take_due(machine.now_us);
    for (std::size_t i = next_timed_; i < timed_.size(); ++i) {
        const Request& request = timed_[i];
        unreached_.push_back(std::string(option_name(request.kind)) + ' ' + std::to_string(request.when_us / 1000) +
                             ':' + request.path + " not written: the run ended at " +
                             std::to_string(machine.now_us / 1000) + " ms");
    }
    for (const Request& request : at_end_) {
        take(request);
    }
    if (!tones_path_.empty()) {
        attempt([&] { write_text(tones_path_, speaker_log(machine.speaker.calls)); });
    }
    if (!wav_path_.empty()) {
        // The end of the run is passed along with the calls, as they alone do not tell how long
        // the last tone or silence lasted.
        attempt([&] { write_speaker_wav(wav_path_, machine.speaker.calls, sample_at_us(machine.now_us)); });
    }
    if (recorder_) {
        attempt([&] { recorder_->finish(machine); });
        recorder_.reset();
    }
}

void RunOutputs::take(const Request& request)
{
    const pc::Machine& machine = pc::machine();
    // The returns below leave the lambda, not take; the result is ignored because attempt has
    // already noted a failure.
    attempt([&] {
        switch (request.kind) {
            case Kind::snapshot:
                write_picture_(request.path, render_screen(machine));
                return;
            case Kind::vram:
                write_file_atomically(request.path, screen_and_dac(machine));
                return;
            case Kind::textscreen:
                write_text(request.path, text_screen_utf8(machine));
                return;
        }
    });
}

// The writers name the file in what they throw.
template <typename Write>
bool RunOutputs::attempt(const Write& write)
{
    // Only std::runtime_error and its descendants count as an output that failed; logic errors and
    // failed allocations go on to the caller.
    try {
        write();
        return true;
    } catch (const std::runtime_error& error) {
        failures_.emplace_back(error.what());
        return false;
    }
}

}  // namespace host
