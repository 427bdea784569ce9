/*
 * Takes a run's screen dumps and video frames at their instants, and writes its sound files at the
 * end. The constructor sorts the requests into timed ones and ones for the end; next_dump_us tells
 * the next instant at which something is due, and take_due handles what is due by a given instant.
 * Everything is read from the one pc::machine() as it stands at the call, so the clock has to stop
 * at each due instant. finish comes last.
 */
#include "host/headless/run_outputs.h"

#include <algorithm>
#include <iostream>

#include "host/media/file_output.h"
#include "host/media/image.h"
#include "host/media/speaker_synth.h"
#include "host/video/video_encoder.h"
#include "platform/machine.h"

namespace host {

namespace {

void write_text(const std::string& path, const std::string& text)
{
    write_file_atomically(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// One line a speaker call: its time in microseconds, a space and its hz.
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

// The screen memory, then the DAC: red, green, blue of entry 0 first.
std::vector<std::uint8_t> screen_and_dac(const pc::Machine& machine)
{
    const auto screen = machine.memory.bytes.begin() + pc::video_window.linear();
    std::vector<std::uint8_t> bytes(screen, screen + pc::screen_bytes);
    for (const pc::DacEntry& entry : machine.adapter.dac) {
        // Three bytes an entry, so entry 2 starts 6 bytes after the screen memory.
        bytes.insert(bytes.end(), {entry.red, entry.green, entry.blue});
    }
    return bytes;
}

}  // namespace

RunOutputs::RunOutputs(const HeadlessOptions& options, WhenBehind video_when_behind)
    : tones_path_(options.tones_path), wav_path_(options.wav_path)
{
    if (!options.video.path.empty()) {
        video_ = std::make_unique<VideoRecorder>(std::make_unique<VideoEncoder>(options.video.path, options.video.size),
                                                 video_when_behind, std::cerr, options.video.progress);
    }
    auto add = [this](const std::vector<Dump>& dumps, Kind kind) {
        for (const Dump& dump : dumps) {
            if (dump.when_ms == when_end) {
                // The time is only a filler here: finish takes this list whole, without comparing
                // times.
                at_end_.push_back({never_us, kind, dump.path});
            } else {
                timed_.push_back({us_from_ms(dump.when_ms), kind, dump.path});
            }
        }
    };
    add(options.snapshots, Kind::snapshot);
    add(options.vram, Kind::vram);
    add(options.textscreens, Kind::textscreen);
    // Stable, so dumps of one instant keep the order they were added in: snapshots, then vram,
    // then text screens.
    std::stable_sort(timed_.begin(), timed_.end(),
                     [](const Request& a, const Request& b) { return a.when_us < b.when_us; });
}

std::uint64_t RunOutputs::next_dump_us() const
{
    const std::uint64_t dump_us = next_timed_ < timed_.size() ? timed_[next_timed_].when_us : never_us;
    return video_ ? std::min(dump_us, video_->next_frame_us()) : dump_us;
}

// Requests up to and including the instant are taken, each once, as next_timed_ only moves
// forward. With dumps at 10 and 20 ms, a single call for 20 ms would give both the same picture,
// that of the machine at the call.
void RunOutputs::take_due(std::uint64_t instant_us)
{
    const pc::Machine& machine = pc::machine();
    while (next_timed_ < timed_.size() && timed_[next_timed_].when_us <= instant_us) {
        take(timed_[next_timed_++]);
    }
    while (video_ && video_->next_frame_us() <= instant_us) {
        video_->take_frame(machine);
    }
}

void RunOutputs::finish()
{
    const pc::Machine& machine = pc::machine();
    // Dumps and frames due by the final clock go before those for the end; a dump timed later than
    // that is not taken here.
    take_due(machine.now_us);
    for (const Request& request : at_end_) {
        take(request);
    }
    if (!tones_path_.empty()) {
        write_text(tones_path_, speaker_log(machine.speaker.calls));
    }
    if (!wav_path_.empty()) {
        SpeakerSynth synth;
        std::vector<std::int16_t> samples;
        // The length follows the clock at the end of the run, not the time of the last speaker
        // call.
        synth.render(machine.speaker.calls, sample_at_us(machine.now_us), samples);
        write_wav(wav_path_, samples);
    }
    if (video_) {
        video_->finish(machine);
    }
}

// Ignores when_us: the caller has already decided that the request is due.
void RunOutputs::take(const Request& request)
{
    const pc::Machine& machine = pc::machine();
    switch (request.kind) {
        case Kind::snapshot:
            write_png(request.path, render_screen(machine));
            return;
        case Kind::vram:
            write_file_atomically(request.path, screen_and_dac(machine));
            return;
        case Kind::textscreen:
            write_text(request.path, text_screen_utf8(machine));
            return;
    }
}

}  // namespace host
