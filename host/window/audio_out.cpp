#include "host/window/audio_out.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace host {

namespace {

constexpr int device_buffer_frames = 256;
// The queue never holds much more than this: a long wait is fed as it goes.
constexpr std::uint64_t queue_limit_frames = audio_sample_rate_hz / 10;
// Silence queued when the device opens, so that the first waits find the
// device already a little behind and a frame's work does not starve it.
constexpr std::size_t cushion_frames = 2 * device_buffer_frames;
// How far the device may fall behind the wall before the queue is dropped.
constexpr std::int64_t late_limit_frames = 2 * device_buffer_frames;
// The square's peak at volume 100; the default volume, 50, gives a
// comfortable 8000.
constexpr int full_volume_amplitude = 16000;
// A change of volume glides over 5 ms.
constexpr double gain_step_per_sample = 1.0 / (audio_sample_rate_hz / 200);

}  // namespace

AudioOut::AudioOut(int volume, bool muted, std::string_view program)
    : synth_(full_volume_amplitude), volume_(std::clamp(volume, 0, 100)), muted_(muted), gain_(wanted_gain())
{
    subsystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (subsystem_) {
        SDL_AudioSpec wanted{};
        wanted.freq = audio_sample_rate_hz;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = device_buffer_frames;
        // No changes allowed: SDL converts if the device differs, and the
        // buffer stays at 256 frames.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    }
    if (device_ == 0) {
        std::cerr << program << ": no audio device (" << SDL_GetError() << "); playing without sound\n";
        return;
    }
    const std::vector<std::int16_t> cushion(cushion_frames, 0);
    SDL_QueueAudio(device_, cushion.data(), static_cast<Uint32>(cushion.size() * sizeof(std::int16_t)));
    SDL_PauseAudioDevice(device_, 0);
}

AudioOut::~AudioOut()
{
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioOut::feed(std::span<const pc::SpeakerCall> calls, std::uint64_t known_us, std::uint64_t wall_us)
{
    if (device_ == 0) {
        return;
    }
    const std::uint64_t known_sample = sample_at_us(known_us);
    std::uint64_t queued_frames = SDL_GetQueuedAudioSize(device_) / sizeof(std::int16_t);

    // The next sample the device plays, on the synth's count: negative while
    // the silence queued at open plays.
    const std::int64_t playing =
        static_cast<std::int64_t>(synth_.position()) - static_cast<std::int64_t>(queued_frames);
    const auto wall_sample = static_cast<std::int64_t>(sample_at_us(wall_us));
    if (playing + late_limit_frames < wall_sample) {
        SDL_ClearQueuedAudio(device_);
        queued_frames = 0;
        samples_.clear();
        synth_.render(calls, std::min(static_cast<std::uint64_t>(wall_sample), known_sample), samples_);
    }

    if (known_sample <= synth_.position() + SpeakerSynth::lookahead_samples) {
        return;
    }
    if (queued_frames >= queue_limit_frames) {
        return;
    }
    const std::uint64_t end_sample = std::min(known_sample - SpeakerSynth::lookahead_samples,
                                              synth_.position() + (queue_limit_frames - queued_frames));
    samples_.clear();
    synth_.render(calls, end_sample, samples_);
    const double wanted = wanted_gain();
    for (std::int16_t& sample : samples_) {
        if (gain_ != wanted) {
            gain_ = gain_ < wanted ? std::min(wanted, gain_ + gain_step_per_sample)
                                   : std::max(wanted, gain_ - gain_step_per_sample);
        }
        sample = static_cast<std::int16_t>(std::lround(sample * gain_));
    }
    SDL_QueueAudio(device_, samples_.data(), static_cast<Uint32>(samples_.size() * sizeof(std::int16_t)));
}

void AudioOut::set_volume(int volume)
{
    volume_ = std::clamp(volume, 0, 100);
}

void AudioOut::set_muted(bool muted)
{
    muted_ = muted;
}

void AudioOut::set_paused(bool paused)
{
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    }
}

void AudioOut::silence()
{
    if (device_ != 0) {
        SDL_ClearQueuedAudio(device_);
    }
}

}  // namespace host
