/*
 * Chooses between two audio outputs and feeds both from one PulledSound, which renders the
 * samples. The constructor may start a stream on the sound server; settle() later opens SDL's
 * device if that stream was refused or never started. From then on feed() and feed_waiting()
 * publish the speaker's log while SDL's callback, pull(), takes samples out, both stamped by the
 * same clock. Volume, mute and pause act on the shared sound, so they work alike on either output.
 */
#include "host/window/audio_out.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

namespace host {

namespace {

// The square's peak at volume 100; the default volume, 50, gives a
// comfortable 8000.
constexpr int full_volume_amplitude = 16000;

// Steady, so setting the system's time cannot shift published instants against pulled ones; its
// zero is arbitrary, and only differences mean anything.
std::int64_t wall_now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// SDL_AUDIODRIVER is a comma-separated list of SDL's drivers, tried in turn.
bool sound_server_wanted()
{
    const char* drivers = std::getenv("SDL_AUDIODRIVER");
    if (drivers == nullptr || *drivers == '\0') {
        return true;
    }
    const std::string_view list(drivers);
    // Without a comma, find gives npos and substr takes the whole list; "PulseAudio,alsa" gives
    // "PulseAudio", which matches whatever its case.
    const std::string_view first = list.substr(0, list.find(','));
    constexpr std::string_view server_driver = "pulseaudio";
    // The four-iterator form also compares lengths, so a mere prefix such as "pulse" does not
    // match.
    return std::equal(first.begin(), first.end(), server_driver.begin(), server_driver.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

// Volume 150 is clamped to 100, a gain of 1.0. Muting starts the gain at 0 but volume_ keeps the
// level for unmuting.
AudioOut::AudioOut(int volume, bool muted, std::string_view program)
    : sound_(full_volume_amplitude, device_buffer_frames, (muted ? 0 : std::clamp(volume, 0, 100)) / 100.0),
      volume_(std::clamp(volume, 0, 100)),
      muted_(muted),
      program_(program)
{
    if (sound_server_wanted()) {
        stream_ = SoundServerStream::start(sound_, stream_shape, program_);
    }
    sdl_device_owed_ = stream_ == nullptr;
}

void AudioOut::settle()
{
    // Dropping the refused stream first makes has_device() answer for SDL's device alone.
    if (stream_ != nullptr && stream_->state() == ServerLink::State::refused) {
        stream_.reset();
        sdl_device_owed_ = true;
    }
    if (sdl_device_owed_) {
        // Cleared before the attempt, so a failed open is neither retried nor reported again on
        // later calls.
        sdl_device_owed_ = false;
        open_sdl_device();
        if (!has_device()) {
            std::cerr << program_ << ": no audio device (" << SDL_GetError() << "); playing without sound\n";
        }
    }
}

bool AudioOut::settled() const
{
    if (stream_ != nullptr) {
        // A refused stream counts as unsettled until settle() has replaced it.
        const ServerLink::State state = stream_->state();
        return state == ServerLink::State::playing || state == ServerLink::State::waiting;
    }
    return !sdl_device_owed_;
}

void AudioOut::open_sdl_device()
{
    // Remembered separately from device_, because the subsystem may start and the device still
    // fail to open; the destructor undoes just what succeeded.
    subsystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (subsystem_) {
        SDL_AudioSpec wanted{};
        wanted.freq = audio_sample_rate_hz;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = device_buffer_frames;
        wanted.callback = &AudioOut::pull;
        wanted.userdata = &sound_;
        // No changes allowed: SDL converts if the device differs, and the
        // callback is asked for a device buffer at a time.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    }
    // SDL opens a device paused, and an id of 0 means that opening failed.
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, 0);
    }
}

AudioOut::~AudioOut()
{
    // Both outputs draw on sound_, so they stop before it is destroyed; SDL_CloseAudioDevice also
    // has to come before the subsystem quits.
    stream_.reset();
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SDLCALL AudioOut::pull(void* userdata, Uint8* stream, int bytes)
{
    // SDL counts in bytes: 480 bytes are 240 mono 16-bit frames.
    const std::span<std::int16_t> frames(reinterpret_cast<std::int16_t*>(stream),
                                         static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
    static_cast<PulledSound*>(userdata)->fill(frames, wall_now_us());
}

void AudioOut::feed(std::span<const pc::SpeakerCall> calls, std::uint64_t known_us, std::uint64_t wall_us)
{
    if (has_device()) {
        sound_.publish(calls, known_us, wall_us, wall_now_us());
    }
}

void AudioOut::feed_waiting(std::span<const pc::SpeakerCall> calls, std::uint64_t wall_us)
{
    if (has_device()) {
        sound_.publish_waiting(calls, wall_us, wall_now_us());
    }
}

std::optional<AudioFigures> AudioOut::figures() const
{
    const std::optional<StreamFigures> stream = stream_ != nullptr ? std::optional(stream_->figures()) : std::nullopt;
    // A server that never answered played nothing.
    if (!has_device() || (stream && !stream->played)) {
        return std::nullopt;
    }
    const PulledSoundStats sound = sound_.stats();
    const char* driver = stream_ != nullptr ? "pulseaudio" : SDL_GetCurrentAudioDriver();
    AudioFigures figures{driver != nullptr ? driver : "",
                         audio_sample_rate_hz,
                         sound.latency,
                         sound.empty_buffers,
                         sound.short_buffers,
                         sound.ratio,
                         {}};
    if (stream) {
        const auto seconds = [](std::int64_t us) { return static_cast<double>(us) / 1e6; };
        const auto start_us = static_cast<std::int64_t>(process_start_us());
        // A loss 2,500,000 us after the start that ends 600,000 us later is reported as 2.5 and
        // 0.6 seconds; one not yet over has no duration.
        for (const StreamLoss& loss : stream->losses) {
            figures.device_lost.push_back(
                {seconds(loss.at_us - start_us),
                 loss.back_us ? std::optional(seconds(*loss.back_us - loss.at_us)) : std::nullopt,
                 loss.buffers_missed});
        }
    }
    return figures;
}

void AudioOut::set_volume(int volume)
{
    // While muted this stores the new level but gain() stays 0, so it is first heard on unmuting.
    volume_ = std::clamp(volume, 0, 100);
    sound_.set_gain(gain());
}

void AudioOut::set_muted(bool muted)
{
    muted_ = muted;
    sound_.set_gain(gain());
}

void AudioOut::set_paused(bool paused)
{
    sound_.set_paused(paused);
}

void AudioOut::program_ended()
{
    sound_.program_ended();
}

void AudioOut::silence()
{
    sound_.stop();
}

}  // namespace host
