// Whole runs to video files, read back with FFmpeg's decoders: the frames
// against the run's own snapshots, the sound against its WAV and its speaker
// log, and the errors that must leave nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/quadrovex.h"
#include "host/headless/headless.h"
#include "host/media/frame_scaler.h"
#include "host/media/image.h"
#include "host/png/png_file.h"
#include "host/run/key_script.h"
#include "host/video/video_file.h"
#include "host/video/video_format.h"
#include "host/video/video_recording.h"
#include "tests/support/file_modes.h"
#include "tests/support/files.h"
#include "tests/support/read_png.h"
#include "tests/video/decoded.h"

namespace {

namespace fs = std::filesystem;

// A short whole game: the story's key, some firing and wandering, q, the
// report and its falling tones.
constexpr const char* keys =
    "0 tap Enter\n"
    "4500 tap Space\n"
    "4700 down Left\n"
    "5200 up Left\n"
    "5400 tap Space\n"
    "5900 down Right\n"
    "6300 up Right\n"
    "6400 tap Space\n"
    "7000 tap Q\n";
// Each run started from a script uses this one clock, so separate runs of the same keys can be
// compared frame by frame.
constexpr std::uint32_t clock_s = 1'700'000'000;
constexpr double frame_s = 1.0 / 70;

// Reads 16-bit little-endian samples after a 44-byte header. The file must hold at least those 44
// bytes, because the subtraction below is unsigned and would wrap.
std::vector<std::int16_t> wav_samples(const std::string& path)
{
    const std::string bytes = test::read_file(path);
    std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The casts to uint8_t stop a negative char from spreading its sign into the other byte:
        // 34 12 (hex) gives 0x1234, and FF FF gives -1.
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[44 + 2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[45 + 2 * i]) << 8));
    }
    return samples;
}

// Expected pictures go through the host's own scaler, so a mismatch points to the encoding or the
// timing and not to a second way of scaling.
std::vector<std::uint8_t> scaled(const host::Image& screen, host::VideoSize size)
{
    host::FrameScaler scaler(size);
    host::Image frame;
    scaler.scale(screen, frame);
    return frame.rgb;
}

// Works out the scaling without FrameScaler, as a separate check on it. Integer division picks the
// source pixel: from 200 rows to 240, rows 0 and 1 both take source row 0, row 2 takes row 1 (400
// / 240), and row 239 takes row 199.
std::vector<std::uint8_t> scaled_nearest(const host::Image& screen, host::VideoSize size)
{
    host::Image frame{
        size.width, size.height,
        std::vector<std::uint8_t>(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3)};
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            // A byte offset: the products are taken before the divisions to keep the fractions,
            // and the factor 3 comes last, so that it lands on the first byte of a pixel.
            const std::size_t from =
                (static_cast<std::size_t>(y * screen.height / size.height) * static_cast<std::size_t>(screen.width) +
                 static_cast<std::size_t>(x * screen.width / size.width)) *
                3;
            std::copy_n(screen.rgb.begin() + static_cast<std::ptrdiff_t>(from), 3,
                        frame.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * size.width + x) * 3);
        }
    }
    return frame.rgb;
}

// The first sound() of the run and where the decoded sound first rises.
std::uint64_t first_tone_us(const std::string& tones)
{
    std::istringstream lines(tones);
    std::uint64_t time_us = 0;
    int hz = 0;
    // The log is read as pairs of a time in microseconds and a pitch; a pitch of 0 starts no tone
    // and is passed over.
    while (lines >> time_us >> hz) {
        if (hz != 0) {
            return time_us;
        }
    }
    // No tone at all gives 0, which the caller refuses with its check that the time is above 0.
    return 0;
}

// Turns the index of the first loud sample into seconds, so the samples must be a single channel:
// index 4800 at 48000 a second is 0.1 s. Without a loud sample it gives -1.
double onset_s(const std::vector<float>& samples, int rate)
{
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The absolute value lets a tone that first swings downwards count as well, and the
        // threshold passes over faint coding noise ahead of it.
        if (std::fabs(samples[i]) > 0.06F) {
            return static_cast<double>(i) / rate;
        }
    }
    return -1;
}

