// What a video of a run is: its frames on the 70 Hz clock of the virtual
// display, its size, and the container that its file name asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/media/image.h"

namespace host {

// The virtual display refreshes 70 times a second; the video's frames are
// its refreshes. Frame k begins at the first microsecond of the display's
// k-th refresh, ceil(k * 10^6 / 70): the instant at which a timed dump of
// that frame is taken.
inline constexpr std::uint64_t video_frame_rate_hz = 70;

constexpr std::uint64_t frame_instant_us(std::uint64_t frame)
{
    return (frame * 1'000'000 + video_frame_rate_hz - 1) / video_frame_rate_hz;
}

enum class Container { mp4, webm, mkv, gif };

using VideoSize = ImageSize;

// 4:3 with square pixels, as a VGA monitor shows both screens: mode 13h
// twice across (and 2.4 times down), the text screen's 720 columns an
// eighth narrower. A GIF is half that: its encoder writes every frame whole
// (see container_traits.cpp), so small frames keep it small and quick.
inline constexpr VideoSize default_video_size{640, 480};
inline constexpr VideoSize default_gif_size{320, 240};
// The lossless video keeps mode 13h's pixels whole, twice across and twice
// down, and shows them 5/6 as wide as high (4:3 again): no frame row mixes
// two screen rows, which leaves the encoder less to code, and there are a
// sixth fewer pixels. The text screen's 400 rows are its own; its 720
// columns lose an eighth as at 640 x 480.
inline constexpr VideoSize default_lossless_size{640, 400};

// The size a video gets when none is asked for.
VideoSize default_size_for(Container container);

inline constexpr int largest_video_side = 4096;

// "WxH": both even (the lossy codecs halve the colour planes), 2 to 4096.
std::optional<VideoSize> parse_video_size(std::string_view text);

// By the file name's extension, in any case; nullopt for an unknown one.
std::optional<Container> container_for(const std::string& path);
// Why a name of no known kind is refused.
inline constexpr std::string_view unknown_container_reason =
    "the name must end in .mp4, .webm, .mkv or .gif, which choose the video's kind";

// For messages: ".mp4 (H.264 and AAC)", ...
std::string describe(Container container);

}  // namespace host
