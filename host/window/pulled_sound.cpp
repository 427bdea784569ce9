/*
 * Turns a growing log of speaker calls into device frames, keeping the read position matched to
 * the virtual instant the wall clock implies. The main thread leaves calls and settings in shared
 * state under a mutex; a device request copies them, then renders from its own copy without the
 * lock. A restart is applied first in a request, since it replaces the log and position the rest
 * relies on. Playing measures the lag, then jumps, holds or steers, and draws samples rendered on
 * demand; pausing reads ahead without moving the position.
 */
#include "host/window/pulled_sound.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Stands for a log that is final for ever; it has to be tested for before adding to it, or the sum
// would wrap.
constexpr std::uint64_t never_us = std::numeric_limits<std::uint64_t>::max();
// Rendered ahead of need in one go, so that the synth is not called per
// frame; never past the final log.
constexpr std::uint64_t render_chunk_frames = 256;
// Rendered samples kept behind the read position before they are dropped.
constexpr std::size_t compact_after = 8192;

// The controller: the lag is averaged over about 32 requests, so that a
// device that asks in bursts does not move the ratio. The gains settle a
// device 0.1 % off within about ten seconds, without overshooting far.
constexpr double lag_smoothing = 1.0 / 32;
// An averaged lag of 100 frames adds 0.002 to the ratio at once, and 0.000004 to the learnt rate
// at each steered request.
constexpr double proportional_per_frame = 2e-5;
constexpr double integral_per_frame = 4e-8;
constexpr double widest_rate = 0.02;
// Wider than the rate's own limit, so that the proportional part can still act when the learnt
// rate stands at its bound.
constexpr double widest_ratio = 0.03;
// A slip waits for a sample equal to the next, but not for ever: a sound
// that never stands still (a tone near the Nyquist frequency) slips
// wherever it is once this many are owed.
constexpr double forced_slip_frames = 4.0;

