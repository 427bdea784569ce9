/*
 * Turns text into the values of video_format.h: a size such as "640x480", and a file name into its
 * container. Text that does not fit gives nullopt, which leaves the message to the caller. The
 * functions share no state.
 */
#include "host/video/video_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/run/decimal.h"

namespace host {

std::optional<VideoSize> parse_video_size(std::string_view text)
{
    const std::size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> width = plain_decimal(text.substr(0, cross), largest_video_side);
    const std::optional<std::uint64_t> height = plain_decimal(text.substr(cross + 1), largest_video_side);
    // Zero is even, so the lower bound is what keeps it out; "641x480" fails as odd.
    if (!width || !height || *width < 2 || *height < 2 || *width % 2 != 0 || *height % 2 != 0) {
        return std::nullopt;
    }
    return VideoSize{static_cast<int>(*width), static_cast<int>(*height)};
}

std::optional<Container> container_for(const std::string& path)
{
    // Only the part from the last dot counts: "run.webm.MP4" is an MP4, while a file named just
    // ".mp4" has no extension and gives nullopt.
    std::string extension = std::filesystem::path(path).extension().string();
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4") {
        return Container::mp4;
    }
    if (extension == ".webm") {
        return Container::webm;
    }
    if (extension == ".mkv") {
        return Container::mkv;
    }
    if (extension == ".gif") {
        return Container::gif;
    }
    return std::nullopt;
}

std::string describe(Container container)
{
    switch (container) {
        case Container::mp4:
            return ".mp4 (H.264 and AAC)";
        case Container::webm:
            return ".webm (VP9 and Opus)";
        case Container::mkv:
            return ".mkv (lossless: H.264 of the RGB, and FLAC)";
        case Container::gif:
            return ".gif (the 256-colour palette, no sound)";
    }
    return {};
}

}  // namespace host
