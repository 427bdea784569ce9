#include "host/video/container_traits.h"

#include <array>

namespace host {

namespace {

constexpr std::array<ContainerTraits, 4> rows{{
    {
        .container = Container::mp4,
        .extension = ".mp4",
        .format_name = "mp4",
        .encoders = {"libx264", "aac"},
        .pictures = PictureLayout::yuv420,
        .video_options = "preset=ultrafast:crf=20:threads=1",
        .sound_options = "aac_coder=fast",
        .sound_bit_rate = 96'000,
        // The index in front, so that a browser plays the file as it loads;
        // the video's time scale the display's own.
        .muxer_options = "movflags=+faststart:video_track_timescale=70",
        .default_size = default_video_size,
        .description = ".mp4 (H.264 and AAC)",
    },
    {
        .container = Container::webm,
        .extension = ".webm",
        .format_name = "webm",
        .encoders = {"libvpx-vp9", "libopus"},
        .pictures = PictureLayout::yuv420,
        .video_options = "deadline=realtime:cpu-used=8:row-mt=1:crf=24:b=0:lag-in-frames=0:threads=1",
        .sound_bit_rate = 64'000,
        .sound_delay_in_blocks = true,
        .key_frame_at_stills = true,
        .default_size = default_video_size,
        .description = ".webm (VP9 and Opus)",
    },
    {
        .container = Container::mkv,
        .extension = ".mkv",
        .format_name = "matroska",
        .encoders = {"libx264", "flac"},
        // Lossless H.264 of the RGB itself, no colour conversion to undo:
        // the green, blue and red planes go in as the three planes of
        // 4:4:4, tagged as RGB (the layout the encoder gives packed RGB,
        // without its conversion of every frame). Losslessly the encoder
        // skips no block early, and a black block under black costs it
        // less predicted from the block above than taken from the last
        // frame, so that prediction spread down the still screen frame
        // after frame; predicting only from intra blocks stops it, and the
        // still screen is skipped.
        .pictures = PictureLayout::gbr_planes,
        .video_options = "preset=ultrafast:qp=0:threads=1:x264-params=constrained-intra=1",
        .sound_delay_in_blocks = true,
        .default_size = default_lossless_size,
        .description = ".mkv (lossless: H.264 of the RGB, and FLAC)",
    },
    {
        .container = Container::gif,
        .extension = ".gif",
        .format_name = "gif",
        .encoders = {"gif", nullptr},
        .pictures = PictureLayout::palette_indices,
        // Whole frames: the encoder leaves out what is unchanged by
        // palette index, which is wrong where the palette changed.
        .video_options = "gifflags=0",
        .last_frame_delay = true,
        .default_size = default_gif_size,
        .description = ".gif (the 256-colour palette, no sound)",
    },
}};

constexpr bool rows_in_order()
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(rows[i].container) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rows_in_order(), "one row a kind, in the order of the enumeration");

}  // namespace

std::span<const ContainerTraits> all_container_traits()
{
    return rows;
}

const ContainerTraits& traits_of(Container container)
{
    return rows.at(static_cast<std::size_t>(container));
}

}  // namespace host
