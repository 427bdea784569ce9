// The speaker's sound pulled by the audio device: each time the device asks
// for frames (on its own thread), the samples it gets are those of the
// virtual instants the wall clock has just passed, rendered there and then.
// Nothing is queued ahead: the only buffering is the device's own buffer.
//
// The main thread publishes what it knows: the speaker calls, the instant up
// to which they are final (the program cannot call sound() inside a wait, so
// the log is final up to the end of the present wait), the wall's virtual
// instant (which fixes the wall <-> virtual mapping), pause and gain. The
// device thread takes a copy under a short lock and renders outside it.
//
// Timing. A buffer asked for at wall instant w starts at the sample of the
// wall's virtual instant at w less one device buffer (delay_frames), so that
// it ends at the wall's instant when it is one buffer long: the sound of a
// virtual instant is handed to the device at most one buffer after it is
// due, and every sample plays one buffer after its instant. The synth needs
// the log final only up to the wall; rendering never waits for the program.
// The first request, made as the device opens and before it runs, gets
// silence; the sound meets the wall at the second, and what was due before
// it is jumped over.
//
// The device's clock is not the wall's: a device a little fast asks for a
// little more than the wall's span, one a little slow for less. The
// difference (the lag: where the buffer should start less where the synth
// has got to) is followed continuously by a small proportional-integral
// controller, whose ratio near 1 (synth samples per device frame) is met a
// whole sample at a time: where the sound stands still (silence, or the
// flat of the square) one sample is read twice or passed over. The sound
// neither drifts nor clicks, adds no delay, and every sample the device
// gets is the synth's own; a device on the wall's rate gets exactly them.
// A lag beyond realign_frames (a stall of the host, a wall moved after one)
// is not glided over: the synth skips ahead, or holds in silence, to the
// wall; nor is the lag a device that underflowed leaves behind.
//
// When the program is behind the wall, the synth renders at most
// guess_frames past the final log (as if no call came; a later call then acts
// at the next sample), then silence: such a buffer counts as short, and
// the sound meets the wall again once the program has caught up.
//
// Gain (volume and mute) glides to each new value over glide_frames (5 ms),
// from wherever it is. A pause glides out over the same 5 ms, on a copy of
// the synth, and the sound stands where it was until the pause ends; it goes
// on from there, gliding in, once the main thread has published the wall's
// new mapping.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "host/media/speaker_synth.h"
#include "host/run/latency_histogram.h"
#include "platform/speaker.h"

namespace host {

inline constexpr int glide_frames = audio_sample_rate_hz / 200;  // 5 ms

struct PulledSoundStats {
    std::uint64_t buffers = 0;  // device requests served while playing
    // Requests that came after the device, running at the wall's rate, had
    // played every frame it was given: it played silence in between.
    std::uint64_t empty_buffers = 0;
    // Requests partly filled with silence: the program was behind the wall.
    std::uint64_t short_buffers = 0;
    std::uint64_t skips = 0;          // the synth jumped ahead to the wall
    std::uint64_t skipped_tones = 0;  // tones jumped over so, never handed to the device
    std::uint64_t holds = 0;          // the synth waited in silence for the wall
    std::uint64_t frames = 0;
    std::uint64_t rate_slips = 0;  // samples read twice or passed over to follow the device's rate
    double ratio = 1.0;            // synth samples read per device frame, as the controller last set it
    std::int64_t lag_frames = 0;   // at the last request
    // The lowest and highest the averaged lag has been, while it followed
    // the device: how far the sound strayed from its instant.
    double lag_average_low_frames = 0.0;
    double lag_average_high_frames = 0.0;
    LatencyHistogram latency;  // of the tones handed to the device: from the instant each is due
};

class PulledSound {
public:
    // amplitude: the square's peak at gain 1. delay_frames: the device's
    // buffer. gain: 0..1.
    PulledSound(int amplitude, int delay_frames, double gain);

    // Main thread. `calls` is the speaker's whole log so far, final up to
    // known_us; wall_virtual_us is the virtual instant the wall has reached
    // at wall_us (microseconds of the clock fill() is given).
    void publish(std::span<const pc::SpeakerCall> calls, std::uint64_t known_us, std::uint64_t wall_virtual_us,
                 std::int64_t wall_us);
    // As publish, while the program waits for a key: it can make no call
    // before the wait returns, so the log is final up to wherever the wall
    // gets, less follow_margin_us, until the next publish.
    void publish_waiting(std::span<const pc::SpeakerCall> calls, std::uint64_t wall_virtual_us, std::int64_t wall_us);
    void set_gain(double gain);
    // A pause takes effect at once; its end at the next publish.
    void set_paused(bool paused);
    // The run went back to virtual instant instant_us, calls being its log
    // up to there: the sound starts again there, a tone sounding there from
    // its start, at the next publish's mapping.
    void restart_at(std::span<const pc::SpeakerCall> calls, std::uint64_t instant_us);
    // The program has ended: the log is final for ever.
    void program_ended();
    // The program was stopped: the sound glides out and stays silent.
    void stop();
    PulledSoundStats stats() const;