// options with a video at path, made as headless makes it.
host::RunOptions with_video_at(host::RunOptions options, const std::string& path,
                               std::optional<host::VideoSize> size = std::nullopt)
{
    // options is this function's own copy, so the caller can use the same options for several
    // videos. An empty size leaves the choice to the video code.
    options.make_recorder = host::video_recording({path, size, {}}, host::WhenBehind::wait, std::cerr, "quadrovex");
    return options;
}

// The game once, with every output: the videos, their sizes default, and
// the files to check them against.
class Videos : public testing::Test {
protected:
    // Googletest calls this once for each suite, before its first test. LossyVideos inherits it,
    // so the games are run again for that suite and the static pointers are set anew after the
    // earlier teardown.
    static void SetUpTestSuite()
    {
        dir_ = new test::TempDir;
        options_ = new host::RunOptions;
        host::RunOptions& options = *options_;
        options.keys = host::parse_key_script(keys).events;
        options.clock_s = clock_s;
        options.tones_path = dir_->file("game.tones");
        options.wav_path = dir_->file("game.wav");
        options.record_path = dir_->file("game.qvxj");
        // Takes 15 snapshots, from 0 to 9800 ms. A step of 700 ms is 49 frames, and every second
        // snapshot is also a multiple of 200 ms, which the GIF test needs.
        for (std::uint64_t ms = 0; ms <= 10'000; ms += 700) {
            // Multiples of 100 ms begin a 70 Hz frame: 7 frames each.
            options.snapshots.push_back({ms, dir_->file("at" + std::to_string(ms) + ".png")});
        }
        options.snapshots.push_back({host::when_end, dir_->file("end.png")});
        options.write_picture = host::write_png;
        // The video memory at time 0 holds the DAC that the GIF's colour table is compared with.
        options.vram.push_back({0, dir_->file("at0.vram")});
        // This run alone makes the snapshots, sound, tones and journal; the tests check the other
        // videos against them too, so the runs must be repeatable.
        result_ = new host::RunResult(host::run_headless(with_video(options, "game.mkv"), game::run_program));
        for (const char* kind : {"mp4", "webm", "gif"}) {
            host::RunOptions video_only;
            video_only.keys = options.keys;
            video_only.clock_s = clock_s;
            host::run_headless(with_video(video_only, std::string("game.") + kind), game::run_program);
        }
    }
    static void TearDownTestSuite()
    {
        delete result_;
        delete options_;
        delete dir_;
    }

    static host::RunOptions with_video(const host::RunOptions& options, const std::string& name,
                                       std::optional<host::VideoSize> size = std::nullopt)
    {
        return with_video_at(options, dir_->file(name), size);
    }
    static std::string file(const std::string& name) { return dir_->file(name); }
    static double end_s() { return static_cast<double>(result_->end_us) / 1e6; }

    // Googletest builds a new fixture object for each test, so the results of the shared runs have
    // to live in statics.
    static test::TempDir* dir_;
    static host::RunOptions* options_;
    static host::RunResult* result_;
};

test::TempDir* Videos::dir_ = nullptr;
host::RunOptions* Videos::options_ = nullptr;
host::RunResult* Videos::result_ = nullptr;

TEST_F(Videos, TheRunEndsAsAGameDoes)
{
    EXPECT_EQ(result_->exit_status, 0);
    // The q is tapped at 7 s, so an end after 9 s shows that the run goes on for at least 2 s
    // beyond it.
    EXPECT_GT(result_->end_us, 9'000'000u);
}

TEST_F(Videos, LosslessFramesAreTheSnapshotsScaled)
{
    const test::DecodedVideo video = test::decode_video(file("game.mkv"));
    // Mode 13h twice across and twice down, its pixels 5/6 as wide as high.
    ASSERT_EQ(video.width, 640);
    ASSERT_EQ(video.height, 400);
    // Multiplied crosswise, so a ratio that is not in lowest terms passes too. 640 pixels at 5/6
    // are 533.3 wide, which is 4:3 against 400 lines.
    EXPECT_EQ(video.sample_aspect_num * 6, video.sample_aspect_den * 5);
    for (const host::Dump& dump : options_->snapshots) {
        const host::Image snapshot = test::read_png(dump.path);
        // when_end is a marker and not a time, so the measured end of the run takes its place.
        const double at_s = dump.when_ms == host::when_end ? end_s() : static_cast<double>(dump.when_ms) / 1000;
        SCOPED_TRACE(dump.path);
        EXPECT_TRUE(video.shown_at(at_s).rgb == scaled(snapshot, {640, 400}));
    }
    // The last frame is the screen as the run left it.
    EXPECT_TRUE(video.frames.back().rgb == scaled(test::read_png(file("end.png")), {640, 400}));
}