// Rounds towards minus infinity, where plain division would round towards zero: a scaled value of
// -1,500,000 gives -2, not -1. Instants before zero arise when the wall is mapped back past the
// anchor.
std::int64_t floor_sample(std::int64_t virtual_us)
{
    const std::int64_t scaled = virtual_us * audio_sample_rate_hz;
    return scaled >= 0 ? scaled / 1'000'000 : -((-scaled + 999'999) / 1'000'000);
}

}  // namespace

PulledSound::PulledSound(int amplitude, int delay_frames, double gain)
    : synth_(amplitude), delay_frames_(delay_frames), gain_(gain), gain_target_(gain)
{
    // The shared gain equals the glide's target from the start, so the first request begins no
    // glide.
    shared_.gain = gain;
    now_.gain = gain;
    calls_.reserve(4096);
    incoming_.reserve(256);
    pending_.reserve(compact_after + 4 * render_chunk_frames);
}

void PulledSound::publish(std::span<const pc::SpeakerCall> calls, std::uint64_t known_us, std::uint64_t wall_virtual_us,
                          std::int64_t wall_us)
{
    const std::lock_guard lock(mutex_);
    // The log is passed whole each time; the count of calls already handed over picks out the new
    // tail.
    if (calls.size() > published_calls_) {
        incoming_.insert(incoming_.end(), calls.begin() + static_cast<std::ptrdiff_t>(published_calls_), calls.end());
        published_calls_ = calls.size();
    }
    // The maximum keeps a later publish from taking back what was final, including the end of the
    // program; restart_at() is what sets it back.
    shared_.known_us = std::max(shared_.known_us, known_us);
    shared_.follows_wall = false;
    shared_.anchored = true;
    shared_.anchor_virtual_us = wall_virtual_us;
    shared_.anchor_wall_us = wall_us;
    // The pause is lifted under the same lock that sets the new anchor, so the device cannot
    // resume on the mapping from before the pause.
    if (shared_.resume_pending) {
        shared_.paused = false;
        shared_.resume_pending = false;
    }
}

void PulledSound::publish_waiting(std::span<const pc::SpeakerCall> calls, std::uint64_t wall_virtual_us,
                                  std::int64_t wall_us)
{
    // A known instant of 0 leaves the earlier one standing. publish() has released the lock by the
    // time it is taken again; a request in between merely sees the log as final up to the earlier
    // instant.
    publish(calls, 0, wall_virtual_us, wall_us);
    const std::lock_guard lock(mutex_);
    shared_.follows_wall = true;
}

void PulledSound::set_gain(double gain)
{
    const std::lock_guard lock(mutex_);
    shared_.gain = std::clamp(gain, 0.0, 1.0);
}

void PulledSound::set_paused(bool paused)
{
    const std::lock_guard lock(mutex_);
    // A new pause also cancels a resume still waiting for its publish.
    if (paused) {
        shared_.paused = true;
        shared_.resume_pending = false;
    } else if (shared_.paused) {
        shared_.resume_pending = true;
    }
}

void PulledSound::restart_at(std::span<const pc::SpeakerCall> calls, std::uint64_t instant_us)
{
    const std::lock_guard lock(mutex_);
    // Replaces calls the device thread has not yet taken, as they belong to the abandoned run.
    // With the anchor gone, requests get silence until the next publish.
    incoming_.assign(calls.begin(), calls.end());
    published_calls_ = calls.size();
    shared_.known_us = instant_us;
    shared_.follows_wall = false;
    shared_.anchored = false;
    shared_.stopped = false;
    shared_.restart = true;
    shared_.restart_us = instant_us;
}

void PulledSound::restart_device_side(std::uint64_t instant_us)
{
    // Needs calls_ to hold the new log already. The empty buffer's base is put at the restart
    // sample, and clearing aligned_ makes play() meet the wall afresh.
    const std::uint64_t sample = sample_at_us(instant_us);
    synth_.restart_at(calls_, sample);
    pending_.clear();
    base_ = sample;
    read_ = 0;
    slip_ = 0.0;
    hold_frames_ = 0;
    peek_ = 0;
    aligned_ = false;
    behind_ = false;
    lag_average_ = 0.0;
    // The first call after the restart sample, so that tones at or before it are not counted as
    // new starts. The search relies on the log being in time order.
    next_tone_ = static_cast<std::size_t>(std::upper_bound(calls_.begin(), calls_.end(), sample,
                                                           [](std::uint64_t at, const pc::SpeakerCall& call) {
                                                               return at < sample_at_us(call.time_us);
                                                           }) -
                                          calls_.begin());
}

void PulledSound::program_ended()
{
    const std::lock_guard lock(mutex_);
    shared_.known_us = never_us;
}

void PulledSound::stop()
{
    const std::lock_guard lock(mutex_);
    shared_.stopped = true;
}

void PulledSound::device_underflowed()
{
    // A count rather than a flag: the device thread compares it with the number it has acted on,
    // so it need not reset anything here.
    const std::lock_guard lock(mutex_);
    ++shared_.underflows;
}

PulledSoundStats PulledSound::stats() const
{
    const std::lock_guard lock(mutex_);
    return shared_stats_;
}

void PulledSound::fill(std::span<std::int16_t> out, std::int64_t wall_us)
{
    {
        const std::lock_guard lock(mutex_);
        // The old log goes before the incoming calls are added, since those begin with the whole
        // new log. The flag is cleared in the shared state after the copy, so the copy carries it
        // for this one request.
        if (shared_.restart) {
            calls_.clear();
        }
        calls_.insert(calls_.end(), incoming_.begin(), incoming_.end());
        incoming_.clear();
        now_ = shared_;
        shared_.restart = false;
    }
    if (now_.restart) {
        restart_device_side(now_.restart_us);
    }
    // The step is taken from the present gain, so a change in the middle of a glide bends it
    // without a jump.
    if (now_.gain != gain_target_) {
        gain_target_ = now_.gain;
        gain_step_ = (gain_target_ - gain_) / glide_frames;
        gain_glide_left_ = glide_frames;
    }
    request_wall_us_ = wall_us;
    // The first request fills the device before it runs (SDL's audio thread
    // fills one buffer before it first waits for the device, which may take
    // a while to start): silence, and the device's clock from the next on.
    const bool primed = primed_;
    primed_ = true;
    const bool playing = primed && now_.anchored && !now_.paused && !now_.stopped;
    account_device(out.size(), wall_us, playing);
    if (!primed || !now_.anchored) {
        std::fill(out.begin(), out.end(), std::int16_t{0});
    } else if (now_.paused || now_.stopped) {
        fade_out(out);
    } else {
        play(out, wall_us);
    }
    const std::lock_guard lock(mutex_);
    shared_stats_ = stats_;
}

void PulledSound::restart_device()
{
    // The rendered samples and read position are kept, since they belong to virtual time and not
    // to the device; clearing aligned_ lets play() jump from there to the wall.
    primed_ = false;
    aligned_ = false;
    behind_ = false;
    underflows_met_ = now_.underflows;
    device_started_ = false;
    hold_frames_ = 0;
    lag_average_ = 0.0;
    rate_ = 1.0;
    ratio_ = 1.0;
    slip_ = 0.0;
}

std::int64_t PulledSound::wall_sample(std::int64_t wall_us) const
{
    // Signed, as the request may precede the anchor. With virtual 2,000,000 anchored at wall
    // 5,000,000, a request at 5,010,000 falls on virtual 2,010,000.
    const std::int64_t virtual_us = static_cast<std::int64_t>(now_.anchor_virtual_us) + (wall_us - now_.anchor_wall_us);
    return floor_sample(virtual_us);
}

std::uint64_t PulledSound::final_end() const
{
    if (now_.known_us == never_us) {
        return never_us;
    }
    std::uint64_t known_us = now_.known_us;
    if (now_.follows_wall) {
        const std::int64_t followed_us = static_cast<std::int64_t>(now_.anchor_virtual_us) +
                                         (request_wall_us_ - now_.anchor_wall_us) - follow_margin_us;
        // Clamped at zero before the cast, as a negative instant would become a huge unsigned one;
        // following the wall can only extend what was published.
        known_us = std::max(known_us, static_cast<std::uint64_t>(std::max<std::int64_t>(followed_us, 0)));
    }
    const std::uint64_t known_sample = sample_at_us(known_us);
    return known_sample > SpeakerSynth::lookahead_samples ? known_sample - SpeakerSynth::lookahead_samples : 0;
}

bool PulledSound::ensure(std::size_t count)
{
    // Makes count samples available from the read position, and says whether it could. With 1,001
    // needed, a final end of 5,000 renders to 1,257 and one of 1,100 to 1,100. An end of 900 still
    // reaches 1,001 by guessing; one of 700 stops at 956 and fails.
    const std::uint64_t needed = base_ + read_ + count;
    if (needed <= synth_.position()) {
        return true;
    }
    const std::uint64_t final = final_end();
    std::uint64_t end = 0;
    if (needed <= final) {
        end = final - needed < render_chunk_frames ? final : needed + render_chunk_frames;
    } else {
        end = std::min(needed, final + guess_frames);
    }
    if (end > synth_.position()) {
        synth_.render(calls_, end, pending_);
    }
    return needed <= synth_.position();
}

bool PulledSound::skip_to(std::uint64_t sample)
{
    // Goes no further than ensure() could render. The samples jumped over are still rendered, so
    // the synth runs through them in order.
    const std::uint64_t reachable = std::min(sample, final_end() == never_us ? sample : final_end() + guess_frames);
    if (reachable <= base_ + read_) {
        return false;
    }
    if (reachable > synth_.position()) {
        synth_.render(calls_, reachable, pending_);
    }
    read_ = static_cast<std::size_t>(std::min<std::uint64_t>(reachable, synth_.position()) - base_);
    slip_ = 0.0;
    compact();
    return true;
}

void PulledSound::compact()
{
    // Erasing moves the rest of the buffer down, so it waits until enough has been read. The sum
    // of base_ and read_, the read position, stays the same.
    if (read_ < compact_after) {
        return;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(read_));
    base_ += read_;
    read_ = 0;
}

void PulledSound::steer(double lag)
{
    // A positive lag means the sound is behind the wall, and raises the ratio so that samples are
    // used up faster.
    lag_average_ += (lag - lag_average_) * lag_smoothing;
    stats_.lag_average_low_frames = std::min(stats_.lag_average_low_frames, lag_average_);
    stats_.lag_average_high_frames = std::max(stats_.lag_average_high_frames, lag_average_);
    rate_ = std::clamp(rate_ + integral_per_frame * lag_average_, 1.0 - widest_rate, 1.0 + widest_rate);
    ratio_ = std::clamp(rate_ + proportional_per_frame * lag_average_, 1.0 - widest_ratio, 1.0 + widest_ratio);
}

// Each frame owes ratio - 1 of a synth sample: once a whole one is owed,
// a sample equal to the next is passed over (the device slower than the
// wall) or read twice (faster), so that the sound follows the device's
// rate and every sample it gets is one the synth made.
std::optional<std::int16_t> PulledSound::next_sample()
{
    if (!ensure(1)) {
        return std::nullopt;
    }
    const std::int16_t value = pending_[read_];
    slip_ += ratio_ - 1.0;
    std::size_t step = 1;
    // At a ratio of 1.001 a whole sample is owed after about 1,000 frames. Looking at the next
    // sample needs two available; if it cannot be had, the debt is kept for a later frame.
    if (std::abs(slip_) >= 1.0 && ensure(2) &&
        (pending_[read_ + 1] == value || std::abs(slip_) >= forced_slip_frames)) {
        step = slip_ > 0 ? 2 : 0;
        slip_ -= slip_ > 0 ? 1.0 : -1.0;
        ++stats_.rate_slips;
    }
    read_ += step;
    return value;
}

std::int16_t PulledSound::scaled(double value)
{
    // Each call moves both glides on by one frame, so it is called for silent frames too. The last
    // step sets the target itself, because fade_out() tests for a gain of exactly zero.
    if (gain_glide_left_ > 0) {
        --gain_glide_left_;
        gain_ = gain_glide_left_ == 0 ? gain_target_ : gain_ + gain_step_;
    }
    if (pause_glide_left_ > 0) {
        --pause_glide_left_;
        pause_gain_ = pause_glide_left_ == 0 ? pause_target_ : pause_gain_ + pause_step_;
    }
    const long sample = std::lround(value * gain_ * pause_gain_);
    return static_cast<std::int16_t>(std::clamp(sample, -32768L, 32767L));
}

void PulledSound::glide_pause_to(double target)
{
    // Called at every request; returning here lets a glide under way run on across buffers.
    if (pause_target_ == target) {
        return;
    }
    pause_target_ = target;
    pause_step_ = (target - pause_gain_) / glide_frames;
    pause_glide_left_ = glide_frames;
}

void PulledSound::play(std::span<std::int16_t> out, std::int64_t wall_us)
{
    glide_pause_to(1.0);
    // Playing goes on from the read position, which the pause's glide out did not move.
    peek_ = 0;
    const std::int64_t target = wall_sample(wall_us) - delay_frames_;
    if (!aligned_) {
        aligned_ = true;
        if (target > 0) {
            skip_to(static_cast<std::uint64_t>(target));
            count_tone_starts(wall_us, false);
        } else {
            // Before the sound's start, silence fills the gap: wall sample 300 with a delay of
            // 1,024 gives a target of -724, so 724 frames are held.
            hold_frames_ = -target;
        }
    }
    // Frames still to be held count as position not yet reached, so a hold in progress does not
    // look like a lead.
    double lag = static_cast<double>(target) - (read_position() - static_cast<double>(hold_frames_));
    const bool underflowed = now_.underflows != underflows_met_;
    underflows_met_ = now_.underflows;
    if (lag > realign_frames || ((underflowed || behind_) && lag > 0)) {
        if (skip_to(static_cast<std::uint64_t>(target))) {
            ++stats_.skips;
            count_tone_starts(wall_us, false);
        }
        // Measured again, as the jump may have stopped short of the target; the average restarts
        // from it, so the old lag does not bend the ratio.
        lag = static_cast<double>(target) - read_position();
        lag_average_ = lag;
    } else if (lag < -realign_frames) {
        ++stats_.holds;
        hold_frames_ += static_cast<std::int64_t>(-lag);
        lag = 0;
        lag_average_ = 0;
    }
    // Behind the wall for want of a final log, the lag says nothing of the
    // device's rate.
    if (std::abs(lag) <= realign_frames && !behind_) {
        steer(lag);
    }
    bool short_buffer = false;
    for (std::int16_t& frame : out) {
        if (hold_frames_ > 0) {
            --hold_frames_;
            frame = scaled(0.0);
            continue;
        }
        const std::optional<std::int16_t> value = next_sample();
        short_buffer = short_buffer || !value;
        frame = scaled(value.value_or(0));
    }
    behind_ = short_buffer;
    compact();
    count_tone_starts(wall_us, true);
    ++stats_.buffers;
    stats_.frames += out.size();
    stats_.short_buffers += short_buffer ? 1 : 0;
    stats_.ratio = ratio_;
    stats_.lag_frames = static_cast<std::int64_t>(lag);
}

void PulledSound::fade_out(std::span<std::int16_t> out)
{
    glide_pause_to(0.0);
    for (std::int16_t& frame : out) {
        if (pause_gain_ == 0.0 && pause_glide_left_ == 0) {
            frame = 0;
            continue;
        }
        double value = 0.0;
        // The peek index counts held silence first: with 10 frames held, indexes 0 to 9 are silent
        // and index 12 reads the third sample from the read position.
        if (hold_frames_ <= static_cast<std::int64_t>(peek_) && ensure(peek_ + 1 - hold_frames_)) {
            value = pending_[read_ + peek_ - static_cast<std::size_t>(hold_frames_)];
        }
        ++peek_;
        frame = scaled(value);
    }
}

// The tones whose first sample the read position has passed: handed to the
// device in this request, or jumped over.
void PulledSound::count_tone_starts(std::int64_t wall_us, bool handed)
{
    const double consumed = read_position();
    // next_tone_ moves only forward here, so a call is met once. The comparison is strict because
    // the sample at the read position has not been taken yet.
    while (next_tone_ < calls_.size() && static_cast<double>(sample_at_us(calls_[next_tone_].time_us)) < consumed) {
        const pc::SpeakerCall& call = calls_[next_tone_];
        if (call.hz > 0 && !handed) {
            ++stats_.skipped_tones;
        } else if (call.hz > 0) {
            // The wall mapping turned round: with virtual 2,000,000 anchored at wall 5,000,000, a
            // tone at 2,003,000 is due at 5,003,000, and a request at 5,010,000 records 7,000.
            const std::int64_t due_us = now_.anchor_wall_us + (static_cast<std::int64_t>(call.time_us) -
                                                               static_cast<std::int64_t>(now_.anchor_virtual_us));
            stats_.latency.add(wall_us - due_us);
        }
        ++next_tone_;
    }
}

// From the first request while playing on (before it, the device may take
// its time to start), and anew after a pause.
void PulledSound::account_device(std::size_t frames, std::int64_t wall_us, bool playing)
{
    if (!playing) {
        device_started_ = false;
        return;
    }
    if (device_started_) {
        const double elapsed_s = static_cast<double>(wall_us - device_seen_wall_us_) / 1e6;
        // A learnt rate above 1 means a device slower than the wall, which drains fewer frames in
        // the same time.
        device_level_frames_ -= elapsed_s * audio_sample_rate_hz / rate_;
        // Half a buffer of slack keeps a slightly late request from counting as empty. The level
        // is then raised to zero, so one shortage is not carried into the next request.
        if (device_level_frames_ < -0.5 * delay_frames_) {
            ++stats_.empty_buffers;
        }
        device_level_frames_ = std::max(device_level_frames_, 0.0);
    } else {
        device_level_frames_ = 0.0;
    }
    device_started_ = true;
    device_seen_wall_us_ = wall_us;
    device_level_frames_ += static_cast<double>(frames);
}

}  // namespace host