    // Device thread: fills out (mono frames) for a request at wall_us.
    void fill(std::span<std::int16_t> out, std::int64_t wall_us);
    // Device thread: a new device takes over (a sound server back after it
    // went away). Its first request gets silence and the sound meets the
    // wall at the second, as at the start; the rate is learnt anew.
    void restart_device();
    // Any thread: the device found its buffer empty and played silence.
    // The sound it lacked is jumped over at the next request, to meet the
    // wall again, rather than taken for a device slower than the wall.
    void device_underflowed();

    // Longer than the host takes from reading the wall to delivering a key
    // there, so that what the device renders while following the wall ends
    // before the instant the wait returns at.
    static constexpr std::int64_t follow_margin_us = 1000;
    static constexpr std::int64_t realign_frames = 1024;
    static constexpr std::int64_t guess_frames = 256;

private:
    struct Shared {
        std::uint64_t known_us = 0;
        bool follows_wall = false;
        bool anchored = false;
        std::uint64_t anchor_virtual_us = 0;
        std::int64_t anchor_wall_us = 0;
        double gain = 1.0;
        bool paused = false;
        bool resume_pending = false;
        bool stopped = false;
        std::uint64_t underflows = 0;
        bool restart = false;  // restart_at: the device's log and synth begin anew
        std::uint64_t restart_us = 0;
    };

    std::int64_t wall_sample(std::int64_t wall_us) const;
    double read_position() const { return static_cast<double>(base_ + read_); }
    std::uint64_t final_end() const;
    bool ensure(std::size_t count);
    bool skip_to(std::uint64_t sample);  // whether it moved
    void compact();
    void steer(double lag);
    std::optional<std::int16_t> next_sample();
    std::int16_t scaled(double value);
    void glide_pause_to(double target);
    void play(std::span<std::int16_t> out, std::int64_t wall_us);
    void fade_out(std::span<std::int16_t> out);
    void count_tone_starts(std::int64_t wall_us, bool handed);
    void account_device(std::size_t frames, std::int64_t wall_us, bool playing);
    void restart_device_side(std::uint64_t instant_us);

    mutable std::mutex mutex_;
    Shared shared_;
    std::vector<pc::SpeakerCall> incoming_;  // published, not yet taken by the device thread
    std::size_t published_calls_ = 0;        // main thread's count of calls handed over
    PulledSoundStats shared_stats_;

    // The device thread's own.
    Shared now_;
    std::vector<pc::SpeakerCall> calls_;
    SpeakerSynth synth_;
    std::int64_t delay_frames_;
    std::vector<std::int16_t> pending_;  // rendered: synth samples base_ ... base_ + size
    std::uint64_t base_ = 0;
    std::size_t read_ = 0;          // the next sample to read, an index into pending_
    double slip_ = 0.0;             // synth samples owed to the device's rate, not yet slipped
    std::int64_t hold_frames_ = 0;  // silence to play before reading on
    std::int64_t request_wall_us_ = 0;
    std::size_t peek_ = 0;  // samples read ahead without moving, in a pause's glide out
    bool primed_ = false;   // the device has made its first request
    bool aligned_ = false;
    bool behind_ = false;               // the last buffer was short: what it lacked is jumped over
    std::uint64_t underflows_met_ = 0;  // of now_.underflows, those acted on
    double lag_average_ = 0.0;
    double rate_ = 1.0;  // the integral part: the device's rate against the wall's, learnt
    double ratio_ = 1.0;
    double gain_;
    double gain_target_;
    double gain_step_ = 0.0;
    int gain_glide_left_ = 0;
    double pause_gain_ = 1.0;  // 0 while paused, gliding between
    double pause_target_ = 1.0;
    double pause_step_ = 0.0;
    int pause_glide_left_ = 0;
    std::size_t next_tone_ = 0;
    double device_level_frames_ = 0.0;  // what the device holds, if it plays at the wall's rate
    std::int64_t device_seen_wall_us_ = 0;
    bool device_started_ = false;
    PulledSoundStats stats_;
};

}  // namespace host