TEST_F(Videos, LosslessFramesComeOnlyWhenTheScreenChangesOnThe70HzClock)
{
    const test::DecodedVideo video = test::decode_video(file("game.mkv"));
    ASSERT_GT(video.frames.size(), 100u);
    for (std::size_t i = 0; i < video.frames.size(); ++i) {
        // Matroska counts milliseconds: each frame starts at a 70 Hz frame's
        // instant, rounded.
        const double frames = video.frames[i].time_s * 70;
        EXPECT_NEAR(frames, std::round(frames), 0.036) << "frame " << i;
        // The closing frame alone repeats the one before.
        if (i > 0 && i + 1 < video.frames.size()) {
            EXPECT_FALSE(video.frames[i].rgb == video.frames[i - 1].rgb) << "frame " << i << " repeats the one before";
        }
    }
    EXPECT_NEAR(video.duration_s, end_s(), frame_s);
}

// A reader that takes a frame's length from its packet (Matroska's muxer
// keeps none for video, so it gets one 70 Hz frame) still shows the end
// screen to the run's end: the last picture comes again in the run's last
// 70 Hz frame, in every container but the GIF.
TEST_F(Videos, TheLastPictureLastsToTheRunsEndInEveryContainer)
{
    for (const char* name : {"game.mkv", "game.mp4", "game.webm"}) {
        SCOPED_TRACE(name);
        const test::DecodedVideo video = test::decode_video(file(name));
        ASSERT_GE(video.frames.size(), 2u);
        const double origin_s = video.frames.front().time_s;
        const test::DecodedFrame& closing = video.frames.back();
        EXPECT_NEAR(closing.time_s - origin_s + frame_s, end_s(), frame_s);
        EXPECT_GT(closing.time_s - video.frames[video.frames.size() - 2].time_s, 1.0) << "the end screen's stretch";
    }
    const test::DecodedVideo lossless = test::decode_video(file("game.mkv"));
    EXPECT_TRUE(lossless.frames.back().rgb == lossless.frames[lossless.frames.size() - 2].rgb);
}

TEST_F(Videos, LosslessSoundIsTheWavSampleForSample)
{
    const test::DecodedVideo video = test::decode_video(file("game.mkv"));
    const std::vector<std::int16_t> wav = wav_samples(file("game.wav"));
    EXPECT_EQ(video.sound_codec, "flac");
    // The sizes must agree before the loop, which indexes both lists by the length of one.
    ASSERT_EQ(video.samples.size(), wav.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < wav.size(); ++i) {
        // Undoes the decoder's scaling to floats: 0.5 becomes 16384 and -1.0 becomes -32768.
        // Counting the differences gives one failure instead of thousands.
        differ += std::lround(video.samples[i] * 32768.0F) != wav[i] ? 1 : 0;
    }
    EXPECT_EQ(differ, 0u);
}

struct LossyCase {
    const char* file;
    const char* video_codec;
    const char* sound_codec;
    int time_base_den;  // MP4 keeps the 70 Hz clock; Matroska counts milliseconds
};

class LossyVideos : public Videos, public testing::WithParamInterface<LossyCase> {};

