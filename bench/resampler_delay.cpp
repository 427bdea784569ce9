// What a resampling library would cost the window's sound at the ratios
// it follows a device at: libsamplerate's fastest band-limited converter
// and its linear one at 1.0001, fed ten seconds of a lone impulse in one
// call. Prints, one "name value" a line, the frames each holds back (the
// output it owes for the input given: the delay it adds to every sample,
// as the sound can be rendered only as far as it is final) and its CPU
// for each second of sound.
#include <samplerate.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main()
{
    constexpr int rate_hz = 48'000;
    constexpr int seconds = 10;
    constexpr double ratio = 1.0001;
    const struct {
        const char* name;
        int converter;
    } converters[] = {{"sinc_fastest", SRC_SINC_FASTEST}, {"linear", SRC_LINEAR}};
    for (const auto& c : converters) {
        int error = 0;
        SRC_STATE* state = src_new(c.converter, 1, &error);
        if (state == nullptr) {
            std::fprintf(stderr, "bench_resampler_delay: %s\n", src_strerror(error));
            return 1;
        }
        std::vector<float> in(rate_hz * seconds, 0.0f);
        std::vector<float> out(static_cast<std::size_t>(in.size() * ratio) + rate_hz);
        in[rate_hz / 2] = 1.0f;
        SRC_DATA data{};
        data.data_in = in.data();
        data.input_frames = static_cast<long>(in.size());
        data.data_out = out.data();
        data.output_frames = static_cast<long>(out.size());
        data.src_ratio = ratio;
        const auto started = std::chrono::steady_clock::now();
        error = src_process(state, &data);
        const double took_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        src_delete(state);
        if (error != 0) {
            std::fprintf(stderr, "bench_resampler_delay: %s\n", src_strerror(error));
            return 1;
        }
        const double owed = static_cast<double>(in.size()) * ratio - static_cast<double>(data.output_frames_gen);
        std::printf("%s_held_frames %.1f\n%s_cpu_ms_per_s %.3f\n", c.name, owed, c.name, took_ms / seconds);
    }
    return 0;
}
