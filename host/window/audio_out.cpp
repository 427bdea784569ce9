/*
 * Plays the speaker's sound through one of two outputs, a sound server stream or an SDL device,
 * both drawing on the same PulledSound. The constructor tries the stream first and opens SDL's
 * device only if that gave nothing. From then on the main thread publishes the speaker's log and
 * the gain into sound_, and the device's callback takes frames out of it. Both sides stamp their
 * calls with the same steady clock.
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

// The epoch is arbitrary, so a reading means something only against another from this function; a
// steady clock never steps back when the system's time is set.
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
    // Without a comma, find gives npos and substr keeps the whole string.
    const std::string_view first = list.substr(0, list.find(','));
    constexpr std::string_view server_driver = "pulseaudio";
    // The four-iterator form also compares lengths: "PulseAudio,alsa" matches through its first
    // name, "pulse" does not.
    return std::equal(first.begin(), first.end(), server_driver.begin(), server_driver.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

AudioOut::AudioOut(int volume, bool muted, std::string_view program)
    : sound_(full_volume_amplitude, device_buffer_frames, (muted ? 0 : std::clamp(volume, 0, 100)) / 100.0),
      volume_(std::clamp(volume, 0, 100)),
      muted_(muted)
{
    std::string server_error;
    if (sound_server_wanted()) {
        stream_ = SoundServerStream::open(sound_, device_buffer_frames, std::string(program), server_error);
    }
    if (stream_ == nullptr) {
        open_sdl_device();
    }
    if (!has_device()) {
        std::cerr << program << ": no audio device (" << SDL_GetError() << "); playing without sound\n";
    }
}

void AudioOut::open_sdl_device()
{
    // Remembered so that the destructor quits the subsystem only if this start succeeded.
    subsystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (subsystem_) {
        SDL_AudioSpec wanted{};
        wanted.freq = audio_sample_rate_hz;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = device_buffer_frames;
        wanted.callback = &AudioOut::pull;
        // The callback keeps this address, so sound_ must stay in place while the device is open.
        wanted.userdata = &sound_;
        // No changes allowed: SDL converts if the device differs, and the
        // callback is asked for a device buffer at a time.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    }
    if (device_ != 0) {
        // SDL opens a device paused; the callback starts running here.
        SDL_PauseAudioDevice(device_, 0);
    }
}

AudioOut::~AudioOut()
{
    // Both outputs stop before the members go, so that no callback reaches a destroyed sound_.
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
    // bytes counts bytes, not frames: 480 bytes are 240 mono 16-bit frames.
    const std::span<std::int16_t> frames(reinterpret_cast<std::int16_t*>(stream),
                                         static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
    static_cast<PulledSound*>(userdata)->fill(frames, wall_now_us());
}

void AudioOut::feed(std::span<const pc::SpeakerCall> calls, std::uint64_t known_us, std::uint64_t wall_us)
{
    if (has_device()) {
        // Pairs the virtual instant wall_us with the real instant of this call.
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
    if (!has_device()) {
        return std::nullopt;
    }
    const PulledSoundStats sound = sound_.stats();
    // SDL's driver name can be null, hence the empty string below.
    const char* driver = stream_ != nullptr ? "pulseaudio" : SDL_GetCurrentAudioDriver();
    return AudioFigures{driver != nullptr ? driver : "",
                        audio_sample_rate_hz,
                        sound.latency,
                        sound.empty_buffers,
                        sound.short_buffers,
                        sound.ratio};
}

void AudioOut::set_volume(int volume)
{
    volume_ = std::clamp(volume, 0, 100);
    sound_.set_gain(gain());
}

void AudioOut::set_muted(bool muted)
{
    // volume_ is left alone, so unmuting brings back the last volume, even one set while muted.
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