// A container may start its timeline a little before the first frame
// (WebM, by the Opus encoder's delay): times are taken from the first
// frame, virtual 0.
TEST_P(LossyVideos, LastTheRunOnThe70HzFramesAt4To3)
{
    const LossyCase& c = GetParam();
    const test::DecodedVideo video = test::decode_video(file(c.file));
    const test::DecodedVideo lossless = test::decode_video(file("game.mkv"));
    EXPECT_EQ(video.video_codec, c.video_codec);
    EXPECT_EQ(video.sound_codec, c.sound_codec);
    const double origin_s = video.frames.front().time_s;
    EXPECT_NEAR(video.end_s - origin_s, end_s(), frame_s);
    EXPECT_EQ(video.time_base_num, 1);
    EXPECT_EQ(video.time_base_den, c.time_base_den);
    // Square pixels on a 4:3 frame.
    EXPECT_EQ(video.width * 3, video.height * 4);
    EXPECT_EQ(video.sample_aspect_num, video.sample_aspect_den);
    // The same frames as the lossless video, at the same instants.
    ASSERT_EQ(video.frames.size(), lossless.frames.size());
    for (std::size_t i = 0; i < video.frames.size(); ++i) {
        // The lossless times are themselves rounded to milliseconds, so even an exact 70 Hz time
        // can be up to 0.5 ms away from them.
        EXPECT_NEAR(video.frames[i].time_s - origin_s, lossless.frames[i].time_s, 0.001) << "frame " << i;
    }
    // A count of 0 is taken to mean that the container states none.
    if (video.frames_in_header != 0) {
        EXPECT_EQ(video.frames_in_header, static_cast<std::int64_t>(video.frames.size()));
    }
}

// On the video's own timeline: the sound in step with the pictures.
TEST_P(LossyVideos, ToneStartsWithin1MsOfItsSoundCall)
{
    const test::DecodedVideo video = test::decode_video(file(GetParam().file));
    const double tone_s = static_cast<double>(first_tone_us(test::read_file(file("game.tones")))) / 1e6;
    ASSERT_GT(tone_s, 0);
    EXPECT_EQ(video.sample_rate, 48000);
    const double origin_s = video.frames.front().time_s;
    // The onset counts from the first sound sample. Adding the sound's start and taking off the
    // first frame's time puts it on the run's clock, where the tone log counts.
    EXPECT_NEAR(video.sound_start_s + onset_s(video.samples, video.sample_rate) - origin_s, tone_s, 0.001);
}

// The codec name becomes the end of the test's name, so it must be unique among the cases and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Containers, LossyVideos,
                         testing::Values(LossyCase{"game.mp4", "h264", "aac", 70},
                                         LossyCase{"game.webm", "vp9", "opus", 1000}),
                         [](const auto& info) { return std::string(info.param.video_codec); });

TEST_F(Videos, GifKeepsTheDacAndShowsTheScreenOnEveryOtherFrame)
{
    const test::DecodedVideo video = test::decode_video(file("game.gif"));
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    EXPECT_TRUE(video.sound_codec.empty());
    // The colour table is the DAC of the first frame, at 8 bits.
    const std::string vram = test::read_file(file("at0.vram"));
    std::vector<std::uint8_t> dac;
    // The first 64000 bytes are the 320 x 200 screen; the DAC follows them.
    for (std::size_t i = 64000; i < vram.size(); ++i) {
        dac.push_back(host::dac_to_8bit(static_cast<std::uint8_t>(vram[i])));
    }
    EXPECT_EQ(test::gif_global_palette(file("game.gif")), dac);
    // Hundredths of a second, two or three apart; multiples of 200 ms
    // start a frame of the GIF exactly.
    for (std::size_t i = 1; i < video.frames.size(); ++i) {
        const std::int64_t delay = video.frames[i].pts - video.frames[i - 1].pts;
        // Every other 70 Hz frame is 2/70 s, or 2.86 hundredths, so whole hundredths can come no
        // closer than 2. Only this lower bound is checked, as an unchanged screen may stretch a
        // delay.
        EXPECT_GE(delay, 2) << "frame " << i;
    }
    // The last frame lasts to the run's end, give or take a GIF frame.
    EXPECT_NEAR(video.duration_s, end_s(), 2 * frame_s);
    for (const host::Dump& dump : options_->snapshots) {
        // A GIF frame lasts 1/35 s, so 200 ms is exactly 7 of them, while the snapshot at 700 ms
        // falls at 24.5, between two frames, and is left out.
        if (dump.when_ms != host::when_end && dump.when_ms % 200 == 0) {
            SCOPED_TRACE(dump.path);
            EXPECT_TRUE(video.shown_at(static_cast<double>(dump.when_ms) / 1000).rgb ==
                        scaled_nearest(test::read_png(dump.path), {320, 240}));
        }
    }
}

