// Every kind of video the table describes: its name chooses it, its
// encoders are in this FFmpeg, and a file of it reads back as that kind.
#include "host/video/container_traits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "host/media/frame_scaler.h"
#include "host/video/video_file.h"
#include "tests/support/files.h"
#include "tests/video/decoded.h"

namespace {

// What a player finds in each kind's file, by FFmpeg's decoders' names.
struct Kind {
    host::Container container;
    const char* video_codec;
    const char* sound_codec;  // empty: no sound
};
// The test demands as many rows here as the host's table has, so a kind added there needs a row
// here. Rows are matched by container, so their order is free.
constexpr Kind kinds[] = {
    {host::Container::mp4, "h264", "aac"},
    {host::Container::webm, "vp9", "opus"},
    {host::Container::mkv, "h264", "flac"},
    {host::Container::gif, "gif", ""},
};

std::string upper(std::string_view text)
{
    std::string result(text);
    // toupper is undefined for negative values other than EOF, which a plain char can hold, so
    // each character passes through unsigned char.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Two frames of a size's kind, half a second each, and a second of sound.
void record_two_frames(host::VideoFile& video)
{
    const host::VideoSize size = video.size();
    const auto pixels = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    const host::RowSpans all = host::whole(size.width, size.height);
    // Starts and lengths count 70ths of a second: frame 1 starts at 35, half a second in.
    for (std::int64_t number = 0; number < 2; ++number) {
        if (video.container() == host::Container::gif) {
            std::array<std::uint8_t, 768> palette{};
            palette.fill(static_cast<std::uint8_t>(number * 200));
            // Both GIF frames hold index 1 in every pixel; only the palette differs, all bytes 0
            // and then all 200, so the picture changes by its colours alone.
            video.add_frame(host::IndexedImage{size.width, size.height, std::vector<std::uint8_t>(pixels, 1)}, palette,
                            number * 35, 35);
        } else {
            video.add_frame(host::Image{size.width, size.height,
                                        std::vector<std::uint8_t>(pixels * 3, static_cast<std::uint8_t>(number * 200))},
                            all, number * 35, 35);
        }
    }
    // 48,000 samples at 48 kHz. The GIF is handed them too, though its file must show no sound.
    video.add_sound(std::vector<std::int16_t>(48'000, 1000));
    // The file appears under its own name only once finished, so decoding has to come after this
    // call.
    video.finish();
}

TEST(ContainerTraits, EveryKindIsChosenByItsNameAndReadsBackAsThatKind)
{
    ASSERT_EQ(host::all_container_traits().size(), std::size(kinds));
    for (const Kind& kind : kinds) {
        const host::ContainerTraits& traits = host::traits_of(kind.container);
        SCOPED_TRACE(std::string(traits.extension));
        // The letters' case must not matter: clip.MP4 chooses the same kind as clip.mp4.
        EXPECT_EQ(host::container_for("clip" + upper(traits.extension)), kind.container);
        // From position 0 rfind can match only at the start, so the description must begin with
        // the extension.
        EXPECT_EQ(host::describe(kind.container).rfind(traits.extension, 0), 0u) << host::describe(kind.container);
        EXPECT_NE(host::unknown_container_reason.find(traits.extension), std::string_view::npos);

        const test::TempDir dir;
        const std::string path = dir.file("clip" + std::string(traits.extension));
        host::VideoFile video(path, std::nullopt);
        EXPECT_EQ(video.size(), traits.default_size);
        EXPECT_EQ(video.has_sound(), kind.sound_codec[0] != '\0');
        record_two_frames(video);
        const test::DecodedVideo decoded = test::decode_video(path);
        EXPECT_EQ(decoded.video_codec, kind.video_codec);
        EXPECT_EQ(decoded.sound_codec, kind.sound_codec);
        EXPECT_EQ(decoded.width, traits.default_size.width);
        EXPECT_EQ(decoded.height, traits.default_size.height);
        // At least two, because a closing frame may follow those added.
        EXPECT_GE(decoded.frames.size(), 2u);
    }
}

}  // namespace