// A GIF frame's delay holds at most 655.35 s: the story screen standing
// for 1000 s is shown as frames enough to last it.
TEST(LongVideos, AGifOfALongStillLastsTheRun)
{
    const test::TempDir dir;
    host::RunOptions options;
    options.keys = host::parse_key_script("1000000 tap Space\n").events;
    options.clock_s = clock_s;
    options.until_ms = 1'007'000;
    const host::RunResult result =
        host::run_headless(with_video_at(options, dir.file("long.gif"), host::VideoSize{64, 48}), game::run_program);
    ASSERT_EQ(result.exit_status, 3) << result.message;
    ASSERT_TRUE(result.output_failures.empty()) << result.output_failures.front();
    const test::DecodedVideo video = test::decode_video(dir.file("long.gif"));
    // Give or take the rounding of its frames to hundredths.
    EXPECT_NEAR(video.duration_s, 1007.0, 0.05);
}

TEST_F(Videos, AJournalGivesTheSameDecodedVideoEveryTime)
{
    std::vector<test::DecodedVideo> decoded;
    for (int run = 0; run < 2; ++run) {
        host::RunOptions replay;
        // std::get throws if the parser returned something other than a journal, which fails the
        // test here instead of replaying nothing.
        replay.replay = host::Replay{file("game.qvxj"),
                                     std::get<host::Journal>(host::parse_journal(test::read_file(file("game.qvxj"))))};
        // The clock comes from the journal and not from the constant above, so the replay depends
        // on the recording alone.
        replay.clock_s = replay.replay->journal.clock_s;
        replay.until_ms = host::when_end;
        const std::string name = "replay" + std::to_string(run) + ".mkv";
        host::run_headless(with_video(replay, name), game::run_program);
        decoded.push_back(test::decode_video(file(name)));
    }
    const test::DecodedVideo original = test::decode_video(file("game.mkv"));
    for (const test::DecodedVideo& video : decoded) {
        ASSERT_EQ(video.frames.size(), original.frames.size());
        for (std::size_t i = 0; i < video.frames.size(); ++i) {
            EXPECT_EQ(video.frames[i].pts, original.frames[i].pts);
            EXPECT_TRUE(video.frames[i].rgb == original.frames[i].rgb) << "frame " << i;
        }
        // Both replays are held against the original run, so they also equal each other. The match
        // is exact because the mkv is lossless.
        EXPECT_TRUE(video.samples == original.samples);
    }
}

TEST_F(Videos, ASizeOfAnyShapeStillShowsAt4To3)
{
    host::RunOptions options;
    options.keys = host::parse_key_script("0 tap Enter\n").events;
    options.clock_s = clock_s;
    options.until_ms = 5000;
    // 4500 ms is exactly 315 frames at 70 Hz, so the snapshot and the video frame shown at 4.5 s
    // are the same screen.
    options.snapshots.push_back({4500, file("wide.png")});
    options.write_picture = host::write_png;
    host::run_headless(with_video(options, "wide.mkv", host::VideoSize{960, 400}), game::run_program);
    const test::DecodedVideo video = test::decode_video(file("wide.mkv"));
    EXPECT_EQ(video.width, 960);
    EXPECT_EQ(video.height, 400);
    // Pixels 5/9 as wide as high: 960 x 400 shows as 533 x 400.
    EXPECT_EQ(video.sample_aspect_num * 9, video.sample_aspect_den * 5);
    // Three times across, twice down: nothing mixes.
    EXPECT_TRUE(video.shown_at(4.5).rgb == scaled_nearest(test::read_png(file("wide.png")), {960, 400}));
}

// Errors: a clear message naming the file, and nothing under its name.
struct RefusedCase {
    const char* name;
    const char* file;  // in the test's folder
    // A null video encoder sends the case to the constructor that takes no encoders.
    host::Encoders encoders;
    const char* says;
};

class RefusedVideos : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedVideos, SayWhyBeforeTheRunAndLeaveNoFile)
{
    const RefusedCase& c = GetParam();
    const test::TempDir dir;
    const std::string path = dir.file(c.file);
    try {
        if (c.encoders.video != nullptr) {
            // The cases that name encoders all have a known extension, so container_for has a
            // value to dereference.
            host::VideoFile(path, {640, 480}, *host::container_for(path), c.encoders);
        } else {
            host::VideoFile(path, std::nullopt);
        }
        // FAIL returns from the test and throws nothing, so the catch below does not hide it. An
        // exception of another type escapes and fails the test as well.
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot write " + path + ": "), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
    // Counts whatever is in the folder, so a leftover temporary fails the test too.
    EXPECT_EQ(dir.entries(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, RefusedVideos,
    testing::Values(RefusedCase{"UnknownExtension", "game.avi", {}, ".mp4, .webm, .mkv or .gif"},
                    RefusedCase{"NoExtension", "game", {}, ".mp4, .webm, .mkv or .gif"},
                    RefusedCase{"MissingEncoder", "game.webm", {"no-such-encoder", "libopus"}, "no-such-encoder"},
                    RefusedCase{"MissingSoundEncoder", "game.mp4", {"libx264", "no-such-encoder"}, "no-such-encoder"},
                    RefusedCase{"NoFolder", "missing/game.mp4", {}, "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file goes to its temporary as it is encoded, not into memory, and
// appears under its name only when complete.
TEST(VideoFile, IsWrittenBesideItsNameAsItIsEncoded)
{
    const test::TempDir dir;
    const std::string path = dir.file("game.mkv");
    host::VideoFile video(path, host::VideoSize{64, 48});
    host::Image frame{64, 48, std::vector<std::uint8_t>(64 * 48 * 3)};
    std::uint32_t noise = 1;
    std::uintmax_t written = 0;
    for (std::int64_t number = 0; number < 40; ++number) {
        for (std::uint8_t& byte : frame.rgb) {
            noise = noise * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(noise >> 24);
        }
        // Half a second each: Matroska writes its clusters of 5 s as they end.
        video.add_frame(frame, host::whole(64, 48), number * 35, 35);
        video.add_sound(std::vector<std::int16_t>(24000, static_cast<std::int16_t>(number * 100)));
    }
    const std::uintmax_t noise_bytes = 40u * 64 * 48;
    // The encoders' thread writes on its own time: a deadline that a loaded
    // machine meets with room to spare.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (written <= noise_bytes && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
            EXPECT_EQ(entry.path().filename().string().rfind("game.mkv.", 0), 0u) << entry.path();
            EXPECT_EQ(entry.path().extension(), ".tmp");
            written = entry.file_size();
        }
    }
    EXPECT_GT(written, noise_bytes) << "forty frames of noise are not in the file while it is made";
    EXPECT_FALSE(fs::exists(path));
    video.finish();
    EXPECT_EQ(dir.entries(), 1u);
    EXPECT_EQ(test::decode_video(path).frames.size(), 41u);  // and the closing frame
}

TEST(VideoFile, AFolderThatCannotBeWrittenIsRefusedAtOnce)
{
    const test::TempDir dir;
    fs::permissions(dir.file(""), fs::perms(0555));
    {
        const test::FileModesBind modes_bind;
        ASSERT_TRUE(test::FileModesBind::in_force()) << "file modes cannot be made to bind root here";
        EXPECT_THROW(host::VideoFile(dir.file("game.mp4"), std::nullopt), std::runtime_error);
    }
    fs::permissions(dir.file(""), fs::perms::owner_all);
    EXPECT_EQ(dir.entries(), 0u);
}

TEST(VideoFile, AFullDiskFailsTheRunAndNamesTheFile)
{
    const test::TempDir dir;
    const std::string path = dir.file("game.mkv");
    // /dev/full opens normally but fails each write with "no space left", so the error arises
    // during the run and not when the file is opened.
    fs::create_symlink("/dev/full", path);
    host::RunOptions options;
    // There are no keys, so the time limit is what ends the run.
    options.until_ms = 1000;
    const host::RunResult result = host::run_headless(with_video_at(options, path), game::run_program);
    // The failure comes back in the result instead of as an exception, and it is listed once,
    // however many writes fail.
    EXPECT_EQ(result.output_failures, std::vector<std::string>{"cannot write " + path + ": No space left on device"});
    EXPECT_EQ(result.final_status(), 1);
    EXPECT_EQ(dir.entries(), 1u);  // the link alone
}

}  // namespace
